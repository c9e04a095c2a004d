#pragma once

#include <filesystem>

namespace Platform {

/// Where the readers of machine state find the kernel's and the distribution's
/// files. The defaults are the real ones; tests point them at fixture trees.
struct SystemRoots {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
    std::filesystem::path etc = "/etc";
};

}  // namespace Platform
