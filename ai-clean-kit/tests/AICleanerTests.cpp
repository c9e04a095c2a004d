/*
 * Drives the cleaner from scan to Trash over a temporary home, with the Trash and the executors
 * replaced, and checks what is moved, kept, backed up and reported. Scans and cleans are queued,
 * so the tests drain both queues before they read results. A clean works on what the last scan
 * listed and selected; several tests change the disk between the two and expect the cleaner to
 * look again before it moves anything. Most tests share one harness, while the one that destroys
 * the cleaner during a move builds its own parts to control their lifetimes, and two exercise the
 * session backup alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <thread>

#include "AICleanKit/AICleaner.hpp"
#include "AICleanTestSupport.hpp"
#include "ZelkorTest/OwnerTeardown.hpp"

namespace {

using namespace AICleanKit;
using namespace AICleanKit::AICleanStates;
using namespace AICleanTest;

struct Harness {
    TempDir root;
    // A subfolder of the root, so that the backups and other helpers of a test lie outside the
    // scanned home.
    fs::path home = root / "home";
    QueueExecutor owner;
    QueueExecutor workers;
    AICleaner engine{owner, workers};
    std::vector<AICleanState> states;
    std::vector<std::vector<fs::path>> trashed;
    std::set<fs::path> refuse;

    Harness() {
        fs::create_directories(home);
        engine.setObserver([this](AICleaner::Property p) {
            if (p == AICleaner::Property::state) states.push_back(engine.state());
        });
        engine.setScannerClock(fixedNow);
        SessionBackup backup(root / "backups");
        // These seconds are 2026-06-01 08:15:00 UTC, which is where the backup names expected
        // below get their prefix.
        backup.now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'780'301'700)); };
        engine.setSessionBackup(backup);
        // Records each batch and answers with one flag per path, in the order given. It leaves the
        // files on disk, so a test checks `trashed` and the cleaner's list, not whether a file is
        // gone.
        engine.setTrash([this](const std::vector<fs::path>& paths) {
            trashed.push_back(paths);
            std::vector<bool> out;
            for (const fs::path& p : paths) out.push_back(!refuse.count(p));
            return out;
        });
        engine.setHomeURL(home);
    }
    void scan() {
        engine.scan();
        drain(owner, workers);
    }
    // Empty when the cleaner reports no outcome, as it does with nothing selected. A clean in
    // which every item was held back still gives an outcome, with a count of 0.
    std::optional<AICleanOutcome> clean() {
        std::optional<AICleanOutcome> outcome;
        engine.clean([&](std::optional<AICleanOutcome> o) { outcome = o; });
        drain(owner, workers);
        return outcome;
    }
    // The pointer leads into the cleaner's own groups: look the item up again after a scan or a
    // clean, which may replace them. Null when the path is not listed.
    const AICleanItem* item(const std::string& relative) const {
        for (const auto& g : engine.groups())
            for (const auto& i : g.items)
                if (i.url == home / relative) return &i;
        return nullptr;
    }
};

TEST(AICleanerTest, ScanWithoutHomeFailsAndKeepsThePreviousResult) {
    QueueExecutor owner, workers;
    AICleaner engine(owner, workers);
    engine.scan();
    EXPECT_EQ(engine.state(), AICleanState{Failed{"No home directory set"}});
    EXPECT_FALSE(engine.lastScanDate());

    // An existing but empty home is a success with no groups, unlike a home that was never set.
    // Cleaning then has nothing to do and leaves the state as it was.
    Harness h;
    h.scan();
    EXPECT_EQ(h.engine.state(), AICleanState{Completed{}});
    EXPECT_TRUE(h.engine.groups().empty());
    EXPECT_TRUE(h.engine.lastScanDate());
    EXPECT_FALSE(h.clean());
    EXPECT_EQ(h.engine.state(), AICleanState{Completed{}});
}

TEST(AICleanerTest, DestroyedWhileMovingWaitsForTheBatch) {
    // The cleaner goes while a worker moves a batch: the destruction returns only once
    // the move ended (the Trash the cleaner was given may go right after it), and its
    // outcome neither reaches the cleaner nor the owner executor, which goes next.
    TempDir root;
    const fs::path home = root / "home";
    writeAged(home / ".claude/cache/a", 8192, 30);
    ZelkorTest::DisposableOwner owner;
    QueueExecutor workers;
    ZelkorTest::BusyWorker busy;
    auto engine = std::make_unique<AICleaner>(*owner, workers);
    engine->setScannerClock(fixedNow);
    engine->setSessionBackup(SessionBackup(root / "backups"));
    // Holds the worker inside the Trash call, so that the destruction below meets a batch that is
    // really under way.
    engine->setTrash([&](const std::vector<fs::path>& paths) {
        busy.block();
        return std::vector<bool>(paths.size(), true);
    });
    engine->setHomeURL(home);
    engine->scan();
    drain(*owner, workers);
    ASSERT_EQ(engine->selectedCount(), 1u);

    bool finished = false;
    engine->clean([&](std::optional<AICleanOutcome>) { finished = true; });
    // Queued work runs when somebody calls runOne(), so the batch needs a thread of its own while
    // this one destroys the cleaner.
    std::thread worker([&] { workers.runOne(); });
    EXPECT_TRUE(ZelkorTest::destructionWaitsFor(busy, [&] { engine.reset(); }));
    // Goes before the worker is joined: whatever the worker still did after the move would find
    // the owner executor gone.
    owner.destroy();
    worker.join();
    EXPECT_EQ(workers.pending(), 0u);
    EXPECT_FALSE(finished);
}

TEST(AICleanerTest, GroupOrderAndSizeOrder) {
    Harness h;
    writeAged(h.home / "Library/Caches/llama.cpp/a", 4096);
    writeAged(h.home / ".config/open-interpreter/conversations/c", 4096, 200);
    writeAged(h.home / ".openhands/workspace/w", 4096);
    writeAged(h.home / ".codex/cache/small", 4096);
    writeAged(h.home / ".codex/cache/big", 40960);
    writeAged(h.home / ".codex/sessions/s", 4096, 200);
    writeAged(h.home / ".aider/caches/tags.cache.v4", 4096, 200);
    h.scan();
    std::vector<std::string> tools;
    for (const auto& g : h.engine.groups()) tools.push_back(g.tool);
    // Names are ordered by character value, not alphabetically: the space in "Open Interpreter"
    // comes before the "H" of "OpenHands", and lowercase "llama.cpp" follows every capital.
    EXPECT_EQ(tools, (std::vector<std::string>{"Aider", "Codex", "Open Interpreter", "OpenHands", "llama.cpp"}));
    // Codex's cache is one row (its entries inside it), larger than its session.
    const auto& codex = h.engine.groups()[1].items;
    // The cache row adds up both its files, 4096 + 40960 = 45056 bytes, against 4096 for the
    // session, so it comes first.
    ASSERT_EQ(codex.size(), 2u);
    EXPECT_EQ(codex[0].url.filename(), "cache");
    EXPECT_EQ(codex[1].url.filename(), "s");
    // Worktrees are never preselected; everything else here is.
    EXPECT_EQ(h.engine.selectedCount(), 5u);
    // Six rows are listed and five selected, so the two totals differ by exactly the workspace
    // row.
    EXPECT_EQ(h.engine.totalCleanable(), h.engine.selectedCleanable() + h.item(".openhands/workspace/w")->sizeBytes);
}

TEST(AICleanerTest, CleanRunsInBatchesAndKeepsFailedItemsSelected) {
    Harness h;
    // One more than a batch of 16 holds, so the clean needs a second batch for a single item.
    for (int i = 0; i < 17; ++i) writeAged(h.home / ".claude/logs" / ("c" + std::to_string(i)), 4096);
    h.scan();
    ASSERT_EQ(h.engine.selectedCount(), 17u);
    h.refuse.insert(h.home / ".claude/logs/c3");
    const auto groupBefore = h.engine.groups().at(0).id;
    // Drops the states of the scan, so that the comparison below sees those of the clean alone.
    h.states.clear();

    const auto outcome = h.clean();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->count, 16);
    EXPECT_EQ(outcome->bytesFreed, 16 * 4096);
    ASSERT_EQ(h.trashed.size(), 2u);
    EXPECT_EQ(h.trashed[0].size(), 16u);
    // Progress counts the items dealt with, refused ones included, and so reaches 17 of 17; the
    // final state counts the 16 that moved, 16 * 4096 = 65536 bytes.
    const std::vector<AICleanState> expected = {{Cleaning{0, 17}}, {Cleaning{16, 17}}, {Cleaning{17, 17}},
                                                {Cleaned{16 * 4096, 16}}};
    EXPECT_EQ(h.states, expected);
    ASSERT_EQ(h.engine.groups().size(), 1u);
    // The group left over carries a new id, so an id kept from before a clean no longer finds it.
    EXPECT_NE(h.engine.groups()[0].id, groupBefore);
    ASSERT_EQ(h.engine.groups()[0].items.size(), 1u);
    const AICleanItem& left = h.engine.groups()[0].items[0];
    EXPECT_EQ(left.url, h.home / ".claude/logs/c3");
    EXPECT_EQ(h.engine.selectedItems(), std::unordered_set<Uuid>{left.id});
    EXPECT_EQ(h.engine.selectedCleanable(), 4096);
    ASSERT_EQ(h.engine.lastCleanFailures().size(), 1u);
    EXPECT_EQ(h.engine.lastCleanFailures()[0].url, h.home / ".claude/logs/c3");
    EXPECT_EQ(h.engine.lastCleanFailures()[0].cause, AICleanFailure::Cause::trashFailed);
}

// A tool's cache listed as one row whatever its name is judged so again when it moves:
// PyTorch's cache goes whole while no model folder is in it, and stays once one came.
TEST(AICleanerTest, AToolsWholeCacheMovesWholeAndStaysOnceAModelFolderCame) {
    for (const bool modelCame : {false, true}) {
        Harness h;
        writeAged(h.home / ".cache/torch/kernels/k.bin", 4096);
        writeAged(h.home / ".cache/torch/hub/repo/hubconf.bin", 4096);
        h.scan();
        ASSERT_TRUE(h.item(".cache/torch")) << modelCame;
        ASSERT_EQ(h.engine.selectedCount(), 1u);
        // Comes after the scan, so the row is still listed and selected as a whole when the clean
        // starts.
        if (modelCame) writeAged(h.home / ".cache/torch/hub/checkpoints/resnet.pth", 4096);
        const auto outcome = h.clean();
        ASSERT_TRUE(outcome);
        // With a model folder present the expected list has no batch at all: the Trash is not even
        // called with an empty one.
        const std::vector<std::vector<fs::path>> moved =
            modelCame ? std::vector<std::vector<fs::path>>{} : std::vector<std::vector<fs::path>>{{h.home / ".cache/torch"}};
        EXPECT_EQ(h.trashed, moved) << modelCame;
        EXPECT_EQ(outcome->count, modelCame ? 0 : 1);
    }
}

TEST(AICleanerTest, NeverCleanEntriesAreNotMovedAndStayListed) {
    Harness h;
    for (const char* name : {"a", "b", "c"}) writeAged(h.home / ".claude/logs" / name, 4096);
    writeAged(h.home / ".claude/logs/d/inner", 4096);
    h.scan();
    ASSERT_EQ(h.engine.selectedCount(), 4u);
    // Protected: "a" itself, "d" because an entry lies inside it, and "b" through a
    // link to it (the entry is compared with links resolved).
    fs::create_symlink(h.home / ".claude/logs/b", h.root / "alias");
    // The second entry names a path that does not exist; lying below "d" is enough to protect that
    // folder. That leaves "c" as the one item to move.
    h.engine.setWhitelist({h.home / ".claude/logs/a", h.home / ".claude/logs/d/inner/x", h.root / "alias"});

    const auto outcome = h.clean();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->count, 1);
    std::vector<fs::path> moved;
    for (const auto& batch : h.trashed) moved.insert(moved.end(), batch.begin(), batch.end());
    EXPECT_EQ(moved, std::vector<fs::path>{h.home / ".claude/logs/c"});
    EXPECT_NE(h.item(".claude/logs/a"), nullptr);
    EXPECT_NE(h.item(".claude/logs/b"), nullptr);
    EXPECT_NE(h.item(".claude/logs/d"), nullptr);
}

TEST(AICleanerTest, SessionsAreBackedUpFirstAndAFailedBackupHoldsTheItemBack) {
    Harness h;
    writeAged(h.home / ".codex/sessions/chat", 4096, 200);
    writeAged(h.home / ".gemini/sessions/chat/log.json", 4096, 200);
    fs::create_symlink("/etc/passwd", h.home / ".gemini/sessions/chat/link");
    // Dates the link itself: without AT_SYMLINK_NOFOLLOW the call would go through to /etc/passwd.
    const timespec old[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    ::utimensat(AT_FDCWD, (h.home / ".gemini/sessions/chat/link").c_str(), old, AT_SYMLINK_NOFOLLOW);
    // Nested deeper than a backup copies: its backup fails.
    fs::path deep = h.home / ".continue/sessions/unreadable";
    for (int i = 0; i < 70; ++i) deep /= "d";
    writeAged(deep / "f", 4096, 200);
    // Dates every folder from the deepest up to and including "unreadable". This has to follow the
    // writing of "f", as creating an entry renews the time of the folder that holds it.
    for (fs::path p = deep; p != h.home / ".continue/sessions"; p = p.parent_path()) {
        const timespec old[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), old, 0);
    }
    h.scan();
    ASSERT_EQ(h.engine.selectedCount(), 3u);

    const auto outcome = h.clean();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->count, 2);
    // Two items named "chat" copied within one second: distinct names, both whole.
    const fs::path dir = h.root / "backups";
    // The backups hold private chats: the folder is open to its owner alone, and the copied file
    // below is readable and writable by its owner alone.
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    const fs::path codex = dir / "2026-06-01T08-15-00Z-Codex-chat";
    const fs::path gemini = dir / "2026-06-01T08-15-00Z-Gemini CLI-chat";
    ASSERT_TRUE(fs::is_regular_file(codex));
    EXPECT_EQ(fs::file_size(codex), 4096u);
    EXPECT_EQ(fs::status(codex).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The link is copied as a link, so the content of the file it points to does not end up in the
    // backup.
    EXPECT_TRUE(fs::is_symlink(gemini / "link"));
    EXPECT_EQ(fs::file_size(gemini / "log.json"), 4096u);
    // The unreadable session could not be copied: it was never handed to the Trash.
    for (const auto& batch : h.trashed)
        for (const auto& p : batch) EXPECT_NE(p.filename(), "unreadable");
    ASSERT_EQ(h.engine.groups().size(), 1u);
    EXPECT_EQ(h.engine.selectedCount(), 1u);
    // Exactly the two good copies: the failed backup left no partial one behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    // It is reported as held back by its backup, not as a failed move.
    ASSERT_EQ(h.engine.lastCleanFailures().size(), 1u);
    EXPECT_EQ(h.engine.lastCleanFailures()[0].url, h.home / ".continue/sessions/unreadable");
    EXPECT_EQ(h.engine.lastCleanFailures()[0].cause, AICleanFailure::Cause::backupFailed);
    EXPECT_EQ(h.engine.lastCleanFailures()[0].tool, "Continue");
}

TEST(AICleanerTest, BackupNamesNeverOverwrite) {
    TempDir root;
    writeAged(root / "item/a", 10);
    SessionBackup backup(root / "b");
    backup.now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'780'301'700)); };
    // The clock stands still, so both backups ask for the same name and the second has to take the
    // suffix "-2".
    const auto first = backup.backup(root / "item", "Aider");
    const auto second = backup.backup(root / "item", "Aider");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "2026-06-01T08-15-00Z-Aider-item");
    EXPECT_EQ(second->filename(), "2026-06-01T08-15-00Z-Aider-item-2");
    // A source that does not exist gives an empty result and, as the count below shows, leaves
    // nothing in the folder.
    EXPECT_FALSE(backup.backup(root / "missing", "Aider"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "b"), fs::directory_iterator()), 2);
}

// Removed meanwhile (from another screen): it leaves the list, counted neither as freed
// nor as a failure.
TEST(AICleanerTest, AnItemAlreadyGoneIsNoFailure) {
    Harness h;
    writeAged(h.home / ".claude/logs/kept", 4096);
    writeAged(h.home / ".claude/logs/gone", 4096);
    h.scan();
    ASSERT_EQ(h.engine.selectedCount(), 2u);
    fs::remove(h.home / ".claude/logs/gone");
    const auto outcome = h.clean();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->count, 1);
    EXPECT_EQ(outcome->bytesFreed, 4096);
    EXPECT_TRUE(h.engine.lastCleanFailures().empty());
    EXPECT_TRUE(h.engine.groups().empty());
    EXPECT_EQ(h.engine.selectedCount(), 0u);
}

// A worktree is picked for what the scan showed of it: uncommitted work or the user's
// data that came since keeps it in place, with the reason; what the user saw still goes.
TEST(AICleanerTest, AWorktreeIsJudgedAgainRightBeforeItMoves) {
    // `sinceScan` changes the worktree between scan and clean; `reasonHas` is a part of the
    // English reason expected when it stays, and is unused when it moves.
    struct Case {
        const char* name;
        bool dirtyAtScan;
        std::function<void(const fs::path&)> sinceScan;
        bool moves;
        const char* reasonHas;
    };
    const std::vector<Case> cases = {
        {"untouched", false, [](const fs::path&) {}, true, ""},
        {"dirty-as-seen", true, [](const fs::path&) {}, true, ""},
        {"edited-since", false, [](const fs::path& w) { writeText(w / "src/auth.ts", "changed\n"); }, false,
         "uncommitted work"},
        {"more-edits-since", true, [](const fs::path& w) { writeText(w / "README", "more\n"); }, false,
         "uncommitted work"},
        // Ignored by git, so only its header tells.
        {"database-since", false,
         [](const fs::path& w) {
             // The explicit length 16 keeps the zero byte that ends the SQLite header; built from
             // the bare literal, the string would stop before it.
             writeText(w / "cache/chat.db", std::string("SQLite format 3\0", 16) + std::string(4096, 'd'));
         },
         false, "own data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        const fs::path tree = h.home / ".claude/worktrees" / c.name;
        writeText(tree / "src/auth.ts", "export const x = 1;\n");
        writeText(tree / "README", "one\n");
        writeText(tree / ".gitignore", "*.db\n");
        git(tree, {"init", "-q"});
        git(tree, {"add", "."});
        git(tree, {"commit", "-q", "-m", "start"});
        // In "more-edits-since" README is changed here and again after the scan. The worktree is
        // dirty both times with the same file changed, so comparing a mere dirty flag would not
        // notice the new work.
        if (c.dirtyAtScan) writeText(tree / "README", "two\n");
        h.scan();
        const AICleanItem* item = h.item(".claude/worktrees/" + std::string(c.name));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->hasUncommittedChanges, c.dirtyAtScan);
        // Worktrees are not preselected, so this toggle ticks the item.
        h.engine.toggleSelection(item->id);
        c.sinceScan(tree);
        const auto outcome = h.clean();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->count, c.moves ? 1 : 0);
        EXPECT_EQ(h.trashed.size(), c.moves ? 1u : 0u);
        if (c.moves) {
            EXPECT_TRUE(h.engine.lastCleanFailures().empty());
            continue;
        }
        EXPECT_EQ(outcome->bytesFreed, 0);
        ASSERT_EQ(h.engine.lastCleanFailures().size(), 1u);
        EXPECT_NE(h.engine.lastCleanFailures()[0].detail.english().find(c.reasonHas), std::string::npos)
            << h.engine.lastCleanFailures()[0].detail.english();
        EXPECT_NE(h.item(".claude/worktrees/" + std::string(c.name)), nullptr);
    }
}

// A backup cut short by a kill leaves its staging copy; the next backup takes away those
// of processes that are gone, never one a live process may still be writing.
TEST(AICleanerTest, StagingCopiesOfDeadProcessesGoWhenTheNextBackupStarts) {
    TempDir root;
    writeAged(root / "item/a", 10);
    const pid_t child = ::fork();
    // _exit ends the child at once, without running the exit handlers and buffers it shares with
    // the test process.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const fs::path folder = root / "b";
    // The number after ".partial-" is the process that wrote the copy. The child has been waited
    // for, so its number no longer belongs to a running process.
    const fs::path dead = folder / (".2026-06-01T08-15-00Z-Aider-item.partial-" + std::to_string(child));
    // Process 1 runs as long as the system does, so this copy counts as one still being written.
    const fs::path live = folder / ".2026-06-01T08-15-00Z-Aider-item.partial-1";
    // Has the same marker but no process number after it, so it is not taken for a staging copy.
    const fs::path notOurs = folder / ".notes.partial-x";
    writeAged(dead / "half", 4096);
    writeAged(live / "half", 4096);
    writeAged(notOurs, 10);
    SessionBackup backup(folder);
    ASSERT_TRUE(backup.backup(root / "item", "Aider"));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(notOurs));
}

}  // namespace
