/*
 * Keeps a journal of the fans that are forced and of the charge cap, so that both can be undone
 * later. record() folds a command into the journal, restoreCommands() turns the journal into the
 * commands that hand control back, and encoded() and decoded() carry it through JSON text. A
 * forced fan's mode sits in state.fanModes and its hardware identity, when known, in fanIdentities
 * under the same index, so an index must not have an identity without a mode. absentFans is kept
 * apart from state, and restoreCommands() plans nothing for it.
 */
#include "PrivilegedHelperKit/RestoreJournal.hpp"

#include "JsonFields.hpp"

namespace PrivilegedHelperKit {

namespace {

nlohmann::json identityJson(const Platform::SmcFanIdentity& identity) {
    return {{"device", identity.device}, {"driver", identity.driver}, {"channel", identity.channel}};
}

// Reads the members in turn and stops at the first bad one, leaving its message in error for
// decoded() to pass on.
std::optional<Platform::SmcFanIdentity> decodeIdentity(const nlohmann::json& json, std::string& error) {
    if (!json.is_object()) {
        error = "Expected an object for a fan identity.";
        return std::nullopt;
    }
    auto device = detail::stringMember(json, "device", error);
    if (!device) return std::nullopt;
    auto driver = detail::stringMember(json, "driver", error);
    if (!driver) return std::nullopt;
    auto channel = detail::integerMember(json, "channel", error);
    if (!channel) return std::nullopt;
    // Checked while the value is still wide, so the cast to int below stays exact: 2147483647
    // passes, 2147483648 and -1 fail.
    if (*channel < 0 || *channel > INT32_MAX) {
        error = "Fan channel " + std::to_string(*channel) + " is out of range.";
        return std::nullopt;
    }
    return Platform::SmcFanIdentity{*device, *driver, static_cast<int>(*channel)};
}

}  // namespace

void RestoreJournal::record(const PrivilegedCommand& command, const std::optional<Platform::SmcFanIdentity>& identity) {
    switch (command.kind()) {
    case PrivilegedCommand::Kind::setFan: {
        const auto& c = *command.asSetFan();
        // Runs for the automatic mode too. An absent fan without an identity never matches,
        // because the identity compared with is known to be set here.
        if (identity) {
            // The same hardware recorded while it was away is this entry now.
            std::erase_if(absentFans, [&](const AbsentFan& fan) { return fan.identity == identity; });
        }
        if (forcesFan(c.mode)) {
            state.fanModes[c.index] = c.mode;
            if (identity) {
                fanIdentities[c.index] = *identity;
            } else {
                // Without this, an identity from an earlier command would stay attached to an
                // index that was now forced without one.
                fanIdentities.erase(c.index);
            }
        } else {
            state.fanModes.erase(c.index);
            fanIdentities.erase(c.index);
        }
        break;
    }
    case PrivilegedCommand::Kind::setBatteryCare: state.batteryCare = command.asSetBatteryCare()->level; break;
    // A root task changes no setting the journal could undo, so it leaves no trace.
    case PrivilegedCommand::Kind::runRootTask: break;
    case PrivilegedCommand::Kind::restoreAll:
        state = HelperState{};
        fanIdentities.clear();
        absentFans.clear();
        break;
    }
}

std::vector<PrivilegedCommand> RestoreJournal::restoreCommands() const {
    // The plan names fans by index only and leaves the journal as it is; recording the commands is
    // what empties it. With fans 0 and 10 forced and a cap of 80, it holds two fan commands and
    // then the battery command.
    std::vector<PrivilegedCommand> plan;
    // std::map already iterates in ascending numeric index order.
    for (const auto& [index, mode] : state.fanModes) plan.push_back(PrivilegedCommand::setFan(index, FanMode::auto_));
    if (capsCharge(state.batteryCare)) plan.push_back(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off));
    return plan;
}

std::string RestoreJournal::encoded() const {
    // nlohmann's object type is an ordered map, so every object's members come out sorted by name.
    nlohmann::json file{{"state", state.toJson()}};
    // The two optional members are written only when they hold something, so a journal without
    // them consists of "state" alone.
    if (!fanIdentities.empty()) {
        nlohmann::json identities = nlohmann::json::object();
        for (const auto& [index, identity] : fanIdentities) identities[std::to_string(index)] = identityJson(identity);
        file["fanIdentities"] = std::move(identities);
    }
    if (!absentFans.empty()) {
        nlohmann::json absent = nlohmann::json::array();
        for (const AbsentFan& fan : absentFans) {
            nlohmann::json entry{{"index", fan.index}, {"mode", std::string(rawValue(fan.mode))}};
            if (fan.identity) entry["identity"] = identityJson(*fan.identity);
            absent.push_back(std::move(entry));
        }
        file["absentFans"] = std::move(absent);
    }
    return file.dump(2) + "\n";
}

// Builds the journal in a local object and returns at the first error, so a caller gets a complete
// journal or a message, never a partly filled one.
Decoded<RestoreJournal> RestoreJournal::decoded(std::string_view data) {
    using Result = Decoded<RestoreJournal>;
    auto json = detail::parseJson(data);
    if (!json) return Result::failure(detail::notJsonError());
    if (!json->is_object()) return Result::failure("Expected a JSON object.");
    std::string error;
    // The pointer refers into json, which therefore has to outlive its use.
    const nlohmann::json* stateJson = detail::member(*json, "state", error);
    if (!stateJson) return Result::failure(error);
    auto state = HelperState::decode(*stateJson);
    if (!state.ok()) return Result::failure(state.error);
    RestoreJournal journal(std::move(*state.value));

    if (auto identities = json->find("fanIdentities"); identities != json->end()) {
        if (!identities->is_object()) return Result::failure("Expected an object for key \"fanIdentities\".");
        for (const auto& [key, value] : identities->items()) {
            auto index = detail::parseDecimalKey(key);
            // Relies on the state being decoded first: an identity for fan 3 is accepted only if
            // fanModes already has an entry for 3.
            if (!index || !journal.state.fanModes.count(*index)) {
                return Result::failure("Fan identity \"" + key + "\" names no forced fan.");
            }
            auto identity = decodeIdentity(value, error);
            if (!identity) return Result::failure(error);
            journal.fanIdentities[*index] = std::move(*identity);
        }
    }
    if (auto absent = json->find("absentFans"); absent != json->end()) {
        if (!absent->is_array()) return Result::failure("Expected an array for key \"absentFans\".");
        for (const auto& entry : *absent) {
            if (!entry.is_object()) return Result::failure("Expected an object for an absent fan.");
            AbsentFan fan;
            auto index = detail::integerMember(entry, "index", error);
            if (!index) return Result::failure(error);
            auto modeText = detail::stringMember(entry, "mode", error);
            if (!modeText) return Result::failure(error);
            auto mode = fanModeFromRawValue(*modeText);
            // An absent entry exists to remember a forced mode, so "auto" is refused just like an
            // unknown word.
            if (!mode || !forcesFan(*mode)) return Result::failure("Absent fan mode \"" + *modeText + "\" forces nothing.");
            fan.index = *index;
            fan.mode = *mode;
            // The identity may be left out, but one that is present must be complete.
            if (auto identity = entry.find("identity"); identity != entry.end()) {
                fan.identity = decodeIdentity(*identity, error);
                if (!fan.identity) return Result::failure(error);
            }
            journal.absentFans.push_back(std::move(fan));
        }
    }
    return Result::success(std::move(journal));
}

}  // namespace PrivilegedHelperKit
