#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace Platform {
class UserDefaults;
}

namespace ZelkorPro {

/// The folder the space explorer may explore. Linux has no sandbox bookmarks: the
/// granted folder is the one stored as its path under "zelkor.cleaner.homeBookmark"
/// (where a sandbox let the user choose one), else the home folder itself, so the
/// explorer works on first open. A stored folder that is no longer a folder is
/// forgotten (the key removed). Access does not nest: one stop ends it whatever the
/// number of starts. GUI thread only.
class BookmarkManager {
public:
    static constexpr const char* bookmarkKey = "zelkor.cleaner.homeBookmark";

    /// The process-wide manager over the standard user defaults and the user's home.
    static BookmarkManager& shared();
    /// Restores the granted folder from `defaults` now; `home` is the fallback (empty:
    /// none, so nothing is granted without a stored folder).
    BookmarkManager(Platform::UserDefaults& defaults, std::filesystem::path home);

    const std::optional<std::filesystem::path>& grantedURL() const { return m_grantedURL; }
    bool isAccessing() const { return m_isAccessing; }

    /// The granted folder, access started; absent when nothing is granted.
    std::optional<std::filesystem::path> startAccessing();
    void stopAccessing();

private:
    void restore(const std::filesystem::path& home);

    Platform::UserDefaults& m_defaults;
    std::optional<std::filesystem::path> m_grantedURL;
    bool m_isAccessing = false;
};

}  // namespace ZelkorPro
