/*
 * Keeps a list of paths on the GUI thread and publishes each state as an immutable snapshot that
 * lookups read. A change edits m_paths and the sorted m_standardized, then changed() swaps the
 * snapshot, emits pathsChanged and schedules a worker task. That task stores the whole list,
 * resolves its links and sends the forms that differ back through the gate to applyResolved().
 * Generation numbers tie the two sides together: an overtaken task skips its work, and an answer
 * for an older list is dropped.
 */
#include "CleanerWhitelist.hpp"

#include <BaseKit/PathContainment.hpp>
#include <BaseKit/PathWhitelist.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <Platform/UserDefaults.hpp>
#include <Platform/Xdg.hpp>
#include <QFile>
#include <QQmlEngine>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "GuiGate.hpp"
#include "SerialTaskQueue.hpp"
#include "WhitelistCodec.hpp"

namespace fs = std::filesystem;

namespace ZelkorPro {

namespace {

// With home "/home/u", "/home/u/x" becomes "~/x" and the home folder itself "~". The size check
// leaves paths whole when home is "/", where "/etc" would otherwise turn into "~etc". Bytes that
// are not UTF-8 are replaced here, so the text cannot be turned back into the entry.
QString displayText(const std::string& path, const std::string& home) {
    std::string shown = path;
    if (home.size() > 1 && BaseKit::isSameOrInside(path, home)) shown = "~" + path.substr(home.size());
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

}  // namespace

// If the entry "/home/u/link" leads to "/data", the item "/data/f" matches nothing in `entries`
// but is caught by `resolvedEntries`, which holds "/data".
bool CleanerWhitelistSnapshot::containsResolved(std::string_view item, std::string_view resolvedItem) const {
    // Mostly an item is its own resolved form, and so are most entries (only those that
    // differ are kept resolved).
    return (item != resolvedItem && entries.touches(item)) || entries.touches(resolvedItem) ||
           resolvedEntries.touches(resolvedItem);
}

bool CleanerWhitelistSnapshot::contains(const fs::path& path) const {
    // An empty list answers without a look at the disk.
    if (entries.empty()) return false;
    const std::string item = BaseKit::standardizedPath(path.string());
    const std::vector<fs::path> resolved = BaseKit::canonicalWhitelistEntries({fs::path(item)});
    return containsResolved(item, resolved.empty() ? std::string_view(item) : std::string_view(resolved.front().native()));
}

// The worker's side: changes are written and resolved in order; a change overtaken by
// a newer one is skipped, since the newer one writes the whole list.
struct CleanerWhitelist::Writer {
    // Guards pending, doneGeneration and doneResolved; `latest` is atomic because the worker reads
    // it without the lock.
    std::mutex mutex;
    std::condition_variable idle;
    // Tasks posted and not yet finished, overtaken ones included.
    int pending = 0;
    std::atomic<std::uint64_t> latest{0};
    // The newest resolution, for flush() to apply without the event loop.
    std::uint64_t doneGeneration = 0;
    BaseKit::PathIndex doneResolved;
};

CleanerWhitelistEntries::CleanerWhitelistEntries(CleanerWhitelist& list)
    : m_list(list), m_home(Platform::Xdg::homeDir().string()) {}

int CleanerWhitelistEntries::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_list.count();
}

QVariant CleanerWhitelistEntries::data(const QModelIndex& index, int role) const {
    if (role != PathRole || !index.isValid() || index.row() >= m_list.count()) return {};
    return displayText(m_list.paths()[static_cast<std::size_t>(index.row())], m_home);
}

QHash<int, QByteArray> CleanerWhitelistEntries::roleNames() const { return {{PathRole, "path"}}; }

CleanerWhitelist& CleanerWhitelist::shared() {
    // Never deleted, so the destructor's wait does not run for this list; flush() is the way to
    // wait for its last write.
    static CleanerWhitelist* list = new CleanerWhitelist(Platform::UserDefaults::standard());
    return *list;
}

CleanerWhitelist* CleanerWhitelist::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine would take ownership of the singleton and delete it along with
    // itself, while C++ callers still use shared().
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

CleanerWhitelist::CleanerWhitelist(Platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_snapshot(std::make_shared<CleanerWhitelistSnapshot>()),
      m_entriesModel(std::make_unique<CleanerWhitelistEntries>(*this)),
      m_writer(std::make_shared<Writer>()),
      m_queue(SerialTaskQueue::make(BaseKit::WorkerPool::shared())),
      m_gate(GuiGate::make(this)) {
    // Comes last because it may schedule a task, which needs the writer, the queue and the gate.
    load();
}

CleanerWhitelist::~CleanerWhitelist() {
    m_gate->close();
    // The worker writes into the defaults this list was given.
    std::unique_lock lock(m_writer->mutex);
    m_writer->idle.wait(lock, [&] { return m_writer->pending == 0; });
}

QStringList CleanerWhitelist::displayPaths() const {
    const std::string home = Platform::Xdg::homeDir().string();
    QStringList out;
    out.reserve(count());
    for (const std::string& path : m_paths) out << displayText(path, home);
    return out;
}

bool CleanerWhitelist::contains(const fs::path& path) const { return m_snapshot->contains(path); }

bool CleanerWhitelist::containsResolved(std::string_view item, std::string_view resolvedItem) const {
    return m_snapshot->containsResolved(item, resolvedItem);
}

bool CleanerWhitelist::isEntry(const fs::path& path) const {
    // Compared with the entries as stored, so unlike contains() this is false for a path merely
    // below or above an entry.
    const std::string item = BaseKit::standardizedPath(path.string());
    return std::find(m_paths.begin(), m_paths.end(), item) != m_paths.end();
}

void CleanerWhitelist::add(const fs::path& path) {
    const std::string item = BaseKit::standardizedPath(path.string());
    if (std::find(m_paths.begin(), m_paths.end(), item) != m_paths.end()) return;
    // lower_bound needs a sorted list, which a stored one need not be. When it is sorted, a single
    // row is announced: adding "/b" to "/a", "/c" inserts row 1.
    if (std::is_sorted(m_paths.begin(), m_paths.end())) {
        const auto at = std::lower_bound(m_paths.begin(), m_paths.end(), item);
        const int row = static_cast<int>(at - m_paths.begin());
        m_entriesModel->beginInsertRows({}, row, row);
        m_paths.insert(at, item);
        m_entriesModel->endInsertRows();
    } else {
        // A list stored out of order is put in order by its first change.
        m_entriesModel->beginResetModel();
        m_paths.push_back(item);
        std::sort(m_paths.begin(), m_paths.end());
        m_entriesModel->endResetModel();
    }
    // Sorted even when m_paths was not, so the binary search holds in both cases.
    m_standardized.insert(std::lower_bound(m_standardized.begin(), m_standardized.end(), item), item);
    changed();
}

void CleanerWhitelist::remove(const std::string& path) {
    // Runs backwards so that an erase does not shift the rows still to be visited: with "/a"
    // stored twice, row 1 goes first, then row 0.
    for (std::size_t i = m_paths.size(); i-- > 0;) {
        if (m_paths[i] != path) continue;
        m_entriesModel->beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
        m_paths.erase(m_paths.begin() + static_cast<std::ptrdiff_t>(i));
        m_entriesModel->endRemoveRows();
        const std::string standardized = BaseKit::standardizedPath(path);
        const auto at = std::lower_bound(m_standardized.begin(), m_standardized.end(), standardized);
        // Takes off one copy per erased entry, so another entry with the same standardized form
        // keeps its protection.
        if (at != m_standardized.end() && *at == standardized) m_standardized.erase(at);
    }
    changed();
}

void CleanerWhitelist::removeURL(const fs::path& path) {
    remove(BaseKit::standardizedPath(path.string()));
}

void CleanerWhitelist::removeAt(int row) {
    if (row < 0 || row >= count()) return;
    // Passes a copy, since remove() takes a reference and goes on comparing with it after erasing
    // the element.
    remove(std::string(m_paths[static_cast<std::size_t>(row)]));
}

void CleanerWhitelist::clear() {
    m_entriesModel->beginResetModel();
    m_paths.clear();
    m_standardized.clear();
    m_entriesModel->endResetModel();
    changed();
}

bool CleanerWhitelist::containsPath(const QString& path) const { return contains(QFile::encodeName(path).toStdString()); }
void CleanerWhitelist::addPath(const QString& path) { add(QFile::encodeName(path).toStdString()); }
void CleanerWhitelist::removePath(const QString& path) { removeURL(QFile::encodeName(path).toStdString()); }

void CleanerWhitelist::load() {
    const auto data = m_defaults.dataValue(defaultsKey);
    // Missing or undecodable data leaves the list empty and schedules nothing, so the stored value
    // stays as it is until the first change.
    if (!data) return;
    auto decoded = decodeWhitelist(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!decoded) return;
    m_paths = std::move(*decoded);
    // Removing a folder removes what lies below it, so an entry stored with a trailing
    // "/" protects its folder as well.
    for (const std::string& entry : m_paths) m_standardized.push_back(BaseKit::standardizedPath(entry));
    std::sort(m_standardized.begin(), m_standardized.end());
    auto snapshot = std::make_shared<CleanerWhitelistSnapshot>();
    snapshot->paths = m_paths;
    snapshot->entries = BaseKit::PathIndex(m_standardized);
    m_snapshot = std::move(snapshot);
    // Only the links are resolved off this thread; nothing needs writing.
    schedule(false);
}

void CleanerWhitelist::changed() {
    auto snapshot = std::make_shared<CleanerWhitelistSnapshot>();
    snapshot->paths = m_paths;
    snapshot->entries = BaseKit::PathIndex(m_standardized);
    // Links are resolved again below; until then the forms resolved before still hold.
    snapshot->resolvedEntries = m_snapshot->resolvedEntries;
    // Replaced, not edited, because other threads may hold the old snapshot. It is in place before
    // the signal, so slots that ask contains() see the new entries.
    m_snapshot = std::move(snapshot);
    emit pathsChanged();

    schedule(true);
}

// Only load() passes false, before any change has been made. A later call with false would
// overtake a waiting write and, since overtaken tasks are skipped, lose it.
void CleanerWhitelist::schedule(bool write) {
    const std::uint64_t generation = ++m_generation;
    m_writer->latest = generation;
    {
        // Counted before posting, so that a wait started right afterwards includes this task.
        std::lock_guard lock(m_writer->mutex);
        ++m_writer->pending;
    }
    // The lists are copied because the GUI thread may change them while the task waits or runs.
    // `defaults` is a plain pointer, which is why the destructor waits for pending tasks.
    m_queue->post([writer = m_writer, gate = m_gate, defaults = &m_defaults, generation, write, paths = m_paths,
                   entries = m_standardized] {
        if (writer->latest == generation) {
            if (write) {
                const std::string json = encodeWhitelist(paths);
                defaults->setData(defaultsKey, std::vector<std::uint8_t>(json.begin(), json.end()));
            }
            std::vector<fs::path> written(entries.begin(), entries.end());
            std::vector<std::string> differing;
            // Keeps only forms not already among the entries: for "/a" and "/link" leading to
            // "/data", just "/data" remains. The search relies on `entries` being sorted.
            for (const fs::path& resolved : BaseKit::canonicalWhitelistEntries(written))
                if (!std::binary_search(entries.begin(), entries.end(), resolved.native()))
                    differing.push_back(resolved.native());
            BaseKit::PathIndex index(std::move(differing));
            {
                // Stored before pending drops, so flush() finds the result once its wait ends.
                std::lock_guard lock(writer->mutex);
                writer->doneGeneration = generation;
                writer->doneResolved = index;
            }
            gate->post([generation, index](CleanerWhitelist& self) { self.applyResolved(generation, index); });
        }
        // Reached by skipped tasks too; otherwise flush() and the destructor would wait forever.
        std::lock_guard lock(writer->mutex);
        --writer->pending;
        writer->idle.notify_all();
    });
}

void CleanerWhitelist::applyResolved(std::uint64_t generation, const BaseKit::PathIndex& resolved) {
    // After a flush() the posted answer still arrives with the same generation; the equality test
    // then keeps it from emitting pathsChanged a second time.
    if (generation != m_generation || m_snapshot->resolvedEntries == resolved) return;
    auto next = std::make_shared<CleanerWhitelistSnapshot>(*m_snapshot);
    next->resolvedEntries = resolved;
    m_snapshot = std::move(next);
    emit pathsChanged();
}

// Blocks the GUI thread, so the worker's posted answer cannot run meanwhile and the result is
// taken from the writer instead. If nothing was ever scheduled, generation 0 and an empty index
// change nothing.
void CleanerWhitelist::flush() {
    std::uint64_t generation = 0;
    BaseKit::PathIndex resolved;
    {
        std::unique_lock lock(m_writer->mutex);
        m_writer->idle.wait(lock, [&] { return m_writer->pending == 0; });
        generation = m_writer->doneGeneration;
        resolved = m_writer->doneResolved;
    }
    // Called after the lock is released: a slot on pathsChanged may change the list, and
    // schedule() locks the same mutex.
    applyResolved(generation, resolved);
}

}  // namespace ZelkorPro
