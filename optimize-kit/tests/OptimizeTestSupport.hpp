#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace OptimizeTest {

/// A fresh folder below the system temp folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "optimize-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return m_path / child; }

  private:
    std::filesystem::path m_path;
};

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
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
