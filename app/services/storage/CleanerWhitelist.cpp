#include "CleanerWhitelist.hpp"

#include "WhitelistCodec.hpp"

#include <Platform/PathContainment.hpp>
#include <Platform/PathWhitelist.hpp>
#include <Platform/UserDefaults.hpp>
#include <Platform/Xdg.hpp>

#include <QFile>
#include <QQmlEngine>

#include <algorithm>

namespace fs = std::filesystem;

namespace ZelkorPro {

CleanerWhitelist& CleanerWhitelist::shared() {
    static CleanerWhitelist* list = new CleanerWhitelist(Platform::UserDefaults::standard());
    return *list;
}

CleanerWhitelist* CleanerWhitelist::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

CleanerWhitelist::CleanerWhitelist(Platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults) {
    load();
}

QStringList CleanerWhitelist::displayPaths() const {
    const std::string home = Platform::Xdg::homeDir().string();
    QStringList out;
    for (const std::string& path : m_paths) {
        std::string shown = path;
        if (home.size() > 1 && Platform::isSameOrInside(path, home))
            shown = "~" + path.substr(home.size());
        out << QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
    }
    return out;
}

bool CleanerWhitelist::contains(const fs::path& path) const {
    if (m_paths.empty()) return false;
    const std::string item = Platform::standardizedPath(path.string());
    const std::vector<fs::path> resolved = Platform::canonicalWhitelistEntries({fs::path(item)});
    return containsResolved(item, resolved.empty() ? std::string_view(item) : std::string_view(resolved.front().native()));
}

bool CleanerWhitelist::containsResolved(std::string_view item, std::string_view resolvedItem) const {
    const auto touches = [](std::string_view path, const std::vector<fs::path>& entries) {
        for (const fs::path& entry : entries)
            if (Platform::isSameOrInside(path, entry.native()) || Platform::isInside(entry.native(), path)) return true;
        return false;
    };
    // Mostly an item is its own resolved form, and so are most entries (only those that
    // differ are kept resolved): a refresh checks every row, so skip the repeats.
    return (item != resolvedItem && touches(item, m_entries)) || touches(resolvedItem, m_entries) ||
           touches(resolvedItem, m_resolvedEntries);
}

void CleanerWhitelist::resolveEntries() {
    // Removing a folder removes what lies below it, so an entry stored with a trailing
    // "/" protects its folder as well.
    m_entries.clear();
    for (const auto& entry : m_paths) m_entries.emplace_back(Platform::standardizedPath(entry));
    m_resolvedEntries.clear();
    for (fs::path& resolved : Platform::canonicalWhitelistEntries(m_entries))
        if (std::find(m_entries.begin(), m_entries.end(), resolved) == m_entries.end())
            m_resolvedEntries.push_back(std::move(resolved));
}

bool CleanerWhitelist::isEntry(const fs::path& path) const {
    const std::string item = Platform::standardizedPath(path.string());
    return std::find(m_paths.begin(), m_paths.end(), item) != m_paths.end();
}

void CleanerWhitelist::add(const fs::path& path) {
    const std::string item = Platform::standardizedPath(path.string());
    if (std::find(m_paths.begin(), m_paths.end(), item) != m_paths.end()) return;
    m_paths.push_back(item);
    std::sort(m_paths.begin(), m_paths.end());
    resolveEntries();
    save();
    emit pathsChanged();
}

void CleanerWhitelist::remove(const std::string& path) {
    m_paths.erase(std::remove(m_paths.begin(), m_paths.end(), path), m_paths.end());
    resolveEntries();
    save();
    emit pathsChanged();
}

void CleanerWhitelist::removeURL(const fs::path& path) { remove(Platform::standardizedPath(path.string())); }

void CleanerWhitelist::removeAt(int row) {
    if (row < 0 || row >= count()) return;
    remove(std::string(m_paths[static_cast<std::size_t>(row)]));
}

void CleanerWhitelist::clear() {
    m_paths.clear();
    resolveEntries();
    save();
    emit pathsChanged();
}

bool CleanerWhitelist::containsPath(const QString& path) const { return contains(QFile::encodeName(path).toStdString()); }
void CleanerWhitelist::addPath(const QString& path) { add(QFile::encodeName(path).toStdString()); }
void CleanerWhitelist::removePath(const QString& path) { removeURL(QFile::encodeName(path).toStdString()); }

void CleanerWhitelist::load() {
    const auto data = m_defaults.dataValue(defaultsKey);
    if (!data) return;
    auto decoded = decodeWhitelist(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!decoded) return;
    m_paths = std::move(*decoded);
    resolveEntries();
}

void CleanerWhitelist::save() {
    const std::string json = encodeWhitelist(m_paths);
    m_defaults.setData(defaultsKey, std::vector<std::uint8_t>(json.begin(), json.end()));
}

}  // namespace ZelkorPro
