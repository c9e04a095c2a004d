/*
 * Asks the kernel through cachestat whether a file's first `size` bytes are all in the page cache;
 * a failed call counts as no.
 */
#include "Platform/PageCache.hpp"

#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {
namespace {
#ifndef __NR_cachestat
constexpr long kCachestat = 451;  // the same number on every architecture
#else
constexpr long kCachestat = __NR_cachestat;
#endif
struct Range {
    std::uint64_t offset, length;
};
struct Stat {
    std::uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
};
}  // namespace

bool fullyCached(int fd, std::int64_t size) {
    if (size <= 0) return true;
    static const long page = ::sysconf(_SC_PAGESIZE);
    Range range{0, static_cast<std::uint64_t>(size)};
    Stat st{};
    if (::syscall(kCachestat, fd, &range, &st, 0) != 0) return false;
    // Rounded up, as a partly filled last page takes a whole one: 4097 bytes with 4096-byte pages
    // need 2.
    const auto pages = static_cast<std::uint64_t>((size + page - 1) / page);
    return st.cache >= pages;
}

}  // namespace Platform
