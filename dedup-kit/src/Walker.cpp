// Walks the user's folders by descriptor: the dedup engine's very job.
#include "DedupKit/Walker.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "PathAt.hpp"
#include "Platform/FolderBelow.hpp"

namespace DedupKit::Walker {
namespace {

struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

constexpr std::size_t kBufferSize = 256 * 1024;

/// Folders still to read, shared by every worker of one walk.
class WorkQueue {
public:
    explicit WorkQueue(std::string root) { m_stack.push_back(std::move(root)); }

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

/// The root of one walk: every folder is opened relative to it and the kernel refuses
/// any step across a mount point (RESOLVE_NO_XDEV), so no mount below the root is
/// entered, whatever its device: another volume, a subvolume or a bind mount of the
/// root's own volume.
struct Root {
    std::string path;
    detail::UniqueFd fd;
    std::int64_t device = 0;
    std::optional<std::uint64_t> mount;
};

detail::UniqueFd openFolder(const Root& root, const std::string& folder) {
    std::string relative = ".";
    if (folder != root.path) {
        const std::size_t skip = root.path == "/" ? 1 : root.path.size() + 1;
        if (folder.size() <= skip) return {};
        relative = folder.substr(skip);
    }
    int error = 0;
    const int fd = Platform::openFolderAt(root.fd.get(), relative, error);
    return fd < 0 ? detail::UniqueFd() : detail::UniqueFd(fd);
}

void scanDirectory(const Root& root, const std::string& folder,
                   const std::unordered_set<std::string>& excluded, char* buffer, const FileCallback& onFile,
                   std::vector<std::string>& subfolders) {
    detail::UniqueFd dir = openFolder(root, folder);
    if (!dir) return;
    const int fd = dir.get();
    const std::string prefix = folder == "/" ? std::string{} : folder;
    for (;;) {
        // Whole-folder reads are what makes the scan keep up with its peers; kept here, as the analyzer's walk does.
        long n = ::syscall(SYS_getdents64, fd, buffer, kBufferSize);
        if (n <= 0) break;
        for (long off = 0; off < n;) {
            auto* d = reinterpret_cast<LinuxDirent64*>(buffer + off);
            off += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            const unsigned char type = d->d_type;
            if (type != DT_REG && type != DT_DIR && type != DT_UNKNOWN) continue;
            const std::size_t nameLength = std::strlen(name);
            struct statx sx {};
            if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                        STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO | STATX_SIZE |
                            STATX_BLOCKS | STATX_MTIME | STATX_CTIME | STATX_MNT_ID,
                        &sx) != 0)
                continue;
            // A mount point below the root, or a file bind-mounted over a name, belongs
            // to another mount even when it shows the root's own volume.
            if (detail::statxIsMountRoot(sx)) continue;
            if (root.mount && (sx.stx_mask & STATX_MNT_ID) && detail::statxMountId(sx) != *root.mount)
                continue;
            const std::int64_t device = static_cast<std::int64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
            if (device != root.device) continue;
            std::string path;
            path.reserve(prefix.size() + 1 + nameLength);
            path.append(prefix).append(1, '/').append(name, nameLength);
            if (S_ISREG(sx.stx_mode)) {
                if (FileSystem::isFoldTemporary(std::string_view(name, nameLength))) continue;
                if (!excluded.empty() && excluded.count(path)) continue;
                File file;
                file.stat.device = device;
                file.stat.inode = sx.stx_ino;
                file.stat.size = static_cast<std::int64_t>(sx.stx_size);
                file.stat.links = sx.stx_nlink;
                file.stat.flags = static_cast<std::uint32_t>(sx.stx_attributes & sx.stx_attributes_mask &
                                                             (0x4 | 0x10 | 0x20 | 0x40 | 0x800 | 0x100000));
                file.stat.uid = sx.stx_uid;
                file.stat.blocks = static_cast<std::int64_t>(sx.stx_blocks);
                file.stat.mount = (sx.stx_mask & STATX_MNT_ID) ? detail::statxMountId(sx) : 0;
                file.stat.mtime = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
                file.stat.ctime = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
                file.path = std::move(path);
                onFile(file);
            } else if (S_ISDIR(sx.stx_mode)) {
                if (excluded.count(path) || isOpaqueFolder(path)) continue;
                subfolders.push_back(std::move(path));
            }
        }
    }
}

}  // namespace

bool isOpaqueFolder(const std::string& path) {
    static constexpr std::string_view kBackups = "/Backups.backupdb";
    if (path.size() >= kBackups.size() && path.compare(path.size() - kBackups.size(), kBackups.size(), kBackups) == 0)
        return true;
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* opaque :
         {"photoslibrary", "photolibrary", "musiclibrary", "tvlibrary", "aplibrary", "backupdb", "sparsebundle", "app"})
        if (ext == opaque) return true;
    return false;
}

void walk(const std::string& root, std::int64_t rootDevice, const std::unordered_set<std::string>& excluded,
          unsigned workers, const DedupCancellation* cancellation, const FileCallback& onFile) {
    Root start;
    start.path = root;
    start.device = rootDevice;
    start.fd = detail::UniqueFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!start.fd) return;
    struct statx sx {};
    if (::statx(start.fd.get(), "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID))
        start.mount = detail::statxMountId(sx);
    WorkQueue queue(root);
    auto worker = [&] {
        std::unique_ptr<char[]> buffer(new char[kBufferSize]);
        std::vector<std::string> found;
        std::string folder;
        while (queue.pop(folder)) {
            if (!(cancellation && cancellation->isCancelled()))
                scanDirectory(start, folder, excluded, buffer.get(), onFile, found);
            queue.finish(found);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < std::max(workers, 1u); ++i) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();
}

}  // namespace DedupKit::Walker
