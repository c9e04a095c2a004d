#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ZelkorTest {

/// A fresh folder below the system temp folder, removed with everything in it when
/// the object goes away. Folders a test made unreadable get their owner rights back
/// first, so nothing is left behind.
class TempDir {
public:
    enum class Access { ownerOnly, everyoneCanEnter };

    /// `prefix` names the folder after the tests that made it; `everyoneCanEnter`
    /// opens it (0755) for tests that read it as another, unprivileged user.
    explicit TempDir(std::string_view prefix = "zelkor", Access access = Access::ownerOnly) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        if (access == Access::everyoneCanEnter) ::chmod(m_path.c_str(), 0755);
    }
    ~TempDir() {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(m_path, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            // Never through a link: its target may lie outside this folder.
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return m_path / child; }

private:
    std::filesystem::path m_path;
};

}  // namespace ZelkorTest
