#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DedupKit/Breakdown.hpp"
#include "DedupKit/Reclaimer.hpp"

namespace DedupKit {

/// The English source text the screen shows for a fold reason; the application
/// translates it through its string table.
std::string reasonDisplayText(const std::string& reason);

/// The English source text the screen shows for why an undo did not restore a file
/// (`Run::UndoResult::failures`): in the undo's words, not the share's.
std::string undoReasonDisplayText(const std::string& reason);

/// Reasons merged by their display text, largest count first.
std::vector<std::pair<std::string, std::int64_t>> leftAloneSummary(
    const std::vector<std::pair<std::string, std::int64_t>>& leftAlone);

/// The summary of what a fold run left alone, by display text.
inline std::vector<std::pair<std::string, std::int64_t>> leftAloneSummary(const ReclaimSummary& summary) {
    return leftAloneSummary(summary.leftAlone());
}

/// The English source text of a kind's name (its raw value).
inline std::string displayName(Kind kind) { return rawValue(kind); }

/// Flips a kind's membership in a selection.
void toggle(std::set<Kind>& selected, Kind kind);

}  // namespace DedupKit
