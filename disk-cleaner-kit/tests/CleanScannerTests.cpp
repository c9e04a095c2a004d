// Writes fixture files in temporary folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "DiskCleanTestSupport.hpp"
#include "BaseKit/PathContainment.hpp"
#include "DiskCleanerKit/CleanScanner.hpp"

namespace {

namespace fs = std::filesystem;
using namespace DiskCleanerKit;
using namespace DiskCleanTest;

// Keeps the scan's order, so comparing the result with a list checks the sorting as well as the
// content.
std::vector<std::string> names(const std::vector<CleanItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.displayName);
    return out;
}

TEST(DiskCleanerModel, CategoriesAndStates) {
    ASSERT_EQ(allCleanCategories().size(), 10u);
    EXPECT_EQ(cleanCategoryFromRawValue("projectArtifacts"), CleanCategory::projectArtifacts);
    // Raw values must match exactly: a different case, added spaces or an empty string give no
    // category.
    for (const char* wrong : {"ProjectArtifacts", "Project Artifacts", ""})
        EXPECT_FALSE(cleanCategoryFromRawValue(wrong).has_value()) << wrong;
    for (CleanCategory c : allCleanCategories()) EXPECT_EQ(cleanCategoryFromRawValue(rawValue(c)), c);
    using namespace CleanStates;
    // Each of the next three states differs from this one in a single field, so an equality that
    // forgot a field would fail on one of them.
    const CleanState base{Scanning{0, 10, CleanCategory::systemCaches}};
    EXPECT_NE(base, (CleanState{Scanning{1, 10, CleanCategory::systemCaches}}));
    EXPECT_NE(base, (CleanState{Scanning{0, 9, CleanCategory::systemCaches}}));
    EXPECT_NE(base, (CleanState{Scanning{0, 10, CleanCategory::trash}}));
    EXPECT_NE(CleanState{Idle{}}, CleanState{Completed{}});
    for (const CleanState& s : {CleanState{Cleaned{}}, CleanState{Failed{}}, CleanState{Idle{}}, CleanState{Completed{}}})
        EXPECT_FALSE(s.isBusy());
    EXPECT_EQ(CleanScanResult::make(CleanCategory::trash, {}).totalSize(), 0);
}

// One home folder holds both the macOS layout under Library and the Linux one under .cache, and
// each category must find its rows in both without taking those of another.
TEST(DiskCleanerScanner, CachesBrowsersAndDeveloperFoldersOnBothLayouts) {
    TempDir dir;
    const fs::path home = dir / "home";
    const fs::path caches = home / "Library/Caches";
    writeAged(caches / "com.some.app/data", 3000, 1);
    writeAged(caches / "Google/x", 3000, 1);
    writeAged(caches / "go-build/x", 3000, 1);
    // The capitals matter: the folder must be left out just like one written com.apple.
    writeAged(caches / "Com.Apple.Finder.Extra/x", 3000, 1);
    // The folder's own name says nothing; it is the entry inside that must keep "marked" out of
    // the list.
    writeAged(caches / "marked/com.apple.e5rt.e5bundlecache", 3000, 1);
    writeAged(caches / "plain-file", 3000, 1);
    fs::create_directories(caches / "empty");
    writeAged(home / ".cache/some-linux-app/x", 3000, 1);
    writeAged(home / ".cache/google-chrome/Default/Cache/x", 7000, 1);
    writeAged(home / ".cache/mozilla/firefox/p/cache2/x", 6000, 1);
    // The depth copies pip's real layout. The whole tree must still come out as a single pip row.
    writeAged(home / ".cache/pip/http/a/b/c/d/e/0f1e2d3c", 2000, 1);
    fs::create_directories(caches / "Chromium");
    writeAged(home / "Library/Developer/Xcode/Archives/a/x", 2000, 1);
    fs::create_directories(home / "Library/Developer/Xcode/DerivedData");
    writeAged(home / ".gradle/caches/build-cache-1/x", 1000, 1);
    writeAged(home / ".gradle/caches/build-cache-2/x", 1000, 1);
    writeAged(home / ".gradle/caches/modules-2/x", 1000, 1);
    writeAged(home / ".expo/expo-go/x", 1000, 1);

    const CleanScanner scanner{Platform::HomeLayout(home)};
    // Of the entries under Library/Caches only one remains: Google belongs to the browsers and
    // go-build to the developer tools, while the Apple folder, the marked one, the loose file and
    // the empty folder give no row here.
    EXPECT_EQ(names(scanner.scan(CleanCategory::systemCaches)),
              (std::vector<std::string>{"com.some.app", "some-linux-app"}));

    const auto browsers = scanner.scan(CleanCategory::browserCaches);
    std::map<std::string, std::int64_t> browserSizes;
    // Keyed by path, since display names need not tell two browser folders apart.
    for (const auto& i : browsers) browserSizes[i.url.lexically_relative(home).string()] = i.sizeBytes;
    EXPECT_EQ(browserSizes.size(), 4u);
    EXPECT_GT(browserSizes.at("Library/Caches/Google"), 0);
    EXPECT_EQ(browserSizes.at("Library/Caches/Chromium"), 0) << "an empty browser folder is still offered";
    EXPECT_GT(browserSizes.at(".cache/google-chrome"), 0);
    EXPECT_GT(browserSizes.at(".cache/mozilla/firefox"), 0);
    for (const auto& i : browsers) {
        if (i.url.filename() == "google-chrome") {
            EXPECT_EQ(i.displayName, "Chrome");
        }
    }

    const auto developer = scanner.scan(CleanCategory::developerTools);
    // A multimap, because two Gradle folders share one display name and a plain map would drop the
    // second.
    std::multimap<std::string, CleanItem> dev;
    for (const auto& i : developer) dev.emplace(i.displayName, i);
    // The folders build-cache-1 and build-cache-2 each give a row; modules-2 must not add a third
    // under this name.
    EXPECT_EQ(dev.count("Gradle Build Cache"), 2u);
    // Archives are offered but left for the user to tick.
    EXPECT_FALSE(dev.find("Xcode Archives")->second.isRecommended);
    // An empty DerivedData folder still gets a row, with size 0.
    EXPECT_EQ(dev.find("Xcode DerivedData")->second.sizeBytes, 0);
    EXPECT_EQ(dev.count("Expo expo-go"), 1u);
    EXPECT_EQ(dev.count("pip Cache"), 1u);
    EXPECT_EQ(dev.count("Go Build Cache"), 1u);
    // No simulator folder was created, and a missing folder must not produce a row.
    EXPECT_EQ(dev.count("Simulator Caches"), 0u);
    // Starts at 1 so that each row has one before it; equal sizes are allowed.
    for (std::size_t i = 1; i < developer.size(); ++i) EXPECT_GE(developer[i - 1].sizeBytes, developer[i].sizeBytes);
}

TEST(DiskCleanerScanner, DownloadsLogsTrashFinderMetadataAndLargeFiles) {
    TempDir dir;
    const fs::path home = dir / "home";
    // The upper-case extension must be recognised too. Of the other files, notes.txt is no
    // installer, empty.pkg has no size and inner.dmg lies in a subfolder, so none of them may
    // appear.
    writeAged(home / "Downloads/Setup.DMG", 5, 1);
    writeAged(home / "Downloads/tool.iso", 5000, 1);
    writeAged(home / "Downloads/notes.txt", 5000, 1);
    writeAged(home / "Downloads/empty.pkg", 0, 1);
    writeAged(home / "Downloads/sub/inner.dmg", 5000, 1);
    // The larger file comes first although it was written second, so this checks the order by size
    // as well.
    EXPECT_EQ(names(CleanScanner(Platform::HomeLayout(home)).scan(CleanCategory::downloads)),
              (std::vector<std::string>{"tool.iso", "Setup.DMG"}));

    writeAged(home / "Library/Logs/direct.log", 5000, 1);
    fs::create_directories(home / "Library/Logs/EmptyApp");
    writeAged(home / "Library/Logs/App/a.log", 5000, 1);
    writeAged(home / ".Trash/old.txt", 5000, 1);
    writeAged(home / ".local/share/Trash/files/gone", 5000, 1);
    // Only the first of these three .DS_Store files may be reported; those under Library and in
    // the Trash must be passed over.
    writeAged(home / "Documents/.DS_Store", 6, 1);
    writeAged(home / "Library/.DS_Store", 6, 1);
    writeAged(home / ".Trash/.DS_Store", 6, 1);

    const CleanScanner scanner{Platform::HomeLayout(home)};
    // Here the loose direct.log and the empty EmptyApp give no row; only a folder with content
    // does.
    EXPECT_EQ(names(scanner.scan(CleanCategory::systemLogs)), std::vector<std::string>{"App"});
    const auto trash = scanner.scan(CleanCategory::trash);
    // One item from each Trash location. The .DS_Store in .Trash would make it three if it were
    // counted.
    EXPECT_EQ(trash.size(), 2u);
    for (const auto& i : trash) EXPECT_FALSE(i.isRecommended) << "the Trash is only reported";
    const auto ds = scanner.scan(CleanCategory::dsStore);
    // Stops the test on a wrong count, because ds[0] is read next.
    ASSERT_EQ(ds.size(), 1u);
    EXPECT_EQ(ds[0].displayName, "Documents/.DS_Store");
    // The file holds 6 bytes, but the size reported is the space it takes on disk. This expects a
    // file system with blocks of 4096 bytes.
    EXPECT_EQ(ds[0].sizeBytes, 4096);

    // Large files: allocated (not sparse) so the size is real space.
    auto allocate = [](const fs::path& p, off_t bytes, double age) {
        writeAged(p, 0, age);
        const int fd = ::open(p.c_str(), O_WRONLY);
        // Inside the lambda an ASSERT leaves only the lambda, so the test itself goes on after a
        // failure here.
        ASSERT_GE(fd, 0);
        // Reserves real blocks. Merely extending the file would leave a hole, and its size on disk
        // would stay near zero.
        ASSERT_EQ(::posix_fallocate(fd, 0, bytes), 0);
        ::close(fd);
        writeAged(p, 0, age);
        const int again = ::open(p.c_str(), O_WRONLY);
        ASSERT_EQ(::posix_fallocate(again, 0, bytes), 0);
        ::close(again);
        // The age is in days, so 100 becomes 8,640,000 seconds before now.
        const auto when = std::chrono::system_clock::now() - std::chrono::seconds(static_cast<std::int64_t>(age * 86'400));
        const std::int64_t s = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
        // Sets access and modification time alike. This has to come last, as allocating the blocks
        // gives the file a fresh modification time.
        const timespec times[2] = {{s, 0}, {s, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), times, 0);
    };
    fs::create_directories(home / "Movies");
    fs::create_directories(home / "Music");
    // Each file tests one condition. This one has 150 MiB and 100 days and passes both; recent.mov
    // is as large but only 30 days old, and small.mp3 is as old but has only 1 MiB.
    allocate(home / "Movies/old.mov", 150 << 20, 100);
    allocate(home / "Movies/recent.mov", 150 << 20, 30);
    allocate(home / "Music/small.mp3", 1 << 20, 100);
    const auto large = scanner.scan(CleanCategory::largeFiles);
    // An ASSERT, since the next line reads the first element.
    ASSERT_EQ(names(large), std::vector<std::string>{"old.mov"});
    EXPECT_FALSE(large[0].isRecommended);
}

// The state folder holds editors' swap files with unsaved edits and undo history next
// to logs: only what is named as a log is offered there, and nothing is preselected.
TEST(DiskCleanerScanner, StateFolderOffersLogsOnlyAndPreselectsNone) {
    TempDir dir;
    const fs::path home = dir / "home";
    const fs::path state = home / ".local/state";
    // Swap, undo, shada and backup files can hold the user's only copy of some work, so none of
    // them may appear although they lie beside real logs.
    writeAged(state / "nvim/swap/%home%me%notes.md.swp", 12000, 30);
    writeAged(state / "nvim/undo/%home%me%notes.md", 9000, 30);
    writeAged(state / "nvim/shada/main.shada", 3000, 30);
    // Named "log" without any extension, which must count as a log too.
    writeAged(state / "nvim/log", 4000, 30);
    writeAged(state / "nvim/lsp.log", 8000, 30);
    writeAged(state / "vim/backup/draft.txt~", 5000, 30);
    writeAged(state / "wireplumber/restore-stream", 2000, 30);
    writeAged(state / "gdm/login-session", 2000, 30);
    writeAged(state / "lesshst", 100, 30);
    // The folder is called logs, so it is offered as one row, "zed/logs", and not file by file.
    writeAged(state / "zed/logs/Zed.log", 6000, 30);
    writeAged(state / "Xorg.0.log", 7000, 30);

    const auto items = CleanScanner{Platform::HomeLayout(home)}.scan(CleanCategory::systemLogs);
    std::vector<std::string> shown = names(items);
    // Scan order depends on size, which is not the point here. Sorting compares bytes, so the
    // capital X comes before the small n.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"Xorg.0.log", "nvim/log", "nvim/lsp.log", "zed/logs"}));
    for (const auto& item : items) EXPECT_FALSE(item.isRecommended) << item.displayName;
}

// What this library cannot tell is a cache is listed unticked with why, as every other
// cleaner lists it: a cache folder holding a database, a loose file in pip's cache, a
// large document of the user's, and a disk image in Downloads (a virtual machine's disk,
// perhaps: nothing tells it is an installer).
TEST(DiskCleanerScanner, WhatIsNotKnownToBeACacheIsListedUntickedWithWhy) {
    TempDir dir;
    const fs::path home = dir / "home";
    writeAged(home / ".cache/toolX/blob", 4000, 30);
    // The explicit length of 16 is needed: built from the literal alone, the string would end
    // before the NUL that belongs to the SQLite header.
    ZelkorTest::writeFile(home / ".cache/toolX/state.db",
                          std::string("SQLite format 3\0", 16) + std::string(4000, 'x'));
    writeAged(home / ".cache/pip/http/a/b/c/d/e/0f1e", 3000, 30);
    writeAged(home / ".cache/pip/my-index-token.txt", 3000, 30);
    writeAged(home / "Downloads/vm-disk.iso", 5000, 30);
    // The partner of vm-disk.iso, with the same size and age, so the different outcome must come
    // from the file name or type.
    writeAged(home / "Downloads/Setup.dmg", 5000, 30);
    std::string pdf = "%PDF-1.7\n";
    // Filled with real bytes so that the file takes its full size on disk and counts as large. The
    // start "%PDF" makes it look like a document.
    pdf.resize(110'000'000, 'x');
    ZelkorTest::writeFile(home / "Documents/scan.pdf", pdf);
    ageTree(home / "Documents/scan.pdf", 200);
    const CleanScanner scanner{Platform::HomeLayout(home)};
    // Maps a path to whether it is ticked and the note that explains why it is kept. A ticked row
    // must have an empty note.
    std::map<std::string, std::pair<bool, std::string>> seen;
    for (CleanCategory category : {CleanCategory::systemCaches, CleanCategory::developerTools,
                                   CleanCategory::downloads, CleanCategory::largeFiles})
        for (const CleanItem& item : scanner.scan(category))
            seen[fs::path(item.url).lexically_relative(home).string()] = {item.isRecommended,
                                                                          item.keptNote.english()};
    // Compared as a whole map, so an extra row fails the test just like a missing one or a
    // different note.
    const std::map<std::string, std::pair<bool, std::string>> expected = {
        {".cache/toolX", {false, "Kept, a database: " + (home / ".cache/toolX/state.db").string()}},
        // The rest of pip's cache is its one row, without the file that stays.
        {".cache/pip", {true, ""}},
        {".cache/pip/my-index-token.txt",
         {false, "Kept, not known to be a cache: " + (home / ".cache/pip/my-index-token.txt").string()}},
        {"Downloads/vm-disk.iso",
         {false, "Kept, not known to be an installer: " + (home / "Downloads/vm-disk.iso").string()}},
        {"Downloads/Setup.dmg", {true, ""}},
        {"Documents/scan.pdf", {false, "Kept, a document: " + (home / "Documents/scan.pdf").string()}},
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace

namespace {

// The library lists a known cache as the full cleaner does: uv's own records go with it,
// a bucket of thousands of files no layout names is one kept row, never a row each.
TEST(DiskCleanerScanner, ACachesUnknownEntriesNeverBecomeARowEach) {
    TempDir dir;
    const fs::path home = dir / "home", uv = home / ".cache/uv";
    // Package folders as uv unpacks them; they must all disappear into the one uv row.
    for (int i = 0; i < 50; ++i) writeAged(uv / "archive-v0" / ("E" + std::to_string(i)) / "pkg/__init__.py", 100, 30);
    // Two thousand records, as many as in the next bucket, so the number of files alone cannot
    // explain why only that one gets a row.
    for (int i = 0; i < 2000; ++i) writeAged(uv / "interpreter-v4" / ("i" + std::to_string(i) + ".msgpack"), 100, 30);
    // No known layout has these names. They must be kept, but under one row for their folder
    // instead of 2000.
    for (int i = 0; i < 2000; ++i) writeAged(uv / "python-v0" / ("part" + std::to_string(i) + ".partial"), 100, 30);
    const CleanScanner scanner{Platform::HomeLayout(home)};
    std::map<std::string, std::pair<bool, std::string>> seen;
    for (CleanCategory category : {CleanCategory::systemCaches, CleanCategory::developerTools})
        for (const CleanItem& item : scanner.scan(category))
            if (BaseKit::isSameOrInside(fs::path(item.url).native(), uv.native()))
                seen[fs::path(item.url).lexically_relative(home).string()] = {item.isRecommended,
                                                                              item.keptNote.english()};
    // The note names a single file to stand for the bucket. A directory may list its files in any
    // order, so the choice of part0.partial, the lowest name, has to be the same on each run.
    const std::map<std::string, std::pair<bool, std::string>> expected = {
        {".cache/uv", {true, ""}},
        {".cache/uv/python-v0",
         {false, "Kept, not known to be a cache: " + (uv / "python-v0/part0.partial").string()}},
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace
