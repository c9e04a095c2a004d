#include "ResolvedItemPaths.hpp"

#include "GuiGate.hpp"

#include "CleanerWhitelist.hpp"

#include <Platform/PathContainment.hpp>
#include <Platform/PathWhitelist.hpp>
#include <Platform/WorkerPool.hpp>

#include <QPointer>

namespace fs = std::filesystem;

namespace ZelkorPro {

ResolvedItemPaths::ResolvedItemPaths(QObject* context) : ResolvedItemPaths(context, Platform::WorkerPool::shared()) {}

ResolvedItemPaths::ResolvedItemPaths(QObject* context, Platform::Executor& workers)
    : m_gui(std::make_unique<GuiGateExecutor>(context)), m_handoff(*m_gui, workers) {}

ResolvedItemPaths::~ResolvedItemPaths() { m_handoff.close(); }

void ResolvedItemPaths::resolve(const std::vector<fs::path>& paths, std::function<void()> ready) {
    std::vector<std::string> batch;
    for (const fs::path& path : paths)
        if (!m_known.count(path.native()) && m_pending.insert(path.native()).second) batch.push_back(path.native());
    if (batch.empty()) return;
    m_handoff.offload(
        [batch] {
            std::vector<std::pair<std::string, Forms>> out;
            out.reserve(batch.size());
            for (const std::string& path : batch) {
                Forms forms{Platform::standardizedPath(path), {}};
                const auto resolved = Platform::canonicalWhitelistEntries({fs::path(forms.item)});
                forms.resolved = resolved.empty() ? forms.item : resolved.front().native();
                out.emplace_back(path, std::move(forms));
            }
            return out;
        },
        [this, ready = std::move(ready)](std::vector<std::pair<std::string, Forms>> out) {
            for (auto& [path, forms] : out) {
                m_pending.erase(path);
                m_known[path] = std::move(forms);
            }
            if (ready) ready();
        });
}

const ResolvedItemPaths::Forms* ResolvedItemPaths::known(const fs::path& path) const {
    const auto it = m_known.find(path.native());
    return it == m_known.end() ? nullptr : &it->second;
}

ResolvedItemPaths::Forms ResolvedItemPaths::forms(const fs::path& path) const {
    if (const auto it = m_known.find(path.native()); it != m_known.end()) return it->second;
    std::string item = Platform::standardizedPath(path);
    return {item, item};
}

bool ListedItems::contains(const fs::path& url) const {
    if (!whitelist || whitelist->count() == 0) return false;
    if (!paths) return whitelist->contains(url);
    if (const ResolvedItemPaths::Forms* forms = paths->known(url))
        return whitelist->containsResolved(forms->item, forms->resolved);
    const std::string item = Platform::standardizedPath(url);
    return whitelist->containsResolved(item, item);
}

}  // namespace ZelkorPro
