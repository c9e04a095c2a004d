#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "BaseKit/Sentence.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "FullCleanerKit/KeptUserData.hpp"
#include "Platform/FolderBelow.hpp"

namespace FullCleanerKit {

inline constexpr std::string_view version = "0.1.0";

using FileDate = DiskAnalyzerKit::FileDate;

/// A random 128-bit identifier (version 4 layout) drawn from the kernel's generator.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid random();
    std::string toString() const;
    auto operator<=>(const Uuid&) const = default;
};

/// The nine places the full cleaner looks, in their fixed order.
enum class FullCleanCategory {
    userSystemCaches,
    appContainers,
    groupContainers,
    appLeftovers,
    simulatorRuntimes,
    xcodeDeviceSupport,
    homebrewCache,
    goBuildCache,
    launchServices,
};

/// Every category in table order.
const std::vector<FullCleanCategory>& allFullCleanCategories();
/// The case name ("userSystemCaches"); `fullCleanCategoryFromRawValue` is its exact inverse.
std::string_view rawValue(FullCleanCategory category);
std::optional<FullCleanCategory> fullCleanCategoryFromRawValue(std::string_view raw);
std::string_view displayName(FullCleanCategory category);
std::string_view description(FullCleanCategory category);
/// Symbol name of the icon, as the screens' icon table knows it.
std::string_view icon(FullCleanCategory category);
/// A colour name the screen turns into its palette colour.
std::string_view color(FullCleanCategory category);
/// The tool whose own cleanup clears the category ("brew", "go"), absent for Trash moves.
std::optional<std::string_view> requiresTool(FullCleanCategory category);
bool isReportOnly(FullCleanCategory category);
/// What a tool cleanup removes besides the listed folder, for the confirmation the user
/// sees before it runs; absent where the cleanup stays inside the folder.
std::optional<std::string_view> cleanupReachBeyondItem(FullCleanCategory category);

/// A byte count as files are sized for people: decimal multiples, "0 bytes" for 0,
/// "1 byte", "999 bytes", "12 KB", "1.2 MB", "3.45 GB" (BaseKit::ByteFormat::size).
std::string fileByteCount(std::int64_t bytes);

/// One cleanable file or folder; every field fixed at construction.
struct FullCleanItem {
    Uuid id;
    std::filesystem::path url;
    std::string displayName;
    std::int64_t sizeBytes = 0;
    std::optional<FileDate> modificationDate;
    FullCleanCategory category = FullCleanCategory::userSystemCaches;
    bool isRecommended = false;
    /// Why the item is not ticked: what of the user's it holds, or what could not be
    /// read. Empty for an item known to be a cache.
    BaseKit::Sentence keptNote;
    /// The item itself as the scan listed it: the clean moves it only while its name
    /// still leads to it. Absent where it could not be read.
    std::optional<Platform::FileIdentity> identity = {};
    /// A known cache of which some units stay: the units this row moves, as listed (the
    /// cache's folder itself stays); empty where the row's url goes whole.
    std::vector<CacheUnit> units = {};
    /// How many rows beside this one keep units of the same cache.
    std::size_t unitsKept = 0;

    /// Draws a fresh id.
    static FullCleanItem make(std::filesystem::path url, std::string displayName, std::int64_t sizeBytes,
                              std::optional<FileDate> modificationDate, FullCleanCategory category,
                              bool isRecommended);
    std::string formattedSize() const { return fileByteCount(sizeBytes); }
    bool operator==(const FullCleanItem&) const = default;
};

/// What scanning one category found.
struct FullCleanScanResult {
    Uuid id;
    FullCleanCategory category = FullCleanCategory::userSystemCaches;
    std::vector<FullCleanItem> items;

    static FullCleanScanResult make(FullCleanCategory category, std::vector<FullCleanItem> items);
    std::int64_t totalSize() const;
    std::size_t itemCount() const { return items.size(); }
    bool operator==(const FullCleanScanResult&) const = default;
};

/// The outcome of one clean run.
struct FullCleanSummary {
    /// Bytes that left the disk: measured again after each tool cleanup, plus what the
    /// Trash holds (moving to the Trash frees nothing until the Trash is emptied, so
    /// screens word that part as "moved to Trash"; see `bytesMovedToTrash`).
    std::int64_t bytesFreed = 0;
    std::int64_t itemsCleaned = 0;
    /// Display names of the categories with at least one item cleaned, sorted.
    std::vector<std::string> categoriesCleaned;
    std::chrono::system_clock::time_point timestamp;
    /// The part of `bytesFreed` that was moved to the Trash, on the same volume.
    std::int64_t bytesMovedToTrash = 0;

    bool operator==(const FullCleanSummary&) const = default;
};

namespace FullCleanStates {
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Scanning {
    int categoryIndex = 0;
    int totalCategories = 0;
    FullCleanCategory category = FullCleanCategory::userSystemCaches;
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
struct Completed {
    bool operator==(const Completed&) const = default;
};
}  // namespace FullCleanStates

/// The engine's state: which case, with its payload.
struct FullCleanState {
    std::variant<FullCleanStates::Idle, FullCleanStates::Scanning, FullCleanStates::Cleaning,
                 FullCleanStates::Cleaned, FullCleanStates::Failed, FullCleanStates::Completed>
        value;

    bool isScanning() const { return std::holds_alternative<FullCleanStates::Scanning>(value); }
    bool isCleaning() const { return std::holds_alternative<FullCleanStates::Cleaning>(value); }
    bool isBusy() const { return isScanning() || isCleaning(); }
    bool operator==(const FullCleanState&) const = default;
};

}  // namespace FullCleanerKit

template <>
struct std::hash<FullCleanerKit::Uuid> {
    std::size_t operator()(const FullCleanerKit::Uuid& id) const noexcept;
};
