/*
 * Gives tests a scratch folder and files whose timestamps lie a chosen number of days in the past.
 * Ages count from the real clock at the time of each call. ageTree belongs after the last file is
 * created, since adding an entry sets its folder's modification time back to now.
 */
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace DiskCleanTest {

namespace fs = std::filesystem;

/// A fresh folder below the system temp folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "diskclean-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's writable
        // buffer, and creates the folder under that unique name.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // The error code overload reports failures without throwing, which matters in a
        // destructor.
        fs::remove_all(m_path, ec);
    }
    // A copy would delete the same folder when the first of the two objects goes away.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return m_path; }
    fs::path operator/(const fs::path& child) const { return m_path / child; }

private:
    fs::path m_path;
};

/// Writes `bytes` of data dated `ageDays` before now.
inline void writeAged(const fs::path& path, std::size_t bytes, double ageDays) {
    fs::create_directories(path.parent_path());
    {
        // The inner scope closes the stream before the dates are set; a later flush would make the
        // file new again.
        std::ofstream out(path, std::ios::binary);
        out << std::string(bytes, 'd');
    }
    // Fractions of a day work: 0.5 gives 43,200 seconds.
    const auto when = std::chrono::system_clock::now() - std::chrono::seconds(static_cast<std::int64_t>(ageDays * 86'400));
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace DiskCleanTest

namespace DiskCleanTest {

/// Dates `path` and everything below it (folders included) `ageDays` before now.
inline void ageTree(const std::filesystem::path& path, double ageDays) {
    const auto when = std::chrono::system_clock::now() - std::chrono::seconds(static_cast<std::int64_t>(ageDays * 86'400));
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    std::error_code ec;
    // With the error code, a failed step ends the walk instead of throwing.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        ::utimensat(AT_FDCWD, it->path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace DiskCleanTest
