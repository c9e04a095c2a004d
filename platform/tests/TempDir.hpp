/*
 * Gives a test its own scratch directory for the lifetime of one object: the constructor creates
 * it or throws, and the destructor ignores filesystem errors.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace PlatformTest {

/// A fresh folder below the system temp folder, removed with everything in it
/// (permissions restored first) when the object goes away.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the X characters in this buffer, so the final name exists only after
        // the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "platcore-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // The iterator enters a folder only on the next increment, so access added here lets
            // both the walk and the removal reach its contents.
            if (it->is_directory(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return m_path / child; }

private:
    std::filesystem::path m_path;
};

}  // namespace PlatformTest
