#pragma once

// Fixture homes for the cleaner and uninstaller screen tests: files of a given size and
// age, app bundles and Flatpak installs, and a checksum list of a whole tree to show what
// a removal touched.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace ZelkorPro::Testing {

inline void writeFile(const std::filesystem::path& path, std::size_t bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(bytes, 'x');
}

/// Sets the modification time of `path` (not following a link) to `days` ago.
inline void ageDays(const std::filesystem::path& path, int days) {
    const auto when = std::chrono::system_clock::now() - std::chrono::hours(24 * days);
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

/// Allocates `bytes` of real blocks (sizes are measured in allocated blocks).
inline void allocateFile(const std::filesystem::path& path, std::int64_t bytes) {
    std::filesystem::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ::posix_fallocate(fd, 0, bytes);
    ::close(fd);
}

/// A model file as the slimmer knows one: a GGUF header, the rest allocated unwritten.
inline void allocateWeights(const std::filesystem::path& path, std::int64_t bytes) {
    allocateFile(path, bytes);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, "GGUF\x03", 5, 0);
    ::close(fd);
}

/// `du -sB1` of a path: what the system's own tool counts there (0 when it is missing).
inline std::int64_t duBytes(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return 0;
    const std::string command = "/usr/bin/du -sB1 '" + path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    long long bytes = -1;
    if (std::fscanf(pipe, "%lld", &bytes) != 1) bytes = -1;
    ::pclose(pipe);
    return bytes;
}

/// Sets or clears the immutable flag, so that a move of the file fails for real (even
/// for root); false where the file system or the caller cannot.
inline bool setImmutable(const std::filesystem::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

/// The bytes one file's blocks take.
inline std::int64_t blocksOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_blocks) * 512 : 0;
}

/// Path -> SHA-256 of every file below `root` (hidden ones included).
inline std::map<QString, QByteArray> checksums(const std::filesystem::path& root) {
    std::map<QString, QByteArray> out;
    QDirIterator it(QString::fromStdString(root.string()), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        out[path] = hash.result();
    }
    return out;
}

/// `before` without every file at or below one of `gone`.
inline std::map<QString, QByteArray> without(std::map<QString, QByteArray> before,
                                             const std::vector<std::filesystem::path>& gone) {
    std::erase_if(before, [&](const auto& entry) {
        for (const auto& path : gone) {
            const QString p = QString::fromStdString(path.string());
            if (entry.first == p || entry.first.startsWith(p + QLatin1Char('/'))) return true;
        }
        return false;
    });
    return before;
}

/// An app bundle with its Info.plist (identifier, name, version) and a payload of `payload` bytes.
inline void makeBundle(const std::filesystem::path& bundle, const std::string& id, const std::string& name,
                       const std::string& version, std::size_t payload) {
    std::filesystem::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        << "<key>CFBundleIdentifier</key><string>" << id << "</string>"
        << "<key>CFBundleName</key><string>" << name << "</string>"
        << "<key>CFBundleShortVersionString</key><string>" << version << "</string></dict></plist>\n";
    writeFile(bundle / "Contents/MacOS/payload", payload);
}

/// A Flatpak app deployed in `installation` the way flatpak lays it out (active and current
/// links, metadata, exported desktop entry) with a payload of `payload` bytes.
inline void makeFlatpak(const std::filesystem::path& installation, const std::string& id, const std::string& name,
                        std::size_t payload = 30000) {
    const std::filesystem::path app = installation / "app" / id;
    const std::filesystem::path deploy = app / "x86_64/stable/0123abcd";
    std::filesystem::create_directories(deploy / "files");
    std::filesystem::create_directory_symlink("0123abcd", app / "x86_64/stable/active");
    std::filesystem::create_directory_symlink("x86_64/stable", app / "current");
    std::ofstream(deploy / "metadata") << "[Application]\nname=" << id << "\nruntime=org.gnome.Platform/x86_64/45\n";
    std::filesystem::create_directories(deploy / "export/share/applications");
    std::ofstream(deploy / "export/share/applications" / (id + ".desktop"))
        << "[Desktop Entry]\nName=" << name << "\nIcon=" << id << "\n";
    writeFile(deploy / "files/bin/run", payload);
}

}  // namespace ZelkorPro::Testing
