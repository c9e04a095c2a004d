#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ZelkorTest/FixtureFiles.hpp"
#include "ZelkorTest/TempDir.hpp"

namespace OptimizeTest {

class TempDir : public ZelkorTest::TempDir {
  public:
    TempDir() : ZelkorTest::TempDir("optimize") {}
};

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    ZelkorTest::writeFile(file, text);
}

/// Absolute path of a helper script in tests/scripts.
inline std::string script(const std::string& name) {
    const char* data = std::getenv("ZELKOR_TEST_DATA");
    const std::filesystem::path base =
        data != nullptr ? std::filesystem::path(data) : std::filesystem::current_path();
    return std::filesystem::absolute(base / "scripts" / name).string();
}

/// The per-process Trash home: GLib reads $HOME and $XDG_DATA_HOME once, so they are
/// pointed at a private folder before main() runs; no test touches the real Trash.
const std::filesystem::path& trashHome();

}  // namespace OptimizeTest
