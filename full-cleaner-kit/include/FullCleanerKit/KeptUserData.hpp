#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "FullCleanerKit/UserData.hpp"
#include "Platform/FolderBelow.hpp"
#include "Platform/HomeLayout.hpp"

namespace FullCleanerKit {

/// What a cleaner does with one entry it is about to offer.
enum class SweepVerdict {
    /// Known to be a cache: it may go whole.
    offer,
    /// The user's, or inside a model folder: not offered at all.
    skip,
    /// Listed, but not whole as a cache: kept with its reason, or in parts a layout names.
    split,
};

/// One file or folder of the user's found below an entry (or one that could not be
/// read, or a checkout's first change not committed).
struct Finding {
    std::string path;
    UserDataKind kind;
    bool operator==(const Finding&) const = default;
};

/// One walk of an entry: what moving it frees (freedByMoving) and what of the user's
/// it holds (files, and folders that are kept whole: LevelDB stores, editor history),
/// what could not be read, and git checkouts with work not committed.
struct Survey {
    DiskAnalyzerKit::FastDiskUsage::Usage usage;
    std::vector<Finding> kept;
    /// A git repository or worktree root: judged as one piece, never split.
    bool isRepository = false;
    /// The browsers' cache folders met below the entry (not inside one another).
    std::vector<std::string> browserCaches = {};
};

/// One unit of a known cache that goes while others of the same cache stay, as it was
/// listed: its size then, and the file it was (the move takes only that one).
struct CacheUnit {
    std::filesystem::path path;
    DiskAnalyzerKit::FastDiskUsage::Usage usage;
    std::optional<Platform::FileIdentity> identity = std::nullopt;
    bool operator==(const CacheUnit&) const = default;
};

/// A part of an entry a cleaner may offer, sized by the walk that judged it.
struct OfferablePart {
    std::filesystem::path path;
    DiskAnalyzerKit::FastDiskUsage::Usage usage;
    /// What keeps the part from being ticked (its reason: keptReason of it); absent
    /// when the part is known to be a cache.
    std::optional<Finding> kept = std::nullopt;
    /// A known cache of which some units stay: the units that go, `usage` their sum,
    /// and `path` (the cache) itself stays. Empty where `path` goes whole.
    std::vector<CacheUnit> units = {};
    /// How many rows beside this one keep units of the same cache.
    std::size_t unitsKept = 0;

    bool mayTick() const { return !kept; }
};

/// Whether `parts` is `entry` itself, known to be a cache: what may go whole.
bool offersWhole(const std::vector<OfferablePart>& parts, const std::filesystem::path& entry);

/// Why `entry`, judged again right before it moves, stays where it is: naming what of
/// the user's was found in it (or could not be read), else the entry.
BaseKit::Sentence leftInPlace(const std::vector<OfferablePart>& parts, const std::filesystem::path& entry);

/// Whether `folder` is a cache by its layout whatever its entries hold: a browser's
/// HTTP, code or GPU cache (Firefox "cache2" and "startupCache", Chromium-family
/// "Cache", "Code Cache", "GPUCache", a service worker's "CacheStorage" and
/// "ScriptCache"), told by the entries those browsers keep in it.
bool isBrowserCacheFolder(const std::filesystem::path& folder);

/// Whether `path` is one unit of a tool's cache: an entry of a uv bucket ("archive-v0",
/// "environments-v2"), of pip's wheels or HTTP cache, of Poetry's artifacts, virtual
/// environments or repository caches, of a conda package cache ("pkgs"), of yarn's
/// cache, of pre-commit's (its clones, its database); a git checkout; a browser cache.
/// A unit is offered whole or kept whole.
bool isLayoutUnit(const std::filesystem::path& path);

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

    /// What offerable makes of `entry`, in one word.
    SweepVerdict judge(const std::filesystem::path& entry) const;

    /// The parts of `entry` a cleaner may list, sized by the walk that judged them:
    /// `entry` itself, ticked when it is known to be a cache (nothing of the user's in
    /// it, all of it read), else as one unticked part with what keeps it. Only a layout
    /// splits it: where everything that keeps it lies in units (isLayoutUnit), each
    /// such unit is one unticked part and the rest of the cache is one part beside them
    /// (the entry, with its other units in `units`), as the user thinks of it; a folder
    /// holding a model folder is judged by its children. A tool's folder in the cache
    /// home split so offers only children named as a cache or a log, unless it is
    /// tagged as a cache (CACHEDIR.TAG). A file of the user's or one that cannot be read
    /// is not offered, nor anything inside a model folder. A browser's cache is never
    /// split, and beside a profile's data that keeps its folder each one is offered on
    /// its own; a pipe, a socket or another file system below keeps what holds it.
    /// `namedAsCache` as for offerableAll.
    std::vector<OfferablePart> offerable(const std::filesystem::path& entry, bool namedAsCache = false) const;

    /// offerable for every entry, walked concurrently; one result per entry, in order.
    /// An entry marked in `namedAsCache` is a cache as a whole by a tool's own table
    /// ("~/.cache/torch" is PyTorch's cache): split around a model folder, it offers all
    /// its other children, not only those named as a cache or a log.
    std::vector<std::vector<OfferablePart>> offerableAll(const std::vector<std::filesystem::path>& entries,
                                                         const std::vector<bool>& namedAsCache = {}) const;

    /// Whether `folder` is a tool's folder right in the cache home ("~/.cache/<tool>").
    /// On Linux that is often the tool's whole home: conversations, presets and
    /// settings sit there beside its caches, so a cleaner listing its children offers
    /// only those named as a cache or a log.
    bool isToolHomeInCache(const std::filesystem::path& folder) const;

    const std::vector<std::filesystem::path>& modelPlaces() const { return m_places; }

  private:
    std::vector<OfferablePart> offerableWith(const std::filesystem::path& entry, bool parallel,
                                             bool namedAsCache = false) const;
    SweepVerdict placeVerdict(const std::string& normal, bool onlyExisting = false) const;

    std::vector<std::filesystem::path> m_places;
    std::string m_cacheHome;
};

/// What of one listed item moves now, judged once more right before the move.
struct MovePlan {
    struct Move {
        std::filesystem::path path;
        std::optional<Platform::FileIdentity> identity;
        /// What moving it frees, measured by the walk that judged it just now.
        std::int64_t bytes = 0;
    };
    std::vector<Move> moves;
    /// Why what was listed (or a unit of it) stays where it is; absent when all of it may go.
    std::optional<BaseKit::Sentence> refused;
    /// Nothing of what was listed is there any more: removed by someone else, no failure.
    bool gone = false;
};

/// The move of an item listed as `url` (with its identity): `url` itself while it is
/// still a cache whole; for an item listed as the units of a cache that keeps others
/// (`units` not empty), each listed unit that still is a cache on its own, never the
/// cache's folder and never a unit not listed. `namedAsCache`: `url` was listed as a
/// cache as a whole by its tool's table (KeptUserData::offerableAll). Blocking; any thread.
MovePlan planMove(const KeptUserData& kept, const std::filesystem::path& url,
                  const std::optional<Platform::FileIdentity>& identity, const std::vector<CacheUnit>& units,
                  bool namedAsCache = false);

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
