/*
 * Reads a small file whole into a buffer reused from one read to the next. A read first tries the
 * descriptor kept from an earlier one, starting at offset 0; without one, or when that fails, the
 * path is opened afresh, and the new descriptor is kept only on procfs or sysfs and only after a
 * successful read. The number readers go through the same buffer, so they too invalidate an
 * earlier view.
 */
#include "Platform/KeptFile.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <utility>

#include "SysfsRead.hpp"

namespace Platform {

namespace {

bool regeneratesOnRead(int fd) {
    struct statfs filesystem {};
    if (::fstatfs(fd, &filesystem) != 0) return false;
    return filesystem.f_type == PROC_SUPER_MAGIC || filesystem.f_type == SYSFS_MAGIC;
}

}  // namespace

// The size is at least 1, since doubling 0 would leave no room, and a read into no room returns 0,
// which passes for the end of the file.
KeptFile::KeptFile(std::string path, Records records, std::size_t firstBuffer)
    : m_path(std::move(path)), m_records(records), m_firstBuffer(std::max<std::size_t>(firstBuffer, 1)) {}

KeptFile::~KeptFile() { close(); }

KeptFile::KeptFile(KeptFile&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_records(other.m_records),
      m_firstBuffer(other.m_firstBuffer),
      m_fd(std::exchange(other.m_fd, -1)),
      m_buffer(std::move(other.m_buffer)),
      m_length(std::exchange(other.m_length, 0)) {}

KeptFile& KeptFile::operator=(KeptFile&& other) noexcept {
    if (this != &other) {
        close();
        m_path = std::move(other.m_path);
        m_records = other.m_records;
        m_firstBuffer = other.m_firstBuffer;
        m_fd = std::exchange(other.m_fd, -1);
        m_buffer = std::move(other.m_buffer);
        m_length = std::exchange(other.m_length, 0);
    }
    return *this;
}

void KeptFile::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool KeptFile::readFrom(int fd, bool positional, bool shortReadEnds) {
    m_length = 0;
    if (m_buffer.size() < m_firstBuffer) m_buffer.resize(m_firstBuffer);
    // Read to the end rather than trusting st_size: files of /proc and /sys report 0.
    for (;;) {
        // With one record of 5000 bytes and a 4096-byte buffer, the first read fills the room, the
        // buffer doubles to 8192, and the second read returns 904 of 4096 and ends the loop.
        if (m_length == m_buffer.size()) m_buffer.resize(m_buffer.size() * 2);
        const std::size_t room = m_buffer.size() - m_length;
        // pread ignores the descriptor's own position, so a kept descriptor starts again at offset
        // 0 without a seek.
        const ssize_t n = positional ? ::pread(fd, m_buffer.data() + m_length, room, static_cast<off_t>(m_length))
                                     : ::read(fd, m_buffer.data() + m_length, room);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        m_length += static_cast<std::size_t>(n);
        // A one-record file's read ends short only at the end of the record.
        if (shortReadEnds && static_cast<std::size_t>(n) < room) return true;
    }
}

bool KeptFile::readFresh() {
    if (m_path.empty()) return false;
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    const bool keep = regeneratesOnRead(fd);
    if (!readFrom(fd, false, keep && m_records == Records::one)) {
        ::close(fd);
        return false;
    }
    if (keep)
        m_fd = fd;
    else
        ::close(fd);
    return true;
}

std::optional<std::string_view> KeptFile::read() {
    if (m_fd >= 0) {
        if (readFrom(m_fd, true, m_records == Records::one))
            return std::string_view(m_buffer.data(), m_length);
        // Closing comes before readFresh, which overwrites m_fd and would leak a descriptor still
        // held there.
        close();
    }
    if (!readFresh()) return std::nullopt;
    return std::string_view(m_buffer.data(), m_length);
}

std::optional<std::uint64_t> KeptFile::readUnsigned() {
    const auto text = read();
    return text ? SysfsRead::unsignedNumber(*text) : std::nullopt;
}

std::optional<std::int64_t> KeptFile::readSigned() {
    const auto text = read();
    return text ? SysfsRead::signedNumber(*text) : std::nullopt;
}

}  // namespace Platform
