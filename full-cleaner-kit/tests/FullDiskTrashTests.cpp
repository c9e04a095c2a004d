#include <gtest/gtest.h>

#include "FullCleanTestSupport.hpp"
#include "FullCleanerKit/FullCleaner.hpp"
#include "ZelkorTest/FullDisk.hpp"
#include "ZelkorTest/MountNamespace.hpp"
#include "ZelkorTest/TemporaryTrash.hpp"

namespace {

namespace fs = std::filesystem;
using namespace FullCleanerKit;
using namespace FullCleanTest;

[[maybe_unused]] const ZelkorTest::TemporaryTrash& trashEarly = ZelkorTest::temporaryTrash();

// A home on a full disk: the Trash can rename a cache into its "files" folder but not
// write the record it would be restored from. The clean counts none of them, each stays
// where it was with the reason, and the Trash keeps neither items nor broken records.
TEST(FullCleanerOnAFullDisk, ItemsTheTrashCannotRecordStayWithTheirReason) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    const fs::path user = ZelkorTest::temporaryTrash().dir / "user";
    const ZelkorTest::FullTmpfs disk(user);
    ASSERT_TRUE(disk.mounted());
    const fs::path home = user / "home";
    for (int i = 0; i < 3; ++i) writeAged(home / ".cache" / ("c" + std::to_string(i)) / "f", 5000, 30);
    fs::create_directories(user / "tools");

    QueueExecutor owner, workers;
    ScannerEnvironment env;
    env.applicationFolders = {};
    env.flatpakInstallations = std::vector<InstalledAppsKit::FlatpakInstallation>{};
    env.desktopEntryFolders = std::vector<fs::path>{};
    env.appImageFolders = std::vector<fs::path>{};
    env.toolSearchDirectories = {user / "tools"};
    env.now = fixedNow;
    FullCleaner engine(owner, workers, env);
    engine.setHomeURL(home);
    auto drain = [&] {
        while (workers.runOldest() || owner.runOldest()) {
        }
    };
    engine.scan({FullCleanCategory::userSystemCaches});
    drain();
    ASSERT_EQ(engine.selectedCount(), 3u);
    ASSERT_TRUE(disk.fill());

    std::optional<FullCleanSummary> summary;
    engine.clean([&](std::optional<FullCleanSummary> s) { summary = std::move(s); });
    drain();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->itemsCleaned, 0);
    EXPECT_EQ(summary->bytesMovedToTrash, 0);
    ASSERT_EQ(engine.lastCleanFailures().size(), 3u);
    for (const auto& [path, reason] : engine.lastCleanFailures()) {
        EXPECT_TRUE(fs::exists(path / "f")) << path;
        EXPECT_NE(reason.english().find("disk is full"), std::string::npos) << reason.english();
    }
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(user / "data/Trash/files", ec) || ec);
    EXPECT_TRUE(fs::is_empty(user / "data/Trash/info", ec) || ec);
}

}  // namespace
