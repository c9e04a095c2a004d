#include "HelperDaemon/RequestHandler.hpp"

#include "Platform/HelperWire.hpp"

namespace HelperDaemon {

std::optional<nlohmann::json> handleRequest(HelperService& service, const nlohmann::json& request) {
    auto method = request.find("method");
    if (method == request.end() || !method->is_string()) return std::nullopt;
    const auto& name = method->get_ref<const std::string&>();
    if (name == Platform::HelperWire::methodGetVersion) {
        auto version = service.getVersion();
        nlohmann::json reply{{"version", version.version}, {"protocolVersion", version.protocolVersion}};
        // Added after the first release: an application that finds no digest knows the daemon predates it.
        if (!version.executableDigest.empty()) reply["executableDigest"] = version.executableDigest;
        return reply;
    }
    if (name == Platform::HelperWire::methodReadState) {
        // The flag lets the fan screen offer "reset everything" while the journal
        // cannot say what is forced (its state is then empty or incomplete).
        nlohmann::json reply{{"state", service.state().toJson()},
                             {"journalUntrusted", service.journalUntrusted()}};
        // Fans it forced that are out of reach are not in the state (nothing can be set on
        // them), yet restore-all still has them to hand back once they are reachable.
        if (const std::size_t absent = service.absentFanCount()) reply["fansOutOfReach"] = absent;
        // Forced fans a command left neither as the state names them nor back: the state's
        // mode for them is not what they run at.
        if (auto unsettled = service.unsettledFans(); !unsettled.empty()) reply["unsettledFans"] = unsettled;
        // The journal keeps one level for every battery; a change that reached only some of
        // them (one absent, one refused) shows here battery by battery, as they read now.
        nlohmann::json batteries = nlohmann::json::array();
        for (const auto& battery : service.batteryStates()) {
            batteries.push_back({{"battery", battery.battery},
                                 {"limit", battery.limit ? nlohmann::json(*battery.limit) : nlohmann::json()},
                                 {"present", battery.present}});
        }
        if (!batteries.empty()) reply["batteries"] = std::move(batteries);
        return reply;
    }
    if (name == Platform::HelperWire::methodPerform) {
        auto command = request.find("command");
        auto reply = command == request.end() ? HelperService::CommandReply{false, "Malformed command"}
                                              : service.perform(*command);
        nlohmann::json answer{{"success", reply.success}, {"message", reply.message}};
        if (!reply.lost.empty()) answer["lost"] = reply.lost;
        if (!reply.takenOver.empty()) answer["takenOver"] = reply.takenOver;
        if (!reply.staysAt.empty()) answer["staysAt"] = reply.staysAt;
        if (!reply.failed.empty()) answer["failed"] = reply.failed;
        return answer;
    }
    return std::nullopt;
}

}  // namespace HelperDaemon
