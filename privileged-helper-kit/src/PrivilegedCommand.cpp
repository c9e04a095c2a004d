/*
 * Carries the commands between application and daemon as JSON and describes them for the audit
 * log. A command is an object with one member, named after its case, whose value is an object with
 * the parameters. toJson and decode must agree on these names. Decoding first settles which case
 * is present, then reads its members with the readers of JsonFields.hpp, and stops at the first
 * error. It checks form and ranges only; whether a task identifier exists is not decided here.
 */
#include "PrivilegedHelperKit/PrivilegedCommand.hpp"

#include <array>

#include "JsonFields.hpp"

namespace PrivilegedHelperKit {

namespace {

// The member names decode looks for. They must match those written by toJson, and a new case needs
// an entry here to be recognised.
constexpr std::array<std::string_view, 4> caseNames{"setFan", "setBatteryCare", "runRootTask", "restoreAll"};

// Joins several lambdas into one visitor whose call operator is overloaded by parameter type.
// std::visit requires a match for every alternative, so a new kind of command does not compile
// until each visitor handles it.
template <class... Fs>
struct Overload : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overload(Fs...) -> Overload<Fs...>;

}  // namespace

std::string PrivilegedCommand::auditLabel() const {
    return std::visit(Overload{
                          [](const SetFan& c) {
                              return "Set fan " + std::to_string(c.index) + " to " + std::string(displayName(c.mode));
                          },
                          [](const SetBatteryCare& c) { return "Battery care: " + std::string(displayName(c.level)); },
                          [](const RunRootTask& c) { return "Run maintenance task '" + c.id + "'"; },
                          [](const RestoreAll&) { return std::string("Restore all system control"); },
                      },
                      m_value);
}

// A root task cannot be undone, and restore-all is itself the undoing, so neither counts.
bool PrivilegedCommand::isReversibleSetting() const {
    return kind() == Kind::setFan || kind() == Kind::setBatteryCare;
}

nlohmann::json PrivilegedCommand::toJson() const {
    return std::visit(Overload{
                          [](const SetFan& c) {
                              nlohmann::json body{{"index", c.index}, {"mode", std::string(rawValue(c.mode))}};
                              // The member is left out when the hardware is not named; decode
                              // treats its absence as valid.
                              if (c.fan) {
                                  body["fan"] = {{"device", c.fan->device},
                                                 {"driver", c.fan->driver},
                                                 {"channel", c.fan->channel}};
                              }
                              return nlohmann::json{{"setFan", std::move(body)}};
                          },
                          [](const SetBatteryCare& c) {
                              // The double braces matter: the JSON library makes an object from a
                              // list of name-value pairs, while a single pair {"_0", n} would
                              // become an array.
                              return nlohmann::json{{"setBatteryCare", {{"_0", rawValue(c.level)}}}};
                          },
                          [](const RunRootTask& c) { return nlohmann::json{{"runRootTask", {{"id", c.id}}}}; },
                          [](const RestoreAll&) {
                              // Written with an empty object because decode demands an object as
                              // the body of every case.
                              return nlohmann::json{{"restoreAll", nlohmann::json::object()}};
                          },
                      },
                      m_value);
}

std::string PrivilegedCommand::encoded() const { return toJson().dump(); }

Decoded<PrivilegedCommand> PrivilegedCommand::decode(const nlohmann::json& json) {
    using Result = Decoded<PrivilegedCommand>;
    if (!json.is_object()) return Result::failure("Expected a JSON object.");

    std::string_view found;
    int count = 0;
    for (std::string_view name : caseNames) {
        if (json.contains(name)) {
            found = name;
            ++count;
        }
    }
    // Only known names are counted. {"setFan":{...},"restoreAll":{}} gives two and {} gives none,
    // and both fail, so a message can never stand for two commands; an unknown extra member is
    // ignored.
    if (count != 1) return Result::failure("Invalid number of keys found, expected one.");

    const nlohmann::json& body = json.at(found);
    if (!body.is_object()) return Result::failure("Expected an object for key \"" + std::string(found) + "\".");

    std::string error;
    if (found == "setFan") {
        auto index = detail::integerMember(body, "index", error);
        if (!index) return Result::failure(error);
        auto modeText = detail::stringMember(body, "mode", error);
        if (!modeText) return Result::failure(error);
        auto mode = fanModeFromRawValue(*modeText);
        if (!mode) return Result::failure("Cannot initialize FanMode from invalid String value " + *modeText);
        std::optional<Platform::SmcFanIdentity> fan;
        // The hardware identity is optional, but when present it must be complete: a missing
        // device, driver or channel fails the command instead of falling back to the bare index.
        if (auto named = body.find("fan"); named != body.end()) {
            if (!named->is_object()) return Result::failure("Expected an object for key \"fan\".");
            auto device = detail::stringMember(*named, "device", error);
            if (!device) return Result::failure(error);
            auto driver = detail::stringMember(*named, "driver", error);
            if (!driver) return Result::failure(error);
            auto channel = detail::integerMember(*named, "channel", error);
            if (!channel) return Result::failure(error);
            // Checked while still 64 bits wide, so the cast to int below cannot change the value:
            // 65535 passes, 65536 and -1 do not.
            if (*channel < 0 || *channel > 0xFFFF) return Result::failure("Fan channel out of range.");
            fan = Platform::SmcFanIdentity{std::move(*device), std::move(*driver), static_cast<int>(*channel)};
        }
        return Result::success(PrivilegedCommand::setFan(*index, *mode, std::move(fan)));
    }
    if (found == "setBatteryCare") {
        auto raw = detail::integerMember(body, "_0", error);
        if (!raw) return Result::failure(error);
        auto level = batteryCareLevelFromRawValue(*raw);
        if (!level) {
            return Result::failure("Cannot initialize BatteryCareLevel from invalid Int value " +
                                   std::to_string(*raw));
        }
        return Result::success(PrivilegedCommand::setBatteryCare(*level));
    }
    if (found == "runRootTask") {
        auto id = detail::stringMember(body, "id", error);
        if (!id) return Result::failure(error);
        return Result::success(PrivilegedCommand::runRootTask(std::move(*id)));
    }
    // Exactly one known name was found and the three others have returned, so this is restoreAll.
    // Its body is not read beyond being an object.
    return Result::success(PrivilegedCommand::restoreAll());
}

Decoded<PrivilegedCommand> PrivilegedCommand::decode(std::string_view text) {
    auto json = detail::parseJson(text);
    if (!json) return Decoded<PrivilegedCommand>::failure(detail::notJsonError());
    return decode(*json);
}

}  // namespace PrivilegedHelperKit
