#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <sys/types.h>

#include "OptimizeKit/RootTaskPerformer.hpp"
#include "Platform/HelperSocketClient.hpp"

namespace OptimizeKit {

/// Sends root tasks to the privileged helper daemon over its socket as
/// "runRootTask" commands and returns the daemon's reply. A daemon that cannot be
/// reached gives a failed outcome saying so. Blocking; calls are serialised.
/// The server must run as `requiredPeerUid` (root by default): a socket squatted by
/// another user's process is never told which root task to run, nor believed.
class HelperDaemonPerformer final : public RootTaskPerformer {
  public:
    explicit HelperDaemonPerformer(
        std::filesystem::path socketPath = std::filesystem::path(Platform::HelperWire::defaultSocketPath),
        std::optional<uid_t> requiredPeerUid = 0);

    RootTaskOutcome perform(const std::string& taskId) override;

  private:
    std::mutex m_mutex;
    Platform::HelperSocketClient m_client;
};

}  // namespace OptimizeKit
