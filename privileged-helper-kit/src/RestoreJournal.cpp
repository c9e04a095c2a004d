#include "PrivilegedHelperKit/RestoreJournal.hpp"

#include "JsonFields.hpp"

namespace PrivilegedHelperKit {

void RestoreJournal::record(const PrivilegedCommand& command) {
    switch (command.kind()) {
    case PrivilegedCommand::Kind::setFan: {
        const auto& c = *command.asSetFan();
        if (forcesFan(c.mode)) {
            state.fanModes[c.index] = c.mode;
        } else {
            state.fanModes.erase(c.index);
        }
        break;
    }
    case PrivilegedCommand::Kind::setBatteryCare: state.batteryCare = command.asSetBatteryCare()->level; break;
    case PrivilegedCommand::Kind::runRootTask: break;
    case PrivilegedCommand::Kind::restoreAll: state = HelperState{}; break;
    }
}

std::vector<PrivilegedCommand> RestoreJournal::restoreCommands() const {
    std::vector<PrivilegedCommand> plan;
    // std::map already iterates in ascending numeric index order.
    for (const auto& [index, mode] : state.fanModes) plan.push_back(PrivilegedCommand::setFan(index, FanMode::auto_));
    if (capsCharge(state.batteryCare)) plan.push_back(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off));
    return plan;
}

std::string RestoreJournal::encoded() const {
    // nlohmann's object type is an ordered map, so every object's members come out sorted by name.
    nlohmann::json file{{"state", state.toJson()}};
    return file.dump(2) + "\n";
}

Decoded<RestoreJournal> RestoreJournal::decoded(std::string_view data) {
    using Result = Decoded<RestoreJournal>;
    auto json = detail::parseJson(data);
    if (!json) return Result::failure(detail::notJsonError());
    if (!json->is_object()) return Result::failure("Expected a JSON object.");
    std::string error;
    const nlohmann::json* stateJson = detail::member(*json, "state", error);
    if (!stateJson) return Result::failure(error);
    auto state = HelperState::decode(*stateJson);
    if (!state.ok()) return Result::failure(state.error);
    return Result::success(RestoreJournal(std::move(*state.value)));
}

}  // namespace PrivilegedHelperKit
