#pragma once

#include <QCollator>
#include <cstddef>
#include <vector>

#include "InspectorDomain.hpp"
#include "MonitorKit/ProcessTraffic.hpp"

namespace ZelkorPro {

/// The orders of the network table. Each is a pairwise rule, "x goes before y".
/// The two rate rules let the rate decide only when the rates differ by more than
/// 512 bytes per second, so they are not transitive (0, 400 and 800 B/s): the rows
/// are therefore sorted by `stableMergeSort`, which never relies on transitivity.
namespace InspectorOrdering {

/// Two rates count as close when they differ by this much or less (bytes per second).
inline constexpr double rateBand = 512;
/// The port key of a row that listens on nothing: after every real port.
inline constexpr std::int64_t missingPortKey = 999999;

/// Whether `x` goes before `y` under `order`. `collator` compares names (numeric,
/// case-insensitive, in the interface locale); names it finds equal but that differ
/// are still told apart, so only identical names fall through to the pid.
bool goesBefore(NetworkSortOrder order, const MonitorKit::ProcessNetworkItem& x,
                const MonitorKit::ProcessNetworkItem& y, const QCollator& collator);

/// A collator set up as the name order wants it.
QCollator nameCollator();

/// A stable merge sort that only asks `before(a, b)` and terminates whatever it
/// answers: equal and undecided pairs keep their input order. O(n log n).
template <typename T, typename Before>
void stableMergeSort(std::vector<T>& items, Before before) {
    const std::size_t n = items.size();
    if (n < 2) return;
    std::vector<T> buffer(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            const std::size_t mid = std::min(left + width, n);
            const std::size_t right = std::min(left + 2 * width, n);
            std::size_t i = left, j = mid, k = left;
            // Take from the right run only when it strictly goes first: stability.
            while (i < mid && j < right) buffer[k++] = before(items[j], items[i]) ? std::move(items[j++]) : std::move(items[i++]);
            while (i < mid) buffer[k++] = std::move(items[i++]);
            while (j < right) buffer[k++] = std::move(items[j++]);
        }
        items.swap(buffer);
    }
}

/// A sorted copy of `items` under `order`; the input keeps its delivery order.
std::vector<MonitorKit::ProcessNetworkItem> sorted(std::vector<MonitorKit::ProcessNetworkItem> items,
                                                         NetworkSortOrder order);

}  // namespace InspectorOrdering
}  // namespace ZelkorPro
