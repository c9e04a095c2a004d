#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "BaseKit/Sentence.hpp"
#include "FullCleanerKit/FullCleanModel.hpp"
#include "Platform/FolderBelow.hpp"

namespace DiskCleanerKit {

using FullCleanerKit::FileDate;
using FullCleanerKit::Uuid;

/// The ten places the disk cleaner looks, in their fixed order.
enum class CleanCategory {
    systemCaches,
    browserCaches,
    developerTools,
    systemLogs,
    trash,
    downloads,
    projectArtifacts,
    dsStore,
    savedState,
    largeFiles,
};

const std::vector<CleanCategory>& allCleanCategories();
std::string_view rawValue(CleanCategory category);
/// The case whose name equals `raw` exactly; absent for anything else.
std::optional<CleanCategory> cleanCategoryFromRawValue(std::string_view raw);
std::string_view displayName(CleanCategory category);
std::string_view icon(CleanCategory category);
std::string_view color(CleanCategory category);
std::string_view description(CleanCategory category);
/// Listed for information only; a clean never moves its items (emptying the Trash
/// into the Trash would only shuffle it).
bool isReportOnly(CleanCategory category);

/// One file or folder offered for removal; fixed after creation.
struct CleanItem {
    Uuid id;
    std::filesystem::path url;
    std::string displayName;
    std::int64_t sizeBytes = 0;
    std::optional<FileDate> modificationDate;
    CleanCategory category = CleanCategory::systemCaches;
    bool isRecommended = false;
    /// Why the item is not ticked: what of the user's it holds, what could not be read,
    /// or what is not known to be a cache. Empty for an item known to be one.
    BaseKit::Sentence keptNote = {};
    /// The item itself as the scan listed it: the clean moves it only while its name
    /// still leads to it. Absent where it could not be read.
    std::optional<Platform::FileIdentity> identity = {};
    /// A known cache of which some units stay: the units this row moves, as listed (the
    /// cache's folder itself stays); empty where the row's url goes whole.
    std::vector<FullCleanerKit::CacheUnit> units = {};
    /// How many rows beside this one keep units of the same cache.
    std::size_t unitsKept = 0;

    /// Draws a fresh id.
    static CleanItem make(std::filesystem::path url, std::string displayName, std::int64_t sizeBytes,
                          std::optional<FileDate> modificationDate, CleanCategory category, bool isRecommended);
    std::string formattedSize() const { return FullCleanerKit::fileByteCount(sizeBytes); }
    bool operator==(const CleanItem&) const = default;
};

struct CleanScanResult {
    Uuid id;
    CleanCategory category = CleanCategory::systemCaches;
    std::vector<CleanItem> items;

    static CleanScanResult make(CleanCategory category, std::vector<CleanItem> items);
    std::int64_t totalSize() const;
    std::size_t itemCount() const { return items.size(); }
};

struct CleanSummary {
    std::int64_t bytesFreed = 0;
    std::int64_t itemsCleaned = 0;
    std::vector<std::string> categoriesCleaned;
    std::chrono::system_clock::time_point timestamp;
    bool operator==(const CleanSummary&) const = default;
};

namespace CleanStates {
struct Scanning {
    int categoryIndex = 0;
    int totalCategories = 0;
    CleanCategory category = CleanCategory::systemCaches;
    bool operator==(const Scanning&) const = default;
};
struct Cleaning {
    int currentItem = 0;
    int totalItems = 0;
    bool operator==(const Cleaning&) const = default;
};
struct Cleaned {
    std::int64_t bytesFreed = 0;
    std::int64_t itemCount = 0;
    bool operator==(const Cleaned&) const = default;
};
struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
};
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Completed {
    bool operator==(const Completed&) const = default;
};
}  // namespace CleanStates

struct CleanState {
    std::variant<CleanStates::Idle, CleanStates::Scanning, CleanStates::Cleaning, CleanStates::Cleaned,
                 CleanStates::Failed, CleanStates::Completed>
        value;
    bool isScanning() const { return std::holds_alternative<CleanStates::Scanning>(value); }
    bool isCleaning() const { return std::holds_alternative<CleanStates::Cleaning>(value); }
    bool isBusy() const { return isScanning() || isCleaning(); }
    bool operator==(const CleanState&) const = default;
};

}  // namespace DiskCleanerKit
