/*
 * Checks the plain state around a dedup run: which policy applies, how the support and journal
 * folders are prepared, the cancel flag, and a report's figures and JSON form. Each test builds
 * its own values, inside a fresh TempDir where it needs files, so no test relies on another's
 * state or order. Bad folders, reports and paths are expected to show as a false or empty result
 * or an untouched file, since an exception would fail the test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "DedupKit/DedupContext.hpp"
#include "DedupKit/ScanReport.hpp"
#include "Platform/AtomicFile.hpp"
#include "TestVolumes.hpp"

using namespace DedupKit;
using DedupKitTest::TempDir;
namespace fs = std::filesystem;

TEST(DedupPolicy, SandboxIsChosenByVariablePresenceOrFlatpakMarker) {
    TempDir dir;
    char empty[] = "APP_SANDBOX_CONTAINER_ID=";
    // This name is the real variable's name without "_ID", so a lookup that accepts a mere prefix
    // would wrongly report a sandbox.
    char other[] = "APP_SANDBOX_CONTAINER=x";
    char home[] = "HOME=/home/a";
    char* withEmpty[] = {home, empty, nullptr};
    char* without[] = {home, other, nullptr};
    const fs::path noMarker = fs::path(dir.path()) / "none";
    // The variable counts even with an empty value: presence decides, not content.
    EXPECT_EQ(DedupPolicy::currentFor(withEmpty, noMarker), DedupPolicy::sandboxed);
    EXPECT_EQ(DedupPolicy::currentFor(without, noMarker), DedupPolicy::unsandboxed);
    const fs::path marker = fs::path(dir.path()) / ".flatpak-info";
    std::ofstream(marker) << "[Application]\n";
    EXPECT_EQ(DedupPolicy::currentFor(without, marker), DedupPolicy::sandboxed);

    EXPECT_EQ(DedupPolicy::sandboxed, (DedupPolicy{3600, false, true, true, 200'000'000}));
    DedupPolicy almost = DedupPolicy::unsandboxed;
    // 200 * 1024 * 1024 is 209,715,200, not the decimal 200,000,000, so a reserve given in binary
    // units must compare unequal.
    almost.undoReserveBytes = 200 * 1024 * 1024;
    EXPECT_NE(almost, DedupPolicy::unsandboxed);
}

TEST(DedupContext, JournalFolderIsMadeWithParentsAndAFileInTheWayStays) {
    TempDir dir;
    DedupContext ctx{fs::path(dir.path()) / "a" / "b" / "Dedup", DedupPolicy::unsandboxed};
    // Three levels are missing at this point (a, b and Dedup), and the second call must accept the
    // folder it finds.
    ctx.ensureJournalFolder();
    EXPECT_TRUE(fs::is_directory(ctx.journalFolder()));
    ctx.ensureJournalFolder();
    EXPECT_TRUE(fs::is_directory(ctx.journalFolder()));

    DedupContext blocked{fs::path(dir.path()) / "blocked", DedupPolicy::unsandboxed};
    fs::create_directories(blocked.supportDirectory);
    std::ofstream(blocked.journalFolder()) << "x";
    blocked.ensureJournalFolder();
    EXPECT_TRUE(fs::is_regular_file(blocked.journalFolder()));
}

TEST(DedupContext, SupportFolderMustBePrivateRealAndOurs) {
    TempDir dir;
    DedupContext fresh{fs::path(dir.path()) / "x" / "Dedup", {}};
    ASSERT_TRUE(fresh.ensurePrivateSupportFolder());
    struct stat st {};
    ASSERT_EQ(::stat(fresh.supportDirectory.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const fs::path real = fs::path(dir.path()) / "real";
    fs::create_directory(real);
    fs::create_directory_symlink(real, fs::path(dir.path()) / "link");
    EXPECT_FALSE((DedupContext{fs::path(dir.path()) / "link", {}}.ensurePrivateSupportFolder()));

    // The mode is set by chmod because the umask would trim what create_directory asks for.
    const fs::path shared = fs::path(dir.path()) / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    EXPECT_FALSE((DedupContext{shared, {}}.ensurePrivateSupportFolder()));
    EXPECT_FALSE((DedupContext{"relative/Dedup", {}}.ensurePrivateSupportFolder()));
}

TEST(DedupCancellation, IsOneWay) {
    DedupCancellation c;
    EXPECT_FALSE(c.isCancelled());
    c.cancel();
    c.cancel();
    EXPECT_TRUE(c.isCancelled());
}

TEST(ScanReport, DerivedValuesOfGroupsAndReport) {
    DuplicateGroup g{1000, {{"/a/x", "/a/y"}, {"/b/x"}}};
    EXPECT_EQ(g.files(), (std::vector<std::string>{"/a/x", "/a/y", "/b/x"}));
    EXPECT_EQ(g.keeper(), "/a/x");
    // Three files in two clusters: folding the second cluster into the first frees one size, 1000,
    // and 3 - 2 = 1 file already shares, another 1000.
    EXPECT_EQ(g.reclaimableBytes(), 1000);
    EXPECT_EQ(g.alreadySharedBytes(), 1000);
    EXPECT_EQ(DuplicateGroup{}.keeper(), "");

    // With a single cluster nothing is left to reclaim, while two of the three files already
    // share: 2 * 500 = 1000.
    DuplicateGroup shared{500, {{"/c/1", "/c/2", "/c/3"}}};
    DuplicateGroup big{4000, {{"/d/1"}, {"/d/2"}}};
    ScanReport r;
    // Added out of order on purpose of the check: actionable() must drop the fully shared group
    // and put 4000 ahead of 1000.
    r.groups = {g, shared, big};
    auto actionable = r.actionable();
    ASSERT_EQ(actionable.size(), 2u);
    EXPECT_EQ(actionable[0], big);
    EXPECT_EQ(actionable[1], g);
    EXPECT_EQ(r.reclaimableBytes(), 5000);
    EXPECT_EQ(r.alreadySharedBytes(), 1000 + 1000);

    ScanReport none;
    EXPECT_TRUE(none.actionable().empty());
    EXPECT_EQ(none.reclaimableBytes(), 0);
}

TEST(ScanReport, JsonRoundTripAndTolerantLoading) {
    TempDir dir;
    ScanReport r;
    // The quotes and the non-ASCII letter exercise string escaping; the second group's last list
    // has one figure per cluster.
    r.groups = {{70000, {{"/v/a \"q\"", "/v/b"}, {"/v/ü/c"}}}, {80000, {{"/v/k"}, {"/v/d"}, {"/v/e"}}, {0, 4096, 8192}}};
    // Which copy's figure is an estimate comes back with the saved report.
    r.groups[1].estimated = true;
    r.groups[1].estimatedFreed = {false, false, true};
    r.filesScanned = 12;
    r.bytesScanned = 1 << 20;
    r.skipped = 3;
    r.seconds = 0.25;
    const fs::path file = fs::path(dir.path()) / "new" / "folder" / "report.json";
    r.save(file);
    auto back = ScanReport::load(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
    EXPECT_EQ(Platform::readFile(file)->find('\n'), std::string::npos);  // compact

    const fs::path onlyGroups = fs::path(dir.path()) / "g.json";
    std::ofstream(onlyGroups) << R"({"groups":[{"size":5,"clusters":[["/a"],["/b"]]}]})";
    auto partial = ScanReport::load(onlyGroups);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->filesScanned, 0);
    EXPECT_EQ(partial->seconds, 0);
    EXPECT_EQ(partial->groups.size(), 1u);

    // In turn: size absent, size as a string, groups absent, JSON cut short, and an empty file.
    // Unlike the counters above, these are not filled in with defaults.
    for (const char* bad : {R"({"groups":[{"clusters":[["/a"]]}]})", R"({"groups":[{"size":"5","clusters":[]}]})",
                            R"({"filesScanned":1})", "{\"groups\":[", ""}) {
        std::ofstream(onlyGroups, std::ios::trunc) << bad;
        EXPECT_FALSE(ScanReport::load(onlyGroups)) << bad;
    }
    EXPECT_FALSE(ScanReport::load(fs::path(dir.path()) / "missing.json"));

    // A regular file stands where the parent folder should be, so save() cannot succeed and must
    // return without throwing.
    const fs::path blocker = fs::path(dir.path()) / "plain";
    std::ofstream(blocker) << "x";
    r.save(blocker / "report.json");
    EXPECT_FALSE(fs::exists(blocker / "report.json"));
}
