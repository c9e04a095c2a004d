#pragma once

// Processes of a test's own for live tests of the process actions: children that name
// themselves, may shrug off SIGTERM or run as another user, and a way to hand a freed
// pid to a newcomer inside a pid namespace of the test's own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "MonitorKit/ProcessGrouping.hpp"
#include "MonitorKit/ProcessSampler.hpp"
#include "ZelkorTest/ForkedChild.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace ZelkorPro::Testing {

/// A listening TCP socket on a free loopback port, without close-on-exec, for a child to
/// inherit (the parent closes its own copy once the child runs).
struct LoopbackListener {
    int fd = -1;
    int port = 0;
    LoopbackListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd, 1), 0);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~LoopbackListener() { close(); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
};

/// A child that names itself `name` and sleeps until killed (or, after go(), exits
/// at once); with `ignoreTerm` it shrugs off SIGTERM; with `uid` it runs as that user.
struct Child {
    pid_t pid = -1;
    int goFd = -1;
    Child(const char* name, bool ignoreTerm = false, std::optional<uid_t> uid = {}) {
        int ready[2], go[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(go), 0);
        pid = ::fork();
        if (pid == 0) {
            if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0)) ::_exit(90);
            if (ignoreTerm) ::signal(SIGTERM, SIG_IGN);
            ZelkorTest::nameForkedChild(name);
            ::close(ready[0]);
            ::close(go[1]);
            (void)!::write(ready[1], "x", 1);
            char byte;
            // Returns when the parent writes or closes its end.
            (void)!::read(go[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        goFd = go[1];
        char byte;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
    }
    ~Child() {
        if (goFd >= 0) ::close(goFd);
        reap(SIGKILL);
    }
    /// Lets the child exit by itself; its parent (the test) does not reap it.
    void go() {
        ::close(goFd);
        goFd = -1;
    }
    void reap(int signal) {
        if (pid <= 0) return;
        ::kill(pid, signal);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    bool alive() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
    Child(Child&& other) noexcept : pid(std::exchange(other.pid, -1)), goFd(std::exchange(other.goFd, -1)) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    /// A newcomer under `pid`, freed just before: inside a pid namespace of this test
    /// the next pid handed out is set through ns_last_pid. A later clock tick gives it
    /// another start time than the process it replaces.
    static Child reusing(pid_t pid, const char* name) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        { std::ofstream("/proc/sys/kernel/ns_last_pid") << pid - 1; }
        return Child(name);
    }
};


/// The groups of one real sampling pass that hold `pid` (the screen sees only those,
/// so a busy machine's other processes cannot push them out of its tables).
inline std::vector<MonitorKit::ProcessGroup> sampledGroupsWith(pid_t pid) {
    MonitorKit::ProcessScanner scanner;
    MonitorKit::ProcessSampler sampler(scanner);
    std::vector<MonitorKit::ProcessGroup> kept;
    for (auto& group : MonitorKit::ProcessGrouping::fold(sampler.sampleAll()))
        for (const auto& member : group.members)
            if (member.pid == pid) {
                kept.push_back(group);
                break;
            }
    return kept;
}

/// Whether this run is the one inside the pid namespace.
inline bool inPidNamespaceRun() { return qEnvironmentVariableIsSet("ZELKOR_PID_NAMESPACE_RUN"); }

/// Runs the test `filter` again as the first process of a new pid namespace (with its
/// own /proc) and expects it to pass there; skips where that cannot be made.
inline void rerunInPidNamespace(const char* filter) {
    if (::geteuid() != 0) GTEST_SKIP() << "a pid namespace needs root";
    if (!QFile::exists(QStringLiteral("/usr/bin/unshare"))) GTEST_SKIP() << "no unshare";
    QProcess run;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELKOR_PID_NAMESPACE_RUN"), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("/usr/bin/unshare"),
              {QStringLiteral("-p"), QStringLiteral("-f"), QStringLiteral("--mount-proc"),
               QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + QString::fromLatin1(filter)});
    ASSERT_TRUE(run.waitForFinished(ZelkorTest::hangBoundMs));
    const QString output = QString::fromLocal8Bit(run.readAll());
    if (output.contains(QStringLiteral("unshare failed")))
        GTEST_SKIP() << "the kernel refuses a pid namespace here: " << output.toStdString();
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

}  // namespace ZelkorPro::Testing
