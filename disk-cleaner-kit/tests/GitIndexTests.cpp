/*
 * Checks the git index reader against git itself and against damaged input. Real repositories are
 * built in several forms, and the paths read from each index must equal what `git ls-files`
 * prints. A good index is then altered byte by byte, and small version 4 indexes are put together
 * by hand, to show that a bad one yields no value instead of a partial list. The last test covers
 * the helpers around the reader: file reading, object format detection, `.git` files and the set
 * of covered paths.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "DiskCleanerKit/GitIndex.hpp"
#include "GitRepos.hpp"
#include "DiskCleanTestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace DiskCleanerKit;
using namespace DiskCleanTest;

// `make` gets an empty folder of its own and may return a different tree from the first repository
// it creates, as the worktree and submodule forms do.
struct RepoForm {
    const char* name;
    int version;  // of the index git wrote
    std::function<fs::path(const fs::path&)> make;  // returns the work tree to compare
};

// The header is a 4-byte signature and then a big-endian 32-bit version, so byte 7 holds the whole
// number for small versions. Gives -1 when the index cannot be read or is too short.
int indexVersion(const fs::path& workTree) {
    const auto bytes = readRepositoryFile(*resolveGitDirectory(workTree / ".git") / "index", gitIndexSizeLimit);
    return bytes && bytes->size() > 8 ? (*bytes)[7] : -1;
}

// Reads the index both through readIndexPaths and through loadGitIndex and expects the same entry
// count from each. ASSERT macros need a void function, so failures are recorded with EXPECT and
// followed by an early return.
std::vector<std::string> indexPathsOf(const fs::path& workTree) {
    const auto gitDir = resolveGitDirectory(workTree / ".git");
    EXPECT_TRUE(gitDir.has_value()) << workTree;
    if (!gitDir) return {};
    const auto bytes = readRepositoryFile(*gitDir / "index", gitIndexSizeLimit);
    EXPECT_TRUE(bytes.has_value()) << *gitDir;
    if (!bytes) return {};
    // Object ids take 32 bytes with SHA-256 and 20 with SHA-1, and the width decides where each
    // entry's flags and name begin.
    const auto paths = readIndexPaths(*bytes, usesSHA256ObjectFormat(*gitDir) ? 32 : 20);
    EXPECT_TRUE(paths.has_value()) << workTree;
    const auto loaded = loadGitIndex(*gitDir);
    EXPECT_TRUE(loaded.has_value());
    if (paths && loaded) {
        EXPECT_EQ(loaded->entryCount, paths->size());
    }
    return paths.value_or(std::vector<std::string>{});
}

TEST(DiskCleanerGitIndex, PathsEqualGitLsFilesInEveryRepositoryForm) {
    TempDir dir;
    const std::vector<RepoForm> forms = {
        {"v2", 2, [](const fs::path& d) { git(d, {"init", "-q", "r"}); fillRepository(d / "r"); return d / "r"; }},
        {"v3 extended flags", 3,
         [](const fs::path& d) {
             git(d, {"init", "-q", "r"});
             fillRepository(d / "r");
             // The skip-worktree bit lives in the extended flags, which version 2 has no room for,
             // so git writes version 3.
             git(d / "r", {"update-index", "--skip-worktree", "src/app/util.c"});
             git(d / "r", {"add", "-N", "--", "README.md"});
             return d / "r";
         }},
        {"v4 prefix compression", 4,
         [](const fs::path& d) {
             git(d, {"init", "-q", "r"});
             fillRepository(d / "r");
             git(d / "r", {"update-index", "--index-version", "4"});
             return d / "r";
         }},
        {"sha256", 2,
         [](const fs::path& d) {
             git(d, {"init", "-q", "--object-format=sha256", "r"});
             fillRepository(d / "r");
             return d / "r";
         }},
        {"sha256 v4", 4,
         [](const fs::path& d) {
             git(d, {"init", "-q", "--object-format=sha256", "r"});
             fillRepository(d / "r");
             git(d / "r", {"update-index", "--index-version", "4"});
             return d / "r";
         }},
        {"worktree", 2,
         [](const fs::path& d) {
             git(d, {"init", "-q", "--object-format=sha256", "r"});
             fillRepository(d / "r");
             git(d / "r", {"worktree", "add", "-q", "../wt"});
             // A linked worktree has its own index. This file is recorded only there, so reading
             // the main repository's index by mistake would give a different list.
             write(d / "wt/only-here.txt", "w\n");
             git(d / "wt", {"add", "only-here.txt"});
             return d / "wt";
         }},
        {"submodule", 2,
         [](const fs::path& d) {
             git(d, {"init", "-q", "sub"});
             fillRepository(d / "sub");
             git(d, {"init", "-q", "r"});
             write(d / "r/top.txt", "t\n");
             git(d / "r", {"submodule", "add", "-q", (d / "sub").string(), "modules/sub"});
             // The superproject records the submodule as one gitlink entry.
             EXPECT_EQ(indexPathsOf(d / "r"), lsFiles(d / "r"));
             return d / "r/modules/sub";
         }},
    };
    for (std::size_t i = 0; i < forms.size(); ++i) {
        // The folder is named after the form's position, and the checks after the loop rely on it:
        // 5 is the worktree and 6 the submodule.
        const fs::path base = dir / std::to_string(i);
        fs::create_directories(base);
        const fs::path tree = forms[i].make(base);
        EXPECT_EQ(indexPathsOf(tree), lsFiles(tree)) << forms[i].name;
        // Two empty lists would also compare equal, so this makes sure that there was something to
        // compare.
        EXPECT_FALSE(lsFiles(tree).empty()) << forms[i].name;
        EXPECT_EQ(indexVersion(tree), forms[i].version) << forms[i].name;
    }
    // A worktree's and a submodule's .git are files naming their git directory.
    EXPECT_FALSE(fs::is_directory(dir / "5/wt/.git"));
    EXPECT_FALSE(fs::is_directory(dir / "6/r/modules/sub/.git"));
    // The setting is in the main repository's config, not in the worktree's own git directory.
    EXPECT_TRUE(usesSHA256ObjectFormat(*resolveGitDirectory(dir / "5/wt/.git"))) << "through commondir";
}

// Byte-level damage applied to a real index; every one must make it unusable.
TEST(DiskCleanerGitIndex, DamagedSplitAndUnknownIndexesAreUnusable) {
    TempDir dir;
    git(dir.path(), {"init", "-q", "r"});
    fillRepository(dir / "r");
    const std::string good = *readRepositoryFile(dir / "r/.git/index", gitIndexSizeLimit);
    ASSERT_TRUE(readIndexPaths(good, 20).has_value());
    // Start of the trailing 20-byte checksum; extensions sit right before it.
    const std::size_t tail = good.size() - 20;
    // Adds a 4-byte signature, a big-endian length of 4 and four data bytes. The checksum is not
    // updated, yet the ZOPT case still parses, so the refusals below come from the content and not
    // from a stale checksum.
    auto withExtension = [&](const std::string& signature) {
        std::string bytes = good;
        bytes.insert(tail, signature + std::string("\0\0\0\4abcd", 8));
        return bytes;
    };
    EXPECT_TRUE(readIndexPaths(withExtension("ZOPT"), 20).has_value()) << "optional extensions are skipped";

    std::vector<std::pair<const char*, std::string>> damaged;
    damaged.emplace_back("signature", "DIRX" + good.substr(4));
    std::string v5 = good;
    v5[7] = 5;
    damaged.emplace_back("version 5", v5);
    // The header takes 12 bytes and an entry starts with 40 bytes of file data and a 20-byte hash,
    // so 50 bytes end inside the first hash.
    damaged.emplace_back("truncated entry", good.substr(0, 12 + 50));
    damaged.emplace_back("truncated checksum", good.substr(0, good.size() - 25));
    damaged.emplace_back("no header", good.substr(0, 11));
    std::string count = good;
    // Byte 8 is the top byte of the big-endian count, so 7 entries become over two billion.
    count[8] = '\x7f';
    damaged.emplace_back("entry count", count);
    std::string nameLength = good;
    // Offset 73 is the low byte of the first entry's flags, which holds the name length. README.md
    // sorts first, so 9 becomes 10 and no longer fits the name.
    nameLength[12 + 40 + 20 + 1] = static_cast<char>(nameLength[12 + 40 + 20 + 1] + 1);
    damaged.emplace_back("name length", nameLength);
    // A lowercase first letter marks an extension that a reader must understand, so it cannot be
    // skipped as ZOPT is.
    damaged.emplace_back("required extension", withExtension("abcd"));
    damaged.emplace_back("split index", withExtension("link"));
    std::string sha1AsSha256 = good;
    damaged.emplace_back("wrong hash length", sha1AsSha256);
    for (const auto& [what, bytes] : damaged) {
        // The undamaged bytes fail only when read with 32-byte hashes, so this label must match
        // the one given above.
        const std::size_t hash = std::string(what) == "wrong hash length" ? 32 : 20;
        EXPECT_FALSE(readIndexPaths(bytes, hash).has_value()) << what;
    }

    // A split index made by git itself.
    git(dir.path(), {"init", "-q", "split"});
    fillRepository(dir / "split");
    git(dir / "split", {"update-index", "--split-index"});
    EXPECT_FALSE(loadGitIndex(dir / "split/.git").has_value());

    // An index entry whose path is not UTF-8.
    std::string latin = good;
    const auto at = latin.find("caf\xC3\xA9");
    ASSERT_NE(at, std::string::npos);
    // Replaces the two bytes of the accented letter with two others, so lengths and offsets still
    // fit. 0xE9 opens a three-byte sequence that 'x' cannot continue.
    latin[at + 3] = '\xE9';
    latin[at + 4] = 'x';
    EXPECT_FALSE(readIndexPaths(latin, 20).has_value());
}

TEST(DiskCleanerGitIndex, VersionFourPrefixLengthsAreGuarded) {
    // Hand-made v4 index: one entry "ab" then an entry that strips more than it has,
    // and one whose varint never ends.
    auto entry = [](const std::string& pathField, std::uint16_t nameLength) {
        // Zeroed file data and hash, then the 16-bit flags with the name length, high byte first.
        // `pathField` holds the number of bytes to strip from the previous path, the new ending
        // and a NUL.
        std::string e(40 + 20, '\0');
        e += static_cast<char>(nameLength >> 8);
        e += static_cast<char>(nameLength & 0xFF);
        return e + pathField;
    };
    auto index = [&](const std::vector<std::string>& entries) {
        std::string bytes = std::string("DIRC\0\0\0\4", 8);
        bytes += std::string("\0\0\0", 3) + static_cast<char>(entries.size());
        for (const auto& e : entries) bytes += e;
        return bytes + std::string(20, '\0');
    };
    const std::string first = entry(std::string("\0ab\0", 4), 2);
    // The second entry strips 1 byte from "ab" and appends "c", giving "ac".
    EXPECT_EQ(readIndexPaths(index({first, entry(std::string("\1c\0", 3), 2)}), 20),
              (std::vector<std::string>{"ab", "ac"}));
    // Strips 3 bytes from a path that has only 2.
    EXPECT_FALSE(readIndexPaths(index({first, entry(std::string("\3c\0", 3), 1)}), 20).has_value());
    EXPECT_FALSE(readIndexPaths(index({first, entry(std::string(12, '\xff') + "\1c", 14)}), 20).has_value());
    // 0x80 promises another length byte, but only the zeroed trailer follows.
    EXPECT_FALSE(readIndexPaths(index({first, entry(std::string("\x80", 1), 2)}), 20).has_value());
}

TEST(DiskCleanerGitIndex, RepositoryFilesAndObjectFormat) {
    TempDir dir;
    git(dir.path(), {"init", "-q", "r"});
    EXPECT_EQ(loadGitIndex(dir / "r/.git")->entryCount, 0u) << "HEAD without an index records nothing";
    // A missing directory gives no value, which keeps it apart from a new repository with zero
    // entries.
    EXPECT_FALSE(loadGitIndex(dir / "nothing").has_value());

    fs::create_directories(dir / "odd");
    ASSERT_EQ(::mkfifo((dir / "odd/index").c_str(), 0644), 0);
    EXPECT_FALSE(readRepositoryFile(dir / "odd/index", gitIndexSizeLimit).has_value()) << "FIFO, no blocking";
    EXPECT_FALSE(loadGitIndex(dir / "odd").has_value());
    write(dir / "real", "x");
    fs::create_symlink(dir / "real", dir / "link");
    // The link is refused although its target is a regular file well under the limit.
    EXPECT_FALSE(readRepositoryFile(dir / "link", 100).has_value());
    EXPECT_FALSE(readRepositoryFile(dir / "real", 0).has_value()) << "over the size cap";

    // The key counts only inside the extensions section. Letter case and a trailing comment do not
    // matter; a commented-out line does not count.
    const std::pair<const char*, bool> configs[] = {
        {"[extensions]\n\tobjectFormat = sha256\n", true},
        {"[core]\n\tbare = false\n[Extensions]\n  objectformat=SHA256 # new\n", true},
        {"[core]\n\tobjectformat = sha256\n", false},
        {"# objectformat = sha256\n[extensions]\n", false},
        {"[extensions]\n\tobjectformat = sha1\n", false},
    };
    for (const auto& [text, expected] : configs) {
        write(dir / "cfg/config", text);
        EXPECT_EQ(usesSHA256ObjectFormat(dir / "cfg"), expected) << text;
    }
    write(dir / "linked/.git", "gitdir: ../cfg\n");
    // The relative path is taken from the folder holding the `.git` file, and "linked/../cfg"
    // comes back as plain "cfg".
    EXPECT_EQ(resolveGitDirectory(dir / "linked/.git"), dir / "cfg");
    write(dir / "nolink/.git", "something else\n");
    EXPECT_FALSE(resolveGitDirectory(dir / "nolink/.git").has_value());

    // Each path brings in all its parent folders: "a/b/c.txt" adds "a/b" and "a". The trailing
    // slash of "a/d/" is dropped.
    EXPECT_EQ(coveredPaths({"a/b/c.txt", "a/d/", "e"}),
              (std::unordered_set<std::string>{"a/b/c.txt", "a/b", "a", "a/d", "e"}));
}

}  // namespace
