#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DedupKit/DedupContext.hpp"
#include "DedupKit/FileSystem.hpp"
#include "DedupKit/Journal.hpp"
#include "DedupKit/ScanReport.hpp"

namespace DedupKit {

/// Which files some process holds open for writing, refreshed at most every 2 s.
/// Shared by every fold and unfold of a run; thread-safe.
class OpenFiles {
public:
    explicit OpenFiles(bool enabled) : m_enabled(enabled) {}
    bool enabled() const { return m_enabled; }
    bool isOpen(const FileSystem::Stat& stat);

private:
    const bool m_enabled;
    std::mutex m_lock;
    FileSystem::FileIDSet m_files;
    std::optional<std::chrono::steady_clock::time_point> m_checked;
};

/// The outcome of one reclaim run.
struct ReclaimSummary {
    std::vector<FoldResult> results;
    std::int64_t freeBefore = 0;
    std::int64_t freeAfter = 0;
    std::optional<std::filesystem::path> journal;
    /// Why the run did not start: "busy" when the run lock could not be taken (or the
    /// support folder is not private); absent for a run that went ahead.
    std::optional<std::string> refused;

    std::vector<FoldResult> folded() const;
    std::int64_t foldedBytes() const;
    /// Every result not folded, counted per reason ("unknown" without one), largest
    /// count first, then by reason.
    std::vector<std::pair<std::string, std::int64_t>> leftAlone() const;
};

/// Folds copies into shared storage with their keeper. The kernel compares the
/// bytes under its own lock and shares the extents only when they are equal
/// (FIDEDUPERANGE), in place: the copy keeps its inode, times, permissions, extended
/// attributes, ACL and hard links. Nothing is ever deleted.
class Reclaimer {
public:
    using Progress = std::function<void(std::int64_t done, std::int64_t total, const std::string& path)>;

    /// `journal` absent: folds are not recorded (the undo's re-folds).
    Reclaimer(DedupContext context, std::optional<Journal> journal,
              std::shared_ptr<DedupCancellation> cancellation = nullptr, Progress progress = {},
              std::shared_ptr<OpenFiles> openFiles = nullptr);
    /// A reclaimer with a new journal of its own in the context's journal folder.
    static Reclaimer standard(DedupContext context, std::shared_ptr<DedupCancellation> cancellation = nullptr,
                              Progress progress = {}, std::shared_ptr<OpenFiles> openFiles = nullptr);

    /// One fold, after re-checking both files; never throws. With a journal, the
    /// fold's line is made durable before the fold, and a fold whose line cannot be
    /// written is not made.
    FoldResult fold(const std::string& path, const std::string& keeper, std::int64_t size,
                    const std::optional<std::string>& partner, bool waitForQuiet) const;

    /// Takes the run lock, cleans up what an interrupted run left and folds every
    /// cluster after the first of each group into the group's keeper. Blocks.
    ReclaimSummary reclaim(const std::vector<DuplicateGroup>& groups) const;

    const std::optional<Journal>& journal() const { return m_journal; }

private:
    DedupContext m_context;
    std::optional<Journal> m_journal;
    std::shared_ptr<DedupCancellation> m_cancellation;
    Progress m_progress;
    std::shared_ptr<OpenFiles> m_openFiles;
};

/// Gives a shared file private storage again, keeping its name and metadata: a
/// private copy in a hidden temporary (made with FALLOC_FL_UNSHARE_RANGE where the
/// file system offers it, else by reading and writing) that is named in an in-flight
/// marker first and then renamed over the file. A crash at any point leaves the file
/// as it was.
namespace Unfolder {
bool unfold(const std::string& path, const DedupContext& context, std::shared_ptr<OpenFiles> openFiles = nullptr);
}

}  // namespace DedupKit
