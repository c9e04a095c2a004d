// Folders the explorer listed, swapped for a link or a mount before they are opened,
// sized or moved: nothing of what the new name leads to may be shown or touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "DiskAnalyzerKit/BulkDirectoryWalker.hpp"
#include "DiskAnalyzerKit/DiskAnalyzer.hpp"
#include "Platform/FolderBelow.hpp"
#include "StorageTestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace DiskAnalyzerKit;
using StorageTest::TempDir;
using StorageTest::writeFile;

enum class Swap { link, bindMount };

// Listed: root/shown holds "inner" (8 KiB of its own); elsewhere/secret holds 256 KiB
// that must never count as shown/inner's nor be moved from there.
struct Swapped {
    TempDir dir;
    fs::path root = dir / "root";
    fs::path shown = root / "shown";
    fs::path inner = shown / "inner";
    fs::path secret = dir / "elsewhere/secret";
    std::optional<ZelkorTest::ScopedMount> mount;

    Swapped() {
        writeFile(inner / "own.bin", 8192);
        writeFile(secret / "big.bin", 256 * 1024);
        writeFile(secret / "own.bin", 4096);
    }
    // Puts `secret` where "inner" was; false when the kernel refused the mount.
    bool swap(Swap how) {
        fs::rename(inner, shown / "inner.moved");
        if (how == Swap::link) {
            fs::create_directory_symlink(secret, inner);
            return true;
        }
        mount.emplace(ZelkorTest::ScopedMount::bind(secret, inner));
        return mount->mounted();
    }
};

const DiskEntry* named(const DiskListing& listing, const std::string& name) {
    const auto it = std::find_if(listing.entries.begin(), listing.entries.end(),
                                 [&](const DiskEntry& e) { return e.name == name; });
    return it == listing.entries.end() ? nullptr : &*it;
}

void expectSwapRefused(Swap how) {
    Swapped s;
    const DiskListing before = DiskAnalyzer::listChildren(s.root, s.shown, true, CancelFlag());
    const DiskEntry* listed = named(before, "inner");
    ASSERT_NE(listed, nullptr);
    ASSERT_EQ(listed->sizeBytes, 8192);
    const DiskListing below = DiskAnalyzer::listChildren(s.root, s.inner, true, CancelFlag());
    ASSERT_NE(named(below, "own.bin"), nullptr);
    const DiskEntry file = *named(below, "own.bin");
    // The walk's own view of the folder, read before the swap.
    const Platform::UniqueFd shownFd(::open(s.shown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto raw = BulkDirectoryWalker::readDirectoryAt(shownFd.get(), true, std::nullopt);
    ASSERT_TRUE(raw);
    const auto rawInner = std::find_if(raw->entries.begin(), raw->entries.end(),
                                       [](const BulkDirectoryWalker::Entry& e) { return e.name == "inner"; });
    ASSERT_NE(rawInner, raw->entries.end());

    if (!s.swap(how)) GTEST_SKIP() << "the kernel refused a bind mount";

    // Opening: the swapped folder lists nothing of what it leads to, and says it could
    // not be read.
    const DiskListing opened = DiskAnalyzer::listChildren(s.root, s.inner, true, CancelFlag());
    EXPECT_TRUE(opened.entries.empty());
    EXPECT_EQ(opened.unreadableFolders, 1);
    // The root itself may be reached through anything: it is resolved as named.
    EXPECT_NE(named(DiskAnalyzer::listChildren(s.secret, s.secret, true, CancelFlag()), "big.bin"), nullptr);

    // Sizing the folder the listing showed: the name leads elsewhere now.
    BulkDirectoryWalker::SeenFiles seen;
    const auto usage = BulkDirectoryWalker::measureTreeAt(shownFd.get(), "inner", true, CancelFlag(), 2,
                                                          raw->device, seen, &*rawInner);
    EXPECT_EQ(usage.bytes, 0);
    EXPECT_EQ(usage.unreadableFolders, 1);

    // Moving: the file below it and the folder itself are refused with a reason; an
    // untouched neighbour is not.
    const auto fileRefusal = Platform::swapRefusal(s.root, file.url, file.identity);
    ASSERT_TRUE(fileRefusal);
    EXPECT_NE(fileRefusal->source.find(how == Swap::link ? "symbolic link" : "another volume"), std::string::npos)
        << fileRefusal->source;
    EXPECT_TRUE(Platform::swapRefusal(s.root, listed->url, listed->identity));
    writeFile(s.shown / "plain.bin", 4096);
    EXPECT_FALSE(Platform::swapRefusal(s.root, s.shown / "plain.bin", Platform::identityOf(s.shown / "plain.bin")));
    EXPECT_TRUE(fs::exists(s.secret / "big.bin"));
}

TEST(DiskAnalyzerKitSwaps, FolderTurnedIntoALinkIsNeitherOpenedSizedNorMoved) { expectSwapRefused(Swap::link); }

TEST(DiskAnalyzerKitSwaps, FolderWithAMountPutOnItIsNeitherOpenedSizedNorMoved) {
    if (!StorageTest::inPrivateMountNamespace()) return StorageTest::rerunInMountNamespace();
    expectSwapRefused(Swap::bindMount);
}

// Below "/" each top folder stands for its own volume: reaching one is no swap.
TEST(DiskAnalyzerKitSwaps, TopFoldersOfTheRootAreOtherVolumesByRight) {
    int error = 0;
    EXPECT_TRUE(Platform::openFolderBelow("/", "/proc", &error).valid()) << std::strerror(error);
    EXPECT_FALSE(Platform::openFolderBelow("/tmp", "/etc", &error).valid());
    EXPECT_EQ(error, EXDEV);
}

}  // namespace
