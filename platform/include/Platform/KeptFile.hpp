#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

/// One small file of /proc or /sys that a sampler reads pass after pass without
/// building a path or allocating per read: the path is fixed once and the text lands
/// in a buffer the object keeps (it only grows).
///
/// On procfs and sysfs the descriptor stays open between reads and every read starts
/// again at offset 0, where the kernel generates the text afresh. A read that fails on
/// a kept descriptor (the device behind a sysfs file went away: ENODEV) closes it and
/// opens the path once more, so a file that came back under the same path is read
/// and one that is gone reads as absent, never as its last text. Files of any other
/// file system (fixture trees) are opened for every read, so a file replaced between
/// two reads is always the new one.
///
/// Not thread-safe: one owner. Movable, not copyable.
class KeptFile {
public:
    KeptFile() = default;
    explicit KeptFile(std::string path);
    ~KeptFile();
    KeptFile(KeptFile&& other) noexcept;
    KeptFile& operator=(KeptFile&& other) noexcept;
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    /// The whole text now; absent when the file cannot be opened or read. The view
    /// stays valid until the next read, close or destruction.
    std::optional<std::string_view> read();
    /// The text as one decimal number, blanks and newlines around it allowed; absent
    /// when unreadable or anything else is in it.
    std::optional<std::uint64_t> readUnsigned();
    std::optional<std::int64_t> readSigned();

    const std::string& path() const { return m_path; }
    /// True while a descriptor is held between reads (procfs and sysfs only).
    bool isKept() const { return m_fd >= 0; }
    /// Drops the kept descriptor, if any; the next read opens the path again.
    void close();

private:
    bool readFrom(int fd, bool positional);
    bool readFresh();

    std::string m_path;
    int m_fd = -1;
    std::string m_buffer;
    std::size_t m_length = 0;
};

}  // namespace Platform
