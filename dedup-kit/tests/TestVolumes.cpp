// Builds the loop-device volumes and fixture files the dedup tests run on.
#include "TestVolumes.hpp"

#include "DedupKit/FileSystem.hpp"
#include "Platform/FileStatus.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

// Creates file systems inside image files, mounts them, and offers the helpers that fill, clone
// and measure files on them. A static initialiser first detaches the process's mounts;
// LoopVolume's constructor reads that result and goes no further without it. LoopVolume::get
// builds a volume on first request and keeps it for later callers, and freshDir or userDir then
// hands out separate folders on it. External programs go through spawnWait, while runAsUser forks
// a child that gives up root and sends its text back through a pipe.
extern char** environ;

namespace DedupKitTest {
namespace {

// Mounts made by the tests stay inside this process: they vanish with it even when
// it is killed. Must run before any thread exists, hence a static initialiser.
const bool g_privateNamespace = [] {
    if (::geteuid() != 0) return false;
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // A new namespace can still pass mount events to the one it was copied from, so the whole tree
    // is marked private recursively before anything is mounted.
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// Returns the exit status, or -1 when the program could not be started or was ended by a signal. A
// negative outFd discards standard output.
int spawnWait(const std::vector<std::string>& argv, int outFd) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int runTool(const std::vector<std::string>& argv) { return spawnWait(argv, -1); }

std::string toolOutput(const std::vector<std::string>& argv) {
    char name[] = "/tmp/dedup-out-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) return {};
    ::unlink(name);
    // The child writes through a duplicate of fd, which shares its file offset, so the offset
    // stands at the end afterwards and must be rewound before reading.
    int rc = spawnWait(argv, fd);
    std::string out;
    ::lseek(fd, 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return rc == 0 ? out : std::string{};
}

TempDir::TempDir() {
    // mkdtemp fills in the X characters in place. On failure m_path stays empty, which tells the
    // destructor to remove nothing.
    std::string tmpl = (std::filesystem::temp_directory_path() / "dedupkit-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    m_path = made ? std::string(made) : std::string{};
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

LoopVolume& LoopVolume::get(VolumeKind kind) {
    static std::map<VolumeKind, std::unique_ptr<LoopVolume>> volumes;
    auto& slot = volumes[kind];
    // A volume that failed to set up stays in the map too, so later tests get the same reason
    // without another attempt.
    if (!slot) slot.reset(new LoopVolume(kind));
    return *slot;
}

LoopVolume::LoopVolume(VolumeKind kind) : m_kind(kind) {
    // Both btrfs kinds share one mkfs call and differ only in the mount options below.
    const bool btrfs = kind != VolumeKind::Xfs;
    if (!g_privateNamespace) {
        m_reason = "no private mount namespace (tests need root)";
        return;
    }
    const std::string mkfs = btrfs ? "/usr/sbin/mkfs.btrfs" : "/usr/sbin/mkfs.xfs";
    if (::access(mkfs.c_str(), X_OK) != 0) {
        m_reason = mkfs + " is not installed (scripts/deps)";
        return;
    }
    char dir[] = "/var/tmp/dedup-volume-XXXXXX";
    if (!::mkdtemp(dir)) {
        m_reason = "cannot make a folder for the image";
        return;
    }
    // The unprivileged parts of the tests must reach the mount point.
    ::chmod(dir, 0711);
    // Set only once the folder exists, because the destructor removes the parent folder of m_image
    // whenever that is not empty.
    m_image = std::string(dir) + "/image";
    m_mountPoint = std::string(dir) + "/mnt";
    std::filesystem::create_directory(m_mountPoint);
    {
        std::ofstream(m_image).close();
    }
    // The file is extended to 1 GiB (1073741824 bytes) without writing data, so it takes up disk
    // space only as the volume fills.
    if (::truncate(m_image.c_str(), 1LL << 30) != 0) {
        m_reason = "cannot size the image";
        return;
    }
    int rc = btrfs ? runTool({mkfs, "-q", "-f", m_image}) : runTool({mkfs, "-q", "-f", "-m", "reflink=1", m_image});
    if (rc != 0) {
        m_reason = mkfs + " failed";
        return;
    }
    const std::string options = kind == VolumeKind::BtrfsZstd ? "loop,compress=zstd" : "loop";
    if (runTool({"/usr/bin/mount", "-o", options, m_image, m_mountPoint}) != 0) {
        m_reason = "the kernel refused to mount the loop image";
        return;
    }
    m_mounted = true;
}

LoopVolume::~LoopVolume() {
    // A lazy unmount succeeds even with files still open. It comes before remove_all so that the
    // deletion finds an empty mount folder, not the volume's contents.
    if (m_mounted) ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    std::error_code ec;
    if (!m_image.empty()) std::filesystem::remove_all(std::filesystem::path(m_image).parent_path(), ec);
}

std::string LoopVolume::freshDir(const std::string& label) {
    // The counter belongs to the volume, so a repeated label still gives a new name, such as
    // user-1 and then user-2.
    std::string dir = m_mountPoint + "/" + label + "-" + std::to_string(++m_counter);
    std::filesystem::create_directories(dir);
    return dir;
}

bool canSwitchUser() { return ::geteuid() == 0; }

std::optional<std::string> runAsUser(const TestUser& user, const std::function<std::string()>& body) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(out[0]);
        // The groups go first and the user last, since after setuid the process would no longer
        // have the right to change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(3);
        const std::string text = body();
        for (std::size_t done = 0; done < text.size();) {
            ssize_t n = ::write(out[1], text.data() + done, text.size() - done);
            if (n <= 0) ::_exit(4);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    // Reads to the end before waiting: a child whose text exceeds the pipe's capacity would
    // otherwise block in write while the parent blocks in waitpid. The end is seen because the
    // parent has closed its own write end.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

std::string userDir(LoopVolume& volume, const std::string& label, const TestUser& user) {
    const std::string dir = volume.freshDir(label);
    if (::chown(dir.c_str(), user.uid, user.gid) != 0) return {};
    return dir;
}

void writeFile(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        auto v = rng();
        // Takes each word's lowest byte first, so the result does not depend on the machine's byte
        // order. With size 10, the second word supplies only bytes 8 and 9.
        for (std::size_t k = 0; k < 8 && i + k < size; ++k) out[i + k] = static_cast<char>(v >> (8 * k));
    }
    return out;
}

bool cloneFile(const std::string& source, const std::string& target) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The ioctl is issued on the target and takes the source descriptor as its argument.
    bool ok = out >= 0 && ::ioctl(out, FICLONE, in) == 0;
    if (out >= 0) ::close(out);
    ::close(in);
    return ok;
}

namespace {

// XFS's request to give back speculative reservations (xfs_fs.h, which xfslibs-dev has
// and nothing else here needs): version 1, and wait until they are freed.
struct XfsFreeEofBlocks {
    std::uint32_t version = 1;
    std::uint32_t flags = 1;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t projectId = 0;
    std::uint32_t pad32 = 0;
    std::uint64_t minFileSize = 0;
    std::uint64_t pad64[12] = {};
};
// _IOR encodes the structure's size in the request number, so the fields must keep adding up to
// 128 bytes: six of 4, one of 8 and twelve of 8.
constexpr unsigned long xfsFreeEofBlocks = _IOR('X', 58, XfsFreeEofBlocks);

}  // namespace

std::int64_t settledFree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        if (Platform::fileSystemKindOf(fd) == Platform::FileSystemKind::xfs) {
            XfsFreeEofBlocks request;
            ::ioctl(fd, xfsFreeEofBlocks, &request);
            ::syncfs(fd);
        }
        ::close(fd);
    }
    return DedupKit::FileSystem::freeSpace(path);
}

}  // namespace DedupKitTest
