/*
 * Finds AI models under the home folder, keeps them as a flat list, as groups by tool and as a set
 * of selected ids, and moves the selected ones to the Trash in batches. The slow work runs in jobs
 * given to the handoff, which use captured copies; only the follow-up callbacks change the members
 * and tell the observer. A home must be set before a scan, and a scan must have filled the list
 * before anything can be deleted. What the scan found is checked again on disk right before each
 * batch moves.
 */
#include "AICleanKit/AIModelSlimmer.hpp"

#include <algorithm>
#include <map>

#include "AICleanKit/AIModelScanner.hpp"
#include "DiskAnalyzerKit/BatchTrash.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "EngineSupport.hpp"
#include "FullCleanerKit/KeptUserData.hpp"

namespace AICleanKit {

namespace fs = std::filesystem;
using namespace AIModelSlimStates;

// One shared instance passes through every batch of a deletion, so removed ids, bytes and count
// add up until finishDelete reads them.
struct AIModelSlimmer::DeleteRun : EngineSupport::TrashRun<AIModelItem> {};

AIModelSlimmer::AIModelSlimmer(BaseKit::Executor& owner, BaseKit::Executor& workers)
    : m_handoff(owner, workers) {}

// The follow-up callbacks hold a plain `this`, so the handoff is closed while the members still
// exist.
AIModelSlimmer::~AIModelSlimmer() { m_handoff.close(); }

void AIModelSlimmer::notify(Property property) {
    if (m_observer) m_observer(property);
}

void AIModelSlimmer::setState(AIModelSlimState state) {
    // Setting an equal state is silent, so observers hear only of real changes. The member is
    // replaced before the notification, so an observer that reads it back sees the new value.
    if (m_state == state) return;
    m_state = std::move(state);
    notify(Property::state);
}

void AIModelSlimmer::setGroups(std::vector<AIModelToolGroup> groups) {
    m_groups = std::move(groups);
    notify(Property::groups);
}

void AIModelSlimmer::setHomeURL(const fs::path& home) {
    if (m_homeURL == home) return;
    m_homeURL = home;
    notify(Property::homeURL);
}

std::int64_t AIModelSlimmer::totalReclaimable() const { return EngineSupport::totalSize(m_allItems); }

std::int64_t AIModelSlimmer::selectedReclaimable() const {
    return EngineSupport::selectedSize(m_allItems, m_selectedItems);
}

void AIModelSlimmer::toggleSelection(const Uuid& id) {
    // A model whose blobs are held back is shown for its reason, not offered.
    const auto item = std::find_if(m_allItems.begin(), m_allItems.end(), [&](const AIModelItem& i) { return i.id == id; });
    // Only adding is refused: a held-back model that is already selected can still be deselected.
    if (item != m_allItems.end() && !item->heldBack.empty() && !m_selectedItems.count(id)) return;
    // erase returns 0 when the id was not selected, and only then is it inserted.
    if (!m_selectedItems.erase(id)) m_selectedItems.insert(id);
    notify(Property::selectedItems);
}

void AIModelSlimmer::scan(std::function<void()> finished) {
    if (!m_homeURL) {
        setState({Failed{"No home directory set"}});
        if (finished) finished();
        return;
    }
    // A running scan is left alone, and the `finished` of this second call is not invoked.
    if (m_state.isScanning()) return;
    setState({Scanning{}});
    setGroups({});
    // The selected ids belong to the old results, so they are dropped together with the list they
    // point into.
    if (!m_selectedItems.empty()) {
        m_selectedItems.clear();
        notify(Property::selectedItems);
    }
    m_allItems.clear();
    AIModelScanner scanner(EngineSupport::layoutFor(*m_homeURL));
    m_handoff.offload([scanner] { return scanner.scan(); },
                      [this, finished = std::move(finished)](std::vector<AIModelItem> items) {
                          m_allItems = std::move(items);
                          setGroups(EngineSupport::groupByTool<AIModelToolGroup>(m_allItems));
                          if (EngineSupport::selectRecommended(m_allItems, m_selectedItems))
                              notify(Property::selectedItems);
                          m_lastScanDate = std::chrono::system_clock::now();
                          notify(Property::lastScanDate);
                          // Completed comes last, so an observer reacting to it already finds the
                          // new list, groups, selection and date.
                          setState({Completed{}});
                          if (finished) finished();
                      });
}

void AIModelSlimmer::deleteSelected(std::function<void(std::optional<AICleanOutcome>)> finished) {
    auto run = std::make_shared<DeleteRun>();
    // The run works on its own copies in scan order, so later changes to the selection do not
    // alter what it deletes.
    run->work = EngineSupport::selectedOf(m_allItems, m_selectedItems);
    if (run->work.empty()) {
        if (finished) finished(std::nullopt);
        return;
    }
    run->finished = std::move(finished);
    setState({Deleting{0, static_cast<int>(run->work.size())}});
    runBatch(run, 0);
}

// Handles work[start, end) and is called again by its own follow-up with `end` as the new start,
// so batches never overlap. Were trashBatchSize 2, five items would go as 0-2, 2-4 and 4-5, and
// the call with start 5 would finish the run.
void AIModelSlimmer::runBatch(const std::shared_ptr<DeleteRun>& run, std::size_t start) {
    if (start >= run->work.size()) {
        finishDelete(run);
        return;
    }
    const std::size_t end = std::min(start + trashBatchSize, run->work.size());
    std::vector<AIModelItem> batch(run->work.begin() + static_cast<std::ptrdiff_t>(start),
                                   run->work.begin() + static_cast<std::ptrdiff_t>(end));
    // A function set in m_trash replaces the default move entirely and receives only paths,
    // without the identities from the scan.
    TrashFunction trash = m_trash;
    if (!trash) {
        // A model goes only while its name still leads to what the scan listed.
        std::map<fs::path, std::optional<Platform::FileIdentity>> listed;
        for (const AIModelItem& item : batch) listed.emplace(item.url, item.identity);
        trash = [listed = std::move(listed)](const std::vector<fs::path>& paths) {
            std::vector<std::optional<Platform::FileIdentity>> identities;
            for (const fs::path& path : paths) {
                const auto found = listed.find(path);
                // A path that is not an item of this batch, such as a companion, has no listed
                // identity to compare.
                identities.push_back(found == listed.end() ? std::nullopt : found->second);
            }
            const auto reasons = DiskAnalyzerKit::BatchTrash::trashReadableReporting(paths, identities);
            std::vector<bool> moved(reasons.size());
            // An entry holds a reason when the path stayed, so an empty one means it moved.
            for (std::size_t i = 0; i < reasons.size(); ++i) moved[i] = !reasons[i];
            return moved;
        };
    }
    struct Outcome {
        std::vector<bool> moved;
        std::vector<bool> gone;
        // Per item: the bytes that went to the Trash with it, its companions included.
        std::vector<std::int64_t> bytes;
    };
    m_handoff.offload(
        [batch, trash, whitelist = m_whitelist, home = m_homeURL.value_or(fs::path())] {
            std::vector<fs::path> all;
            for (const AIModelItem& item : batch) all.push_back(item.url);
            std::vector<bool> locked = EngineSupport::protectedByWhitelist(all, whitelist);
            const FullCleanerKit::KeptUserData kept(EngineSupport::layoutFor(home));
            std::vector<std::int64_t> bytes(batch.size(), 0);
            // A model pulled since the scan may use a blob listed here: the manifests are
            // read again right before anything of Ollama's moves. Everything else must
            // still be weights and nothing else of the user's, measured as it is now.
            for (std::size_t i = 0; i < batch.size(); ++i) {
                // toggleSelection refuses held-back models, but selectRecommended does not look at
                // heldBack, so the rule is enforced again here.
                if (!batch[i].heldBack.empty()) locked[i] = true;
                if (locked[i]) continue;
                const fs::path& models = batch[i].ollamaModels;
                // An item directly inside "blobs" is judged by the manifests and by whether it can
                // be read, and skips the survey for weights below.
                if (!models.empty() && batch[i].url.parent_path() == models / "blobs") {
                    locked[i] = !ollamaBlobsFreeToMove(models, {batch[i].url}).front() ||
                                unreadablePart(kept, batch[i].url).has_value();
                    if (!locked[i]) bytes[i] = FullCleanerKit::freedByMoving(batch[i].url, false).bytes;
                    continue;
                }
                const FullCleanerKit::Survey found = kept.survey(batch[i].url);
                const bool ollamaManifest = !models.empty();
                const bool onlyWeights =
                    std::all_of(found.kept.begin(), found.kept.end(), [](const FullCleanerKit::Finding& f) {
                        return f.kind == FullCleanerKit::UserDataKind::weights;
                    });
                // all_of is true for an empty list, so a folder with no findings has to be ruled
                // out separately.
                const bool weights = !found.kept.empty() && onlyWeights;
                // A manifest may go only if the survey finds nothing to keep; any other item needs
                // at least one finding, all of them weights. Two weights findings pass, while none
                // at all, or weights beside another kind, lock the item.
                locked[i] = ollamaManifest ? !found.kept.empty() : !weights;
                bytes[i] = found.usage.bytes;
            }
            std::vector<fs::path> urls;
            // Maps each index in `urls` back to its batch index. With three items and the second
            // locked, positions is {0, 2}, so went[1] is stored in moved[2].
            std::vector<std::size_t> positions;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (locked[i]) continue;
                urls.push_back(batch[i].url);
                positions.push_back(i);
            }
            std::vector<bool> moved(batch.size(), false);
            if (!urls.empty()) {
                std::vector<bool> went = trash(urls);
                // If the answer is shorter than the request, the remaining items count as not
                // moved.
                for (std::size_t k = 0; k < positions.size() && k < went.size(); ++k) moved[positions[k]] = went[k];
            }
            for (std::size_t i = 0; i < batch.size(); ++i)
                if (!moved[i]) bytes[i] = 0;
            // The manifest goes first: blobs left behind by a failed move show up as
            // unused on the next scan, while a model without its blobs would be broken.
            // A companion counts only when it moved itself.
            std::vector<fs::path> freeCompanions;
            std::vector<std::size_t> owners;
            std::vector<std::int64_t> companionBytes;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (!moved[i] || batch[i].companions.empty()) continue;
                std::vector<bool> free(batch[i].companions.size(), true);
                // Asked only after the manifests have moved, since until then a model's own
                // manifest would still claim its blobs.
                if (!batch[i].ollamaModels.empty()) free = ollamaBlobsFreeToMove(batch[i].ollamaModels, batch[i].companions);
                const std::vector<bool> lockedCompanions =
                    EngineSupport::protectedByWhitelist(batch[i].companions, whitelist);
                for (std::size_t k = 0; k < free.size(); ++k) {
                    if (!free[k] || lockedCompanions[k]) continue;
                    // A blob that cannot be read now stays; it shows as unused next time.
                    if (unreadablePart(kept, batch[i].companions[k])) continue;
                    freeCompanions.push_back(batch[i].companions[k]);
                    owners.push_back(i);
                    companionBytes.push_back(
                        FullCleanerKit::freedByMoving(batch[i].companions[k], false).bytes);
                }
            }
            if (!freeCompanions.empty()) {
                // Companion bytes are credited to the owning item. A 500-byte manifest with
                // companions of 4000 and 3000 bytes, of which only the first moves, ends at 4500.
                const std::vector<bool> went = trash(freeCompanions);
                for (std::size_t k = 0; k < freeCompanions.size() && k < went.size(); ++k)
                    if (went[k]) bytes[owners[k]] += companionBytes[k];
            }
            std::vector<bool> gone(batch.size(), false);
            // Items that vanished by themselves are told apart from locked or failed ones: they
            // leave the results but add nothing to the count or bytes.
            for (std::size_t i = 0; i < batch.size(); ++i)
                gone[i] = !moved[i] && !locked[i] && DiskAnalyzerKit::BatchTrash::alreadyGone(batch[i].url);
            return Outcome{std::move(moved), std::move(gone), std::move(bytes)};
        },
        [this, run, start, end](Outcome outcome) {
            run->record(outcome.moved, start, end, outcome.bytes);
            for (std::size_t i = 0; i < outcome.gone.size(); ++i)
                if (outcome.gone[i]) run->recordGone(start + i);
            // Progress counts items handled, including those that stayed, so it always reaches the
            // total.
            setState({Deleting{static_cast<int>(end), static_cast<int>(run->work.size())}});
            runBatch(run, end);
        });
}

// Items that could not be moved stay listed and selected. The results are updated before the
// Deleted state is announced, and `finished` gets an outcome even when the count is 0; nullopt is
// kept for an empty selection.
void AIModelSlimmer::finishDelete(const std::shared_ptr<DeleteRun>& run) {
    EngineSupport::dropRemoved(m_allItems, run->removed);
    setGroups(EngineSupport::withoutRemoved(m_groups, run->removed));
    if (EngineSupport::deselectRemoved(m_selectedItems, run->removed)) notify(Property::selectedItems);
    setState({Deleted{run->bytesFreed, run->count}});
    if (run->finished) run->finished(AICleanOutcome{run->bytesFreed, run->count});
}

}  // namespace AICleanKit
