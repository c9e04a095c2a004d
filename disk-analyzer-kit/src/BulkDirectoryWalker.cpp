// Walks the user's folders with getdents64: the analyzer's very job.
#include "DiskAnalyzerKit/BulkDirectoryWalker.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>

#include "DiskAnalyzerKit/ConcurrentPerform.hpp"
#include "Platform/Utf8Sanitize.hpp"

namespace DiskAnalyzerKit::BulkDirectoryWalker {

namespace {

using FastDiskUsage::Usage;

// The record getdents64 fills; glibc 2.36 exposes no wrapper for it.
struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// devtmpfs reports the tmpfs magic and cannot be told apart here; the device rule
// keeps a walk of "/" out of /dev instead.
bool isVirtualFileSystem(long type) {
    switch (static_cast<unsigned long>(type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case BPF_FS_MAGIC:
        case AUTOFS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

char* threadBuffer() {
    // One buffer per thread, reused for every directory that thread reads; a read
    // finishes before any subfolder is walked, so reads never share it.
    thread_local std::unique_ptr<char[]> buffer(new char[bufferSize]);
    return buffer.get();
}

FileDate dateOf(const struct statx_timestamp& t) {
    return FileDate(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}

std::string childPath(const std::string& parent, const std::string& name) {
    std::string out;
    out.reserve(parent.size() + 1 + name.size());
    out += parent;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

bool later(const std::optional<FileDate>& candidate, const std::optional<FileDate>& current) {
    return candidate && (!current || *candidate > *current);
}

}  // namespace

std::string Entry::displayName() const { return Platform::sanitizeUtf8(name); }

std::optional<Listing> readDirectory(const std::filesystem::path& path, bool includeHidden,
                                     std::optional<dev_t> requiredDevice) {
    Descriptor dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) return std::nullopt;
    struct stat own {};
    if (::fstat(dir.get(), &own) != 0) return std::nullopt;
    if (requiredDevice && own.st_dev != *requiredDevice) return std::nullopt;
    struct statfs fsInfo {};
    if (::fstatfs(dir.get(), &fsInfo) != 0 || isVirtualFileSystem(fsInfo.f_type)) return std::nullopt;

    Listing listing;
    listing.device = own.st_dev;
    char* buffer = threadBuffer();
    bool anyRead = false;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir.get(), buffer, bufferSize);
        if (n == 0) return listing;
        if (n < 0) {
            if (!anyRead && listing.entries.empty()) return std::nullopt;
            return listing;
        }
        anyRead = true;
        for (long offset = 0; offset < n;) {
            const auto* record = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
            offset += record->d_reclen;
            const char* name = record->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            if (!includeHidden && name[0] == '.') continue;
            struct statx info {};
            if (::statx(dir.get(), name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                        STATX_TYPE | STATX_MTIME | STATX_BLOCKS, &info) != 0 ||
                !(info.stx_mask & STATX_TYPE)) {
                continue;
            }
            Entry entry;
            entry.name.assign(name);
            entry.isDirectory = S_ISDIR(info.stx_mode);
            entry.isSymlink = S_ISLNK(info.stx_mode);
            if (S_ISREG(info.stx_mode) && (info.stx_mask & STATX_BLOCKS))
                entry.allocatedSize = static_cast<std::int64_t>(info.stx_blocks) * 512;
            if (info.stx_mask & STATX_MTIME) entry.modified = dateOf(info.stx_mtime);
            listing.entries.push_back(std::move(entry));
        }
    }
}

FastDiskUsage::Usage measureTree(const std::filesystem::path& path, bool includeHidden, const CancelFlag& cancel,
                                 int fanOut, std::optional<dev_t> requiredDevice) {
    if (cancel.isCancelled()) return Usage::zero();
    std::optional<Listing> listing = readDirectory(path, includeHidden, requiredDevice);
    if (!listing) return Usage::zero();

    Usage total;
    std::vector<std::string> subfolders;
    const std::string& parent = path.native();
    for (const Entry& entry : listing->entries) {
        if (later(entry.modified, total.newest)) total.newest = entry.modified;
        if (entry.isDirectory) {
            subfolders.push_back(childPath(parent, entry.name));
        } else if (!entry.isSymlink) {
            total.bytes += entry.allocatedSize;
            total.files += 1;
        }
    }
    const dev_t device = listing->device;
    listing.reset();
    if (subfolders.empty()) return total;

    if (fanOut < 1 || subfolders.size() == 1) {
        for (const std::string& sub : subfolders) total.fold(measureTree(sub, includeHidden, cancel, 0, device));
        return total;
    }
    std::mutex lock;
    concurrentPerform(subfolders.size(), [&](std::size_t i) {
        const Usage part = measureTree(subfolders[i], includeHidden, cancel, fanOut - 1, device);
        std::lock_guard guard(lock);
        total.fold(part);
    });
    return total;
}

}  // namespace DiskAnalyzerKit::BulkDirectoryWalker
