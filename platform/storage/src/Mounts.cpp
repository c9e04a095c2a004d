/*
 * Reads the kernel's mount table, classifies the mounts and finds volumes with a folder where this
 * user can create files. Text from mountinfo becomes entries, and the longest mount point
 * containing a path decides which entry holds it. The volume search relies on that lookup to skip
 * hidden mounts and to make sure a test folder really lies on the volume it stands for. Capacity
 * is queried separately, with a variant that gives up after a timeout when a mount does not
 * answer.
 */
#include "Platform/Mounts.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "BaseKit/PathContainment.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Xdg.hpp"

namespace Platform {

namespace {

// The kernel writes spaces and similar characters in paths as a backslash and three octal digits:
// "\040" gives 0*64 + 4*8 + 0 = 32, a space. Incomplete sequences and values above 255, such as
// "\777" (511), are copied unchanged.
std::string decodeOctalEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
            isOctal(text[i + 3])) {
            int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
            if (value <= 0xFF) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Runs of spaces count as one separator, so no field is empty. The fields are views into the
// caller's text and must not outlive it.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        std::size_t end = line.find(' ');
        fields.push_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    return fields;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        // id parent major:minor root mount-point options [optional fields…] - type source super-options
        auto fields = splitFields(line);
        // Six fixed fields and the separator are the least a line can have; malformed lines are
        // skipped without giving up the rest.
        if (fields.size() < 7) continue;
        // The number of optional fields varies, so type and source can only be located from the
        // "-" that ends them. The search starts after the six fixed fields.
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") ++separator;
        // Both the type and the source must follow the separator.
        if (separator + 2 >= fields.size()) continue;
        MountEntry entry;
        entry.root = decodeOctalEscapes(fields[3]);
        entry.mountPoint = decodeOctalEscapes(fields[4]);
        entry.fsType = decodeOctalEscapes(fields[separator + 1]);
        entry.source = decodeOctalEscapes(fields[separator + 2]);
        entry.options = std::string(fields[5]);
        // "8:1" gives major 8 and minor 1. A part that is not a number leaves the entry's initial
        // value in place.
        if (const auto colon = fields[2].find(':'); colon != std::string_view::npos) {
            const std::string_view major = fields[2].substr(0, colon), minor = fields[2].substr(colon + 1);
            std::from_chars(major.data(), major.data() + major.size(), entry.deviceMajor);
            std::from_chars(minor.data(), minor.data() + minor.size(), entry.deviceMinor);
        }
        if (entry.mountPoint.empty() || entry.mountPoint.front() != '/') continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// An unreadable table gives no value, which callers can tell from a table without usable entries.
std::optional<std::vector<MountEntry>> readMounts(const SystemRoots& roots) {
    auto text = readFile(roots.proc / "self" / "mountinfo");
    if (!text) return std::nullopt;
    return parseMountInfo(*text);
}

bool isNetworkFileSystem(std::string_view fsType) {
    static constexpr std::array<std::string_view, 16> types = {
        "nfs", "nfs4", "cifs", "smb3",       "smbfs",       "ncpfs",          "ceph",        "glusterfs",
        "9p",  "afs",  "coda", "fuse.sshfs", "fuse.davfs2", "fuse.glusterfs", "fuse.rclone", "davfs"};
    for (std::string_view type : types)
        if (fsType == type) return true;
    return false;
}

// The trailing slashes in the prefixes mean that a mount on "/mnt" itself does not count, only one
// below it.
bool isUserVisibleVolume(const MountEntry& entry) {
    if (entry.mountPoint == "/") return true;
    if (!startsWith(entry.mountPoint, "/media/") && !startsWith(entry.mountPoint, "/run/media/") &&
        !startsWith(entry.mountPoint, "/mnt/"))
        return false;
    // Another root means that only part of a file system is mounted here, as with a bind mount.
    if (entry.root != "/") return false;
    return startsWith(entry.source, "/dev/") || isNetworkFileSystem(entry.fsType);
}

bool isReadOnlyMount(const MountEntry& entry) {
    std::string_view options = entry.options;
    while (!options.empty()) {
        const std::size_t comma = options.find(',');
        // Whole options are compared, so "errors=remount-ro" does not count as read-only.
        if (options.substr(0, comma) == "ro") return true;
        options.remove_prefix(comma == std::string_view::npos ? options.size() : comma + 1);
    }
    return false;
}

// The deepest mount point containing the path wins: for "/mnt/a/b", "/mnt/a" beats "/". The result
// points into `mounts`, is null when nothing contains the path, and holds only while the vector is
// unchanged.
const MountEntry* mountHolding(std::string_view path, const std::vector<MountEntry>& mounts) {
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts) {
        if (!BaseKit::isSameOrInside(path, mount.mountPoint)) continue;
        // On equal length the later entry wins, because a later mount on the same point covers the
        // earlier one.
        if (best == nullptr || mount.mountPoint.size() >= best->mountPoint.size()) best = &mount;
    }
    return best;
}

bool isBenchmarkCandidate(const MountEntry& entry) {
    if (!startsWith(entry.source, "/dev/") || isReadOnlyMount(entry)) return false;
    for (std::string_view system : {"/boot", "/efi", "/snap", "/var/snap"})
        if (BaseKit::isSameOrInside(entry.mountPoint, system)) return false;
    return true;
}

bool canCreateFileIn(const std::filesystem::path& folder) {
    // O_TMPFILE creates a file without a name, so the probe leaves nothing in the folder even if
    // the process dies here.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // Only a file system without nameless files gets a named probe; a refusal is an answer.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    std::random_device random;
    const std::filesystem::path probe =
        folder / (".zelkor-probe-" + std::to_string(random()) + std::to_string(random()));
    // O_EXCL makes the open fail if the name exists, so the unlink below removes only a file
    // created here.
    fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

namespace {

/// `folder` with its links resolved when it is a folder of this user's; empty otherwise.
std::string ownFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return {};
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    if (error) return {};
    struct stat info {};
    if (::stat(real.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return {};
    return real.string();
}

/// The first folder, by name, directly at the top of `mount` that belongs to this user,
/// lies on the volume itself (not a link, not another mount) and takes a file: the
/// folder an administrator hands a user on a data volume whose root only root writes.
std::string ownFolderAtTop(const MountEntry& mount, const std::vector<MountEntry>& mounts) {
    const int top = ::open(mount.mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return {};
    struct stat volume {};
    std::vector<std::string> names;
    if (::fstat(top, &volume) == 0) {
        // closedir also closes the descriptor it was given, so the stream gets a duplicate and
        // `top` stays usable for fstatat.
        if (DIR* dir = ::fdopendir(::dup(top))) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name == "." || name == "..") continue;
                struct stat info {};
                if (::fstatat(top, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
                // A different device number reveals another file system mounted on the entry;
                // links are not followed and so fail the folder test.
                if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && info.st_dev == volume.st_dev)
                    names.push_back(name);
            }
            ::closedir(dir);
        }
    }
    ::close(top);
    // readdir returns names in no fixed order; sorting makes the choice repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string folder = (std::filesystem::path(mount.mountPoint) / name).string();
        // Compares addresses, so `mount` must be an element of `mounts` and not a copy. This also
        // rules out a bind mount from the same device, which the device number does not show.
        if (mountHolding(folder, mounts) == &mount && canCreateFileIn(folder)) return folder;
    }
    return {};
}

}  // namespace

// Gives at most one volume per source device, in mount order. The test folder is the user's cache
// or home if it lies on the mount, then the mount point, then a folder of the user's at its top; a
// mount with none of these is left out.
std::vector<BenchmarkVolume> benchmarkVolumes(const std::vector<MountEntry>& mounts, const UserFolders& folders) {
    const std::string own[] = {ownFolder(folders.cache), ownFolder(folders.home)};
    std::vector<BenchmarkVolume> volumes;
    std::set<std::string> devices;
    for (const MountEntry& mount : mounts) {
        if (!isBenchmarkCandidate(mount) || devices.count(mount.source) != 0) continue;
        // A mount hidden by a later one on the same point cannot be reached.
        if (mountHolding(mount.mountPoint, mounts) != &mount) continue;
        std::string testFolder;
        for (const std::string& folder : own) {
            if (!folder.empty() && mountHolding(folder, mounts) == &mount && canCreateFileIn(folder)) {
                testFolder = folder;
                break;
            }
        }
        if (testFolder.empty() && canCreateFileIn(mount.mountPoint)) testFolder = mount.mountPoint;
        if (testFolder.empty()) testFolder = ownFolderAtTop(mount, mounts);
        if (testFolder.empty()) continue;
        // Recorded only once a folder is found, so a later mount of the same device still gets its
        // chance when this one offers none.
        devices.insert(mount.source);
        // The root has no file name to show, so its label is "/" itself; "/mnt/data" becomes
        // "data".
        const std::string label =
            mount.mountPoint == "/" ? mount.mountPoint : std::filesystem::path(mount.mountPoint).filename().string();
        volumes.push_back({mount.mountPoint, label, std::move(testFolder)});
    }
    return volumes;
}

std::vector<BenchmarkVolume> readBenchmarkVolumes(const SystemRoots& roots) {
    const auto mounts = readMounts(roots);
    if (!mounts) return {};
    return benchmarkVolumes(*mounts, {Xdg::cacheHome(), Xdg::homeDir()});
}

std::optional<VolumeCapacity> statVolume(const std::filesystem::path& mountPoint) {
    struct statvfs info {};
    if (::statvfs(mountPoint.c_str(), &info) != 0) return std::nullopt;
    // Block counts are in units of f_frsize; f_bsize stands in when that is zero. With 1000 blocks
    // of 4096 bytes the total is 4096000.
    std::uint64_t fragment = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    return VolumeCapacity{static_cast<std::uint64_t>(info.f_blocks) * fragment,
                          static_cast<std::uint64_t>(info.f_bavail) * fragment};
}

// statvfs can block indefinitely on an unreachable mount and cannot be cancelled, so it runs on a
// detached thread and the caller waits only for `timeout`. No value means a failed call, a
// timeout, or an earlier query for the same path that is still running.
std::optional<VolumeCapacity> statVolumeBounded(const std::filesystem::path& mountPoint,
                                                std::chrono::milliseconds timeout) {
    struct Call {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<VolumeCapacity> result;
    };
    // Never destroyed: a thread stuck on a dead mount may outlive static destruction.
    struct InFlight {
        std::mutex mutex;
        std::set<std::string> paths;
    };
    static InFlight* const inFlight = new InFlight;

    const std::string key = mountPoint.string();
    {
        std::lock_guard lock(inFlight->mutex);
        // One thread per path at most: repeated queries of a dead mount return at once instead of
        // piling up stuck threads.
        if (!inFlight->paths.insert(key).second) return std::nullopt;
    }
    // Shared with the thread, which may finish long after the caller has timed out and returned.
    auto call = std::make_shared<Call>();
    try {
        std::thread([call, key] {
            auto result = statVolume(key);
            {
                std::lock_guard lock(call->mutex);
                call->result = result;
                call->finished = true;
            }
            call->done.notify_all();
            std::lock_guard lock(inFlight->mutex);
            // Reached only when statvfs has returned, so a path that timed out stays blocked until
            // its thread comes back.
            inFlight->paths.erase(key);
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(inFlight->mutex);
        // No thread was started to release the path, so it is done here; otherwise later queries
        // for it would all be refused.
        inFlight->paths.erase(key);
        return std::nullopt;
    }
    std::unique_lock lock(call->mutex);
    // The predicate covers a thread that finished before the wait began, as well as spurious
    // wake-ups.
    if (!call->done.wait_for(lock, timeout, [&] { return call->finished; })) return std::nullopt;
    return call->result;
}

}  // namespace Platform
