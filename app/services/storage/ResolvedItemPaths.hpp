#pragma once

#include <BaseKit/Executor.hpp>
#include <BaseKit/OwnerHandoff.hpp>
#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ZelkorPro {

class GuiGateExecutor;

class CleanerWhitelist;
struct CleanerWhitelistSnapshot;

/// The forms of one item path a cleaner screen compares with the never-clean list: the
/// standardized path and its resolved form (links followed).
struct ItemForms {
    std::string item, resolved;
};

/// The item forms resolved so far, shared with the workers that build a screen's rows:
/// the GUI thread adds, any thread reads.
class KnownItemForms {
public:
    /// The forms of `path`; while it is not resolved yet, the resolved form is the
    /// standardized path itself.
    ItemForms of(const std::filesystem::path& path) const;
    bool has(const std::string& path) const;
    void add(std::vector<std::pair<std::string, ItemForms>> resolved);
    /// Whether `list` holds `path` (see CleanerWhitelist::containsResolved), on the
    /// forms known now; an empty list holds nothing.
    bool listed(const CleanerWhitelistSnapshot& list, const std::filesystem::path& path) const;

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, ItemForms> m_forms;
};

/// The forms a cleaner screen compares with the never-clean list, per item path: the
/// standardized path and its resolved form (links followed). Resolving looks at the
/// disk, so it happens once per path, on the worker pool, when a scan result arrives;
/// the screen then checks its rows without touching the disk. GUI thread only.
class ResolvedItemPaths {
public:
    using Forms = ItemForms;

    /// Answers come back on `context`'s thread (the GUI thread) while both live.
    explicit ResolvedItemPaths(QObject* context);
    ResolvedItemPaths(QObject* context, BaseKit::Executor& workers);
    ~ResolvedItemPaths();
    ResolvedItemPaths(const ResolvedItemPaths&) = delete;
    ResolvedItemPaths& operator=(const ResolvedItemPaths&) = delete;

    /// Starts resolving the paths neither known nor underway; `ready` runs on the GUI
    /// thread when a batch has been resolved (not when nothing was started).
    void resolve(const std::vector<std::filesystem::path>& paths, std::function<void()> ready);
    /// The forms of `path`; while it is not resolved yet, the resolved form is the
    /// standardized path itself.
    Forms forms(const std::filesystem::path& path) const { return m_known->of(path); }
    bool isResolved(const std::filesystem::path& path) const { return m_known->has(path.native()); }
    /// The same forms for a worker, kept current as batches land.
    std::shared_ptr<const KnownItemForms> known() const { return m_known; }

private:
    std::unique_ptr<GuiGateExecutor> m_gui;
    BaseKit::OwnerHandoff m_handoff;
    std::shared_ptr<KnownItemForms> m_known = std::make_shared<KnownItemForms>();
    std::unordered_set<std::string> m_pending;
};

/// A screen's question "is this item on the never-clean list", answered from the list's
/// resolved entries and the item's resolved forms, without touching the disk. Shaped
/// like the list for AIScreenSupport's helpers; a missing list protects nothing.
struct ListedItems {
    const CleanerWhitelist* whitelist = nullptr;
    const ResolvedItemPaths* paths = nullptr;
    bool contains(const std::filesystem::path& url) const;
};

}  // namespace ZelkorPro
