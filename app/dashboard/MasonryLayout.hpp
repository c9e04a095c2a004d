#pragma once

#include <vector>

namespace ZelkorPro {

/// Equal-width columns; each card drops into the column that is shortest at that
/// moment (the leftmost on a tie), so the columns stay roughly level. Pure; keeps
/// nothing between passes.
struct MasonryLayout {
    double minColumnWidth = 340;
    int maxColumns = 4;  ///< below 1 counts as 1
    double spacing = 16;

    struct Placement {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        bool operator==(const Placement&) const = default;
    };

    /// 1 for a width of 0 or less; otherwise as many minimum-width columns (with
    /// their gaps) as fit, at least 1 and at most `maxColumns`.
    int columnCount(double width) const;
    double columnWidth(double width, int columns) const;
    /// Places cards of the given heights (measured at the column width) inside a
    /// box of `width` whose top-left corner is the origin.
    std::vector<Placement> place(double width, const std::vector<double>& heights) const;
    /// The tallest column after placing `heights`; 0 without cards.
    double height(double width, const std::vector<double>& heights) const;
};

}  // namespace ZelkorPro
