/*
 * Exercises moving batches of items to a real Trash that lives under a temporary home. Each test
 * creates items, passes them to BatchTrash and checks what stayed at the old paths; some also read
 * back the .trashinfo records and the trashed items. Tests in one process share that Trash, so
 * they look records up by original path and do not count them. Where a reason is reported per
 * item, an absent one means the item was moved.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "DiskAnalyzerKit/BatchTrash.hpp"
#include "StorageTestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace DiskAnalyzerKit;
using StorageTest::TempDir;
using StorageTest::writeFile;

// GLib reads $HOME and $XDG_DATA_HOME once per process, so the temporary home and
// its Trash are put in place before anything in this executable calls into GIO.
// The home sits in the temp folder, so items made there go to its home Trash.
struct TemporaryHome {
    TempDir dir;
    TemporaryHome() {
        // The data folder exists before XDG_DATA_HOME points at it.
        fs::create_directories(dir / "data");
        ::setenv("HOME", dir.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    }
    fs::path trash() const { return dir / "data/Trash"; }
};
// The static is built on the first call, and later calls return the same home, so the environment
// is set once.
const TemporaryHome& temporaryHome() {
    static const TemporaryHome home;
    return home;
}
// This initializer forces that first call during static initialization, ahead of the test bodies.
[[maybe_unused]] const TemporaryHome& installedEarly = temporaryHome();

// Turns each %XX back into one raw byte, so "a%20b" becomes "a b" and bytes outside UTF-8 survive.
// A '%' without two characters after it is copied as it stands; two characters that are not
// hexadecimal make stoi throw.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// trashedName is the name inside the Trash's files folder, which can differ from the original when
// names collide. deletionDate stays as the recorded text.
struct TrashRecord {
    std::string trashedName;
    std::string deletionDate;
};

// Every record of the Trash, keyed by the original path; fails the test on a
// malformed .trashinfo file.
std::map<std::string, TrashRecord> trashRecords() {
    std::map<std::string, TrashRecord> records;
    std::error_code ec;
    // With the error code passed in, a missing info folder yields no iterations and an empty map
    // instead of an exception.
    for (const auto& info : fs::directory_iterator(temporaryHome().trash() / "info", ec)) {
        const std::string file = info.path().filename().string();
        // The suffix has 10 characters, so a length above 10 also requires a name in front of it.
        EXPECT_TRUE(file.size() > 10 && file.substr(file.size() - 10) == ".trashinfo") << file;
        std::ifstream in(info.path());
        std::string header, pathLine, dateLine;
        std::getline(in, header);
        std::getline(in, pathLine);
        std::getline(in, dateLine);
        EXPECT_EQ(header, "[Trash Info]") << file;
        EXPECT_EQ(pathLine.rfind("Path=", 0), 0u) << file;
        EXPECT_TRUE(std::regex_match(dateLine, std::regex("DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d")))
            << dateLine;
        const std::string name = file.substr(0, file.size() - 10);
        // symlink_status looks at the link itself, so a trashed link counts even when its target
        // cannot be reached.
        EXPECT_TRUE(fs::exists(fs::symlink_status(temporaryHome().trash() / "files" / name))) << name;
        // The offsets skip "Path=" (5 characters) and "DeletionDate=" (13). A second record with
        // the same origin would replace the first in the map.
        records[percentDecoded(pathLine.substr(5))] = {name, dateLine.substr(13)};
    }
    return records;
}

// True for a dangling link too, since the link is not followed; plain fs::exists would report it
// as gone.
bool present(const fs::path& p) { return fs::exists(fs::symlink_status(p)); }

TEST(DiskAnalyzerKitBatchTrash, ParallelSameNamedItemsAllLandWithDistinctNames) {
    TempDir dir;
    std::vector<fs::path> items;
    for (int i = 0; i < 12; ++i) {
        // The parents differ but the last component is the same, so all 16 items, twelve files and
        // four folders, compete for one name in the Trash.
        items.push_back(dir / ("d" + std::to_string(i)) / "report.txt");
        writeFile(items.back(), 100 + static_cast<std::size_t>(i));
    }
    for (int i = 0; i < 4; ++i) {
        items.push_back(dir / ("e" + std::to_string(i)) / "report.txt");
        writeFile(items.back() / "inner", 10);
    }
    const std::vector<bool> moved = BatchTrash::trash(items);
    ASSERT_EQ(moved.size(), items.size());
    std::set<std::string> names;
    const auto records = trashRecords();
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_TRUE(moved[i]) << items[i];
        EXPECT_FALSE(present(items[i])) << items[i];
        const auto record = records.find(items[i].string());
        // Stops the test here, because the next line dereferences the iterator.
        ASSERT_NE(record, records.end()) << items[i];
        names.insert(record->second.trashedName);
    }
    // The set drops duplicates, so 16 names for 16 items means no two shared one.
    EXPECT_EQ(names.size(), items.size());

    // The desktop's own view of the Trash lists every item with its origin.
    const std::string data = (temporaryHome().dir / "data").string();
    // The command gets its own session bus, and the same HOME and XDG_DATA_HOME as this process so
    // that it lists the same Trash.
    const auto listed = CommandKit::CommandRunner::run(
        "/usr/bin/dbus-run-session", {"--", "/usr/bin/gio", "trash", "--list"}, 60.0,
        CommandKit::CommandRunner::defaultOutputLimit,
        StorageTest::environmentWith({{"HOME", temporaryHome().dir.path().string()}, {"XDG_DATA_HOME", data}}));
    ASSERT_EQ(listed.exitCode, 0) << listed.stderrText << listed.launchError.value_or("");
    // The tab before and the newline after tie the match to the whole path, not to a part of a
    // longer one.
    for (const fs::path& item : items)
        EXPECT_NE(listed.stdoutText.find("\t" + item.string() + "\n"), std::string::npos) << item;
}

TEST(DiskAnalyzerKitBatchTrash, LinksGoAsLinksAndMissingItemsFailWithoutRetry) {
    TempDir dir;
    writeFile(dir / "target/keep", 500);
    fs::create_symlink(dir / "target", dir / "link");
    writeFile(dir / "plain", 10);
    // Good and bad items alternate, which shows that a failure does not stop those after it.
    const std::vector<fs::path> items{dir / "link", dir / "gone", dir / "plain", "relative/path"};
    const auto reasons = BatchTrash::trashReporting(items);
    ASSERT_EQ(reasons.size(), 4u);
    EXPECT_FALSE(reasons[0].has_value());
    EXPECT_TRUE(reasons[1].has_value());
    EXPECT_FALSE(reasons[2].has_value());
    EXPECT_TRUE(reasons[3].has_value());
    // The target still has its content, so the link was moved without being followed.
    EXPECT_TRUE(fs::exists(dir / "target/keep"));
    const auto records = trashRecords();
    const auto link = records.find((dir / "link").string());
    ASSERT_NE(link, records.end());
    EXPECT_TRUE(fs::is_symlink(temporaryHome().trash() / "files" / link->second.trashedName));
    EXPECT_TRUE(BatchTrash::trash({}).empty());
}

TEST(DiskAnalyzerKitBatchTrash, InvalidUtf8NameSurvivesTheRoundTrip) {
    TempDir dir;
    // 0xE9 would need continuation bytes after it and 0xFF never occurs in UTF-8, so this name
    // works only if handled as raw bytes.
    const std::string name("r\xe9sum\xe9-\xff\xfe.txt", 12);
    const fs::path item = dir / name;
    writeFile(item, 321, 'q');
    ASSERT_EQ(BatchTrash::trash({item}), std::vector<bool>{true});
    EXPECT_FALSE(present(item));

    const auto records = trashRecords();
    // The lookup compares bytes: it succeeds only if the record's escapes decode to exactly the
    // original name.
    const auto record = records.find(item.string());
    ASSERT_NE(record, records.end());
    // Put it back the way a file manager restores: rename to the recorded origin.
    const fs::path trashed = temporaryHome().trash() / "files" / record->second.trashedName;
    // rename fails across filesystems, so success also shows that the trashed item is on the same
    // one as its origin.
    ASSERT_EQ(::rename(trashed.c_str(), item.c_str()), 0) << std::strerror(errno);
    std::ifstream in(item, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, std::string(321, 'q'));
}

TEST(DiskAnalyzerKitBatchTrash, VolumesWithoutTrashAndMountPointsKeepTheirItems) {
    // Mounting needs a private mount namespace; outside one, the test hands over to a rerun and
    // does nothing more here.
    if (!StorageTest::inPrivateMountNamespace()) return StorageTest::rerunInMountNamespace();
    TempDir dir;
    // Declared after dir and therefore destroyed before it; the same holds for nested.
    StorageTest::TmpfsMount other(dir / "other");
    if (!other.mounted()) GTEST_SKIP() << "the kernel refused to mount a tmpfs: " << std::strerror(errno);
    writeFile(dir / "other/stays", 100);
    // Written before the nested mount, so this file belongs to the outer volume, while on-volume
    // below is written into the mounted one.
    writeFile(dir / "holder/inner/file", 100);
    StorageTest::TmpfsMount nested(dir / "holder/inner/mnt");
    ASSERT_TRUE(nested.mounted());
    writeFile(dir / "holder/inner/mnt/on-volume", 100);
    writeFile(dir / "fine", 10);

    // The first three must stay: a file on another volume, a folder with a mount point two levels
    // down, and a mount point itself. The last is an ordinary file and must still go.
    const std::vector<fs::path> items{dir / "other/stays", dir / "holder", dir / "holder/inner/mnt", dir / "fine"};
    const auto reasons = BatchTrash::trashReporting(items);
    ASSERT_EQ(reasons.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(reasons[i].has_value()) << items[i];
        EXPECT_TRUE(present(items[i])) << items[i];
        // A refusal has to carry some text; an empty reason fails here.
        EXPECT_FALSE(reasons[i].value_or("").empty());
    }
    EXPECT_TRUE(present(dir / "holder/inner/mnt/on-volume"));
    EXPECT_TRUE(present(dir / "holder/inner/file"));
    EXPECT_NE(reasons[1].value_or("").english().find("mount point"), std::string::npos);
    EXPECT_FALSE(reasons[3].has_value());
    // Nothing was copied anywhere: the other volume holds no Trash folder of ours.
    for (const auto& entry : fs::directory_iterator(dir / "other"))
        EXPECT_EQ(entry.path().filename(), "stays");
}

}  // namespace

namespace {

// Every cleaner hands the batch the identity each item had when it was listed: an item
// put at a listed name since (a file, a folder, a link) is not what was confirmed and
// stays where it is with that reason, while the listed items around it go.
TEST(DiskAnalyzerKitBatchTrash, AnItemReplacedSinceItWasListedStays) {
    TempDir dir;
    enum class Put { file, folder, link };
    struct Case {
        std::string name;
        std::optional<Put> put;  // absent: left as listed
    } cases[] = {{"kept-as-listed", std::nullopt},
                 {"became-a-file", Put::file},
                 {"became-a-folder", Put::folder},
                 {"became-a-link", Put::link}};
    std::vector<fs::path> items;
    std::vector<std::optional<Platform::FileIdentity>> listed;
    // Identities are taken while the original files are in place, before the next loop swaps some
    // of them.
    for (const Case& c : cases) {
        writeFile(dir / c.name, 10);
        items.push_back(dir / c.name);
        listed.push_back(Platform::identityOf(dir / c.name));
    }
    writeFile(dir / "elsewhere", 10);
    for (const Case& c : cases) {
        if (!c.put) continue;
        // Moving the original aside instead of deleting it keeps its inode in use, so the
        // replacement cannot receive the same inode number and pass for the listed file.
        fs::rename(dir / c.name, dir / (c.name + ".aside"));
        if (*c.put == Put::file) writeFile(dir / c.name, 10);
        if (*c.put == Put::folder) writeFile(dir / c.name / "inside", 10);
        if (*c.put == Put::link) fs::create_symlink(dir / "elsewhere", dir / c.name);
    }
    const auto reasons = BatchTrash::trashReporting(items, listed);
    ASSERT_EQ(reasons.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // put decides the outcome: a replaced item has a reason and is still present, while the
        // untouched one has neither.
        EXPECT_EQ(reasons[i].has_value(), cases[i].put.has_value());
        EXPECT_EQ(present(items[i]), cases[i].put.has_value());
        // The default stands in for an item that was moved, so this line tests the wording of
        // refusals only.
        EXPECT_NE(reasons[i].value_or("was replaced").english().find("was replaced"), std::string::npos);
        EXPECT_EQ(present(dir / (cases[i].name + ".aside")), cases[i].put.has_value());
    }
    // The link put in place of a listed file points here, and its target must not be trashed
    // through it.
    EXPECT_TRUE(present(dir / "elsewhere"));
}

}  // namespace
