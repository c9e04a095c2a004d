// The AI tool cache and model-slim screens offscreen over a fixture home, stage by stage:
// results by tool with the history and never-clean panels, the confirmation, a clean in
// progress and its result with what stayed behind; the weights with their provenance
// badges and a deletion in progress. Each stage is checked for what it shows and saved as
// a PNG into $ZELKOR_STORAGE_SHOTS (a temporary folder when unset).
#include "CleanHistory.hpp"
#include "CleanerScreenFixtures.hpp"
#include "CleanerWhitelist.hpp"
#include "HistoryStore.hpp"
#include "ProStorageStore.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"

#include <AICleanKit/AICleaner.hpp>
#include <AICleanKit/AIModelSlimmer.hpp>
#include <DiskAnalyzerKit/BatchTrash.hpp>
#include <Platform/Xdg.hpp>

#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include "ZelkorTest/HangBound.hpp"

namespace fs = std::filesystem;
using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

// Holds the Trash closed until the test has looked at the screen of a move in progress.
struct TrashGate {
    // Guards both fields below: the thread that moves files writes `waiting`, the test thread
    // writes `open`, and each reads the other's.
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    // Counts arrivals and is never lowered, so `someoneWaits` stays true after the gate opens. It
    // tells that the first move was reached, not that one is still blocked.
    int waiting = 0;

    // Blocks the calling thread, so it has to run off the test thread, which must keep its event
    // loop turning to draw and later call `release`. Once `open` is set, later batches go straight
    // through. The wait's result is ignored: after the time limit the move simply goes ahead.
    void pass() {
        std::unique_lock lock(mutex);
        ++waiting;
        // Generous: only a test that never opens the gate reaches it.
        opened.wait_for(lock, ZelkorTest::hangBound, [&] { return open; });
    }
    // Can be polled while a mover is blocked, because `wait_for` gives up the mutex as it sleeps.
    bool someoneWaits() {
        std::lock_guard lock(mutex);
        return waiting > 0;
    }
    // Setting `open` under the mutex keeps a mover from missing the wake-up between testing the
    // condition and falling asleep. The gate never closes again, so each test makes its own.
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
};

}  // namespace

TEST(AICleanScreenShots, CacheScreenStages) {
    WarningCollector warnings;
    const ShotFolder out("ZELKOR_STORAGE_SHOTS");
    // The clean acts on whatever this returns, so it must already be the fixture home when the
    // test starts.
    const fs::path home = Platform::Xdg::homeDir();
    const fs::path config = Platform::Xdg::configHome();
    // Twenty files of different sizes, from 30,000 bytes at i = 0 to 201,000 at i = 19, so the
    // list has an order by size to show.
    for (int i = 0; i < 20; ++i) writeFile(home / ".claude/cache" / ("shot-" + std::to_string(i)), 30'000 + 9'000 * i);
    writeFile(home / ".claude/projects/-home-me-zelkor/session.jsonl", 2'400'000);
    // Ageing comes after the write, since creating the file renews the times of both the file and
    // its folder. The `-home-me-notes` session is left fresh, which gives the list an old and a
    // recent one.
    ageDays(home / ".claude/projects/-home-me-zelkor/session.jsonl", 140);
    ageDays(home / ".claude/projects/-home-me-zelkor", 140);
    writeFile(home / ".claude/projects/-home-me-notes/session.jsonl", 800'000);
    writeFile(home / ".codex/sessions/2026/rollout.jsonl", 1'200'000);
    ageDays(home / ".codex/sessions/2026/rollout.jsonl", 120);
    ageDays(home / ".codex/sessions/2026", 120);
    writeFile(config / "Cursor/CachedData/abc123/data.bin", 9'800'000);
    writeFile(config / "Cursor/logs/20261201/main.log", 420'000);
    writeFile(home / ".cache/torch/kernels/k.bin", 3'100'000);
    // A name with a space, non-ASCII text and markup: if the view read it as rich text, the
    // picture would show it. No check below looks for it.
    writeFile(home / ".cody/index \xE5\x90\x8D <b>x</b>", 700'000);
    writeFile(home / ".gemini/cache/keep-me", 500'000);
    CleanerWhitelist::shared().add(home / ".gemini/cache/keep-me");
    recordCleanHistory(HistoryStore::shared(), 1'288'490'188, 34, {QStringLiteral("Claude Code"), QStringLiteral("Cursor")});

    auto& cleaner = *ProStorageStore::shared().aiCleaner();
    // Shared with the lambda below, so the gate outlives a test that a failed ASSERT leaves early
    // while a mover still waits on it.
    auto gate = std::make_shared<TrashGate>();
    cleaner.setReportingTrash([gate](const std::vector<fs::path>& paths) {
        gate->pass();
        return DiskAnalyzerKit::BatchTrash::trashReporting(paths);
    });
    // The backups cannot be written: the sessions stay behind with that reason.
    writeFile(home / "no-backups", 1);
    // `no-backups` was just written as a regular file, so no folder can be created beneath it,
    // whatever user runs the test.
    cleaner.setSessionBackup(AICleanKit::SessionBackup(home / "no-backups/AISessionBackups"));

    {
        ScreenShooter s(out, {900, 680});
        ASSERT_TRUE(s.load("AICleanView.qml"));
        QObject* model = s.model();
        EXPECT_TRUE(s.shows(QStringLiteral("AI 专属清理")));
        s.shoot("ai-1-scanning.png");
        // Mode 3 is the result list; before it the model reports 1 when nothing was scanned and 0
        // during a scan.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->property("contentMode").toInt() == 3; }, ZelkorTest::hangBoundMs));
        // Results by tool, with both panels and what they hold.
        EXPECT_TRUE(s.shows(QStringLiteral("清理选中缓存")));
        for (const char* tool : {"Claude Code", "Cursor"}) EXPECT_TRUE(s.showsPart(QString::fromUtf8(tool))) << tool;
        EXPECT_TRUE(s.shows(QStringLiteral("最近清理")));
        EXPECT_TRUE(s.shows(QStringLiteral("永不清理白名单")));
        EXPECT_TRUE(s.showsPart(QStringLiteral("keep-me")));
        // The expected text is read from the model, so this proves that the view shows it, not
        // that its wording is right.
        EXPECT_TRUE(s.shows(model->property("footerRightText").toString()));
        s.shoot("ai-2-results.png");

        // Opens the confirmation by property instead of a click. `performClean` is likewise called
        // directly below, so the buttons themselves are not exercised.
        s.object->setProperty("showConfirm", true);
        EXPECT_TRUE(s.shows(model->property("confirmTitle").toString()));
        EXPECT_TRUE(s.showsPart(QStringLiteral("AI 对话会话在清理前将自动保存一份备份")));
        s.shoot("ai-3-confirm.png");
        s.object->setProperty("showConfirm", false);

        // While the Trash holds the first batch, the progress strip shows.
        QMetaObject::invokeMethod(model, "performClean");
        // The mover is now held before the real move, so `cleaning` cannot fall back to false
        // while the next lines look and shoot.
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->someoneWaits(); }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(model->property("cleaning").toBool());
        EXPECT_TRUE(s.showsPart(QStringLiteral("正在移到废纸篓")));
        s.shoot("ai-4-cleaning.png");
        // Must come before the wait for the end, which would otherwise last until the gate's own
        // time limit.
        gate->release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->property("cleaning").toBool(); }, ZelkorTest::hangBoundMs));
        EXPECT_EQ(findShownContaining(s.window.contentItem(), QStringLiteral("正在移到废纸篓")), nullptr);
        // The sessions stayed behind, and the screen says why (through the screen's gate,
        // a turn after the engine is done).
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->property("failureText").toString().isEmpty(); }, ZelkorTest::hangBoundMs));
        const QString failure = model->property("failureText").toString();
        EXPECT_FALSE(failure.isEmpty());
        EXPECT_TRUE(s.shows(failure));
        EXPECT_TRUE(fs::exists(home / ".claude/projects/-home-me-zelkor/session.jsonl"));
        EXPECT_TRUE(fs::exists(home / ".gemini/cache/keep-me"));
        s.shoot("ai-5-result.png");
        settle();
    }
    // The cleaner belongs to the shared store and outlives this test, so the gated function is
    // taken out again.
    cleaner.setReportingTrash({});
    // Checked after the block has destroyed the screen, so warnings raised while it is torn down
    // count too.
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

TEST(AICleanScreenShots, ModelSlimStages) {
    WarningCollector warnings;
    const ShotFolder out("ZELKOR_STORAGE_SHOTS");
    constexpr std::int64_t mib = 1'048'576;
    const fs::path home = Platform::Xdg::homeDir();
    // Each model is at least 64 MiB, because the slimmer leaves small weights off its list. The
    // folder decides the badge: `lm-studio` files count as redownloadable, `mlx_models` as
    // converted locally, `models` as the user's own. Only the first of these three kinds is
    // preselected.
    allocateFile(home / ".cache/lm-studio/models/Qwen2.5-7B-Instruct-Q4_K_M.gguf", 180 * mib);
    allocateFile(home / ".cache/lm-studio/models/Llama-3.2-3B-Q8.gguf", 120 * mib);
    allocateWeights(home / ".cache/whisper/large-v3.pt", 90 * mib);
    allocateFile(home / "mlx_models/mistral-7b-4bit", 70 * mib);
    allocateFile(home / "models/my-lora-merge.safetensors", 64 * mib);
    auto gate = std::make_shared<TrashGate>();
    auto& slimmer = *ProStorageStore::shared().modelSlimmer();
    slimmer.setTrash([gate](const std::vector<fs::path>& paths) {
        gate->pass();
        return DiskAnalyzerKit::BatchTrash::trash(paths);
    });

    {
        ScreenShooter s(out, {900, 680});
        ASSERT_TRUE(s.load("AIModelSlimView.qml"));
        QObject* model = s.model();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->property("contentMode").toInt() == 3; }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(s.shows(QStringLiteral("AI 大模型瘦身")));
        EXPECT_TRUE(s.shows(QStringLiteral("删除选中模型")));
        for (const char* weight : {"Qwen2.5-7B-Instruct-Q4_K_M.gguf", "large-v3.pt", "my-lora-merge.safetensors"})
            EXPECT_TRUE(s.showsPart(QString::fromUtf8(weight))) << weight;
        s.shoot("slim-1-list.png");

        s.object->setProperty("showConfirm", true);
        EXPECT_TRUE(s.shows(model->property("confirmTitle").toString()));
        EXPECT_TRUE(s.showsPart(QStringLiteral("模型权重将被移至废纸篓")));
        s.shoot("slim-2-confirm.png");
        s.object->setProperty("showConfirm", false);

        // The call runs directly, as model and test share a thread, so `deleting` can be asserted
        // on the next line without waiting.
        QMetaObject::invokeMethod(model, "performDelete");
        ASSERT_TRUE(model->property("deleting").toBool());
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->someoneWaits(); }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(s.shows(QStringLiteral("正在移到废纸篓")));
        s.shoot("slim-3-deleting.png");
        gate->release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->property("deleting").toBool(); }, ZelkorTest::hangBoundMs));
        // A null result means the progress text is gone from the screen once the deletion ends.
        EXPECT_EQ(s.find(QStringLiteral("正在移到废纸篓")), nullptr);
        s.shoot("slim-4-after.png");
        settle();
    }
    slimmer.setTrash({});
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}
