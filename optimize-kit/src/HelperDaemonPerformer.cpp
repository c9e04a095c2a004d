/*
 * Turns a task id into a JSON command, sends it through the one shared client and maps the reply,
 * or its absence, to an outcome.
 */
#include "OptimizeKit/HelperDaemonPerformer.hpp"

#include "PrivilegedHelperKit/PrivilegedCommand.hpp"

namespace OptimizeKit {

HelperDaemonPerformer::HelperDaemonPerformer(std::filesystem::path socketPath,
                                             std::optional<uid_t> requiredPeerUid)
    : m_client(std::move(socketPath)) {
    m_client.requirePeerUid(requiredPeerUid);
}

RootTaskOutcome HelperDaemonPerformer::perform(const std::string& taskId) {
    // Held until lastError() has been read, so the reason belongs to this call's exchange.
    std::lock_guard lock(m_mutex);
    const auto command = PrivilegedHelperKit::PrivilegedCommand::runRootTask(taskId);
    const auto reply = m_client.perform(command.toJson());
    if (!reply) {
        const auto& why = m_client.lastError();
        return {false, "Privileged helper not reachable" + (why.empty() ? std::string() : ": " + why)};
    }
    return {reply->success, reply->message};
}

}  // namespace OptimizeKit
