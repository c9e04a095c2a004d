#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "HelperClient.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace Platform {
class HelperSocketServer;
}

namespace ZelkorPro::Testing {

/// A private folder under /tmp (mode 0755, so the daemon and a dropped-privilege child
/// can reach it) holding everything a helper client test needs: a fake systemctl and a
/// fake pkexec that answer from files, an installer file, and optionally the real daemon
/// on a socket of its own with a simulated SMC of two fans and a charge-limit key.
class HelperSandbox {
  public:
    explicit HelperSandbox(const std::string& name);
    ~HelperSandbox();
    HelperSandbox(const HelperSandbox&) = delete;
    HelperSandbox& operator=(const HelperSandbox&) = delete;

    const std::filesystem::path& dir() const { return m_dir; }
    std::filesystem::path socketPath() const { return m_dir / "helper.sock"; }
    std::filesystem::path installerPath() const { return m_dir / "zelkor-pro-helper-install"; }

    /// What the fake `systemctl <verb> ...` prints and exits with.
    void setSystemctl(const std::string& verb, const std::string& out, int exitCode,
                      const std::string& err = {});
    /// The fake pkexec exits with `exitCode` after running `then` (shell text, may be empty)
    /// and appending its arguments, one per line, to pkexec.log.
    void setPkexec(int exitCode, const std::string& then = {});
    /// The arguments the fake pkexec was called with; empty when it never ran.
    std::string pkexecLog() const;

    /// Starts the daemon that trusts this test executable; false (with `why`) when it
    /// cannot (not root, daemon not built).
    bool startDaemon(std::string& why);
    /// The daemon's restore journal as it stands; empty when none was written.
    std::string journalText() const;

    /// A client configuration over the fakes; the session has the helper group unless told otherwise.
    HelperClient::Config config(std::optional<HelperGroupAccess> access = std::nullopt) const;

  private:
    std::filesystem::path m_dir;
    pid_t m_daemon = -1;
};

/// A daemon the test plays itself on `socketPath`, in this process: `answer` gives the
/// reply to each request ({"method": ...}), or none to close the connection. The client
/// trusts only a daemon run by root, so it is of use only to a test run as root.
class FakeDaemon {
  public:
    using Answer = std::function<std::optional<nlohmann::json>(const nlohmann::json& request)>;
    FakeDaemon(const std::filesystem::path& socketPath, Answer answer);
    ~FakeDaemon();
    FakeDaemon(const FakeDaemon&) = delete;
    FakeDaemon& operator=(const FakeDaemon&) = delete;

    bool listening() const { return m_server != nullptr; }

  private:
    std::unique_ptr<Platform::HelperSocketServer> m_server;
    std::thread m_thread;
};

/// Runs the event loop until `condition` holds or `milliseconds` pass; whether it held.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = ZelkorTest::hangBoundMs);

/// Sends `command` and waits for its result.
std::optional<bool> performAndWait(HelperClient& client,
                                   const PrivilegedHelperKit::PrivilegedCommand& command);

/// Waits until the client has published the answer of a refresh started now.
bool refreshAndWait(HelperClient& client);

}  // namespace ZelkorPro::Testing
