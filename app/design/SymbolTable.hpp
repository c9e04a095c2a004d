#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace ZelkorPro {

/// One row of the icon table: an SF Symbols name as the screens use it, and the ligature
/// of the Material Icons font that draws the closest match.
struct SymbolRow {
    std::string_view sfName;
    std::string_view ligature;
};

/// Every known symbol, one row per SF name, kept in alphabetical order.
const std::vector<SymbolRow>& symbolTable();

/// The ligature shown for a name that has no row: a visible question mark.
inline constexpr std::string_view fallbackLigature = "help_outline";

}  // namespace ZelkorPro
