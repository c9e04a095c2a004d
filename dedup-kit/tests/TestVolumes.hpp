#pragma once

#include <sys/types.h>

#include <cstdint>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace DedupKitTest {

/// Runs a program by absolute path with its output discarded; its exit status, or -1.
int runTool(const std::vector<std::string>& argv);
/// Runs a program and returns its standard output ("" when it fails).
std::string toolOutput(const std::vector<std::string>& argv);

/// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

/// Btrfs, XFS with reflink, and btrfs mounted with compress=zstd (encoded extents).
enum class VolumeKind { Btrfs, Xfs, BtrfsZstd };

/// A loop-mounted btrfs or XFS (reflink) image, made once per test process in the
/// process's private mount namespace and unmounted at exit. `available()` is false,
/// with `reason()` saying why, where the kernel or the tools refuse.
class LoopVolume {
public:
    static LoopVolume& get(VolumeKind kind);
    bool available() const { return m_mounted; }
    const std::string& reason() const { return m_reason; }
    const std::string& mountPoint() const { return m_mountPoint; }
    /// A new empty folder on the volume for one test.
    std::string freshDir(const std::string& label);
    ~LoopVolume();

private:
    explicit LoopVolume(VolumeKind kind);
    VolumeKind m_kind;
    std::string m_image;
    std::string m_mountPoint;
    std::string m_reason;
    bool m_mounted = false;
    int m_counter = 0;
};

/// The account the unprivileged parts of the tests run as ("nobody").
struct TestUser {
    uid_t uid = 65534;
    gid_t gid = 65534;
};

/// Runs `body` in a forked child that has dropped to the test user (no supplementary
/// groups) and returns what it returned; absent when the child could not drop its
/// rights or died. The child inherits the process's mount namespace, so loop volumes
/// stay visible. Only for a single-threaded caller, as gtest's test bodies are.
std::optional<std::string> runAsUser(const TestUser& user, const std::function<std::string()>& body);
/// Whether the tests can act as another user at all (they run as root).
bool canSwitchUser();
/// A new folder on the volume owned by the test user.
std::string userDir(class LoopVolume& volume, const std::string& label, const TestUser& user);

/// Writes `bytes` to a new file (mode 0644).
void writeFile(const std::string& path, const std::string& bytes);
/// A reproducible pseudo-random byte string.
std::string randomBytes(std::size_t size, unsigned seed);
/// FICLONE of `source` into a new file `target`; false when the kernel refuses.
bool cloneFile(const std::string& source, const std::string& target);
/// The free bytes of the volume holding `path` once what it still changes by itself is
/// done: written data flushed and, on XFS, the blocks it reserved ahead of writes and
/// copies (beyond files' ends, for copy-on-write) given back, which it otherwise frees
/// in the background at any moment and which would show in a df taken then.
std::int64_t settledFree(const std::string& path);

}  // namespace DedupKitTest

#define DEDUP_REQUIRE_VOLUME(vol)                                                   \
    do {                                                                            \
        if (!(vol).available()) GTEST_SKIP() << "no loop volume: " << (vol).reason(); \
    } while (0)
