#pragma once

#include <Platform/Executor.hpp>
#include <Platform/OwnerHandoff.hpp>

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ZelkorPro {

class GuiGateExecutor;

class CleanerWhitelist;

/// The forms a cleaner screen compares with the never-clean list, per item path: the
/// standardized path and its resolved form (links followed). Resolving looks at the
/// disk, so it happens once per path, on the worker pool, when a scan result arrives;
/// the screen then checks its rows without touching the disk. GUI thread only.
class ResolvedItemPaths {
public:
    struct Forms {
        std::string item, resolved;
    };

    /// Answers come back on `context`'s thread (the GUI thread) while both live.
    explicit ResolvedItemPaths(QObject* context);
    ResolvedItemPaths(QObject* context, Platform::Executor& workers);
    ~ResolvedItemPaths();
    ResolvedItemPaths(const ResolvedItemPaths&) = delete;
    ResolvedItemPaths& operator=(const ResolvedItemPaths&) = delete;

    /// Starts resolving the paths neither known nor underway; `ready` runs on the GUI
    /// thread when a batch has been resolved (not when nothing was started).
    void resolve(const std::vector<std::filesystem::path>& paths, std::function<void()> ready);
    /// The forms of `path`; while it is not resolved yet, the resolved form is the
    /// standardized path itself.
    Forms forms(const std::filesystem::path& path) const;
    /// The forms of a resolved path without a copy; null while it is not resolved.
    const Forms* known(const std::filesystem::path& path) const;
    bool isResolved(const std::filesystem::path& path) const { return m_known.count(path.native()) > 0; }

private:
    std::unique_ptr<GuiGateExecutor> m_gui;
    Platform::OwnerHandoff m_handoff;
    std::unordered_map<std::string, Forms> m_known;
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
