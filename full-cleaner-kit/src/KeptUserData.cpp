#include "FullCleanerKit/KeptUserData.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

#include "BaseKit/PathContainment.hpp"
#include "CacheLayouts.hpp"
#include "DiskAnalyzerKit/BatchTrash.hpp"
#include "DiskAnalyzerKit/ConcurrentPerform.hpp"
#include "EntryWalk.hpp"
#include "Platform/FolderListing.hpp"

namespace FullCleanerKit {

namespace fs = std::filesystem;
using DiskAnalyzerKit::FastDiskUsage::Usage;
using namespace sweep;

namespace {

bool runsParallel(std::size_t entries) {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<long>(entries) < (online > 0 ? online : 1);
}

}  // namespace

bool offersWhole(const std::vector<OfferablePart>& parts, const fs::path& entry) {
    return parts.size() == 1 && parts.front().path == entry && parts.front().mayTick() &&
           parts.front().units.empty();
}

BaseKit::Sentence leftInPlace(const std::vector<OfferablePart>& parts, const fs::path& entry) {
    for (const OfferablePart& part : parts) {
        if (!part.kept) continue;
        if (part.kept->kind == UserDataKind::unreadable) return keptReason(part.kept->kind, part.kept->path);
        return BaseKit::Sentence(
            BaseKit::RunTimeText::marked("Left in place: it now holds the user's own data: %1"),
            {part.kept->path});
    }
    return BaseKit::Sentence(
        BaseKit::RunTimeText::marked("Left in place: it now holds the user's own data: %1"),
        {entry.string()});
}

KeptUserData::KeptUserData(const Platform::HomeLayout& layout)
    : m_places(modelFolderPlaces(layout)), m_cacheHome(BaseKit::standardizedPath(layout.bases().cacheHome)) {}

Survey KeptUserData::survey(const fs::path& entry, bool parallel) const {
    const std::string normal = BaseKit::standardizedPath(entry);
    const bool inCacheHome = !m_cacheHome.empty() && BaseKit::isInside(normal, m_cacheHome);
    return walkEntry(entry, parallel, true, placeVerdict(normal) != SweepVerdict::skip, inCacheHome);
}

DiskAnalyzerKit::FastDiskUsage::Usage freedByMoving(const fs::path& entry, bool parallel) {
    return walkEntry(entry, parallel, false).usage;
}

std::vector<DiskAnalyzerKit::FastDiskUsage::Usage> freedByMovingAll(const std::vector<fs::path>& entries) {
    std::vector<Usage> out(entries.size());
    const bool parallel = runsParallel(entries.size());
    DiskAnalyzerKit::concurrentPerform(entries.size(),
                                       [&](std::size_t i) { out[i] = freedByMoving(entries[i], parallel); });
    return out;
}

SweepVerdict KeptUserData::placeVerdict(const std::string& normal, bool onlyExisting) const {
    bool holdsPlace = false;
    for (const fs::path& place : m_places) {
        if (BaseKit::isSameOrInside(normal, place.native())) return SweepVerdict::skip;
        // For a cache as a whole by its tool's table, a model folder the tool has not
        // made holds nothing to keep: the cache stays one. A tool's home stays split
        // either way (its conversations lie beside where models would go).
        struct stat info {};
        if (!holdsPlace && BaseKit::isInside(place.native(), normal) &&
            (!onlyExisting || ::lstat(place.c_str(), &info) == 0))
            holdsPlace = true;
    }
    return holdsPlace ? SweepVerdict::split : SweepVerdict::offer;
}

SweepVerdict KeptUserData::judge(const fs::path& entry) const {
    const std::vector<OfferablePart> parts = offerableWith(entry, true);
    if (offersWhole(parts, entry)) return SweepVerdict::offer;
    return parts.empty() ? SweepVerdict::skip : SweepVerdict::split;
}

bool KeptUserData::isToolHomeInCache(const fs::path& folder) const {
    return !m_cacheHome.empty() &&
           fs::path(BaseKit::standardizedPath(folder)).parent_path().native() == m_cacheHome;
}

std::vector<OfferablePart> KeptUserData::offerable(const fs::path& entry, bool namedAsCache) const {
    return offerableWith(entry, true, namedAsCache);
}

std::vector<std::vector<OfferablePart>> KeptUserData::offerableAll(const std::vector<fs::path>& entries,
                                                                   const std::vector<bool>& namedAsCache) const {
    std::vector<std::vector<OfferablePart>> out(entries.size());
    const bool parallel = runsParallel(entries.size());
    DiskAnalyzerKit::concurrentPerform(entries.size(),
                                       [&](std::size_t i) {
                                           out[i] = offerableWith(entries[i], parallel,
                                                                  i < namedAsCache.size() && namedAsCache[i]);
                                       });
    return out;
}

std::vector<OfferablePart> KeptUserData::offerableWith(const fs::path& entry, bool parallel,
                                                       bool namedAsCache) const {
    const std::string normal = BaseKit::standardizedPath(entry);
    const SweepVerdict place = placeVerdict(normal, namedAsCache);
    if (place == SweepVerdict::skip) return {};
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) return {};
    if (!S_ISDIR(info.st_mode)) {
        if (S_ISREG(info.st_mode) && classifyFileByMetadata(entry)) return {};
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
            OfferablePart part;
            part.path = entry;
            part.kept = Finding{normal, UserDataKind::notKnownCache};
            return {std::move(part)};
        }
        return {{entry, freedByMoving(entry, false)}};
    }
    std::vector<OfferablePart> out;
    if (place == SweepVerdict::split) {
        // A folder holding a model folder: its other children are judged each on its
        // own. A local-model tool's home in the cache home keeps its conversations and
        // presets beside its models, nothing a header tells: only what is named as a
        // cache or a log leaves it.
        const bool namesOnly = !namedAsCache && isToolHomeInCache(entry) && !isTaggedCache(entry);
        for (const fs::path& child : visibleChildren(entry)) {
            if (namesOnly && !isCacheOrLogName(child.filename().native())) continue;
            for (OfferablePart& part : offerableWith(child, parallel)) out.push_back(std::move(part));
        }
        return out;
    }
    Survey found = survey(entry, parallel);
    if (found.kept.empty()) return {{entry, found.usage}};
    // What keeps a folder may lie in units a layout knows (a package manager's archive
    // entry, a checkout, a browser's cache): those stay whole, each one row, and the
    // rest of the layout is offered. Anything else keeps the folder whole, one row:
    // beside the user's data lies what no header tells (an upload, a note).
    std::map<std::string, bool> unitAt;
    const auto isUnit = [&](const std::string& path) {
        const auto [it, fresh] = unitAt.try_emplace(path, false);
        if (fresh) it->second = isLayoutUnit(path);
        return it->second;
    };
    // A browser's cache is one by its layout: whatever keeps a part of it keeps it all.
    if (insideBrowserCache(entry)) return {{entry, found.usage, found.kept.front()}};
    std::map<std::string, Finding> units;
    std::optional<Finding> whole;
    for (const Finding& f : found.kept) {
        std::optional<std::string> unit;
        if (f.path.size() > normal.size() + 1 && f.path.compare(0, normal.size(), normal) == 0 &&
            f.path[normal.size()] == '/') {
            for (std::size_t slash = normal.size();;) {
                slash = f.path.find('/', slash + 1);
                std::string at = f.path.substr(0, slash);
                if (isUnit(at)) {
                    unit = std::move(at);
                    break;
                }
                if (slash == std::string::npos) break;
            }
        }
        // An entry loose in a layout's folder stays on its own where every folder from
        // the entry down to it is the layout's.
        if (!unit && f.kind == UserDataKind::notKnownCache && isLooseInLayout(normal, f.path)) unit = f.path;
        if (!unit) {
            // The row names what the content tells first, then what only its place tells.
            if (!whole ||
                (whole->kind == UserDataKind::notKnownCache && f.kind != UserDataKind::notKnownCache))
                whole = f;
            continue;
        }
        // As for the whole: what the content tells first.
        const auto [at, fresh] = units.try_emplace(*unit, f);
        if (!fresh && at->second.kind == UserDataKind::notKnownCache && f.kind != UserDataKind::notKnownCache)
            at->second = f;
    }
    if (whole) {
        // A browser's caches lie beside its profile's data: each goes whole on its own,
        // and the rest stays as one row with what keeps it.
        std::vector<fs::path> caches;
        for (const std::string& cache : found.browserCaches)
            if (std::none_of(found.kept.begin(), found.kept.end(),
                             [&](const Finding& f) { return BaseKit::isSameOrInside(f.path, cache); }))
                caches.emplace_back(cache);
        const std::vector<Usage> sizes = freedByMovingAll(caches);
        std::vector<OfferablePart> parts;
        Usage rest = found.usage;
        for (std::size_t i = 0; i < caches.size(); ++i) {
            if (sizes[i].bytes <= 0 || !sizes[i].isComplete()) continue;
            rest.bytes = std::max<std::int64_t>(0, rest.bytes - sizes[i].bytes);
            rest.files = std::max<decltype(rest.files)>(0, rest.files - sizes[i].files);
            parts.push_back({caches[i], sizes[i]});
        }
        parts.push_back({entry, rest, *whole});
        return parts;
    }
    // The kept rows of a cache are bounded by its own entries: while they are more, the
    // entry of it that holds the most kept units (a bucket whose files no layout names,
    // a folder of packages holding documents) stays whole, one row naming what keeps it.
    if (units.size() > 1) {
        const auto top = [&](const std::string& path) {
            if (!BaseKit::isInside(path, normal)) return path;
            return path.substr(0, path.find('/', normal.size() + 1));
        };
        const auto names = Platform::listFolderNames(entry, Platform::HiddenEntries::include);
        const std::size_t bound = std::max<std::size_t>(1, names ? names->size() : 1);
        while (units.size() > bound) {
            std::map<std::string, std::size_t> held;
            for (const auto& [path, finding] : units) ++held[top(path)];
            const auto most = std::max_element(held.begin(), held.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
            if (most == held.end() || most->second < 2) break;
            const std::string whole = most->first;
            std::optional<Finding> first;
            for (auto it = units.begin(); it != units.end();) {
                if (top(it->first) != whole) {
                    ++it;
                    continue;
                }
                if (!first ||
                    (first->kind == UserDataKind::notKnownCache && it->second.kind != UserDataKind::notKnownCache))
                    first = it->second;
                it = units.erase(it);
            }
            units.emplace(whole, *first);
        }
    }
    std::vector<fs::path> rows;
    std::function<void(const fs::path&)> descend = [&](const fs::path& folder) {
        for (const fs::path& child : allChildren(folder)) {
            const std::string path = BaseKit::standardizedPath(child);
            OfferablePart part;
            part.path = child;
            if (const auto unit = units.find(path); unit != units.end()) {
                part.kept = unit->second;
                out.push_back(std::move(part));
                rows.push_back(child);
                continue;
            }
            const auto below = units.lower_bound(path + "/");
            if (below != units.end() && below->first.compare(0, path.size() + 1, path + "/") == 0) {
                descend(child);
                continue;
            }
            // A hidden entry is listed only when it keeps something; otherwise it stays.
            if (child.filename().native().front() == '.') continue;
            // The tag marks the whole cache; alone it is nothing to offer.
            if (child.filename() == "CACHEDIR.TAG") continue;
            // Beside the user's data only what the layout names is known to be a cache:
            // a note of the user's in the tool's folder is no entry of it.
            if (!isLayoutUnit(child) && !isWholeLayoutContainer(child))
                part.kept = Finding{path, UserDataKind::notKnownCache};
            out.push_back(std::move(part));
            rows.push_back(child);
        }
    };
    descend(entry);
    const std::vector<Usage> sizes = freedByMovingAll(rows);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].usage = sizes[i];
        // The walk names one folder it could not read; another one keeps its own part.
        if (!out[i].kept && !sizes[i].isComplete())
            out[i].kept = Finding{firstUnreadableFolder(BaseKit::standardizedPath(out[i].path)),
                                  UserDataKind::unreadable};
    }
    // The cache stays one row, as the user knows it: its units that go are one ticked
    // part, the entry, sized without what stays; each kept unit is a row of its own.
    OfferablePart rest;
    rest.path = entry;
    std::vector<OfferablePart> keptRows;
    for (OfferablePart& part : out) {
        if (part.kept) {
            keptRows.push_back(std::move(part));
            continue;
        }
        // An empty unit frees nothing; it stays with the cache.
        if (part.usage.bytes <= 0) continue;
        rest.usage.fold(part.usage);
        rest.units.push_back({std::move(part.path), part.usage, std::nullopt});
    }
    for (CacheUnit& unit : rest.units) unit.identity = Platform::identityOf(unit.path);
    rest.unitsKept = keptRows.size();
    std::vector<OfferablePart> parts;
    if (!rest.units.empty()) parts.push_back(std::move(rest));
    for (OfferablePart& part : keptRows) parts.push_back(std::move(part));
    return parts;
}

MovePlan planMove(const KeptUserData& kept, const fs::path& url, const std::optional<Platform::FileIdentity>& identity,
                  const std::vector<CacheUnit>& units, bool namedAsCache) {
    MovePlan plan;
    if (units.empty()) {
        const std::vector<OfferablePart> parts = kept.offerable(url, namedAsCache);
        if (offersWhole(parts, url))
            plan.moves.push_back({url, identity, parts.front().usage.bytes});
        else if (DiskAnalyzerKit::BatchTrash::alreadyGone(url))
            plan.gone = true;
        else
            plan.refused = leftInPlace(parts, url);
        return plan;
    }
    // Each unit is judged on its own, as it now is: one the user's data came into since
    // the scan stays, and so does every unit the list did not show.
    std::size_t gone = 0;
    for (const CacheUnit& unit : units) {
        const std::vector<OfferablePart> parts = kept.offerable(unit.path);
        if (offersWhole(parts, unit.path)) {
            plan.moves.push_back({unit.path, unit.identity, parts.front().usage.bytes});
        } else if (DiskAnalyzerKit::BatchTrash::alreadyGone(unit.path)) {
            ++gone;
        } else if (!plan.refused) {
            plan.refused = leftInPlace(parts, unit.path);
        }
    }
    plan.gone = gone == units.size();
    return plan;
}

}  // namespace FullCleanerKit
