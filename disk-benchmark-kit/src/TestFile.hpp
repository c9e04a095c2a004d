#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "BaseKit/Sentence.hpp"
#include "Platform/UniqueFd.hpp"

namespace DiskBenchmarkKit {

inline constexpr const char* benchFilePrefix = "zelkor_disk_bench_";
inline constexpr const char* randomFilePrefix = "zelkor_disk_rand_";
/// The names the product's earlier releases gave the same files: a run of one of them
/// killed may have left some, which the leftover sweep removes as well.
inline constexpr const char* earlierBenchFilePrefix = "vexlan_disk_bench_";
inline constexpr const char* earlierRandomFilePrefix = "vexlan_disk_rand_";
/// Buffers, offsets and block sizes of uncached I/O are multiples of this.
inline constexpr std::size_t ioAlignment = 4096;

/// A test file of ours: created exclusively (never an existing file or a symbolic
/// link), mode 0600, and locked for as long as it lives so that the leftover sweep
/// of another run never takes it. Removed when destroyed.
class TestFile {
public:
    /// `prefix` followed by a fresh random UUID in `folder`; none with `error` set
    /// when it cannot be created.
    static std::optional<TestFile> create(const std::string& folder, const char* prefix, std::string* error);
    TestFile(TestFile&& other) noexcept;
    TestFile& operator=(TestFile&& other) noexcept;
    TestFile(const TestFile&) = delete;
    TestFile& operator=(const TestFile&) = delete;
    ~TestFile();

    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    /// Unlinks and closes now; errors are ignored.
    void remove();

private:
    TestFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd = -1;
    std::string m_path;
};

/// One open description of a test file for a pass: its own offset and flags, with
/// the page cache bypassed (O_DIRECT) when asked and the file system allows it.
class IoHandle {
public:
    IoHandle() = default;
    IoHandle(int fd, bool direct) : m_fd(fd), m_direct(direct) {}
    IoHandle(IoHandle&& other) noexcept = default;
    IoHandle& operator=(IoHandle&&) = delete;
    bool isOpen() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }
    bool direct() const { return m_direct; }

private:
    Platform::UniqueFd m_fd;
    bool m_direct = false;
};

/// Reopens the file through its descriptor (never through its path, which someone
/// could have replaced). A file system that refuses O_DIRECT, or holds its files
/// in memory (tmpfs), gives a cached handle with `direct()` false.
IoHandle openForIo(const TestFile& file, bool forWriting, bool wantDirect);

/// Removes test files that a crashed run left in `folder`: our prefixes (or the
/// earlier releases' ones) followed by a UUID, regular files, owned by this user, and not locked by a live
/// run. Returns how many were removed.
int removeLeftoverTestFiles(const std::string& folder);

/// $TMPDIR (or /tmp) when it lies on a disk, else /var/tmp: a tmpfs lives in
/// memory and would measure nothing of a disk.
std::string defaultBenchmarkFolder();

/// Whether `folder` is a file system held in memory.
bool isMemoryFileSystem(const std::string& folder);

/// A message when `folder` cannot take the run: missing, not a folder, not
/// writable, or fewer than `bytesNeeded` bytes free.
std::optional<BaseKit::Sentence> checkTargetFolder(const std::string& folder, std::int64_t bytesNeeded);

}  // namespace DiskBenchmarkKit
