/*
 * Turns item paths into their standardized and link-followed forms on a worker pool and keeps them
 * in a map, so that later list checks are lookups. resolve() hands over the paths that are neither
 * known nor pending; the completion stores the finished forms and then calls `ready`. listed() and
 * contains() read the map at any moment and use the standardized path for both forms until the
 * real one lands. The map sits behind a mutex because workers read it too, while the pending set
 * is touched only by resolve() and its completion.
 */
#include "ResolvedItemPaths.hpp"

#include <BaseKit/PathContainment.hpp>
#include <BaseKit/PathWhitelist.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <QPointer>

#include "CleanerWhitelist.hpp"
#include "GuiGate.hpp"

namespace fs = std::filesystem;

namespace ZelkorPro {

ResolvedItemPaths::ResolvedItemPaths(QObject* context)
    : ResolvedItemPaths(context, BaseKit::WorkerPool::shared()) {}

ResolvedItemPaths::ResolvedItemPaths(QObject* context, BaseKit::Executor& workers)
    : m_gui(std::make_unique<GuiGateExecutor>(context)), m_handoff(*m_gui, workers) {}

// The completion uses m_pending and m_known through `this`, and both are destroyed before
// m_handoff, so the handoff is closed while they still exist.
ResolvedItemPaths::~ResolvedItemPaths() { m_handoff.close(); }

void ResolvedItemPaths::resolve(const std::vector<fs::path>& paths, std::function<void()> ready) {
    std::vector<std::string> batch;
    // Inserting into m_pending both tests and reserves a path: a duplicate in `paths`, or one
    // still underway from an earlier call, is queued once.
    for (const fs::path& path : paths)
        if (!m_known->has(path.native()) && m_pending.insert(path.native()).second)
            batch.push_back(path.native());
    if (batch.empty()) return;
    m_handoff.offload(
        [batch] {
            std::vector<std::pair<std::string, Forms>> out;
            out.reserve(batch.size());
            for (const std::string& path : batch) {
                Forms forms{BaseKit::standardizedPath(path), {}};
                const auto resolved = BaseKit::canonicalWhitelistEntries({fs::path(forms.item)});
                // With no canonical entry, the standardized path serves as the resolved form, so
                // `resolved` is set either way.
                forms.resolved = resolved.empty() ? forms.item : resolved.front().native();
                out.emplace_back(path, std::move(forms));
            }
            return out;
        },
        [this, ready = std::move(ready)](std::vector<std::pair<std::string, Forms>> out) {
            // Entries carry the path as it was asked for, the key used in m_pending. This loop
            // must run before `out` is moved away.
            for (const auto& entry : out) m_pending.erase(entry.first);
            m_known->add(std::move(out));
            if (ready) ready();
        });
}

ItemForms KnownItemForms::of(const fs::path& path) const {
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_forms.find(path.native()); it != m_forms.end()) return it->second;
    }
    // Standardizing happens after the lock is released, so other readers do not wait for it.
    std::string item = BaseKit::standardizedPath(path);
    return {item, item};
}

bool KnownItemForms::has(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    return m_forms.count(path) > 0;
}

void KnownItemForms::add(std::vector<std::pair<std::string, ItemForms>> resolved) {
    std::lock_guard lock(m_mutex);
    for (auto& [path, forms] : resolved) m_forms[path] = std::move(forms);
}

bool KnownItemForms::listed(const CleanerWhitelistSnapshot& list, const fs::path& path) const {
    if (list.paths.empty()) return false;
    const ItemForms forms = of(path);
    return list.containsResolved(forms.item, forms.resolved);
}

bool ListedItems::contains(const fs::path& url) const {
    if (!whitelist || whitelist->count() == 0) return false;
    if (!paths) return whitelist->contains(url);
    return paths->known()->listed(*whitelist->snapshot(), url);
}

}  // namespace ZelkorPro
