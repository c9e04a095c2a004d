// A relaunched shell reports its own /proc/$$ entries; the test checks no /proc path is kept.
#include "Relaunch.hpp"
#include "SingleInstance.hpp"

#include <Platform/LocalSocket.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;

namespace {

bool spinUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

std::filesystem::path socketIn(const QTemporaryDir& dir) {
    return std::filesystem::path(dir.path().toStdString()) / "instance.socket";
}

}  // namespace

TEST(SingleInstance, ASecondClaimHandsItsLaunchToTheFirst) {
    QTemporaryDir dir;
    const auto path = socketIn(dir);
    auto first = SingleInstance::claim(path);
    ASSERT_EQ(first.outcome, SingleInstance::Outcome::primary) << first.reason;
    InstanceServer server(std::move(first));
    int activations = 0;
    QObject::connect(&server, &InstanceServer::activationRequested, [&] { ++activations; });

    // The second launch blocks until the running instance answers from its event loop.
    auto second = std::async(std::launch::async, [&] { return SingleInstance::claim(path, 5); });
    ASSERT_TRUE(spinUntil([&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    EXPECT_EQ(second.get().outcome, SingleInstance::Outcome::handedOff);
    EXPECT_TRUE(spinUntil([&] { return activations == 1; }, 2000));

    // Released (as for a relaunch), the socket goes, and the next launch becomes the instance.
    server.release();
    EXPECT_FALSE(std::filesystem::exists(path));
    auto next = SingleInstance::claim(path);
    EXPECT_EQ(next.outcome, SingleInstance::Outcome::primary);
    ::close(next.listenFd);
    // The instance that took over ended without removing its socket: taking the place
    // back replaces the stale socket.
    EXPECT_TRUE(server.reclaim());
    EXPECT_TRUE(server.listening());
}

TEST(SingleInstance, AStaleSocketIsReplacedAndNoRuntimeFolderMeansAlone) {
    QTemporaryDir dir;
    const auto path = socketIn(dir);
    // What an instance that crashed leaves behind: the socket file, nobody listening.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    auto claim = SingleInstance::claim(path);
    EXPECT_EQ(claim.outcome, SingleInstance::Outcome::primary) << claim.reason;
    ::close(claim.listenFd);

    EXPECT_EQ(SingleInstance::claim({}).outcome, SingleInstance::Outcome::alone);
}

// A home of its own with every XDG folder, so the application's instance socket, lock and
// settings stay inside it.
QProcessEnvironment isolatedEnvironment(const QTemporaryDir& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = home.path() + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QString::fromLatin1(name), folder);
    }
    return environment;
}

TEST(SingleInstance, TwoLaunchesOfTheApplicationLeaveOneProcess) {
    const QString binary = QStringLiteral(ZELKOR_APP_BINARY);
    ASSERT_TRUE(QFile::exists(binary)) << binary.toStdString();
    QTemporaryDir home;
    const QProcessEnvironment environment = isolatedEnvironment(home);
    const QString socket = home.path() + QStringLiteral("/XDG_RUNTIME_DIR/zelkor-pro.socket");

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(binary, {});
    ASSERT_TRUE(first.waitForStarted(ZelkorTest::hangBoundMs));
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(socket) || first.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(first.state(), QProcess::Running);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(binary, {});
    ASSERT_TRUE(second.waitForFinished(ZelkorTest::hangBoundMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The first one answered and goes on running.
    QThread::msleep(200);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(ZelkorTest::hangBoundMs)) first.kill();
    first.waitForFinished(ZelkorTest::hangBoundMs);
}

TEST(SingleInstance, AnEndRequestQuitsInOrderAndTheNextLaunchIsTheInstance) {
    const QString binary = QStringLiteral(ZELKOR_APP_BINARY);
    ASSERT_TRUE(QFile::exists(binary)) << binary.toStdString();
    QTemporaryDir home;
    const QProcessEnvironment environment = isolatedEnvironment(home);
    const QString socket = home.path() + QStringLiteral("/XDG_RUNTIME_DIR/zelkor-pro.socket");
    const QString lock = socket + QStringLiteral(".lock");

    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(number));
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(binary, {});
        ASSERT_TRUE(app.waitForStarted(ZelkorTest::hangBoundMs));
        // Listening on the socket means it is the instance, not a hand-off to a leftover.
        ASSERT_TRUE(spinUntil([&] { return QFile::exists(socket) || app.state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(app.state(), QProcess::Running);
        ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), number), 0);
        ASSERT_TRUE(app.waitForFinished(ZelkorTest::hangBoundMs));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(socket));
        EXPECT_FALSE(QFile::exists(lock));
    }
}

TEST(SingleInstance, ALockFileRemovedWhileAnotherWaitsIsLockedAgain) {
    QTemporaryDir dir;
    const auto lock = socketIn(dir).string() + ".lock";
    auto held = Platform::LocalSocket::lockFile(lock, nullptr);
    ASSERT_TRUE(held.valid());
    auto waiter = std::async(std::launch::async, [&] { return Platform::LocalSocket::lockFile(lock, nullptr); });
    ASSERT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // The holder removes the file as release() does: under its lock, then lets go.
    ::unlink(lock.c_str());
    held.reset();
    auto second = waiter.get();
    ASSERT_TRUE(second.valid());
    // The waiter holds the file that the path names now, so a third locker waits for it.
    struct stat locked {}, named {};
    ASSERT_EQ(::fstat(second.get(), &locked), 0);
    ASSERT_EQ(::stat(lock.c_str(), &named), 0);
    EXPECT_EQ(locked.st_ino, named.st_ino);
}

TEST(Relaunch, StartsTheProgramDetachedUnderItsOwnName) {
    QTemporaryDir dir;
    const std::string out = dir.filePath(QStringLiteral("seen")).toStdString();
    // The script records the program name it was started under, its session and its pid.
    const std::string script =
        "tr '\\0' '\\n' < /proc/$$/cmdline | head -n 1 > \"$1.part\"; cut -d' ' -f6 /proc/$$/stat >> \"$1.part\"; "
        "echo $$ >> \"$1.part\"; mv \"$1.part\" \"$1\"";
    const auto failure = Relaunch::spawnDetached("/bin/sh", {"zelkor-pro", "-c", script, "sh", out});
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(out); }, 10000));
    std::ifstream seen(out);
    std::string name, session, pid;
    std::getline(seen, name);
    std::getline(seen, session);
    std::getline(seen, pid);
    EXPECT_EQ(name, "zelkor-pro");
    EXPECT_EQ(session, pid) << "the new instance leads a session of its own";

    EXPECT_FALSE(Relaunch::spawnDetached("/nonexistent/zelkor-pro", {"zelkor-pro"}).isEmpty());
    // The running binary is a real file, never the /proc link.
    EXPECT_EQ(Relaunch::executablePath().rfind("/proc/", 0), std::string::npos);
}
