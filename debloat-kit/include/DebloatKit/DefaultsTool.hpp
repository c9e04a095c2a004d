#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandKit/CommandResult.hpp"

namespace DebloatKit {

/// The type of a stored defaults value that the engine can read and write back
/// faithfully. Arrays, dictionaries, data and dates are not among them.
enum class DefaultsValueType { boolean, integer, real, string };

/// The journal name of a type, which is also the `defaults write` option without
/// its dash: "bool", "int", "float", "string".
std::string typeName(DefaultsValueType type);
std::optional<DefaultsValueType> parseTypeName(const std::string& name);

/// The argument vectors given to the `defaults` tool, kept as data so that they can
/// be checked without the tool. Every element is one argument; nothing is quoted.
namespace DefaultsArguments {
std::vector<std::string> read(const std::string& domain, const std::string& key);
std::vector<std::string> readType(const std::string& domain, const std::string& key);
/// A bare write: the tool stores `value` as a string.
std::vector<std::string> write(const std::string& domain, const std::string& key, const std::string& value);
/// A write with the type option in front of the value ("-bool", "-int", "-float", "-string").
/// A boolean's printed form "1"/"0" is passed as "true"/"false".
std::vector<std::string> writeTyped(const std::string& domain, const std::string& key, DefaultsValueType type,
                                    const std::string& value);
std::vector<std::string> remove(const std::string& domain, const std::string& key);
}  // namespace DefaultsArguments

/// The one way the engine reaches the user's defaults: one run of a `defaults`-like
/// tool per call. Implementations must be callable from any single thread at a time.
class DefaultsTool {
public:
    virtual ~DefaultsTool() = default;
    /// Why the tool cannot be used on this system; absent when it can.
    virtual std::optional<std::string> unavailableReason() const = 0;
    /// Runs the tool with `arguments` and returns how it ended. Blocks the caller.
    virtual CommandKit::CommandResult run(const std::vector<std::string>& arguments) = 0;
};

/// Runs a real `defaults` executable through the command runner: no shell, 10 s
/// time-out, 1 MiB of output, the inherited environment, 0.5 s drain grace.
class CommandDefaultsTool final : public DefaultsTool {
public:
    static constexpr const char* systemExecutable = "/usr/bin/defaults";
    static constexpr double timeout = 10.0;
    static constexpr std::int64_t outputLimit = 1'048'576;
    static constexpr double drainGrace = 0.5;

    explicit CommandDefaultsTool(std::string executable = systemExecutable);
    std::optional<std::string> unavailableReason() const override { return std::nullopt; }
    CommandKit::CommandResult run(const std::vector<std::string>& arguments) override;

private:
    std::string m_executable;
};

/// The stand-in on systems without a defaults database: every call fails with
/// "not available on this system" and nothing is run.
class UnavailableDefaultsTool final : public DefaultsTool {
public:
    static constexpr const char* reason = "not available on this system";
    std::optional<std::string> unavailableReason() const override { return std::string(reason); }
    CommandKit::CommandResult run(const std::vector<std::string>& arguments) override;
};

/// The tool this build uses for the real user: the `defaults` executable where the
/// system has one, the unavailable stand-in elsewhere (Linux).
std::shared_ptr<DefaultsTool> systemDefaultsTool();

}  // namespace DebloatKit
