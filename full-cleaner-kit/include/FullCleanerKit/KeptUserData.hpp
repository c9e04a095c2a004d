#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "FullCleanerKit/UserData.hpp"
#include "Platform/HomeLayout.hpp"

namespace FullCleanerKit {

/// What a cleaner does with one entry it is about to offer.
enum class SweepVerdict {
    offer,
    /// The user's, or inside a model folder.
    skip,
    /// A folder that holds something of the user's, or a model folder: its children
    /// are judged instead.
    split,
};

/// One file or folder of the user's found below an entry.
struct Finding {
    std::string path;
    UserDataKind kind;
    bool operator==(const Finding&) const = default;
};

/// One walk of an entry: what moving it frees (freedByMoving) and what of the user's
/// it holds (files, and folders that are kept whole: LevelDB stores, editor history).
struct Survey {
    DiskAnalyzerKit::FastDiskUsage::Usage usage;
    std::vector<Finding> kept;
    /// A git repository or worktree root: judged as one piece, never split.
    bool isRepository = false;
};

/// A part of an entry a cleaner may offer, sized by the walk that judged it.
struct OfferablePart {
    std::filesystem::path path;
    DiskAnalyzerKit::FastDiskUsage::Usage usage;
};

/// The one content rule below every cleaner: what is the user's (weights, databases,
/// documents, editor history, sign-in files, a tool's conversations kept in its folder
/// under the cache home) is recognised by what it is (UserData), not by where one tool
/// keeps it. Judging a folder walks it once, and that walk also sizes it. Blocking;
/// any thread.
class KeptUserData {
  public:
    explicit KeptUserData(const Platform::HomeLayout& layout);

    /// Walks `entry` (not following a link at it), sizing it and finding what of the
    /// user's it holds; `parallel` as FastDiskUsage::measure.
    Survey survey(const std::filesystem::path& entry, bool parallel = true) const;

    SweepVerdict judge(const std::filesystem::path& entry) const;

    /// The parts of `entry` a cleaner may offer: `entry` itself when it may go whole,
    /// else its offerable descendants (a folder holding the user's data is split down
    /// to what holds none; a folder the walk could not read whole is judged by its
    /// children, and what cannot be read is not offered), in listing order. A git
    /// repository or worktree holding the user's data is left out whole, never split.
    /// A tool's folder in the cache home that must be split offers only children named
    /// as a cache or a log, unless it is tagged as a cache (CACHEDIR.TAG).
    std::vector<OfferablePart> offerable(const std::filesystem::path& entry) const;

    /// offerable for every entry, walked concurrently; one result per entry, in order.
    std::vector<std::vector<OfferablePart>> offerableAll(
        const std::vector<std::filesystem::path>& entries) const;

    /// Whether `folder` is a tool's folder right in the cache home ("~/.cache/<tool>").
    /// On Linux that is often the tool's whole home: conversations, presets and
    /// settings sit there beside its caches, so a cleaner listing its children offers
    /// only those named as a cache or a log.
    bool isToolHomeInCache(const std::filesystem::path& folder) const;

    const std::vector<std::filesystem::path>& modelPlaces() const { return m_places; }

  private:
    std::vector<OfferablePart> offerableWith(const std::filesystem::path& entry, bool parallel) const;
    SweepVerdict placeVerdict(const std::string& normal) const;

    std::vector<std::filesystem::path> m_places;
    std::string m_cacheHome;
};

/// What moving `entry` (not following a link at it) frees, walked as `du` counts: every
/// file once, the folders' and links' own blocks, and nothing for a file that keeps a
/// name outside the entry (st_nlink above the names found inside). Blocking; any thread.
DiskAnalyzerKit::FastDiskUsage::Usage freedByMoving(const std::filesystem::path& entry, bool parallel = true);

/// freedByMoving for every entry, walked concurrently; one result per entry, in order.
std::vector<DiskAnalyzerKit::FastDiskUsage::Usage> freedByMovingAll(
    const std::vector<std::filesystem::path>& entries);

/// Whether `folder` carries a valid cache directory tag ("CACHEDIR.TAG" with its signature).
bool isTaggedCache(const std::filesystem::path& folder);

}  // namespace FullCleanerKit
