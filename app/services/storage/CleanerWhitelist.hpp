#pragma once

#include <QtQml/qqmlregistration.h>

#include <BaseKit/PathIndex.hpp>
#include <QAbstractListModel>
#include <QObject>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace Platform {
class UserDefaults;
}

namespace ZelkorPro {

class GuiGate;
class SerialTaskQueue;

/// The never-clean list as it stood at one moment: immutable, so any thread may ask it.
struct CleanerWhitelistSnapshot {
    /// The entries as stored.
    std::vector<std::string> paths;
    /// The entries standardized as written, and those whose form with links resolved
    /// differs from it (absent until resolved off the GUI thread).
    BaseKit::PathIndex entries, resolvedEntries;

    /// See CleanerWhitelist::containsResolved.
    bool containsResolved(std::string_view item, std::string_view resolvedItem) const;
    /// Resolves `path` now (one look at the disk), then containsResolved.
    bool contains(const std::filesystem::path& path) const;
};

class CleanerWhitelist;

/// The list's entries as rows for a virtualised view: one row per entry, role "path"
/// (its display text, the home folder shown as "~"). Rows are inserted and removed one
/// by one as the list changes.
class CleanerWhitelistEntries : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { PathRole = Qt::UserRole + 1 };
    explicit CleanerWhitelistEntries(CleanerWhitelist& list);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class CleanerWhitelist;
    CleanerWhitelist& m_list;
    std::string m_home;
};

/// The never-clean list: absolute paths the cleaners leave alone, with everything below
/// them. Kept in the user defaults under "proCleaner.whitelist.v1" as data holding a JSON
/// array of strings; read once when the list is created, written whole after every change
/// (a stored list is used as it stands, unsorted or with duplicates). Entries are bytes,
/// so a name that is not UTF-8 survives; QML sees them as display texts and removes an
/// entry by its row.
///
/// A change takes effect at once on the GUI thread (entries and their written forms);
/// resolving links of every entry and writing the list happen in order on a worker, and
/// the resolved forms arrive a moment later (pathsChanged again if they changed). The
/// destructor waits for the last write. Membership is checked through a sorted index.
/// GUI thread only, except snapshot() results.
class CleanerWhitelist : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The entries as display texts, with the home folder shown as "~".
    Q_PROPERTY(QStringList displayPaths READ displayPaths NOTIFY pathsChanged)
    Q_PROPERTY(int count READ count NOTIFY pathsChanged)
    /// The same entries as a list model updated row by row (for the panel's view).
    Q_PROPERTY(QAbstractItemModel* entries READ entries CONSTANT)

public:
    static constexpr const char* defaultsKey = "proCleaner.whitelist.v1";

    /// The process-wide list over the standard user defaults.
    static CleanerWhitelist& shared();
    static CleanerWhitelist* create(QQmlEngine*, QJSEngine*);

    /// A list kept in `defaults` (tests); loads it now.
    explicit CleanerWhitelist(Platform::UserDefaults& defaults, QObject* parent = nullptr);
    ~CleanerWhitelist() override;

    const std::vector<std::string>& paths() const { return m_paths; }
    QStringList displayPaths() const;
    int count() const { return static_cast<int>(m_paths.size()); }
    QAbstractItemModel* entries() const { return m_entriesModel.get(); }
    /// The list as it stands now, for lookups on another thread.
    std::shared_ptr<const CleanerWhitelistSnapshot> snapshot() const { return m_snapshot; }

    /// Whether cleaning `path` would touch the list: it equals an entry, lies below one
    /// or holds one below it, compared as written and with links resolved. Resolves
    /// `path` now (one look at the disk).
    bool contains(const std::filesystem::path& path) const;
    /// The same answer without touching the disk, for an item whose resolved form
    /// (BaseKit::canonicalWhitelistEntries of it) was made beforehand, off the GUI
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

    /// Waits until every change so far is written and resolved (tests, shutdown).
    void flush();

signals:
    void pathsChanged();

private:
    struct Writer;
    void load();
    /// Publishes the change: a new snapshot, pathsChanged, then the worker's part.
    void changed();
    /// Writes the list (when `write`) and resolves its links on the worker, in order.
    void schedule(bool write);
    void applyResolved(std::uint64_t generation, const BaseKit::PathIndex& resolved);

    Platform::UserDefaults& m_defaults;
    std::vector<std::string> m_paths;
    // Standardized entries, kept sorted and updated one at a time.
    std::vector<std::string> m_standardized;
    std::shared_ptr<const CleanerWhitelistSnapshot> m_snapshot;
    std::unique_ptr<CleanerWhitelistEntries> m_entriesModel;
    std::shared_ptr<Writer> m_writer;
    std::shared_ptr<SerialTaskQueue> m_queue;
    std::shared_ptr<GuiGate> m_gate;
    std::uint64_t m_generation = 0;
};

}  // namespace ZelkorPro
