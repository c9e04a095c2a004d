#pragma once

#include <filesystem>
#include <vector>

namespace Platform {

/// Where the readers of machine state find the kernel's and the distribution's
/// files. The defaults are the real ones; tests point them at fixture trees.
struct SystemRoots {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
    std::filesystem::path etc = "/etc";
};

/// The folders where the kernel shows its own state and devices, never user files.
inline std::vector<std::filesystem::path> kernelFileSystemRoots() {
    return {"/proc", "/sys", "/dev"};
}

}  // namespace Platform
