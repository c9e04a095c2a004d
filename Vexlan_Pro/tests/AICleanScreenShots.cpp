// Renders the AI tool cache and model-slim screens offscreen over a fixture home and
// saves PNGs of their stages into $ZELKOR_STORAGE_SHOTS (skipped when unset): results
// by tool with the history and never-clean panels, the confirmation, a clean in
// progress and its result with what stayed behind; the weights with their provenance
// badges and a deletion in progress.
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

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace fs = std::filesystem;
using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {


// A Trash that takes its time, so the progress strip can be seen.
std::vector<std::optional<std::string>> slowTrash(const std::vector<fs::path>& paths) {
    // Sleeps on the calling thread before the real trashing, so each call takes at least 1.5
    // seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return DiskAnalyzerKit::BatchTrash::trashReporting(paths);
}

}  // namespace

// Walks one clean from scan to result and takes a picture at each stage. The fixture files, the
// whitelist entry, the history record and the cleaner's replacements are all set up before the
// view is loaded, so the first scan already sees them.
TEST(AICleanScreenShots, CacheScreenStages) {
    const QString out = qEnvironmentVariable("ZELKOR_STORAGE_SHOTS");
    // The skip comes before the first fixture is written, so an ordinary test run leaves the home
    // folder alone.
    if (out.isEmpty()) GTEST_SKIP() << "set ZELKOR_STORAGE_SHOTS to a folder to take the screenshots";
    const fs::path home = Platform::Xdg::homeDir();
    const fs::path config = Platform::Xdg::configHome();
    // Sizes run from 30,000 to 201,000 bytes, 2,310,000 in total.
    for (int i = 0; i < 20; ++i) writeFile(home / ".claude/cache" / ("shot-" + std::to_string(i)), 30'000 + 9'000 * i);
    writeFile(home / ".claude/projects/-home-me-zelkor/session.jsonl", 2'400'000);
    ageDays(home / ".claude/projects/-home-me-zelkor/session.jsonl", 140);
    // The folder is aged after the file, because creating the file refreshes the folder's own
    // modification time. The notes project below is left at its current age, so old and recent
    // sessions are both present.
    ageDays(home / ".claude/projects/-home-me-zelkor", 140);
    writeFile(home / ".claude/projects/-home-me-notes/session.jsonl", 800'000);
    writeFile(home / ".codex/sessions/2026/rollout.jsonl", 1'200'000);
    ageDays(home / ".codex/sessions/2026/rollout.jsonl", 120);
    ageDays(home / ".codex/sessions/2026", 120);
    writeFile(config / "Cursor/CachedData/abc123/data.bin", 9'800'000);
    writeFile(config / "Cursor/logs/20261201/main.log", 420'000);
    writeFile(home / ".cache/torch/kernels/k.bin", 3'100'000);
    // A name with a space, a non-ASCII character and markup: the picture shows whether the list
    // prints it literally or treats it as rich text.
    writeFile(home / ".cody/index \xE5\x90\x8D <b>x</b>", 700'000);
    writeFile(home / ".gemini/cache/keep-me", 500'000);
    // The whitelisted path exists on disk as well, so the never-clean panel has a real entry.
    CleanerWhitelist::shared().add(home / ".gemini/cache/keep-me");
    // 1,288,490,188 bytes is about 1.2 GiB.
    recordCleanHistory(HistoryStore::shared(), 1'288'490'188, 34, {QStringLiteral("Claude Code"), QStringLiteral("Cursor")});

    auto& cleaner = *ProStorageStore::shared().aiCleaner();
    cleaner.setReportingTrash(slowTrash);
    // The backups cannot be written: the sessions stay behind with that reason.
    writeFile(home / "no-backups", 1);
    // The parent of this path is a plain one-byte file, so no folder can be created below it.
    cleaner.setSessionBackup(AICleanKit::SessionBackup(home / "no-backups/AISessionBackups"));

    ScreenShooter s(out, {900, 680});
    ASSERT_TRUE(s.load("AICleanView.qml"));
    QObject* model = s.model();
    // Taken straight after loading, with no wait, to catch the view before the scan has finished.
    s.shoot("ai-1-scanning.png");
    // qWaitFor keeps the event loop running while it polls, which lets the scan deliver its
    // results. The 60 seconds are an upper limit, not a fixed delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->property("contentMode").toInt() == 3; }, 60000));
    s.shoot("ai-2-results.png");
    // The confirmation is opened and closed through its property, and the clean is then started
    // directly on the model, so no clicks need to be simulated.
    s.object->setProperty("showConfirm", true);
    s.shoot("ai-3-confirm.png");
    s.object->setProperty("showConfirm", false);
    QMetaObject::invokeMethod(model, "performClean");
    // Waits for the first progress step, so the strip shows more than zero. The delay in slowTrash
    // gives the picture time to be taken while work is still going on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->property("progressCurrent").toInt() > 0; }, 20000));
    s.shoot("ai-4-cleaning.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->property("cleaning").toBool(); }, 60000));
    // The blocked session backup must surface as a failure text; without it the last picture would
    // lack what stayed behind.
    EXPECT_FALSE(model->property("failureText").toString().isEmpty());
    s.shoot("ai-5-result.png");
}

// Follows the same pattern for model weights: fixtures, slow trash, load, then one picture per
// stage of a deletion.
TEST(AICleanScreenShots, ModelSlimStages) {
    const QString out = qEnvironmentVariable("ZELKOR_STORAGE_SHOTS");
    if (out.isEmpty()) GTEST_SKIP() << "set ZELKOR_STORAGE_SHOTS to a folder to take the screenshots";
    constexpr std::int64_t mib = 1'048'576;
    const fs::path home = Platform::Xdg::homeDir();
    // The five files add up to 524 MiB. They sit in different folders, some belonging to a tool's
    // cache and some directly under the home folder, to give the list varied origins.
    allocateFile(home / ".cache/lm-studio/models/Qwen2.5-7B-Instruct-Q4_K_M.gguf", 180 * mib);
    allocateFile(home / ".cache/lm-studio/models/Llama-3.2-3B-Q8.gguf", 120 * mib);
    allocateFile(home / ".cache/whisper/large-v3.pt", 90 * mib);
    allocateFile(home / "mlx_models/mistral-7b-4bit", 70 * mib);
    allocateFile(home / "models/my-lora-merge.safetensors", 64 * mib);
    // The same 1.5 second delay as slowTrash, but over trash(), since this hook is separate from
    // the cleaner's reporting one.
    ProStorageStore::shared().modelSlimmer()->setTrash([](const std::vector<fs::path>& paths) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return DiskAnalyzerKit::BatchTrash::trash(paths);
    });

    ScreenShooter s(out, {900, 680});
    ASSERT_TRUE(s.load("AIModelSlimView.qml"));
    QObject* model = s.model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->property("contentMode").toInt() == 3; }, 60000));
    s.shoot("slim-1-list.png");
    s.object->setProperty("showConfirm", true);
    s.shoot("slim-2-confirm.png");
    s.object->setProperty("showConfirm", false);
    QMetaObject::invokeMethod(model, "performDelete");
    // The flag must already be set when performDelete returns, with the work still pending;
    // otherwise the next picture would not show a deletion in progress.
    ASSERT_TRUE(model->property("deleting").toBool());
    s.shoot("slim-3-deleting.png");
    // Waits for the deletion to end, so the last picture shows the list afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->property("deleting").toBool(); }, 60000));
    s.shoot("slim-4-after.png");
}
