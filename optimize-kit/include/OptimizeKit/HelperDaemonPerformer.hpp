#pragma once

#include <filesystem>
#include <mutex>

#include "OptimizeKit/RootTaskPerformer.hpp"
#include "Platform/HelperSocketClient.hpp"

namespace OptimizeKit {

/// Sends root tasks to the privileged helper daemon over its socket as
/// "runRootTask" commands and returns the daemon's reply. A daemon that cannot be
/// reached gives a failed outcome saying so. Blocking; calls are serialised.
class HelperDaemonPerformer final : public RootTaskPerformer {
  public:
    explicit HelperDaemonPerformer(
        std::filesystem::path socketPath = std::filesystem::path(Platform::HelperWire::defaultSocketPath));

    RootTaskOutcome perform(const std::string& taskId) override;

  private:
    std::mutex m_mutex;
    Platform::HelperSocketClient m_client;
};

}  // namespace OptimizeKit
