#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

/// Kernel facts looked up by the names the monitor engine's algorithms use
/// ("hw.model", "hw.logicalcpu", "hw.nperflevels", "hw.perflevel0.name", …).
/// A value that cannot be read is absent; nothing throws. Implementations are
/// safe to call from any thread.
class Sysctl {
  public:
    virtual ~Sysctl() = default;
    /// An integer value, as a signed 32-bit number.
    virtual std::optional<std::int32_t> integer(std::string_view name) const = 0;
    /// A text value, cut at its first zero byte, with invalid UTF-8 replaced by U+FFFD.
    virtual std::optional<std::string> text(std::string_view name) const = 0;

    /// The lookup of this machine (a LinuxSysctl on the real roots), created on
    /// first use and never destroyed.
    static const Sysctl& system();
};

}  // namespace Platform
