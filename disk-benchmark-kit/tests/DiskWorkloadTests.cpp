/*
 * Checks the arithmetic behind the disk workloads and then the workloads themselves on small real
 * files. The first tests need no file: they compare offset draws, percentiles, scores, worker
 * shares and the write pattern with values worked out by hand. The later ones create a TestFile in
 * a scratch folder, fill it and pass it to the measuring functions, which read what was written
 * before. They look at the score and at whether the page cache was bypassed, not at speeds, which
 * differ between machines.
 */
#include <gtest/gtest.h>

#include <set>

#include "DiskBenchmarkKit/DiskBenchmark.hpp"
#include "DiskTestSupport.hpp"
#include "DiskWorkloads.hpp"

using namespace DiskBenchmarkKit;

TEST(DiskWorkloadMaths, OffsetDrawCoversEveryWholeBlockAndNoPartialOne) {
    struct Case {
        std::int64_t size;
        std::int64_t block;
        std::int64_t lastOffset;
    };
    // The first size holds three whole blocks and 100 bytes over, so the last offset is 8192; 4097
    // bytes hold one whole block, which leaves only offset 0.
    const Case cases[] = {{3 * 4096 + 100, 4096, 2 * 4096}, {2 * 4096, 4096, 4096}, {4097, 4096, 0}};
    for (const auto& c : cases) {
        BenchmarkKit::BenchmarkRandom random(BenchmarkKit::benchmarkSeed(0x2002));
        std::set<std::int64_t> seen;
        for (int i = 0; i < 2000; ++i) seen.insert(drawOffset(random, c.size, c.block));
        EXPECT_EQ(*seen.begin(), 0) << c.size;
        EXPECT_EQ(*seen.rbegin(), c.lastOffset) << c.size;
        // Offsets 0 to 8192 in steps of 4096 make 8192 / 4096 + 1 = 3 values. A skipped block
        // would lower the count and an unaligned offset would raise it.
        EXPECT_EQ(static_cast<std::int64_t>(seen.size()), c.lastOffset / c.block + 1) << c.size;
    }
    // 512 MiB in 4 KiB blocks: the draw bound is 131,072 and the top block is reachable.
    BenchmarkKit::BenchmarkRandom random(1);
    std::int64_t highest = 0;
    // Two million draws over 131,072 blocks are about 15 for each block, enough to expect the top
    // one; the constant seed keeps the outcome from changing between runs.
    for (int i = 0; i < 2'000'000; ++i) highest = std::max(highest, drawOffset(random, 536'870'912, 4096));
    EXPECT_EQ(highest, 131'071LL * 4096);
}

TEST(DiskWorkloadMaths, PercentileIndicesScoresAndWorkerShares) {
    std::vector<double> ranks(50'000);
    // Each value equals its index, so the result shows which index was picked: 0.5 of 50,000 gives
    // 24,999, one below the product.
    for (std::size_t i = 0; i < ranks.size(); ++i) ranks[i] = static_cast<double>(i);
    EXPECT_EQ(latencyPercentile(ranks, 0.5), 24'999);
    EXPECT_EQ(latencyPercentile(ranks, 0.95), 47'499);
    EXPECT_EQ(latencyPercentile(ranks, 0.99), 49'499);
    EXPECT_EQ(latencyPercentile({}, 0.5), 0);
    EXPECT_EQ(latencyPercentile({7}, 0.99), 7);

    // The score is 15,000 divided by the latency: 1600 gives 9.375, reported as 9. A latency below
    // 1 counts as 1, so 0.2 gives 15,000 and not 75,000.
    EXPECT_EQ(latencyScore(150.0), 100);
    EXPECT_EQ(latencyScore(75.0), 200);
    EXPECT_EQ(latencyScore(1600.0), 9);
    EXPECT_EQ(latencyScore(0.2), 15'000);
    EXPECT_EQ(latencyScore(1e-300), 15'000);  // floored at 1 ms

    // 50,001 is 4 times 12,500 with 1 left over, which goes to worker 0. With fewer operations
    // than workers, the first three get one each and the others none.
    EXPECT_EQ(workerShare(50'001, 4, 0), 12'501);
    for (int w = 1; w < 4; ++w) EXPECT_EQ(workerShare(50'001, 4, w), 12'500);
    EXPECT_EQ(workerShare(50'000, 16, 15), 3'125);
    EXPECT_EQ(workerShare(3, 16, 2), 1);
    EXPECT_EQ(workerShare(3, 16, 3), 0);
}

TEST(DiskWorkloadMaths, WritePatternIsTheSeededWordsLittleEndian) {
    // 21 bytes are two whole 8-byte words and a tail of five, which must stay zero.
    const AlignedBuffer pattern = makeWritePattern(21);
    BenchmarkKit::BenchmarkRandom random(0x5A454C4B4F522001ULL);
    for (int k = 0; k < 2; ++k) {
        const std::uint64_t word = random.next();
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(static_cast<std::uint8_t>(pattern.data()[8 * k + b]), (word >> (8 * b)) & 0xFF);
    }
    for (int i = 16; i < 21; ++i) EXPECT_EQ(pattern.data()[i], 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pattern.data()) % ioAlignment, 0u);
}

TEST(DiskWorkloads, RandomWorkloadsNeedMoreThanOneBlock) {
    Testing::ScratchFolder folder;
    std::string error;
    auto file = TestFile::create(folder.path(), benchFilePrefix, &error);
    ASSERT_TRUE(file) << error;
    const AlignedBuffer pattern = makeWritePattern(4096);
    // The file holds exactly one block, so a random offset would have no choice; the workloads
    // must then report a score of 0.
    ASSERT_EQ(::pwrite(file->fd(), pattern.data(), 4096, 0), 4096);
    for (const auto& result : {measureRandomRead(&*file, 100, 4096), measureLatency(&*file, 100, 4096),
                               measureQueuedRandomRead(&*file, 100, 4096, 4),
                               measureQueuedRandomWrite(&*file, pattern, 100, 4096, 16)}) {
        EXPECT_EQ(result.score, 0) << result.name;
        EXPECT_FALSE(result.fNoCacheSuccess) << result.name;
    }
    EXPECT_EQ(measureSequentialRead(nullptr, 4096).score, 0);
}

TEST(DiskWorkloads, UncachedWhereTheFileSystemAllowsItCachedOnTmpfs) {
    for (const std::string parent : {"/var/tmp", "/dev/shm"}) {
        Testing::ScratchFolder folder(parent);
        ASSERT_FALSE(folder.path().empty()) << parent;
        std::string error;
        auto file = TestFile::create(folder.path(), benchFilePrefix, &error);
        ASSERT_TRUE(file) << error;
        const AlignedBuffer pattern = makeWritePattern(1 << 20);
        // The write comes first because it fills the file that both reads measure.
        const auto write = measureSequentialWrite(&*file, pattern, 8 << 20, 1 << 20);
        const auto read = measureSequentialRead(&*file, 1 << 20);
        const auto random = measureQueuedRandomRead(&*file, 2000, 4096, 4);
        ASSERT_GT(write.score, 0) << parent;
        ASSERT_GT(read.score, 0) << parent;
        ASSERT_GT(random.score, 0) << parent;
        // The expectation comes from the file system actually found, so the test also holds where
        // /var/tmp itself is in memory.
        const bool disk = !isMemoryFileSystem(folder.path());
        for (const auto& result : {write, read, random}) EXPECT_EQ(result.fNoCacheSuccess, disk) << parent;
    }
}
