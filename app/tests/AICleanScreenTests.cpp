// The AI tool cache and model-slim screens over the real engines on a fixture home:
// what the lists show, what a confirmed clean moves to the Trash and records, what
// stays behind with its reason, and that nothing rescans under a running removal.
#include <gtest/gtest.h>

#include <AICleanKit/AICleaner.hpp>
#include <AICleanKit/AIModelSlimmer.hpp>
#include <Platform/UserDefaults.hpp>
#include <Platform/Xdg.hpp>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "AICleanScreenModel.hpp"
#include "AIModelSlimScreenModel.hpp"
#include "CleanHistory.hpp"
#include "CleanerScreenFixtures.hpp"
#include "CleanerWhitelist.hpp"
#include "HistoryStore.hpp"
#include "ProStorageStore.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace fs = std::filesystem;
using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

// A file whose move fails for real while this lives (immutable, even for root).
struct Immovable {
    std::filesystem::path path;
    bool held;
    explicit Immovable(std::filesystem::path file) : path(std::move(file)), held(setImmutable(path, true)) {}
    ~Immovable() { setImmutable(path, false); }
};

struct TrashOutcome {
    AICleanKit::AICleanOutcome reported;
    /// What du finds added to the real Trash while the removal ran.
    std::int64_t arrived = 0;
};

// Runs a removal (`start` takes the engine's completion) and sets what it reported
// beside what arrived in the Trash; absent when it does not finish.
template <typename Start>
std::optional<TrashOutcome> movedToTrash(Start start) {
    const fs::path trash = Platform::Xdg::dataHome() / "Trash/files";
    // Its own folder is not what arrived.
    fs::create_directories(trash);
    const std::int64_t before = duBytes(trash);
    std::optional<AICleanKit::AICleanOutcome> outcome;
    start([&](std::optional<AICleanKit::AICleanOutcome> o) { outcome = o; });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, ZelkorTest::hangBoundMs)) return std::nullopt;
    return TrashOutcome{*outcome, duBytes(trash) - before};
}

struct StoreFixture {
    QTemporaryDir dir;
    fs::path root = fs::path(dir.path().toStdString());
    fs::path home = root / "home";
    Platform::UserDefaults defaults{root / "defaults.json"};
    CleanerWhitelist whitelist{defaults};
    HistoryStore history{dir.filePath(QStringLiteral("history.sqlite"))};
    std::unique_ptr<ProStorageStore> store;

    void makeStore() {
        fs::create_directories(home);
        StorageStoreSeams seams;
        seams.layout = [this] { return Platform::HomeLayout(home); };
        seams.watch = [](std::vector<fs::path>) {};
        store = std::make_unique<ProStorageStore>(home, whitelist, std::move(seams));
    }
};

struct AIFixture : StoreFixture {
    std::unique_ptr<AICleanScreenModel> model;

    AIFixture() {
        writeFile(home / ".claude/logs/ai-alpha", 40000);
        writeFile(home / ".claude/logs/ai-beta", 20000);
        writeFile(home / ".claude/projects/old-project/chat.jsonl", 8000);
        ageDays(home / ".claude/projects/old-project/chat.jsonl", 200);
        ageDays(home / ".claude/projects/old-project", 200);
        writeFile(home / ".claude/projects/new-project/chat.jsonl", 6000);
        writeFile(home / ".codex/cache/ai-gone", 12000);
        writeFile(home / ".cody/ai-keep", 30000);
        writeFile(home / "Documents/notes.txt", 100);
        whitelist.add(home / ".cody");
        makeStore();
        engine().setSessionBackup(AICleanKit::SessionBackup(root / "backups"));
        model = std::make_unique<AICleanScreenModel>(*store, history, whitelist);
    }
    AICleanKit::AICleaner& engine() { return *store->aiCleaner(); }
    int rowOf(const fs::path& path) const {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->data(model->index(r), AICleanScreenModel::PathRole).toString().toStdString() == "\u2068" + path.string() + "\u2069")
                return r;
        return -1;
    }
    QVariant role(int row, int role) const { return model->data(model->index(row), role); }
    bool selected(const fs::path& path) {
        for (const auto& group : engine().groups())
            for (const auto& item : group.items)
                if (item.url == path) return engine().selectedItems().count(item.id) > 0;
        return false;
    }
    void select(const fs::path& path, bool on) {
        for (const auto& group : engine().groups())
            for (const auto& item : group.items)
                if (item.url == path && (engine().selectedItems().count(item.id) > 0) != on)
                    engine().toggleSelection(item.id);
    }
    bool scanned() {
        model->appear();
        return QTest::qWaitFor([&] { return model->hasScanned() && !model->scanning(); }, ZelkorTest::hangBoundMs);
    }
    bool cleaned() {
        return QTest::qWaitFor([&] { return !model->cleaning() && !engine().state().isCleaning(); }, ZelkorTest::hangBoundMs);
    }
};

}  // namespace

TEST(AICleanScreen, ListsVisibleItemsByToolWithTheirTexts) {
    AIFixture f;
    EXPECT_EQ(f.model->contentMode(), 1);
    EXPECT_EQ(f.model->scanTitle(), QStringLiteral("开始扫描"));
    EXPECT_EQ(f.model->subtitle(), QStringLiteral("30 款 AI 工具 · 深度扫描本地缓存与会话"));
    f.model->appear();
    EXPECT_EQ(f.model->contentMode(), 0);
    EXPECT_EQ(f.model->scanTitle(), QStringLiteral("重新扫描"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model->scanning(); }, ZelkorTest::hangBoundMs));
    ASSERT_EQ(f.model->contentMode(), 3);

    // "Cody" holds only a whitelisted item: no section, but still counted as found.
    EXPECT_EQ(f.rowOf(f.home / ".cody/ai-keep"), -1);
    EXPECT_EQ(f.model->footerLeftText(), QStringLiteral("共识别 3 个 AI 工具生态"));
    QStringList tools;
    for (int r = 0; r < f.model->rowCount(); ++r)
        if (f.role(r, AICleanScreenModel::KindRole) == QStringLiteral("group"))
            tools << f.role(r, AICleanScreenModel::TitleRole).toString();
    EXPECT_EQ(tools, (QStringList{QStringLiteral("Claude Code"), QStringLiteral("Codex")}));
    EXPECT_TRUE(f.role(0, AICleanScreenModel::InfoRole).toString().startsWith(QStringLiteral("Claude Code 的本地缓存")));

    // Largest first under the tool; a date line only for chat sessions.
    const int alpha = f.rowOf(f.home / ".claude/logs/ai-alpha");
    const int beta = f.rowOf(f.home / ".claude/logs/ai-beta");
    const int fresh = f.rowOf(f.home / ".claude/projects/new-project");
    ASSERT_GT(alpha, 0);
    EXPECT_LT(alpha, beta);
    EXPECT_EQ(f.role(alpha, AICleanScreenModel::TitleRole).toString(), QStringLiteral("\u2068Logs: ai-alpha\u2069"));
    EXPECT_TRUE(f.role(alpha, AICleanScreenModel::DateTextRole).toString().isEmpty());
    ASSERT_GE(fresh, 0);
    EXPECT_FALSE(f.role(fresh, AICleanScreenModel::DateTextRole).toString().isEmpty());
    // A recent session is not preselected, an old one and every cache item are.
    EXPECT_FALSE(f.role(fresh, AICleanScreenModel::CheckedRole).toBool());
    EXPECT_TRUE(f.role(f.rowOf(f.home / ".claude/projects/old-project"), AICleanScreenModel::CheckedRole).toBool());
    EXPECT_TRUE(f.role(alpha, AICleanScreenModel::CheckedRole).toBool());

    // The tick flips whatever the box asks; the hidden selected item still counts.
    f.select(f.home / ".cody/ai-keep", true);
    const qint64 count = static_cast<qint64>(f.engine().selectedCount());
    EXPECT_EQ(f.model->footerRightText(), QStringLiteral("已勾选 %1 项缓存").arg(count));
    EXPECT_EQ(f.model->confirmTitle(), QStringLiteral("确认清理选中的 %1 项 AI 缓存？").arg(count));
    f.model->toggleRow(alpha);
    EXPECT_FALSE(f.role(alpha, AICleanScreenModel::CheckedRole).toBool());
    f.model->toggleRow(alpha);
    EXPECT_TRUE(f.role(alpha, AICleanScreenModel::CheckedRole).toBool());

    // Whitelisting from the row's menu hides it at once.
    f.model->toggleWhitelist(beta);
    EXPECT_EQ(f.rowOf(f.home / ".claude/logs/ai-beta"), -1);
}

TEST(AICleanScreen, ConfirmedCleanMovesOnlyTheChosenItemsAndRecordsTheToolsThatWent) {
    AIFixture f;
    ASSERT_TRUE(f.scanned());
    f.select(f.home / ".cody/ai-keep", true);  // hidden by the whitelist: must stay
    // Gone between the scan and the clean: already gone is no failure, and "Codex"
    // cleaned nothing.
    fs::remove_all(f.home / ".codex/cache");
    const auto before = checksums(f.home);

    f.model->performClean();
    EXPECT_FALSE(f.selected(f.home / ".cody/ai-keep"));
    EXPECT_EQ(f.store->suppressDepth(), 1);
    ASSERT_TRUE(f.cleaned());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.history.cleanRecords().isEmpty(); }, ZelkorTest::hangBoundMs));

    const auto records = f.history.cleanRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].itemsCleaned, 3);
    EXPECT_EQ(records[0].categoryNames, QStringList{QStringLiteral("Claude Code")});
    EXPECT_EQ(checksums(f.home), without(before, {f.home / ".claude/logs/ai-alpha", f.home / ".claude/logs/ai-beta",
                                                  f.home / ".claude/projects/old-project"}));
    const fs::path trash = Platform::Xdg::dataHome() / "Trash/files";
    EXPECT_TRUE(fs::exists(trash / "ai-alpha"));
    EXPECT_TRUE(fs::exists(trash / "old-project/chat.jsonl"));
    // The old session was copied aside before it went.
    bool backedUp = false;
    for (const auto& entry : fs::directory_iterator(f.root / "backups"))
        backedUp = backedUp || entry.path().filename().string().ends_with("-Claude Code-old-project");
    EXPECT_TRUE(backedUp);

    // What was already gone leaves the list without a failure.
    EXPECT_EQ(f.rowOf(f.home / ".codex/cache"), -1);
    EXPECT_TRUE(f.model->failureText().isEmpty()) << f.model->failureText().toStdString();
}

TEST(AICleanScreen, AFailedBackupKeepsTheSessionSelectedWithItsReason) {
    AIFixture f;
    writeFile(f.root / "not-a-folder", 10);
    f.engine().setSessionBackup(AICleanKit::SessionBackup(f.root / "not-a-folder/backups"));
    ASSERT_TRUE(f.scanned());
    for (const auto& group : f.engine().groups())
        for (const auto& item : group.items) f.select(item.url, item.url.filename() == "old-project");

    f.model->performClean();
    ASSERT_TRUE(f.cleaned());
    EXPECT_TRUE(fs::exists(f.home / ".claude/projects/old-project/chat.jsonl"));
    const int row = f.rowOf(f.home / ".claude/projects/old-project");
    ASSERT_GE(row, 0);
    EXPECT_TRUE(f.role(row, AICleanScreenModel::CheckedRole).toBool());
    // The outcome reaches the screen through its gate, a turn after the engine is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model->failureText().isEmpty(); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(f.model->failureText(), QStringLiteral("\u2068old-project\u2069：会话备份失败，未移到废纸篓"));
    // Nothing moved: no history row.
    QTest::qWait(50);
    EXPECT_TRUE(f.history.cleanRecords().isEmpty());
}

TEST(AICleanScreen, NoRescanWhileScanningOrCleaning) {
    AIFixture f;
    f.model->appear();
    ASSERT_TRUE(f.model->scanning());
    EXPECT_FALSE(f.model->rescan());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model->scanning(); }, ZelkorTest::hangBoundMs));

    f.model->performClean();
    ASSERT_TRUE(f.model->cleaning());
    EXPECT_FALSE(f.model->cleanEnabled());
    EXPECT_FALSE(f.model->rescan());
    EXPECT_FALSE(f.store->rescanAI());
    f.model->performClean();  // a second confirmation does not start another clean
    ASSERT_TRUE(f.cleaned());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.history.cleanRecords().isEmpty(); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(f.history.cleanRecords().size(), 1);
    EXPECT_TRUE(f.model->rescan());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.model->scanning(); }, ZelkorTest::hangBoundMs));
}

// A screen closed while its clean runs: the clean still finishes and lifts the store's
// suppression, and nothing reaches the gone model (no history row, no crash).
TEST(AICleanScreen, ClosingTheScreenMidCleanDropsOnlyItsOwnPart) {
    AIFixture f;
    ASSERT_TRUE(f.scanned());
    f.model->performClean();
    ASSERT_TRUE(f.engine().state().isCleaning());
    f.model.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.engine().state().isCleaning(); }, ZelkorTest::hangBoundMs));
    EXPECT_FALSE(fs::exists(f.home / ".claude/logs/ai-alpha"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.store->suppressDepth() == 0; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(f.history.cleanRecords().isEmpty()) << "the history row is the screen's, and it was closed";
}

// What the AI cleaner reports freed is what moving its items to the real Trash freed: a
// file that got another name since the scan frees nothing, a move that fails and an
// item on the never-clean list count nothing, the folders' own blocks count.
TEST(AICleanScreen, ReportedFreedIsWhatArrivedInTheTrash) {
    AIFixture f;
    for (const char* leaf : {"a/b/c/one", "a/b/two", "d/e/three"})
        writeFile(f.home / ".claude/logs/tree" / leaf, 9000);
    ASSERT_TRUE(f.scanned());
    fs::create_directories(f.home / "Documents");
    fs::create_hard_link(f.home / ".claude/logs/ai-beta", f.home / "Documents/beta-too");
    const Immovable stuck(f.home / ".claude/logs/ai-alpha");
    if (!stuck.held) GTEST_SKIP() << "no immutable flag here";
    const auto outcome = movedToTrash([&](auto done) { f.engine().clean(done); });
    ASSERT_TRUE(outcome);
    const fs::path trash = Platform::Xdg::dataHome() / "Trash/files";
    EXPECT_TRUE(fs::exists(f.home / ".claude/logs/ai-alpha"));
    EXPECT_TRUE(fs::exists(f.home / ".cody/ai-keep"));
    EXPECT_TRUE(fs::exists(trash / "tree/a/b/c/one"));
    EXPECT_TRUE(fs::exists(trash / "ai-beta"));
    // The Trash holds ai-beta's blocks under a name that shares them with the one left.
    EXPECT_EQ(outcome->reported.bytesFreed, outcome->arrived - blocksOf(f.home / "Documents/beta-too"));
    EXPECT_GT(outcome->reported.bytesFreed, 3 * 9000);
}

namespace {

struct SlimFixture : StoreFixture {
    static constexpr std::int64_t mib = 1'048'576;
    std::unique_ptr<AIModelSlimScreenModel> model;

    SlimFixture() {
        allocateFile(home / ".cache/lm-studio/models/slim-llama.gguf", 60 * mib);
        allocateFile(home / ".cache/lm-studio/models/slim-keep.gguf", 55 * mib);
        allocateWeights(home / "mlx_models/slim-converted", 52 * mib);
        allocateWeights(home / "models/slim-own", 51 * mib);
        allocateWeights(home / "models/slim-small", 10 * mib);
        whitelist.add(home / ".cache/lm-studio/models/slim-keep.gguf");
        makeStore();
        model = std::make_unique<AIModelSlimScreenModel>(*store, whitelist);
    }
    AICleanKit::AIModelSlimmer& engine() { return *store->modelSlimmer(); }
    int rowOf(const fs::path& path) const {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->data(model->index(r), AIModelSlimScreenModel::PathRole).toString().toStdString() == "\u2068" + path.string() + "\u2069")
                return r;
        return -1;
    }
    QVariant role(int row, int role) const { return model->data(model->index(row), role); }
};

}  // namespace

TEST(AIModelSlimScreen, ShowsProvenanceHidesWhitelistedWeightsAndDeletesTheRest) {
    SlimFixture f;
    EXPECT_EQ(f.model->contentMode(), 1);
    EXPECT_EQ(f.model->subtitle(), QStringLiteral("12 款工具 · 回收 Ollama / GGUF / HF 权重"));
    f.model->appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->hasResult() && !f.model->scanning(); }, ZelkorTest::hangBoundMs));
    ASSERT_EQ(f.model->contentMode(), 3);

    const struct {
        const char* path;
        const char* provenance;
        const char* badge;
        bool checked;
    } cases[] = {
        {".cache/lm-studio/models/slim-llama.gguf", "redownloadable", "可重新下载", true},
        {"mlx_models/slim-converted", "derived", "本地转换生成", false},
        {"models/slim-own", "userProvided", "自制 / 来源不明", false},
    };
    for (const auto& c : cases) {
        const int row = f.rowOf(f.home / c.path);
        ASSERT_GE(row, 0) << c.path;
        EXPECT_EQ(f.role(row, AIModelSlimScreenModel::ProvenanceRole).toString(), QString::fromUtf8(c.provenance));
        EXPECT_EQ(f.role(row, AIModelSlimScreenModel::BadgeTextRole).toString(), QString::fromUtf8(c.badge));
        EXPECT_EQ(f.role(row, AIModelSlimScreenModel::CheckedRole).toBool(), c.checked) << c.path;
    }
    EXPECT_EQ(f.rowOf(f.home / "models/slim-small"), -1);  // below the size floor
    // On the never-clean list: hidden, yet preselected by the scan until the deletion.
    EXPECT_EQ(f.rowOf(f.home / ".cache/lm-studio/models/slim-keep.gguf"), -1);
    EXPECT_EQ(f.engine().selectedCount(), 2u);

    f.model->toggleRow(f.rowOf(f.home / "models/slim-own"));
    EXPECT_EQ(f.model->confirmTitle(), QStringLiteral("确认将选中的 3 个模型移到废纸篓？"));
    const auto before = checksums(f.home);
    f.model->performDelete();
    EXPECT_TRUE(f.model->deleting());
    EXPECT_FALSE(f.model->deleteEnabled());
    EXPECT_FALSE(f.model->rescan());
    EXPECT_EQ(f.store->suppressDepth(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model->deleting(); }, ZelkorTest::hangBoundMs));

    EXPECT_EQ(checksums(f.home),
              without(before, {f.home / ".cache/lm-studio/models/slim-llama.gguf", f.home / "models/slim-own"}));
    EXPECT_TRUE(fs::exists(Platform::Xdg::dataHome() / "Trash/files/slim-own"));
    EXPECT_EQ(f.engine().selectedCount(), 0u);
    EXPECT_EQ(f.model->footerRightText(), QStringLiteral("已勾选 0 个 · 可回收 0 字节"));
    EXPECT_TRUE(f.model->rescan());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.model->scanning(); }, ZelkorTest::hangBoundMs));
}

// What the slimmer reports freed is what moving the models to the real Trash freed: a
// model that got another name since the scan frees nothing, a failed move and a model on
// the never-clean list count nothing.
TEST(AIModelSlimScreen, ReportedFreedIsWhatArrivedInTheTrash) {
    SlimFixture f;
    f.model->appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->hasResult() && !f.model->scanning(); }, ZelkorTest::hangBoundMs));
    for (const auto& group : f.engine().groups())
        for (const auto& item : group.items)
            if (!f.engine().selectedItems().count(item.id) && item.url.filename() != "slim-small")
                f.engine().toggleSelection(item.id);
    fs::create_directories(f.home / "Documents");
    fs::create_hard_link(f.home / "models/slim-own", f.home / "Documents/own-too");
    const Immovable stuck(f.home / "mlx_models/slim-converted");
    if (!stuck.held) GTEST_SKIP() << "no immutable flag here";
    const auto outcome = movedToTrash([&](auto done) { f.engine().deleteSelected(done); });
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(fs::exists(f.home / "mlx_models/slim-converted"));
    EXPECT_TRUE(fs::exists(f.home / ".cache/lm-studio/models/slim-keep.gguf"));
    EXPECT_FALSE(fs::exists(f.home / "models/slim-own"));
    EXPECT_FALSE(fs::exists(f.home / ".cache/lm-studio/models/slim-llama.gguf"));
    EXPECT_EQ(outcome->reported.count, 2);
    EXPECT_EQ(outcome->reported.bytesFreed, outcome->arrived - blocksOf(f.home / "Documents/own-too"));
    EXPECT_GE(outcome->reported.bytesFreed, 60 * SlimFixture::mib);
}
