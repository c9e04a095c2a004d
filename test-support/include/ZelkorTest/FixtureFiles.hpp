#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ZelkorTest {

/// Writes `bytes` to `path` (replacing it), making the folders above it.
inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

/// Writes `size` bytes of `fill` to `path`, making the folders above it.
inline void writeFilled(const std::filesystem::path& path, std::size_t size, char fill = 'x') {
    writeFile(path, std::string(size, fill));
}

/// The whole content of `path`; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A fixed "now" for tests that date their fixtures, so ages never drift with the clock.
inline std::chrono::system_clock::time_point fixedNow() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
}

/// `ageDays` (whole seconds) before `reference`.
inline std::chrono::system_clock::time_point daysBefore(std::chrono::system_clock::time_point reference,
                                                        double ageDays) {
    return reference - std::chrono::seconds(static_cast<std::int64_t>(ageDays * 86'400));
}

/// Sets the access and modification time of `path` itself (a link is not followed).
inline void setTimes(const std::filesystem::path& path, std::chrono::system_clock::time_point when) {
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

/// Writes `size` bytes of data to `path` and dates it `when`.
inline void writeDated(const std::filesystem::path& path, std::size_t size,
                       std::chrono::system_clock::time_point when) {
    writeFilled(path, size, 'd');
    setTimes(path, when);
}

/// Writes a script anyone may run (0755), making the folders above it.
inline void writeExecutable(const std::filesystem::path& path, const std::string& script) {
    namespace fs = std::filesystem;
    writeFile(path, script);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

}  // namespace ZelkorTest
