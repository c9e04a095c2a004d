#include "OptimizeTestSupport.hpp"

#include <cstdlib>

namespace OptimizeTest {
namespace {

std::filesystem::path makeTrashHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "optimize-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    const std::filesystem::path home = pattern;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    return home;
}

// Runs before main(): nothing in the process has asked GLib for folders yet.
const std::filesystem::path kTrashHome = makeTrashHome();

struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        std::filesystem::remove_all(kTrashHome, ec);
    }
} kCleanup;

}  // namespace

const std::filesystem::path& trashHome() {
    return kTrashHome;
}

}  // namespace OptimizeTest
