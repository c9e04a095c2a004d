#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZelkorTest/TempDir.hpp"

extern char** environ;

namespace ZelkorTest {

/// How a test AppImage is made.
struct AppImageSpec {
    std::string desktopName = "joiner.desktop";
    std::string desktopEntry = "[Desktop Entry]\nType=Application\nName=Joiner\nX-AppImage-Version=1.4.2\n";
    /// As appimagetool lays it out: the top-level entry a link into usr/share/applications.
    bool entryIsLink = true;
    /// ELF e_machine: 62 x86-64, 183 AArch64.
    std::uint16_t machine = 62;
    bool appImageMark = true;
};

inline bool haveSquashfsTools() {
    return ::access("/usr/bin/mksquashfs", X_OK) == 0 && ::access("/usr/bin/unsquashfs", X_OK) == 0;
}

/// An AppImage as the format has it: a real ELF program (the system's `true`, standing
/// in for the AppImage runtime) with the type-2 mark, its squashfs image right behind
/// it. Throws when mksquashfs fails.
inline void makeAppImage(const std::filesystem::path& file, const AppImageSpec& spec = {}) {
    namespace fs = std::filesystem;
    auto readAll = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    auto writeAll = [](const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    TempDir scratch("appimage-src");
    const fs::path root = scratch.path() / "root";
    if (!spec.desktopName.empty()) {
        if (spec.entryIsLink) {
            writeAll(root / "usr/share/applications" / spec.desktopName, spec.desktopEntry);
            fs::create_symlink("usr/share/applications/" + spec.desktopName, root / spec.desktopName);
        } else {
            writeAll(root / spec.desktopName, spec.desktopEntry);
        }
    }
    writeAll(root / "AppRun", "#!/bin/sh\nexit 0\n");
    const fs::path image = scratch.path() / "fs.sqfs";
    std::vector<std::string> args{"/usr/bin/mksquashfs", root.string(), image.string(), "-quiet",
                                  "-noappend",           "-all-root"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("mksquashfs failed");
    std::string runtime = readAll("/usr/bin/true");
    if (runtime.size() < 64) throw std::runtime_error("no ELF program to stand in for the runtime");
    if (spec.appImageMark) runtime.replace(8, 3, std::string("AI\x02", 3));
    runtime[18] = static_cast<char>(spec.machine & 0xff);
    runtime[19] = static_cast<char>(spec.machine >> 8);
    writeAll(file, runtime + readAll(image));
}

}  // namespace ZelkorTest
