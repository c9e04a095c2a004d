#include "Platform/HeapRelease.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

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

// What the kernel counts resident of the mappings of files that cannot be written: the
// code and constants of the program and its libraries.
long residentReadOnlyFileBytes() {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool readOnlyFile = false;
    long total = 0;
    while (std::getline(smaps, line)) {
        std::istringstream fields(line);
        std::string first, perms, offset, device, inode, path;
        fields >> first;
        if (first.find('-') != std::string::npos && first.back() != ':') {
            fields >> perms >> offset >> device >> inode >> path;
            readOnlyFile = perms.size() == 4 && perms[1] == '-' && !path.empty() && path[0] == '/';
        } else if (first == "Rss:" && readOnlyFile) {
            long kib = 0;
            fields >> kib;
            total += kib * 1024;
        }
    }
    return total;
}

// A checksum of every writable segment of every object loaded: what the process wrote
// (its globals, the libraries' state) and must keep. It reads the segments whole, the
// sanitizer's guard zones between globals included.
__attribute__((no_sanitize("address"))) int addSegments(dl_phdr_info* object, std::size_t, void* into) {
    auto& sum = *static_cast<std::uint64_t*>(into);
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = object->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_W) == 0) continue;
        const auto* bytes = reinterpret_cast<const unsigned char*>(object->dlpi_addr + header.p_vaddr);
        for (std::size_t b = 0; b < header.p_memsz; ++b) sum = (sum ^ bytes[b]) * 1099511628211ULL;
    }
    return 0;
}

std::uint64_t writableSegmentsChecksum() {
    std::uint64_t sum = 1469598103934665603ULL;
    ::dl_iterate_phdr(addSegments, &sum);
    return sum;
}

char writtenGlobal[3 * 4096 + 17];
const char constantText[] = "a constant the program keeps in its read-only data";
// Patched below at run time, as a graphics library patches its stubs: a page of a
// read-only segment made writable for a moment.
alignas(65536) const char patchedText[65536 * 2] = "the file's words";

}  // namespace

TEST(HeapRelease, ReadOnlySegmentsLeaveResidentMemoryAndNothingWrittenIsLost) {
    for (std::size_t i = 0; i < sizeof writtenGlobal; ++i) writtenGlobal[i] = static_cast<char>(i * 7 + 1);
    const std::string constantBefore = constantText;
    const long before = residentReadOnlyFileBytes();
    // Once before the checksum, so the calls it makes are bound: the loader writes their
    // addresses into the writable segments on first use.
    Platform::releaseReadOnlyMappings();
    const std::uint64_t checksum = writableSegmentsChecksum();
    const std::size_t released = Platform::releaseReadOnlyMappings();
    // Taken first, before anything else runs: the checksum's own code comes back as it runs.
    EXPECT_EQ(writableSegmentsChecksum(), checksum);
    const long after = residentReadOnlyFileBytes();
    EXPECT_GT(released, 0u);
    ASSERT_GT(before, 1L << 20) << "the test's own code and libraries are resident";
    // What comes back is what reading smaps and these checks ran again (the kernel maps a
    // few neighbours of each page faulted in).
    EXPECT_LT(after, before / 2) << before << " -> " << after;
    for (std::size_t i = 0; i < sizeof writtenGlobal; ++i)
        ASSERT_EQ(writtenGlobal[i], static_cast<char>(i * 7 + 1)) << i;
    EXPECT_EQ(std::string(constantText), constantBefore);
}

TEST(HeapRelease, APageOfAReadOnlySegmentPatchedAtRunTimeKeepsThePatch) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(patchedText) / page * page;
    auto* text = const_cast<volatile char*>(patchedText);
    ASSERT_EQ(::mprotect(reinterpret_cast<void*>(at), page, PROT_READ | PROT_WRITE), 0);
    text[0] = 'T';
    text[1] = 'H';
    ASSERT_EQ(::mprotect(reinterpret_cast<void*>(at), page, PROT_READ), 0);
    // Its neighbours on both sides are the file's own pages, let go as before.
    EXPECT_EQ(text[page], '\0');
    EXPECT_GT(Platform::releaseReadOnlyMappings(), 0u);
    EXPECT_EQ(text[0], 'T');
    EXPECT_EQ(text[1], 'H');
    EXPECT_EQ(std::string(const_cast<const char*>(text) + 2, 14), "e file's words");
}

TEST(HeapRelease, ReadOnlySegmentsLetGoWhileLibrariesComeAndGo) {
    // Another thread loads and unloads a library throughout: no segment of one that went
    // is let go after its addresses went to something else, and one loaded meanwhile runs.
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    std::thread churn([&] {
        while (!stop) {
            void* zlib = ::dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
            using Version = const char* (*)();
            auto version = zlib ? reinterpret_cast<Version>(::dlsym(zlib, "zlibVersion")) : nullptr;
            if (!version) {
                ADD_FAILURE() << "libz.so.1 did not load: " << ::dlerror();
                loads = 1 << 20;
                return;
            }
            EXPECT_EQ(version()[0], '1');
            ::dlclose(zlib);
            ++loads;
        }
    });
    std::vector<std::string> kept;
    for (int i = 0; i < 200; ++i) {
        kept.push_back(std::string(1000, static_cast<char>('a' + i % 26)));
        Platform::releaseReadOnlyMappings();
    }
    while (loads < 20) std::this_thread::yield();
    stop = true;
    churn.join();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(kept[static_cast<std::size_t>(i)], std::string(1000, static_cast<char>('a' + i % 26)));
}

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
