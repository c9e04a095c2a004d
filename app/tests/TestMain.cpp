// Entry point of the app tests: a QApplication on the offscreen platform, with the XDG
// folders pointed at a temporary directory so no test reads or writes the user's files.
#include <gtest/gtest.h>

#include <BaseKit/WorkerPool.hpp>
#include <ZelkorTest/TempDir.hpp>
#include <sys/stat.h>

#include <QApplication>
#include <QtQml/QQmlExtensionPlugin>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "AppearanceSettings.hpp"
#include "AuthAPI.hpp"
#include "WaylandTextInput.hpp"
#include "ZelkorApp.hpp"

Q_IMPORT_QML_PLUGIN(ZelkorProPlugin)

namespace {

// Models hand first reads (machine facts, volumes) to the shared pool; a test that ends
// before they do must not leave them running into the process's static destructors.
// Once every pool thread sits in one of these tasks, all work posted earlier has finished.
void waitForSharedPool() {
    struct Meeting {
        std::mutex mutex;
        std::condition_variable arrived;
        std::size_t waiting = 0;
    };
    BaseKit::WorkerPool& pool = BaseKit::WorkerPool::shared();
    const std::size_t threads = pool.threadCount();
    // Shared, so the pool's threads may leave the meeting after this function returned.
    auto meeting = std::make_shared<Meeting>();
    for (std::size_t i = 0; i < threads; ++i) {
        pool.post([meeting, threads] {
            std::unique_lock lock(meeting->mutex);
            ++meeting->waiting;
            meeting->arrived.notify_all();
            meeting->arrived.wait(lock, [&] { return meeting->waiting >= threads; });
        });
    }
    std::unique_lock lock(meeting->mutex);
    meeting->arrived.wait(lock, [&] { return meeting->waiting >= threads; });
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does, for the tests that run on a Wayland compositor.
    ZelkorPro::WaylandTextInput::avoidTextInputWithoutSeat();
    // Every temporary folder of the run, the tests' own included, lies in one folder that is
    // removed at the end whatever names the tests left in it: Qt's own removal gives up on
    // names that are not UTF-8, which many tests here make on purpose. Another user may
    // enter it, for the tests that read their files as an unprivileged one.
    std::unique_ptr<ZelkorTest::TempDir> run;
    try {
        run = std::make_unique<ZelkorTest::TempDir>("ZelkorProTests-run", ZelkorTest::TempDir::Access::everyoneCanEnter);
    } catch (const std::exception&) {
        std::fprintf(stderr, "ZelkorProTests: cannot create a temporary folder\n");
        return 1;
    }
    ::setenv("TMPDIR", run->path().c_str(), 1);
    const std::filesystem::path home = run->path() / "home";
    if (::mkdir(home.c_str(), 0700) != 0) {
        std::fprintf(stderr, "ZelkorProTests: cannot create a temporary folder\n");
        return 1;
    }
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        ::setenv(name, (home / name).c_str(), 1);
    }
    ::setenv("HOME", home.c_str(), 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelkorProTests"));
    ZelkorPro::ZelkorApp::configureAppearance();
    // As the application starts: the source language, byte counts in its words.
    ZelkorPro::AppearanceSettings::applyCountWords();

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    waitForSharedPool();
    // A session a test left in memory must not be logged out by the exit hook: the account
    // server's address may be the real one again by now.
    (void)ZelkorPro::AuthAPI::takeMemoryOnlyToken();
    return result;
}
