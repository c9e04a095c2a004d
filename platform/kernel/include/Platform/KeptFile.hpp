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
    /// How the kernel hands out the file's text, which says when a read of a kept
    /// descriptor has reached the end.
    enum class Records {
        /// Any file: reading goes on until a read returns nothing.
        many,
        /// The text is made as one record: procfs files opened with single_open
        /// (stat, meminfo, pressure/*, self/status, …) and sysfs attributes other than
        /// binary ones. Each read is given the whole rest of the record, or as much of
        /// it as the buffer holds, so a read that leaves room in the buffer has reached
        /// the end, and the read that would return nothing is left out. Files made of
        /// many records (net/dev, mounts, …) or binary sysfs attributes may end a read
        /// short before their end and must not say `one`. Files of other file systems
        /// are read to the end whatever this says.
        one,
    };

    /// Enough for meminfo, a stat file of a few dozen CPUs and any sysfs attribute.
    static constexpr std::size_t defaultFirstBuffer = 4096;

    KeptFile() = default;
    /// `firstBuffer` is the buffer's size at the first read; a longer text doubles it
    /// as often as needed and the larger buffer is kept.
    explicit KeptFile(std::string path, Records records = Records::many,
                      std::size_t firstBuffer = defaultFirstBuffer);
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
    bool readFrom(int fd, bool positional, bool shortReadEnds);
    bool readFresh();

    std::string m_path;
    Records m_records = Records::many;
    std::size_t m_firstBuffer = defaultFirstBuffer;
    int m_fd = -1;
    std::string m_buffer;
    std::size_t m_length = 0;
};

}  // namespace Platform
