/*
 * Tests listing the names in a folder, with hidden entries left out unless asked for. The name
 * listing tells an empty folder from one that can't be read, while the path listing returns an
 * empty list for a missing folder. The same small tree is listed directly and through a link.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Platform/FolderListing.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The listing promises no order, so results are sorted before they are compared.
Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FolderListing, HiddenEntriesOnlyWhenAskedAndUnreadableIsNotEmpty) {
    PlatformTest::TempDir dir;
    const fs::path folder = dir / "Caches";
    fs::create_directories(folder / "app");
    fs::create_directories(folder / ".hidden");
    std::ofstream(folder / "file.log") << "x";
    std::ofstream(folder / ".dotfile") << "x";
    // A raw name that is not UTF-8 comes back byte for byte.
    std::ofstream(folder / std::string("caf\xe9")) << "x";

    // If the listing fails, value() throws and the test fails here instead of comparing an empty
    // list.
    EXPECT_EQ(sorted(Platform::listFolderNames(folder).value()), (Names{"app", std::string("caf\xe9"), "file.log"}));
    EXPECT_EQ(sorted(Platform::listFolderNames(folder, Platform::HiddenEntries::include).value()),
              (Names{".dotfile", ".hidden", "app", std::string("caf\xe9"), "file.log"}))
        << "never \".\" or \"..\"";

    const auto entries = Platform::listFolderEntries(folder);
    // Hidden entries are left out here too: app, file.log and the name with the raw byte remain.
    ASSERT_EQ(entries.size(), 3u);
    for (const fs::path& entry : entries) EXPECT_EQ(entry.parent_path(), folder);

    fs::create_directories(dir / "Empty");
    EXPECT_EQ(Platform::listFolderNames(dir / "Empty"), Names{});
    EXPECT_EQ(Platform::listFolderNames(dir / "missing"), std::nullopt) << "an unreadable folder is not an empty one";
    // A regular file can't be listed and counts as unreadable, just like a missing folder.
    EXPECT_EQ(Platform::listFolderNames(folder / "file.log"), std::nullopt);
    EXPECT_TRUE(Platform::listFolderEntries(dir / "missing").empty());

    // A folder reached through a link is listed through it.
    fs::create_directory_symlink(folder, dir / "Link");
    EXPECT_EQ(sorted(Platform::listFolderNames(dir / "Link").value()), (Names{"app", std::string("caf\xe9"), "file.log"}));
}

}  // namespace
