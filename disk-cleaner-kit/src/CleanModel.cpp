/*
 * Keeps the fixed texts of the cleaning categories in one table and builds the items and scan
 * results that refer to them. Lookups by category index the table directly, while the lookup by
 * raw name searches it. The two factories draw a fresh random id per value, and an item also
 * records the identity of what its path leads to at that moment.
 */
#include "DiskCleanerKit/CleanModel.hpp"

#include <cstdlib>

namespace DiskCleanerKit {

namespace {

struct Info {
    CleanCategory category;
    std::string_view raw, displayName, icon, color, description;
};

// Rows must stand in the order of the enum, because info() uses the enum value as the row number:
// trash has value 4 and reads kInfo[4]. A row out of place would give a category another one's
// texts.
constexpr Info kInfo[] = {
    {CleanCategory::systemCaches, "systemCaches", "System Caches", "internaldrive", "blue",
     "Application cache files from ~/Library/Caches"},
    {CleanCategory::browserCaches, "browserCaches", "Browser Caches", "globe", "orange",
     "Chrome, Safari, Firefox, Edge and other browser caches"},
    {CleanCategory::developerTools, "developerTools", "Developer Tools", "hammer", "purple",
     "Xcode DerivedData, npm, pip, cargo, go, gradle caches"},
    {CleanCategory::systemLogs, "systemLogs", "System Logs", "doc.text", "yellow", "Application and system log files"},
    {CleanCategory::trash, "trash", "Trash", "trash", "gray", "Items in your Trash"},
    {CleanCategory::downloads, "downloads", "Downloads", "arrow.down.circle", "green",
     "Installer files (.dmg, .pkg, .iso) in Downloads"},
    {CleanCategory::projectArtifacts, "projectArtifacts", "Project Artifacts", "shippingbox", "indigo",
     "node_modules, build, target, dist, .venv and 29 more"},
    {CleanCategory::dsStore, "dsStore", "Finder Metadata", "doc", "pink",
     ".DS_Store files scattered across your home directory"},
    {CleanCategory::savedState, "savedState", "Saved States", "clock.arrow.circlepath", "teal",
     "Saved application states from ~/Library/Saved Application State"},
    {CleanCategory::largeFiles, "largeFiles", "Large Files", "exclamationmark.triangle", "red",
     "Files larger than 100 MB not modified in 90+ days"},
};

const Info& info(CleanCategory c) { return kInfo[static_cast<std::size_t>(c)]; }

}  // namespace

const std::vector<CleanCategory>& allCleanCategories() {
    // Built on the first call from the table's order; later calls return a reference to the same
    // vector.
    static const std::vector<CleanCategory> all = [] {
        std::vector<CleanCategory> v;
        for (const Info& i : kInfo) v.push_back(i.category);
        return v;
    }();
    return all;
}

std::string_view rawValue(CleanCategory c) { return info(c).raw; }
std::optional<CleanCategory> cleanCategoryFromRawValue(std::string_view raw) {
    for (const Info& i : kInfo)
        if (i.raw == raw) return i.category;
    return std::nullopt;
}
std::string_view displayName(CleanCategory c) { return info(c).displayName; }
std::string_view icon(CleanCategory c) { return info(c).icon; }
std::string_view color(CleanCategory c) { return info(c).color; }
std::string_view description(CleanCategory c) { return info(c).description; }
bool isReportOnly(CleanCategory c) { return c == CleanCategory::trash; }

CleanItem CleanItem::make(std::filesystem::path url, std::string displayName, std::int64_t sizeBytes,
                          std::optional<FileDate> modificationDate, CleanCategory category, bool isRecommended) {
    CleanItem item{Uuid::random(),   std::move(url), std::move(displayName), sizeBytes,
                   modificationDate, category,       isRecommended};
    // Reads item.url, since the parameter was moved from above.
    item.identity = Platform::identityOf(item.url);
    return item;
}

CleanScanResult CleanScanResult::make(CleanCategory category, std::vector<CleanItem> items) {
    return CleanScanResult{Uuid::random(), category, std::move(items)};
}

std::int64_t CleanScanResult::totalSize() const {
    std::int64_t total = 0;
    // No items give 0. A sum beyond 64 bits ends the process instead of wrapping to a wrong total.
    for (const CleanItem& item : items)
        if (__builtin_add_overflow(total, item.sizeBytes, &total)) std::abort();
    return total;
}

}  // namespace DiskCleanerKit
