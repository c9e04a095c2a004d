#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "PrivilegedHelperKit/BatteryCareLevel.hpp"
#include "PrivilegedHelperKit/Decoded.hpp"
#include "PrivilegedHelperKit/FanMode.hpp"
#include "Platform/SmcTransport.hpp"

namespace PrivilegedHelperKit {

/// One thing the application asks the root daemon to do. It is the only request
/// that changes the machine, and its JSON form is the wire contract:
///   {"setFan":{"index":0,"mode":"cool"}}   {"setBatteryCare":{"_0":80}}
///   {"runRootTask":{"id":"purge-memory"}}  {"restoreAll":{}}
/// A fan command may also name the hardware the user saw behind the number:
///   {"setFan":{"index":0,"mode":"cool","fan":{"device":"devices/platform/nct6775.656",
///                                             "driver":"nct6775","channel":1}}}
class PrivilegedCommand {
public:
    enum class Kind { setFan, setBatteryCare, runRootTask, restoreAll };

    struct SetFan {
        std::int64_t index = 0;  ///< the fan number, 0 for the first fan
        FanMode mode = FanMode::auto_;
        /// The fan's hardware as the caller saw it; the daemon acts on that fan
        /// wherever its number is now, and on no other.
        std::optional<Platform::SmcFanIdentity> fan;
        bool operator==(const SetFan&) const = default;
    };
    struct SetBatteryCare {
        BatteryCareLevel level = BatteryCareLevel::off;
        bool operator==(const SetBatteryCare&) const = default;
    };
    struct RunRootTask {
        std::string id;  ///< a task identifier of the catalogue; checked by the daemon, not here
        bool operator==(const RunRootTask&) const = default;
    };
    struct RestoreAll {
        bool operator==(const RestoreAll&) const = default;
    };
    using Value = std::variant<SetFan, SetBatteryCare, RunRootTask, RestoreAll>;

    static PrivilegedCommand setFan(std::int64_t index, FanMode mode,
                                    std::optional<Platform::SmcFanIdentity> fan = std::nullopt) {
        return PrivilegedCommand(SetFan{index, mode, std::move(fan)});
    }
    static PrivilegedCommand setBatteryCare(BatteryCareLevel level) {
        return PrivilegedCommand(SetBatteryCare{level});
    }
    static PrivilegedCommand runRootTask(std::string id) { return PrivilegedCommand(RunRootTask{std::move(id)}); }
    static PrivilegedCommand restoreAll() { return PrivilegedCommand(RestoreAll{}); }

    explicit PrivilegedCommand(Value value) : m_value(std::move(value)) {}

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    const Value& value() const { return m_value; }
    /// The payload when the command is of that kind, else null.
    const SetFan* asSetFan() const { return std::get_if<SetFan>(&m_value); }
    const SetBatteryCare* asSetBatteryCare() const { return std::get_if<SetBatteryCare>(&m_value); }
    const RunRootTask* asRunRootTask() const { return std::get_if<RunRootTask>(&m_value); }

    /// The one-line description the daemon replies with, e.g. "Set fan 1 to Quiet".
    std::string auditLabel() const;
    /// True for the two commands that change hardware settings (fan, battery care).
    bool isReversibleSetting() const;

    nlohmann::json toJson() const;
    /// Compact JSON text of toJson().
    std::string encoded() const;

    /// Reads a command. Exactly one member named after a case must be present
    /// (other members are ignored), otherwise the error is "Invalid number of keys
    /// found, expected one."; a missing member, wrong JSON type, unknown mode or
    /// unknown level fails with a text that names it.
    static Decoded<PrivilegedCommand> decode(const nlohmann::json& json);
    /// The same from JSON text; text that is not JSON fails too.
    static Decoded<PrivilegedCommand> decode(std::string_view text);

    bool operator==(const PrivilegedCommand&) const = default;

private:
    Value m_value;
};

}  // namespace PrivilegedHelperKit
