#pragma once

#include "InterfaceFormat.hpp"

#include <DiskAnalyzerKit/DiskAnalyzer.hpp>

#include <QString>

#include "ByteText.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ZelkorPro {

/// The orders of the space explorer's listing, in the order of its sort menu.
enum class ExplorerSortOption { sizeDescending, sizeAscending, nameAscending, dateDescending };

/// The raw value, menu label and symbol of a sort option.
struct ExplorerSortInfo {
    const char* rawValue;
    const char* label;
    const char* symbolName;
};
const ExplorerSortInfo& sortInfo(ExplorerSortOption option);
/// The option with this raw value; absent for any other text.
std::optional<ExplorerSortOption> sortOptionFromRawValue(const std::string& rawValue);

/// `entries` in the chosen order; a stable sort, so equal entries keep the analyzer's
/// order. Names compare case-insensitively in the user's language; entries without a
/// date come after every dated one.
std::vector<DiskAnalyzerKit::DiskEntry> sortEntries(std::vector<DiskAnalyzerKit::DiskEntry> entries,
                                                    ExplorerSortOption option);

/// The same order as positions into `entries`, which stay where they are: names are
/// turned into collation keys once, then compared as bytes. Reentrant: any thread.
std::vector<std::uint32_t> sortedOrder(const std::vector<DiskAnalyzerKit::DiskEntry>& entries,
                                       ExplorerSortOption option);

/// How the current folder is shown: its full path without a home folder, "~" for the
/// home folder, "~/…" below it, else only its last component.
QString displayPath(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& home);

/// The header's "N items · size" (a negative total counts as zero).
QString summaryText(std::int64_t totalFiles, std::int64_t totalSize);

/// The share of the parent total; 0 when the total is below 1.
double sizeFraction(const DiskAnalyzerKit::DiskEntry& entry, std::int64_t parentTotal);

/// The row's accent: "red", "orange", "blue" for folders by share (above 0.3, above
/// 0.1, else); "orange" for a large file, else "secondary".
const char* entryColor(const DiskAnalyzerKit::DiskEntry& entry, std::int64_t parentTotal);

/// The symbol of a file by its last name extension (compared in lower case); folders
/// always "folder.fill".
const char* entrySymbolName(const DiskAnalyzerKit::DiskEntry& entry);

}  // namespace ZelkorPro
