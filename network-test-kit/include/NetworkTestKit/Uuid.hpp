#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace NetworkTestKit {

/// A 128-bit identifier. `random()` makes a version-4 UUID from the kernel's
/// secure random source; the text form is the usual 8-4-4-4-12 hexadecimal groups.
class Uuid {
public:
    Uuid() = default;
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : m_bytes(bytes) {}

    static Uuid random();
    /// Accepts upper- or lower-case hexadecimal in the grouped form only.
    static std::optional<Uuid> parse(std::string_view text);
    /// Upper-case grouped form.
    std::string toString() const;

    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }
    friend bool operator==(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

}  // namespace NetworkTestKit
