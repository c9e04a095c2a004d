#include "Platform/HeapRelease.hpp"

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// This process's resident pages, from the kernel's own count.
long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

TEST(HeapRelease, FreedBlocksInTheMiddleOfTheHeapLeaveResidentMemory) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "only glibc's allocator keeps freed pages and can be asked for them";
#endif
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator stands in for glibc's, which malloc_trim asks";
#endif
    // 64 MiB in blocks small enough to come from the heap, not from mmap, each written
    // so its pages are resident; one block allocated after them stays, so the freed
    // ones sit below it and the allocator cannot shrink the heap from its top by itself.
    constexpr std::size_t block = 4096;
    constexpr std::size_t count = 16384;
    std::vector<char*> blocks;
    blocks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        blocks.push_back(static_cast<char*>(::operator new(block)));
        std::memset(blocks.back(), 1, block);
    }
    auto keeper = std::make_unique<char[]>(block);
    std::memset(keeper.get(), 1, block);
    for (char* p : blocks) ::operator delete(p);
    blocks.clear();
    blocks.shrink_to_fit();

    const long before = residentBytes();
    EXPECT_TRUE(Platform::releaseFreeHeap());
    const long after = residentBytes();
    EXPECT_LT(after, before - static_cast<long>(block * count) / 2) << before << " -> " << after;

    // The heap still serves blocks from the pages it gave back.
    std::vector<std::unique_ptr<char[]>> again;
    for (int i = 0; i < 1000; ++i) again.push_back(std::make_unique<char[]>(block));
    EXPECT_NE(again.back(), nullptr);
}

TEST(HeapRelease, LargeBlocksStayMappedAfterALargerOneWasFreed) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "only glibc's allocator raises its thresholds as blocks are freed";
#endif
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator stands in for glibc's";
#endif
    Platform::keepHeapReturnable();
    // Freeing a mapped 8 MiB block would make glibc keep blocks below 8 MiB in an
    // arena from then on, where their freed pages stay resident.
    ::operator delete(::operator new(8u << 20));
    const std::size_t mappedBefore = ::mallinfo2().hblks;
    void* listing = ::operator new(512u << 10);
    EXPECT_EQ(::mallinfo2().hblks, mappedBefore + 1);
    ::operator delete(listing);
    EXPECT_EQ(::mallinfo2().hblks, mappedBefore);
}
