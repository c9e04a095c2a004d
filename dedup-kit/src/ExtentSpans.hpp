#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "DedupKit/FileSystem.hpp"
#include "Platform/FileExtents.hpp"

// The arithmetic of byte ranges and on-disk spans that both reading extents and
// crediting a fold work in.
namespace DedupKit::FileSystem::Spans {

using Platform::FileExtents::encodedFlag;
using Platform::FileExtents::sharedFlag;
using Platform::FileExtents::unwrittenFlag;

inline constexpr std::uint64_t kBlock = 4096;
inline std::uint64_t roundedToBlocks(std::uint64_t n) {
    return (n + kBlock - 1) / kBlock * kBlock;
}
inline bool encoded(const Extent& e) {
    return (e.flags & encodedFlag) != 0;
}

/// A set of byte ranges, merged.
class RangeSet {
  public:
    void add(std::uint64_t begin, std::uint64_t end) {
        auto it = m_ranges.upper_bound(begin);
        if (it != m_ranges.begin() && std::prev(it)->second >= begin) {
            --it;
            begin = it->first;
            end = std::max(end, it->second);
            it = m_ranges.erase(it);
        }
        while (it != m_ranges.end() && it->first <= end) {
            end = std::max(end, it->second);
            it = m_ranges.erase(it);
        }
        m_ranges.emplace(begin, end);
    }
    /// The parts of [begin, end) not in the set.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> missing(std::uint64_t begin,
                                                                 std::uint64_t end) const {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
        auto it = m_ranges.upper_bound(begin);
        if (it != m_ranges.begin()) --it;
        std::uint64_t at = begin;
        for (; it != m_ranges.end() && it->first < end; ++it) {
            if (it->second <= at) continue;
            if (it->first > at) out.emplace_back(at, it->first);
            at = std::max(at, it->second);
        }
        if (at < end) out.emplace_back(at, end);
        return out;
    }

    const std::map<std::uint64_t, std::uint64_t>& ranges() const { return m_ranges; }

  private:
    std::map<std::uint64_t, std::uint64_t> m_ranges;
};

// Physical spans: a plain extent covers [physical, physical + length); a compressed
// one is known only by where it starts (its logical length says nothing of the disk).
struct Span {
    std::uint64_t begin, end;
    std::size_t owner;
};
inline Span spanOf(const Extent& e, std::size_t owner) {
    return {e.physical, encoded(e) ? e.physical + 1 : e.physical + std::max<std::uint64_t>(e.length, 1),
            owner};
}

/// Spans sorted by start, with the longest one, so a lookup scans back only as far as
/// a span could reach.
struct SpanIndex {
    std::vector<Span> spans;
    std::uint64_t longest = 0;
    void add(const Extent& e, std::size_t owner) {
        spans.push_back(spanOf(e, owner));
        longest = std::max(longest, spans.back().end - spans.back().begin);
    }
    void finish() {
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    }
    template <typename F>
    void overlapping(const Span& s, F&& each) const {
        auto it = std::lower_bound(spans.begin(), spans.end(), s.end,
                                   [](const Span& x, std::uint64_t at) { return x.begin < at; });
        while (it != spans.begin()) {
            --it;
            if (it->end > s.begin) each(*it);
            if (s.begin - std::min(s.begin, it->begin) > longest) break;
        }
    }
};

/// Sets each compressed extent's `stored` where the kernel did not measure it: by the
/// distance to the next stored extent, at the ratio those show, and (with `fd` open on
/// the file) held below what its data compresses to.
void estimateStoredSizes(std::vector<Extent>& runs, int fd = -1);

}  // namespace DedupKit::FileSystem::Spans
