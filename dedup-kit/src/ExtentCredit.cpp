// What folding copies into shared storage frees, and what a file gave back: the engine's credit.
#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "DedupKit/FileSystem.hpp"
#include "ExtentSpans.hpp"

namespace DedupKit::FileSystem {

using namespace Spans;

std::vector<std::int64_t> freedByClusters(const std::vector<ClusterStorage>& clusters, std::int64_t,
                                          bool unwrittenStaysPrivate) {
    std::vector<std::int64_t> freed(clusters.size(), 0);
    if (clusters.empty()) return freed;
    SpanIndex keeper, copies;
    if (clusters[0].extents)
        for (const Extent& e : *clusters[0].extents) keeper.add(e, 0);
    for (std::size_t c = 1; c < clusters.size(); ++c)
        if (clusters[c].extents)
            for (const Extent& e : *clusters[c].extents) copies.add(e, c);
    keeper.finish();
    copies.finish();
    RangeSet counted;
    std::unordered_set<std::uint64_t> countedStarts;
    for (std::size_t c = 1; c < clusters.size(); ++c) {
        if (!clusters[c].extents) continue;
        std::uint64_t sum = 0;
        for (const Extent& e : *clusters[c].extents) {
            if (unwrittenStaysPrivate && (e.flags & unwrittenFlag)) continue;
            const Span span = spanOf(e, c);
            bool withKeeper = false;
            keeper.overlapping(span, [&](const Span&) { withKeeper = true; });
            if (withKeeper && encoded(e)) continue;
            const bool shared = (e.flags & sharedFlag) != 0;
            // Some file outside the fold (the keeper included) still references the
            // extent: it stays, whole, on a file system that frees extents whole.
            if (shared && e.holders == Holders::outside) continue;
            // The part of a shared range that files of the group reference too; the
            // rest is held outside it. The cluster's own files are clones of each other
            // and explain all of it, as do holders the kernel named.
            RangeSet explained;
            if (shared) {
                if (clusters[c].files > 1 || e.holders == Holders::foldOnly) {
                    explained.add(span.begin, span.end);
                } else {
                    const auto within = [&](const Span& other) {
                        if (other.owner != c)
                            explained.add(std::max(other.begin, span.begin), std::min(other.end, span.end));
                    };
                    copies.overlapping(span, within);
                    keeper.overlapping(span, within);
                }
                const auto unexplained = explained.missing(span.begin, span.end);
                if (unexplained.size() == 1 && unexplained.front() == std::pair{span.begin, span.end})
                    continue;
            }
            if (encoded(e)) {
                if (countedStarts.insert(e.physical).second) sum += e.stored;
                continue;
            }
            RangeSet taken;
            keeper.overlapping(span, [&](const Span& k) { taken.add(k.begin, k.end); });
            if (shared)
                for (auto [b, x] : explained.missing(span.begin, span.end)) taken.add(b, x);
            std::uint64_t own = 0;
            for (auto [b, x] : taken.missing(span.begin, span.end))
                for (auto [b2, x2] : counted.missing(b, x)) own += roundedToBlocks(x2 - b2);
            for (auto [b, x] : taken.missing(span.begin, span.end)) counted.add(b, x);
            sum += own;
            // The rest of a partly overwritten disk extent goes with its last piece.
            if (own == roundedToBlocks(e.length) && (!shared || e.holders == Holders::foldOnly) &&
                e.stored > own)
                sum += e.stored - own;
        }
        freed[c] = static_cast<std::int64_t>(sum);
    }
    return freed;
}

std::int64_t freedBySharing(const std::vector<Extent>& copy, const std::vector<Extent>& keeper,
                            bool unwrittenStaysPrivate) {
    return freedByClusters({{&keeper, 1}, {&copy, 1}}, 0, unwrittenStaysPrivate)[1];
}

Released released(const std::vector<Extent>& before, const std::vector<Extent>& after) {
    RangeSet still;
    std::unordered_set<std::uint64_t> stillStarts;
    for (const Extent& e : after) {
        if (encoded(e))
            stillStarts.insert(e.physical);
        else
            still.add(e.physical, e.physical + e.length);
    }
    Released out;
    RangeSet counted;
    std::unordered_set<std::uint64_t> countedStarts;
    for (const Extent& e : before) {
        // Another file (a snapshot, a clone, a copy not folded yet) still holds it.
        if (e.flags & sharedFlag) continue;
        if (encoded(e)) {
            if (stillStarts.count(e.physical) || !countedStarts.insert(e.physical).second) continue;
            out.bytes += static_cast<std::int64_t>(e.stored);
            out.estimated |= !e.storedMeasured;
            continue;
        }
        std::uint64_t gone = 0;
        for (auto [b, x] : still.missing(e.physical, e.physical + e.length))
            for (auto [b2, x2] : counted.missing(b, x)) gone += roundedToBlocks(x2 - b2);
        out.estimated |= gone > 0 && e.wholeUnknown;
        for (auto [b, x] : still.missing(e.physical, e.physical + e.length)) counted.add(b, x);
        out.bytes += static_cast<std::int64_t>(gone);
        // The rest of a partly overwritten disk extent goes with its last piece.
        if (gone == roundedToBlocks(e.length) && e.stored > gone)
            out.bytes += static_cast<std::int64_t>(e.stored - gone);
    }
    return out;
}

Released released(const std::vector<Extent>& before, const std::vector<Extent>& after,
                  const std::vector<std::pair<std::uint64_t, std::uint64_t>>& takenMeanwhile) {
    if (takenMeanwhile.empty()) return released(before, after);
    std::vector<Extent> marked = before;
    std::vector<std::size_t> order(marked.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return marked[a].physical < marked[b].physical; });
    // Only storage the file held alone before counts: what was shared already is
    // not credited anyway.
    const auto overlaps = [](const auto& t, std::uint64_t b, std::uint64_t x) {
        return t.first < x && b < t.second;
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> fresh;
    for (const auto& t : takenMeanwhile)
        if (std::any_of(before.begin(), before.end(), [&](const Extent& e) {
                return !(e.flags & sharedFlag) &&
                       overlaps(t, e.physical, e.physical + std::max<std::uint64_t>(e.length, 1));
            }))
            fresh.push_back(t);
    const auto taken = [&](std::uint64_t b, std::uint64_t x) {
        return std::any_of(fresh.begin(), fresh.end(), [&](const auto& t) { return overlaps(t, b, x); });
    };
    // Stretches lying end to end on disk may be one extent, freed only whole.
    for (std::size_t k = 0; k < order.size();) {
        std::size_t end = k + 1;
        std::uint64_t reach = marked[order[k]].physical + std::max<std::uint64_t>(marked[order[k]].length, 1);
        while (end < order.size() && marked[order[end]].physical <= reach) {
            reach = std::max(
                reach, marked[order[end]].physical + std::max<std::uint64_t>(marked[order[end]].length, 1));
            ++end;
        }
        if (taken(marked[order[k]].physical, reach))
            for (std::size_t i = k; i < end; ++i) marked[order[i]].flags |= sharedFlag;
        k = end;
    }
    return released(marked, after);
}

std::vector<Extent> nowShared(const std::vector<Extent>& before, const std::vector<Extent>& after,
                              bool piecesFreed) {
    std::vector<const Extent*> byOffset;
    for (const Extent& e : after) byOffset.push_back(&e);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const Extent* a, const Extent* b) { return a->logical < b->logical; });
    std::vector<Extent> out;
    for (const Extent& e : before) {
        const std::uint64_t end = e.logical + e.length;
        // The stretches of `e` the file now holds in shared storage.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> covered;
        for (const Extent* x : byOffset) {
            const std::uint64_t from = std::max(x->logical, e.logical), to = std::min(x->logical + x->length, end);
            if (from >= to || !(x->flags & sharedFlag)) continue;
            if (!covered.empty() && covered.back().second >= from)
                covered.back().second = std::max(covered.back().second, to);
            else
                covered.emplace_back(from, to);
        }
        if (covered.size() == 1 && covered[0].first == e.logical && covered[0].second == end) {
            out.push_back(e);
            continue;
        }
        // A compressed extent is stored as one piece, and btrfs frees a disk extent only
        // once no file uses any of it: there a piece tells nothing.
        if (encoded(e) || !piecesFreed) continue;
        for (const auto& [from, to] : covered) {
            Extent piece = e;
            piece.logical = from;
            piece.physical = e.physical + (from - e.logical);
            piece.length = to - from;
            piece.stored = piece.length;
            out.push_back(piece);
        }
    }
    return out;
}

bool sharesStorage(const std::vector<Extent>& a, const std::vector<Extent>& b) {
    SpanIndex theirs;
    for (const Extent& e : b) theirs.add(e, 0);
    theirs.finish();
    return std::any_of(a.begin(), a.end(), [&](const Extent& e) {
        bool hit = false;
        theirs.overlapping(spanOf(e, 1), [&](const Span&) { hit = true; });
        return hit;
    });
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> sameStorageRanges(const std::vector<Extent>& a,
                                                                       const std::vector<Extent>& b) {
    RangeSet same;
    for (const Extent& x : a) {
        if (x.flags & unwrittenFlag) continue;
        for (const Extent& y : b) {
            if (y.flags & unwrittenFlag) continue;
            if (encoded(x) || encoded(y)) {
                if (encoded(x) && encoded(y) && x.physical == y.physical && x.logical == y.logical)
                    same.add(x.logical, x.logical + std::min(x.length, y.length));
                continue;
            }
            // The same offset of the data at the same address: x.physical - x.logical equal.
            if (x.physical - x.logical != y.physical - y.logical) continue;
            const std::uint64_t begin = std::max(x.logical, y.logical);
            const std::uint64_t end = std::min(x.logical + x.length, y.logical + y.length);
            if (begin < end) same.add(begin, end);
        }
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const auto& [begin, end] : same.ranges()) out.emplace_back(begin, end - begin);
    return out;
}
}  // namespace DedupKit::FileSystem
