#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace MonitorKit {

/// Puts `items` in the order `order` gives (order[i] is the index of the item that
/// goes to place i), moving each item once, without a second vector: the lists ordered
/// this way hold every process of the machine, and a copy of one beside the other is
/// a few MiB taken and given back on every pass. `order` is used up.
template <class T>
void applyOrder(std::vector<T>& items, std::vector<std::size_t>& order) {
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        T held = std::move(items[start]);
        std::size_t at = start;
        for (;;) {
            const std::size_t from = order[at];
            order[at] = at;
            if (from == start) {
                items[at] = std::move(held);
                break;
            }
            items[at] = std::move(items[from]);
            at = from;
        }
    }
}

/// Puts processes or groups in the order the lists show them, busiest first, then
/// largest, ties as they came; ordered by index, so each item is moved once.
template <class T>
void orderByLoad(std::vector<T>& items) {
    std::vector<std::size_t> order(items.size());
    for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (items[a].cpuFraction != items[b].cpuFraction) return items[a].cpuFraction > items[b].cpuFraction;
        return items[a].footprintBytes > items[b].footprintBytes;
    });
    applyOrder(items, order);
}

}  // namespace MonitorKit
