// A cleaner screen over the store's real watcher, on a session bus where GIO's moves to
// the Trash reach GVfs's metadata daemon as they do on a desktop: after the screen's own
// clean no stale banner shows, though the daemon rewrites its journal in the data folder
// on its own schedule, seconds after the move; a change someone else makes in a folder
// the result is built from still raises the banner.
#include "AICleanScreenModel.hpp"
#include "CleanerScreenFixtures.hpp"
#include "CleanerWhitelist.hpp"
#include "HistoryStore.hpp"
#include "ProStorageStore.hpp"
#include "StorageBanner.hpp"

#include <AICleanKit/AICleaner.hpp>
#include <Platform/UserDefaults.hpp>
#include <Platform/Xdg.hpp>

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include "ZelkorTest/HangBound.hpp"

namespace fs = std::filesystem;
using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

// The watcher's batches come in the order it read them: once a probe written now has
// arrived, so has every change made before it. The probes go below an application folder
// (watched, and raising no cleaner's flag), handed to the store as the space explorer's
// folder, which hears of every path below it.
struct LiveStore {
    QTemporaryDir dir;
    const fs::path home = Platform::Xdg::homeDir();
    const fs::path probes = home / "Applications/probes";
    Platform::UserDefaults defaults{fs::path(dir.path().toStdString()) / "defaults.json"};
    CleanerWhitelist whitelist{defaults};
    HistoryStore history{dir.filePath(QStringLiteral("history.sqlite"))};
    std::set<fs::path> heard;
    int written = 0;
    std::unique_ptr<ProStorageStore> store;

    // The watcher covers the folders that exist when it starts.
    void start() {
        fs::create_directories(probes);
        // A desktop session's data folder is there from its first login.
        fs::create_directories(Platform::Xdg::dataHome());
        store = std::make_unique<ProStorageStore>(home, whitelist, StorageStoreSeams{});
        store->setAnalyzer({[this]() -> std::optional<fs::path> { return probes; },
                            [this](const fs::path& path) { heard.insert(path); }});
    }

    // Until the watcher is up a probe goes unseen, so one is written again each turn.
    bool flush() {
        const fs::path probe = probes / std::to_string(++written);
        return QTest::qWaitFor(
            [&] {
                writeFile(probe, static_cast<std::size_t>(written));
                return heard.count(probe) > 0;
            }, ZelkorTest::hangBoundMs);
    }
};

bool bannerShown(const AICleanScreenModel& model) {
    return StorageBanner::isShown(model.dirty(), model.lastScan(), QDateTime::currentDateTime());
}

std::map<fs::path, fs::file_time_type> metadataJournal() {
    std::map<fs::path, fs::file_time_type> out;
    std::error_code ec;
    for (fs::directory_iterator it(Platform::Xdg::dataHome() / "gvfs-metadata", ec), end; !ec && it != end;
         it.increment(ec))
        out[it->path()] = it->last_write_time(ec);
    return out;
}

}  // namespace

TEST(OwnCleanBanner, NoBannerAfterTheScreensOwnCleanAndOneForSomeoneElsesChange) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || !fs::exists("/usr/libexec/gvfsd-metadata"))
        GTEST_SKIP() << "needs a session bus with GVfs's metadata daemon";
    LiveStore s;
    writeFile(s.home / ".claude/cache/own-alpha", 40000);
    writeFile(s.home / ".claude/projects/old-project/chat.jsonl", 8000);
    ageDays(s.home / ".claude/projects/old-project/chat.jsonl", 200);
    ageDays(s.home / ".claude/projects/old-project", 200);
    s.start();
    AICleanScreenModel model(*s.store, s.history, s.whitelist);
    ASSERT_TRUE(s.flush());
    model.appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.hasScanned() && !model.scanning(); }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(s.flush());
    ASSERT_FALSE(bannerShown(model));

    const auto journal = metadataJournal();
    model.performClean();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.cleaning() && s.store->suppressDepth() == 0; }, ZelkorTest::hangBoundMs));
    ASSERT_FALSE(fs::exists(s.home / ".claude/cache/own-alpha"));
    ASSERT_FALSE(fs::exists(s.home / ".claude/projects/old-project"));
    // The daemon writes when it chooses; the banner is judged once it has.
    ASSERT_TRUE(QTest::qWaitFor([&] { return metadataJournal() != journal; }, ZelkorTest::hangBoundMs))
        << "GVfs's metadata daemon never wrote its journal";
    ASSERT_TRUE(s.flush());
    EXPECT_FALSE(model.dirty());
    EXPECT_FALSE(bannerShown(model));

    writeFile(s.home / ".claude/projects/new-project/chat.jsonl", 6000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.dirty(); }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(bannerShown(model));
}
