#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "Platform/FsChangeWatcher.hpp"
#include "TempDir.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Collects batches with their arrival times; waits for them with a generous bound.
struct Batches {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<Clock::time_point, std::vector<std::string>>> list;

    Platform::FsChangeWatcher::Callback callback() {
        return [this](std::vector<std::string> batch) {
            std::lock_guard lock(mutex);
            list.emplace_back(Clock::now(), std::move(batch));
            arrived.notify_all();
        };
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds bound = ZelkorTest::hangBound) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, bound, [&] { return list.size() >= count; });
    }
    // Until every one of `paths` has arrived, in one batch or several.
    bool waitForPaths(const std::vector<fs::path>& paths, std::chrono::milliseconds bound = ZelkorTest::hangBound) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, bound, [&] {
            return std::all_of(paths.begin(), paths.end(), [&](const fs::path& path) {
                return std::any_of(list.begin(), list.end(), [&](const auto& entry) {
                    return std::find(entry.second.begin(), entry.second.end(), path.string()) != entry.second.end();
                });
            });
        });
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        std::vector<std::string> paths;
        for (const auto& entry : list) paths.insert(paths.end(), entry.second.begin(), entry.second.end());
        return paths;
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return list.size();
    }
};

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

bool has(const std::vector<std::string>& paths, const fs::path& path) {
    return std::find(paths.begin(), paths.end(), path.string()) != paths.end();
}

}  // namespace

TEST(FsChangeWatcher, FirstChangeAtOnceThenBurstGatheredIntoLatencyWindows) {
    PlatformTest::TempDir dir;
    fs::create_directories(dir / "a");
    {
        // At once: even with an hour's latency the first change after a quiet period
        // arrives, long before that hour could have passed.
        Batches first;
        Platform::FsChangeWatcher watcher(first.callback(), {1h, 0, {}});
        watcher.start({dir / "a"});
        touch(dir / "a" / "first");
        ASSERT_TRUE(first.waitFor(1));
        EXPECT_TRUE(has(first.list[0].second, dir / "a" / "first"));
    }

    // Gathered: a burst right after a delivery goes out in one batch, one latency later
    // (a latency far longer than the few writes of the burst take).
    Batches batches;
    Platform::FsChangeWatcher watcher(batches.callback(), {5s, 0, {}});
    watcher.start({dir / "a"});
    touch(dir / "a" / "second");
    ASSERT_TRUE(batches.waitFor(1));
    EXPECT_TRUE(has(batches.list[0].second, dir / "a" / "second"));
    for (int i = 0; i < 10; ++i) touch(dir / "a" / ("burst" + std::to_string(i)));
    ASSERT_TRUE(batches.waitFor(2));
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(batches.count(), 2u);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(has(batches.list[1].second, dir / "a" / ("burst" + std::to_string(i))));
}

TEST(FsChangeWatcher, NewSubfoldersAreWatchedAndExcludedTreesStaySilent) {
    PlatformTest::TempDir dir;
    fs::create_directories(dir / "root" / "Trash");
    Batches batches;
    Platform::FsChangeWatcher watcher(batches.callback(), {50ms, 0, {dir / "root" / "Trash"}});
    watcher.start({dir / "root"});

    fs::create_directories(dir / "root" / "deep");
    ASSERT_TRUE(batches.waitFor(1));
    touch(dir / "root" / "Trash" / "ignored");
    touch(dir / "root" / "deep" / "file");
    EXPECT_TRUE(batches.waitForPaths({dir / "root" / "deep", dir / "root" / "deep" / "file"}));
    // Time for a change that should not be reported to arrive all the same.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(has(batches.all(), dir / "root" / "Trash" / "ignored"));
}

TEST(FsChangeWatcher, MissingFoldersAreLeftOutAndRestartDropsOldWatches) {
    PlatformTest::TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    Batches batches;
    Platform::FsChangeWatcher watcher(batches.callback(), {50ms, 0, {}});

    watcher.start({dir / "a" / ".", dir / "missing"});
    EXPECT_EQ(watcher.paths(), std::vector<fs::path>{dir / "a"});
    fs::create_directories(dir / "missing");
    touch(dir / "missing" / "later");

    watcher.start({dir / "b/"});
    EXPECT_EQ(watcher.paths(), std::vector<fs::path>{dir / "b"});
    touch(dir / "a" / "old");
    touch(dir / "b" / "new");
    EXPECT_TRUE(batches.waitForPaths({dir / "b" / "new"}));
    std::this_thread::sleep_for(200ms);  // for changes that should not be reported
    auto paths = batches.all();
    EXPECT_FALSE(has(paths, dir / "a" / "old"));
    EXPECT_FALSE(has(paths, dir / "missing" / "later"));

    // Nothing of the list exists: watching stops, the previous roots stay listed.
    watcher.start({dir / "gone"});
    EXPECT_EQ(watcher.paths(), std::vector<fs::path>{dir / "b"});
    EXPECT_EQ(watcher.watchCount(), 0u);
    const std::size_t seen = batches.count();
    touch(dir / "b" / "after");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(batches.count(), seen);
}

TEST(FsChangeWatcher, ExhaustedBudgetReportsEveryRoot) {
    PlatformTest::TempDir dir;
    fs::create_directories(dir / "a" / "x");
    fs::create_directories(dir / "b");
    {
        // Too few watches for the trees: at once a batch naming every root.
        Batches batches;
        Platform::FsChangeWatcher watcher(batches.callback(), {50ms, 2, {}});
        watcher.start({dir / "a", dir / "b"});
        ASSERT_TRUE(batches.waitFor(1));
        const auto paths = batches.all();
        EXPECT_TRUE(has(paths, dir / "a"));
        EXPECT_TRUE(has(paths, dir / "b"));
    }
    {
        // The budget runs out later, when a new folder appears.
        Batches batches;
        Platform::FsChangeWatcher watcher(batches.callback(), {50ms, 3, {}});
        watcher.start({dir / "a", dir / "b"});
        EXPECT_EQ(watcher.watchCount(), 3u);
        fs::create_directories(dir / "b" / "new");
        EXPECT_TRUE(batches.waitForPaths({dir / "b" / "new", dir / "a", dir / "b"}));
    }
}

// Each path goes out with when it was read from the kernel, which a gathered delivery
// does not change: a change made before a moment is known as such however late it
// arrives.
TEST(FsChangeWatcher, ChangesCarryWhenTheyWereSeen) {
    PlatformTest::TempDir dir;
    fs::create_directories(dir / "w");
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Platform::FsChangeWatcher::Change> changes;
    Platform::FsChangeWatcher watcher(
        Platform::FsChangeWatcher::TimedCallback([&](std::vector<Platform::FsChangeWatcher::Change> batch) {
            std::lock_guard lock(mutex);
            changes.insert(changes.end(), batch.begin(), batch.end());
            arrived.notify_all();
        }),
        {1500ms, 0, {}});
    watcher.start({dir / "w"});
    const auto seenOf = [&](const fs::path& path) {
        std::unique_lock lock(mutex);
        std::optional<Clock::time_point> seen;
        arrived.wait_for(lock, ZelkorTest::hangBound, [&] {
            for (const auto& c : changes)
                if (c.path == path.string()) seen = c.seen;
            return seen.has_value();
        });
        return seen;
    };
    touch(dir / "w/first");
    ASSERT_TRUE(seenOf(dir / "w/first"));
    // Gathered behind the first: delivered up to the latency later.
    const Clock::time_point before = Clock::now();
    touch(dir / "w/late");
    const Clock::time_point after = Clock::now();
    const auto late = seenOf(dir / "w/late");
    const Clock::time_point delivered = Clock::now();
    ASSERT_TRUE(late);
    EXPECT_GE(*late, before);
    EXPECT_LT(*late, delivered);
    EXPECT_LE(*late - after, delivered - after);
}
