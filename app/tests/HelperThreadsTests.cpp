// A daemon that never answers holds only the helper's own threads: while a command waits
// on it, every thread of the shared pool still takes work, and closing the daemon's end
// lets the waiting command fail as a connection failure.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <future>
#include <latch>
#include <thread>

#include "BaseKit/WorkerPool.hpp"
#include "HelperClient.hpp"
#include "ZelkorTest/TempDir.hpp"

namespace {

using namespace ZelkorPro;

// Accepts one connection, reports the first request byte, and never replies.
class SilentDaemon {
  public:
    explicit SilentDaemon(const std::filesystem::path& path) {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listener, 4), 0);
        m_thread = std::thread([this] {
            m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            char byte = 0;
            if (m_connection >= 0 && ::read(m_connection, &byte, 1) == 1) m_requested.set_value();
            m_hangUp.get_future().wait();
            if (m_connection >= 0) ::close(m_connection);
        });
    }
    ~SilentDaemon() {
        hangUp();
        m_thread.join();
        ::close(m_listener);
    }

    void waitForRequest() { m_requested.get_future().wait(); }
    void hangUp() {
        if (!m_hungUp) m_hangUp.set_value();
        m_hungUp = true;
    }

  private:
    int m_listener = -1;
    int m_connection = -1;
    std::promise<void> m_requested;
    std::promise<void> m_hangUp;
    bool m_hungUp = false;
    std::thread m_thread;
};

TEST(HelperThreads, ABlockedDaemonCallLeavesEverySharedPoolThreadFree) {
    ZelkorTest::TempDir dir("zp-helper-threads");
    SilentDaemon daemon(dir.path() / "helper.sock");

    HelperClient::Config config;
    config.socketPath = dir.path() / "helper.sock";
    config.daemonUid = ::geteuid();
    config.probe.systemctlPath = (dir.path() / "no-systemctl").string();
    config.probe.groupAccess = [](const std::string&) { return HelperGroupAccess{true, true, true, "tester"}; };
    HelperClient client(config);

    std::optional<bool> reply;
    // Restore-all is sent whatever the install state says.
    client.perform(PrivilegedHelperKit::PrivilegedCommand::restoreAll(), [&](bool ok) { reply = ok; });
    daemon.waitForRequest();
    QCoreApplication::processEvents();
    ASSERT_FALSE(reply.has_value()) << "the daemon has not answered, so the call is still waiting";

    // Every pool thread must be free at once for all of these to meet.
    BaseKit::WorkerPool& pool = BaseKit::WorkerPool::shared();
    const auto threads = static_cast<std::ptrdiff_t>(pool.threadCount());
    std::latch allRunning(threads), allDone(threads);
    for (std::ptrdiff_t i = 0; i < threads; ++i) {
        pool.post([&] {
            allRunning.arrive_and_wait();
            allDone.count_down();
        });
    }
    allDone.wait();

    daemon.hangUp();
    while (!reply) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_FALSE(*reply);
    EXPECT_TRUE(client.hasLastError());
}

}  // namespace
