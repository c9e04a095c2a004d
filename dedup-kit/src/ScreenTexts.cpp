/*
 * Turns the reason strings given for files left out of a share or an undo into short display
 * texts, and adds up their counts per text. The undo wording handles its own cases first and hands
 * the rest to the share wording, which the summary also uses. Reasons are matched by their exact
 * spelling, so one reworded where it is produced falls through to the general text. Apart from
 * these, a small helper flips whether a kind is in a selection.
 */
#include "DedupKit/ScreenTexts.hpp"

#include <algorithm>
#include <map>

namespace DedupKit {

std::string reasonDisplayText(const std::string& reason) {
    static const std::map<std::string, std::string> kExact{
        {"file is gone", "No longer exists"},
        {"different volume", "On a different disk"},
        {"protected file", "Protected or locked"},
        {"size changed", "Changed while sharing"},
        {"contents differ", "Changed while sharing"},
        {"file changed during fold", "Changed while sharing"},
        {"changed in the last few minutes", "Modified recently"},
        {"open in another app", "Open in another app"},
        {"folder not writable", "Its folder can't be written to"},
        {"no writable folder on its volume", "Its folder can't be written to"},
        {"disk full", "The disk is full"},
        {"file changed during undo", "Changed during the undo"},
        {"could not write the journal", "The share record couldn't be written"},
        {"on the never-clean list", "On the never-clean list"},
        {"stored inline", "Too small to free space by sharing"},
        {"holds no data", "Holds no data to share"},
        {"replaced since the share", "Replaced since the share"},
        {"already shared", "Already shares its keeper's storage"},
    };
    if (auto it = kExact.find(reason); it != kExact.end()) return it->second;
    // These reasons may carry a varying tail, which an exact lookup would miss, so only their
    // beginning is compared.
    if (reason.rfind("metadata could not be kept exactly", 0) == 0) return "Its attributes can't be kept exactly";
    if (reason.rfind("partly shared: ", 0) == 0) return "Shared in part";
    // undoReasonDisplayText compares against this very text to spot an unknown reason: change both
    // together.
    return "Couldn't be shared";
}

std::string undoReasonDisplayText(const std::string& reason) {
    // The restore's own failures: the kernel refused to share the fresh copy back, or it
    // could not be written or its layout read. A restore is no share, and its folder
    // matters for this undo, not for a later one.
    if (reason.rfind("clone failed: ", 0) == 0 || reason.rfind("could not copy: ", 0) == 0 ||
        reason == "could not read its layout")
        return "Couldn't be restored";
    // Tested before the shared table, which holds both reasons with the share's wording.
    if (reason == "no writable folder on its volume" || reason == "folder not writable")
        return "Its folder can't be written to now";
    if (reason == "not the shared file") return "Not the file that was shared";
    // The undo's "different volume" is a mount over the name: the file lies beneath it.
    if (reason == "different volume") return "Something is mounted over it";
    const std::string text = reasonDisplayText(reason);
    return text == "Couldn't be shared" ? "Couldn't be restored" : text;
}

// Counts are merged by display text, not by reason: "size changed" with 2 and "contents differ"
// with 3 become one "Changed while sharing" with 5.
std::vector<std::pair<std::string, std::int64_t>> leftAloneSummary(
    const std::vector<std::pair<std::string, std::int64_t>>& leftAlone) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& [reason, count] : leftAlone) {
        const std::string text = reasonDisplayText(reason);
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == text; });
        if (it == out.end())
            out.emplace_back(text, count);
        else
            it->second += count;
    }
    // Largest count first; equal counts keep the order in which their texts first appeared.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

void toggle(std::set<Kind>& selected, Kind kind) {
    // erase returns 0 when the kind was absent, and only then is it inserted.
    if (!selected.erase(kind)) selected.insert(kind);
}

}  // namespace DedupKit
