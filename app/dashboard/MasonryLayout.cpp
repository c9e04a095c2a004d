/*
 * Computes card positions from a box width and a list of card heights. place() derives the column
 * count, then the column width, and assigns the heights in input order; height() repeats that
 * placement, so it matches place() only for the same arguments.
 */
#include "MasonryLayout.hpp"

#include <algorithm>

namespace ZelkorPro {

int MasonryLayout::columnCount(double width) const {
    if (width <= 0) return 1;
    // n columns need n - 1 gaps, so one spacing is added to the width before dividing. With the
    // defaults, 1000 gives 1016 / 356, hence 2 columns of 492 each.
    const int fitting = static_cast<int>((width + spacing) / (minColumnWidth + spacing));
    return std::min(std::max(fitting, 1), std::max(maxColumns, 1));
}

double MasonryLayout::columnWidth(double width, int columns) const {
    return (width - spacing * (columns - 1)) / columns;
}

std::vector<MasonryLayout::Placement> MasonryLayout::place(double width, const std::vector<double>& heights) const {
    const int columns = columnCount(width);
    const double w = columnWidth(width, columns);
    std::vector<double> columnHeights(static_cast<std::size_t>(columns), 0.0);
    std::vector<Placement> placements;
    placements.reserve(heights.size());
    for (double h : heights) {
        std::size_t k = 0;
        for (std::size_t i = 1; i < columnHeights.size(); ++i) {
            if (columnHeights[i] < columnHeights[k]) k = i;
        }
        const double top = columnHeights[k];
        // No gap precedes a column's first card.
        const double y = top > 0 ? top + spacing : top;
        placements.push_back({(w + spacing) * static_cast<double>(k), y, w, h});
        columnHeights[k] = y + h;
    }
    return placements;
}

double MasonryLayout::height(double width, const std::vector<double>& heights) const {
    double tallest = 0;
    for (const Placement& p : place(width, heights)) tallest = std::max(tallest, p.y + p.height);
    return tallest;
}

}  // namespace ZelkorPro
