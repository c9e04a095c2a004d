// Walks the user's folders in whole-directory reads (getdents64), a status read per entry.
#include "Platform/BulkDirectoryWalker.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "BaseKit/Utf8Sanitize.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/FolderBelow.hpp"
#include "Platform/UniqueFd.hpp"

namespace Platform::BulkDirectoryWalker {

namespace {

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

char* threadBuffer() {
    // One buffer per thread, reused for every directory that thread reads; a read
    // finishes before any subfolder is walked, so reads never share it.
    thread_local std::unique_ptr<char[]> buffer(new char[bufferSize]);
    return buffer.get();
}

FileDate dateOf(const struct statx_timestamp& t) {
    return FileDate(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}

// The mount id sits at byte 144 of the kernel's record; older C library headers keep
// that place as padding.
std::uint64_t mountIdIn(const struct statx& sx) {
    static_assert(sizeof(struct statx) >= 152, "statx records reach past the mount id");
    std::uint64_t id;
    std::memcpy(&id, reinterpret_cast<const char*>(&sx) + 144, sizeof id);
    return id;
}

enum class ReadEnd { done, firstReadFailed, laterReadFailed };

// Reads every entry of the folder open at `fd` and hands each to `onEntry`; a name
// listed but not looked at for another reason than having gone sets `unlooked`.
template <typename OnEntry>
ReadEnd readEntries(int fd, bool includeHidden, bool foldersAndFilesOnly, bool& unlooked, OnEntry&& onEntry) {
    char* buffer = threadBuffer();
    bool anyRead = false;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, bufferSize);
        if (n == 0) return ReadEnd::done;
        if (n < 0) return anyRead ? ReadEnd::laterReadFailed : ReadEnd::firstReadFailed;
        anyRead = true;
        for (long offset = 0; offset < n;) {
            const auto* record = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
            offset += record->d_reclen;
            const char* name = record->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            if (!includeHidden && name[0] == '.') continue;
            const unsigned char type = record->d_type;
            if (foldersAndFilesOnly && type != DT_REG && type != DT_DIR && type != DT_UNKNOWN) continue;
            struct statx info {};
            if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                        STATX_TYPE | STATX_MODE | STATX_MTIME | STATX_CTIME | STATX_BLOCKS | STATX_INO |
                            STATX_NLINK | STATX_SIZE | STATX_UID | STATX_MNT_ID,
                        &info) != 0 ||
                !(info.stx_mask & STATX_TYPE)) {
                // A name that is listed but cannot be looked at (a folder one may list
                // but not search) leaves the listing incomplete; one gone meanwhile does not.
                if (errno != ENOENT) unlooked = true;
                continue;
            }
            Entry entry;
            entry.name.assign(name);
            entry.isDirectory = S_ISDIR(info.stx_mode);
            entry.isSymlink = S_ISLNK(info.stx_mode);
            entry.isRegular = S_ISREG(info.stx_mode);
            if (info.stx_mask & STATX_BLOCKS)
                entry.allocatedSize = static_cast<std::int64_t>(info.stx_blocks) * 512;
            if (entry.isRegular && (info.stx_mask & STATX_SIZE))
                entry.length = static_cast<std::int64_t>(info.stx_size);
            if (info.stx_mask & STATX_MTIME) entry.modified = dateOf(info.stx_mtime);
            if (info.stx_mask & STATX_CTIME) entry.changed = dateOf(info.stx_ctime);
            entry.device = makedev(info.stx_dev_major, info.stx_dev_minor);
            entry.inode = info.stx_ino;
            entry.linkCount = (info.stx_mask & STATX_NLINK) ? info.stx_nlink : 1;
            entry.isMountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                                (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
            entry.owner = info.stx_uid;
            if (info.stx_mask & STATX_MODE) entry.permissions = info.stx_mode & 07777u;
            entry.attributes = info.stx_attributes & info.stx_attributes_mask;
            entry.mount = (info.stx_mask & STATX_MNT_ID) ? mountIdIn(info) : 0;
            onEntry(std::move(entry));
        }
    }
}

}  // namespace

std::string Entry::displayName() const {
    return BaseKit::sanitizeUtf8(name);
}

bool isVirtualFileSystemAt(int fd) {
    struct statfs fsInfo {};
    return ::fstatfs(fd, &fsInfo) == 0 && isVirtualFileSystem(fsInfo.f_type);
}

struct SeenFiles::Shards {
    struct Key {
        dev_t device;
        std::uint64_t inode;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::hash<std::uint64_t>{}(k.inode * 0x9E3779B97F4A7C15ull ^
                                              static_cast<std::uint64_t>(k.device));
        }
    };
    // Parallel walkers claim folders all the time; sharding keeps them off one lock.
    static constexpr std::size_t count = 16;
    struct Shard {
        std::mutex lock;
        std::unordered_set<Key, Hash> keys;
    };
    std::array<Shard, count> shards;
};

SeenFiles::SeenFiles() : m_shards(std::make_unique<Shards>()) {}
SeenFiles::~SeenFiles() = default;

bool SeenFiles::claim(dev_t device, std::uint64_t inode) {
    const Shards::Key key{device, inode};
    Shards::Shard& shard = m_shards->shards[Shards::Hash{}(key) % Shards::count];
    std::lock_guard guard(shard.lock);
    return shard.keys.insert(key).second;
}

std::optional<Listing> readDirectoryAt(int fd, bool includeHidden, std::optional<dev_t> requiredDevice) {
    struct stat own {};
    if (::fstat(fd, &own) != 0) return std::nullopt;
    if (requiredDevice && own.st_dev != *requiredDevice) return std::nullopt;
    struct statfs fsInfo {};
    if (::fstatfs(fd, &fsInfo) != 0 || isVirtualFileSystem(fsInfo.f_type)) return std::nullopt;

    Listing listing;
    listing.device = own.st_dev;
    bool unlooked = false;
    const ReadEnd end = readEntries(fd, includeHidden, false, unlooked,
                                    [&](Entry&& entry) { listing.entries.push_back(std::move(entry)); });
    if (end == ReadEnd::firstReadFailed && listing.entries.empty()) return std::nullopt;
    listing.truncated = unlooked || end != ReadEnd::done;
    return listing;
}

std::optional<Listing> readDirectory(const std::filesystem::path& path, bool includeHidden,
                                     std::optional<dev_t> requiredDevice) {
    const UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) return std::nullopt;
    return readDirectoryAt(dir.get(), includeHidden, requiredDevice);
}

namespace {

/// Folders still to read, shared by every worker of one walk.
class WorkStack {
  public:
    explicit WorkStack(std::string root) { m_stack.push_back(std::move(root)); }

    /// The next folder, or false when the stack is empty and nobody can add to it.
    bool pop(std::string& out) {
        std::unique_lock lock(m_mutex);
        m_condition.wait(lock, [&] { return !m_stack.empty() || m_busy == 0; });
        if (m_stack.empty()) return false;
        ++m_busy;
        out = std::move(m_stack.back());
        m_stack.pop_back();
        return true;
    }

    void finish(std::vector<std::string>& found) {
        {
            std::lock_guard lock(m_mutex);
            for (auto& f : found) m_stack.push_back(std::move(f));
            --m_busy;
        }
        m_condition.notify_all();
        found.clear();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::vector<std::string> m_stack;
    int m_busy = 0;
};

struct WalkRoot {
    std::string path;
    UniqueFd fd;
    dev_t device = 0;
    std::optional<std::uint64_t> mount;
};

UniqueFd openBelow(const WalkRoot& root, const std::string& folder) {
    std::string relative = ".";
    if (folder != root.path) {
        const std::size_t skip = root.path == "/" ? 1 : root.path.size() + 1;
        if (folder.size() <= skip) return {};
        relative = folder.substr(skip);
    }
    int error = 0;
    return UniqueFd(openFolderAt(root.fd.get(), relative, error));
}

void readFolder(const WalkRoot& root, const std::string& folder, const WalkOptions& options,
                const WalkVisitor& visit, std::vector<std::string>& subfolders) {
    const UniqueFd dir = openBelow(root, folder);
    if (!dir.valid()) return;
    const std::string prefix = folder == "/" ? std::string{} : folder;
    bool unlooked = false;
    readEntries(dir.get(), options.includeHidden, options.foldersAndFilesOnly, unlooked, [&](Entry&& entry) {
        // A mount point below the root, or a file mounted over a name, belongs to
        // another mount even when it shows the root's own volume.
        if (entry.isMountRoot) return;
        if (root.mount && entry.mount != 0 && entry.mount != *root.mount) return;
        if (entry.device != root.device) return;
        std::string path;
        path.reserve(prefix.size() + 1 + entry.name.size());
        path.append(prefix).append(1, '/').append(entry.name);
        if (visit(path, entry) && entry.isDirectory) subfolders.push_back(std::move(path));
    });
}

}  // namespace

void walkBelow(const std::string& rootPath, const WalkOptions& options, const WalkVisitor& visit) {
    WalkRoot root;
    root.path = rootPath;
    root.fd = UniqueFd(::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.fd.valid()) return;
    if (options.device) {
        root.device = *options.device;
    } else {
        struct stat own {};
        if (::fstat(root.fd.get(), &own) != 0) return;
        root.device = own.st_dev;
    }
    root.mount = mountIdOf(root.fd.get());
    WorkStack stack(rootPath);
    auto worker = [&] {
        std::vector<std::string> found;
        std::string folder;
        while (stack.pop(folder)) {
            if (!(options.cancelled && options.cancelled())) readFolder(root, folder, options, visit, found);
            stack.finish(found);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < std::max(options.workers, 1u); ++i) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // a busy machine gives no more threads: those running share the folders
        }
    }
    worker();
    for (auto& t : threads) t.join();
}

}  // namespace Platform::BulkDirectoryWalker
