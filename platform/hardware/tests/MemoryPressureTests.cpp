#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/MemoryPressure.hpp"
#include "TempDir.hpp"

namespace {

void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

// A fixture tree is read afresh each time: the reader follows the file as it is
// rewritten, replaced and taken away, level for level with the one-off read.
TEST(MemoryPressureReaderTest, FollowsAFixtureFileLikeTheOneOffRead) {
    PlatformTest::TempDir dir;
    Platform::SystemRoots roots;
    roots.proc = dir.path();
    std::filesystem::create_directories(dir / "pressure");
    const auto file = dir / "pressure" / "memory";
    Platform::MemoryPressureReader reader(roots);
    EXPECT_FALSE(reader.read()) << "no file yet";

    const std::string texts[] = {
        "some avg10=0.00 avg60=0.00 avg300=0.00 total=1\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n",
        "some avg10=12.50 avg60=3.00 avg300=1.00 total=9\nfull avg10=2.00 avg60=0.00 avg300=0.00 total=4\n",
        "some avg10=40.00 avg60=3.00 avg300=1.00 total=9\nfull avg10=10.00 avg60=0.00 avg300=0.00 total=4\n",
        "full avg10=10.00 avg60=0.00 avg300=0.00 total=4\n",
        "some avg10=11.00 avg60=0.00 avg300=0.00 total=2\n",
    };
    const std::optional<int> expected[] = {1, 2, 4, std::nullopt, 2};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        write(file, texts[i]);
        EXPECT_EQ(reader.read(), expected[i]) << texts[i];
        EXPECT_EQ(reader.read(), Platform::readMemoryPressureLevel(roots)) << texts[i];
    }
    std::filesystem::remove(file);
    EXPECT_FALSE(reader.read()) << "a file taken away reads as absent, never as its last level";
}

// The kernel's own file, read again and again through the kept descriptor, gives the
// level a fresh open gives. The pressure may move between two reads, so each kept
// read is held to the fresh reads just before and after it.
TEST(MemoryPressureReaderTest, KeptProcfsFileReadsTheFreshLevel) {
    if (!std::filesystem::exists("/proc/pressure/memory")) GTEST_SKIP() << "this kernel has no PSI";
    const auto fresh = Platform::readMemoryPressureLevel();
    if (!fresh) GTEST_SKIP() << "PSI is turned off at boot (psi=0)";
    Platform::MemoryPressureReader reader;
    auto before = fresh;
    for (int round = 0; round < 3; ++round) {
        const auto kept = reader.read();
        const auto after = Platform::readMemoryPressureLevel();
        ASSERT_TRUE(kept) << "round " << round;
        EXPECT_TRUE(kept == before || kept == after) << "round " << round << ": kept " << *kept;
        before = after;
    }
}
