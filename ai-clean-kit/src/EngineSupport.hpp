#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AICleanKit/AICleaner.hpp"
#include "BaseKit/PathWhitelist.hpp"
#include "Platform/HomeLayout.hpp"
#include "Platform/Xdg.hpp"

namespace AICleanKit::EngineSupport {

/// The real home honours the XDG variables; a fixture home uses the defaults below it.
inline Platform::HomeLayout layoutFor(const std::filesystem::path& home) {
    return home == Platform::Xdg::homeDir() ? Platform::HomeLayout::fromEnvironment(home) : Platform::HomeLayout(home);
}

/// Whether each path is on the never-clean list or holds an entry of it. Resolves the
/// entries and paths on disk at the moment of the call: a rename or a new link since the
/// scan is seen. Call it on a worker right before the items move.
inline std::vector<bool> protectedByWhitelist(const std::vector<std::filesystem::path>& paths,
                                              const std::vector<std::filesystem::path>& whitelist) {
    std::vector<bool> out(paths.size(), false);
    if (whitelist.empty()) return out;
    const auto entries = BaseKit::canonicalWhitelistEntries(whitelist);
    for (std::size_t i = 0; i < paths.size(); ++i)
        out[i] = BaseKit::isProtectedByWhitelist(paths[i], entries);
    return out;
}

/// Groups items by tool, tools in code-point order, each group largest first with
/// equal sizes in scan order.
template <typename Group, typename Item>
std::vector<Group> groupByTool(const std::vector<Item>& items) {
    std::map<std::string, std::vector<Item>> byTool;
    for (const Item& item : items) byTool[item.tool].push_back(item);
    std::vector<Group> groups;
    for (auto& [tool, list] : byTool) {
        std::stable_sort(list.begin(), list.end(), [](const Item& a, const Item& b) { return a.sizeBytes > b.sizeBytes; });
        groups.push_back(Group::make(tool, std::move(list)));
    }
    return groups;
}

/// The groups without the removed items; empty groups dropped, the rest rebuilt.
template <typename Group, typename Set>
std::vector<Group> withoutRemoved(const std::vector<Group>& groups, const Set& removed) {
    std::vector<Group> out;
    for (const Group& group : groups) {
        decltype(group.items) kept;
        for (const auto& item : group.items)
            if (!removed.count(item.id)) kept.push_back(item);
        if (!kept.empty()) out.push_back(Group::make(group.tool, std::move(kept)));
    }
    return out;
}

/// The sum of the items' sizes.
template <typename Item>
std::int64_t totalSize(const std::vector<Item>& items) {
    std::int64_t total = 0;
    for (const Item& item : items) total += item.sizeBytes;
    return total;
}

/// The sum of the sizes of the selected items.
template <typename Item>
std::int64_t selectedSize(const std::vector<Item>& items, const std::unordered_set<Uuid>& selected) {
    std::int64_t total = 0;
    for (const Item& item : items)
        if (selected.count(item.id)) total += item.sizeBytes;
    return total;
}

/// The selected items, in scan order.
template <typename Item>
std::vector<Item> selectedOf(const std::vector<Item>& items, const std::unordered_set<Uuid>& selected) {
    std::vector<Item> out;
    for (const Item& item : items)
        if (selected.count(item.id)) out.push_back(item);
    return out;
}

/// Adds the recommended items to the selection; true when it changed.
template <typename Item>
bool selectRecommended(const std::vector<Item>& items, std::unordered_set<Uuid>& selected) {
    const auto before = selected;
    for (const Item& item : items)
        if (item.isRecommended) selected.insert(item.id);
    return selected != before;
}

/// One removal of selected items, done in batches on the workers.
template <typename Item>
struct TrashRun {
    std::vector<Item> work;
    std::unordered_set<Uuid> removed;
    std::int64_t bytesFreed = 0;
    int count = 0;
    std::function<void(std::optional<AICleanOutcome>)> finished;

    /// Takes the item out of the results without counting it: it was already gone.
    void recordGone(std::size_t index) { removed.insert(work[index].id); }

    /// Counts the items work[start, end) that `moved` reports gone, each with the bytes
    /// measured right before it moved (`bytes[i]`), or its scanned size without them.
    void record(const std::vector<bool>& moved, std::size_t start, std::size_t end,
                const std::vector<std::int64_t>& bytes = {}) {
        for (std::size_t i = 0; i < moved.size() && start + i < end; ++i) {
            if (!moved[i]) continue;
            const Item& item = work[start + i];
            bytesFreed += i < bytes.size() ? bytes[i] : item.sizeBytes;
            count += 1;
            removed.insert(item.id);
        }
    }
};

/// Drops the removed items from `all`.
template <typename Item>
void dropRemoved(std::vector<Item>& all, const std::unordered_set<Uuid>& removed) {
    std::erase_if(all, [&](const Item& item) { return removed.count(item.id) > 0; });
}

/// Takes the removed items out of the selection; true when it changed.
inline bool deselectRemoved(std::unordered_set<Uuid>& selected, const std::unordered_set<Uuid>& removed) {
    std::size_t erased = 0;
    for (const Uuid& id : removed) erased += selected.erase(id);
    return erased > 0;
}

}  // namespace AICleanKit::EngineSupport
