#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "Platform/ProcessorAllowance.hpp"
#include "Platform/ThreadPlacement.hpp"

// A thread kept on a processor reads that one processor as its mask and runs there; a
// processor it may not use, or none at all, is refused and leaves its mask as it was.
// Each case runs on a thread of its own, so the test's thread keeps its mask.
TEST(ThreadPlacement, AThreadKeptOnAProcessorRunsThereAndARefusalChangesNothing) {
    const auto mine = Platform::readProcessorAllowance().processors;
    if (mine.empty()) GTEST_SKIP() << "the processors this thread may use cannot be read";
    const int last = mine.back();
    std::thread([&] {
        EXPECT_TRUE(Platform::keepCallingThreadOn(last));
        EXPECT_EQ(Platform::readProcessorAllowance().processors, std::vector<int>{last});
        EXPECT_EQ(Platform::callingThreadProcessor(), last);
    }).join();
    int outside = 0;
    while (std::find(mine.begin(), mine.end(), outside) != mine.end()) ++outside;
    for (const int refused : {-1, 1 << 20, outside})
        std::thread([&] {
            EXPECT_FALSE(Platform::keepCallingThreadOn(refused)) << refused;
            EXPECT_EQ(Platform::readProcessorAllowance().processors, mine) << refused;
        }).join();
    EXPECT_EQ(Platform::readProcessorAllowance().processors, mine);
}
