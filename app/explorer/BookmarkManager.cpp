/*
 * Settles on one folder at construction, the stored path or else the home, and later hands it out;
 * starting and stopping access only flip a flag.
 */
#include "BookmarkManager.hpp"

#include <Platform/UserDefaults.hpp>
#include <Platform/Xdg.hpp>

#include <system_error>

namespace fs = std::filesystem;

namespace ZelkorPro {

BookmarkManager& BookmarkManager::shared() {
    // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
    static BookmarkManager* manager = new BookmarkManager(Platform::UserDefaults::standard(), Platform::Xdg::homeDir());
    return *manager;
}

BookmarkManager::BookmarkManager(Platform::UserDefaults& defaults, fs::path home) : m_defaults(defaults) {
    restore(home);
}

void BookmarkManager::restore(const fs::path& home) {
    if (const auto data = m_defaults.dataValue(bookmarkKey)) {
        const fs::path stored(std::string(data->begin(), data->end()));
        std::error_code error;
        // With the error_code overload a failed check counts as "not a directory" instead of
        // throwing, so it drops the key too, as does a relative path.
        if (stored.is_absolute() && fs::is_directory(stored, error)) {
            m_grantedURL = stored;
            return;
        }
        // Moved or deleted: do not try it again next time.
        m_defaults.remove(bookmarkKey);
    }
    std::error_code error;
    if (!home.empty() && fs::is_directory(home, error)) m_grantedURL = home;
}

std::optional<fs::path> BookmarkManager::startAccessing() {
    if (!m_grantedURL) return std::nullopt;
    m_isAccessing = true;
    return m_grantedURL;
}

void BookmarkManager::stopAccessing() {
    if (!m_isAccessing || !m_grantedURL) return;
    m_isAccessing = false;
}

}  // namespace ZelkorPro
