/*
 * Checks that swap files, but not swap partitions, are picked out of a swaps table, first from
 * text alone, then from a temporary folder standing for the proc tree.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/SwapFiles.hpp"
#include "TempDir.hpp"

namespace {

using Files = std::vector<std::string>;

TEST(SwapFiles, FilesOnlyAfterTheHeader) {
    const struct {
        const char* swaps;
        // Paths expected back: a partition row adds none, so the first table's two rows give one.
        Files files;
    } cases[] = {
        {"Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
         "/dev/nvme0n1p3                          partition\t8388604\t\t0\t\t-2\n"
         "/var/swap.img                           file\t\t2097148\t\t1024\t\t-3\n",
         {"/var/swap.img"}},
        {"Filename\tType\tSize\tUsed\tPriority\n", {}},
        {"", {}},
        // A last line without its line break still counts.
        {"Filename\tType\n/home/swap\tfile\t10\t0\t-2", {"/home/swap"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Platform::parseSwapFiles(c.swaps), c.files) << c.swaps;
}

TEST(SwapFiles, ReadsTheProcTreeItIsGiven) {
    PlatformTest::TempDir proc;
    // The folder holds no "swaps" yet, and a missing table must give an empty list.
    EXPECT_TRUE(Platform::readSwapFiles({proc.path()}).empty());
    std::ofstream(proc.path() / "swaps") << "Filename\tType\tSize\tUsed\tPriority\n/swapfile\tfile\t4\t0\t-2\n";
    EXPECT_EQ(Platform::readSwapFiles({proc.path()}), Files{"/swapfile"});
}

}  // namespace
