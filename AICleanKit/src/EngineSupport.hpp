#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Executor.hpp"
#include "Platform/HomeLayout.hpp"
#include "Platform/Xdg.hpp"

namespace AICleanKit::EngineSupport {

/// Runs `work` on `workers` and hands its value to `done` on `owner`, unless the engine
/// that `alive` guards went away meanwhile.
template <typename Work, typename Done>
void offload(Platform::Executor& owner, Platform::Executor& workers, const std::shared_ptr<bool>& alive, Work work,
             Done done) {
    std::weak_ptr<bool> guard = alive;
    Platform::Executor* back = &owner;
    workers.post([guard, back, work = std::move(work), done = std::move(done)]() mutable {
        auto value = work();
        back->post([guard, done = std::move(done), value = std::move(value)]() mutable {
            const auto token = guard.lock();
            if (token && *token) done(std::move(value));
        });
    });
}

/// The real home honours the XDG variables; a fixture home uses the defaults below it.
inline Platform::HomeLayout layoutFor(const std::filesystem::path& home) {
    return home == Platform::Xdg::homeDir() ? Platform::HomeLayout::fromEnvironment(home) : Platform::HomeLayout(home);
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

}  // namespace AICleanKit::EngineSupport
