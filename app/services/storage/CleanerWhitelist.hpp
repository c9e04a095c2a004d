#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace Platform {
class UserDefaults;
}

namespace ZelkorPro {

/// The never-clean list: absolute paths the cleaners leave alone, with everything below
/// them. Kept in the user defaults under "proCleaner.whitelist.v1" as data holding a JSON
/// array of strings; read once when the list is created, written whole after every change
/// (a stored list is used as it stands, unsorted or with duplicates). Entries are bytes,
/// so a name that is not UTF-8 survives; QML sees them as display texts and removes an
/// entry by its row. GUI thread only.
class CleanerWhitelist : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The entries as display texts, with the home folder shown as "~".
    Q_PROPERTY(QStringList displayPaths READ displayPaths NOTIFY pathsChanged)
    Q_PROPERTY(int count READ count NOTIFY pathsChanged)

public:
    static constexpr const char* defaultsKey = "proCleaner.whitelist.v1";

    /// The process-wide list over the standard user defaults.
    static CleanerWhitelist& shared();
    static CleanerWhitelist* create(QQmlEngine*, QJSEngine*);

    /// A list kept in `defaults` (tests); loads it now.
    explicit CleanerWhitelist(Platform::UserDefaults& defaults, QObject* parent = nullptr);

    const std::vector<std::string>& paths() const { return m_paths; }
    QStringList displayPaths() const;
    int count() const { return static_cast<int>(m_paths.size()); }

    /// Whether cleaning `path` would touch the list: it equals an entry, lies below one
    /// or holds one below it, compared as written and with links resolved. Resolves
    /// `path` now (one look at the disk); the entries were resolved when the list changed.
    bool contains(const std::filesystem::path& path) const;
    /// The same answer without touching the disk, for an item whose resolved form
    /// (Platform::canonicalWhitelistEntries of it) was made beforehand, off the GUI
    /// thread. Both forms are standardized paths.
    bool containsResolved(std::string_view item, std::string_view resolvedItem) const;
    /// Whether `path` is itself an entry (so that removing it is possible).
    bool isEntry(const std::filesystem::path& path) const;
    /// Puts the standardized path on the list (sorted by code point); an equal entry
    /// means nothing changes and nothing is written.
    void add(const std::filesystem::path& path);
    /// Takes every entry equal to `path` off and writes the list, also when none was.
    void remove(const std::string& path);
    void removeURL(const std::filesystem::path& path);
    Q_INVOKABLE void removeAt(int row);
    Q_INVOKABLE void clear();

    /// QML forms of contains / add / removeURL for a local path.
    Q_INVOKABLE bool containsPath(const QString& path) const;
    Q_INVOKABLE void addPath(const QString& path);
    Q_INVOKABLE void removePath(const QString& path);

signals:
    void pathsChanged();

private:
    void load();
    void save();
    void resolveEntries();

    Platform::UserDefaults& m_defaults;
    std::vector<std::string> m_paths;
    // The entries standardized as written and with links resolved, made again whenever
    // the list changes.
    std::vector<std::filesystem::path> m_entries, m_resolvedEntries;
};

}  // namespace ZelkorPro
