/*
 * Describes the cleanup categories from one constant table and builds the items and scan results
 * that refer to them. The lookups by category go through info(), which uses the enum value as the
 * row index, while the lookup by raw string searches the rows. Items and results get a fresh
 * random id when made, and an item also records the identity of its path at that moment. The table
 * never changes, so the string views handed out stay valid for the whole run.
 */
#include "FullCleanerKit/FullCleanModel.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "BaseKit/ByteFormat.hpp"
#include "Platform/SecureRandom.hpp"

namespace FullCleanerKit {

namespace {

struct CategoryInfo {
    FullCleanCategory category;
    // Key that fullCleanCategoryFromRawValue matches exactly; it must be unique, because the first
    // matching row wins.
    std::string_view raw;
    std::string_view displayName;
    std::string_view icon;
    std::string_view color;
    // Command the category depends on; empty means none, which requiresTool turns into nullopt.
    std::string_view tool;
    bool reportOnly;
    std::string_view description;
};

// Rows must stand in the order of the enum's values, starting at 0 without gaps: info() indexes by
// value and never compares the category field. A row out of place would give one category
// another's texts and flags. The row order is also the order allFullCleanCategories returns.
constexpr CategoryInfo kCategories[] = {
    {FullCleanCategory::userSystemCaches, "userSystemCaches", "User Caches (Full)", "internaldrive", "blue", "",
     false, "Full ~/Library/Caches sweep, including bundles DiskCleanerKit skips in the sandbox"},
    {FullCleanCategory::appContainers, "appContainers", "App Container Caches", "shippingbox", "indigo", "", false,
     "Cache folders inside each app's ~/Library/Containers sandbox"},
    {FullCleanCategory::groupContainers, "groupContainers", "Group Container Caches", "square.stack.3d.up", "purple",
     "", false, "Cache folders inside ~/Library/Group Containers shared sandboxes"},
    {FullCleanCategory::appLeftovers, "appLeftovers", "Uninstalled App Leftovers", "trash.slash", "red", "", false,
     "Support, preference and cache files whose owning app is no longer installed"},
    {FullCleanCategory::simulatorRuntimes, "simulatorRuntimes", "Simulator Runtimes & Caches", "iphone.gen3",
     "orange", "", false, "Unavailable iOS/watchOS/tvOS simulator runtimes and stale device data"},
    {FullCleanCategory::xcodeDeviceSupport, "xcodeDeviceSupport", "Xcode Device Support", "ipad.and.iphone", "teal",
     "", false, "Per-OS-version symbol caches Xcode downloads for every attached device"},
    {FullCleanCategory::homebrewCache, "homebrewCache", "Homebrew Cache", "mug", "brown", "brew", false,
     "Downloaded bottles and old versions cleared by `brew cleanup` (needs Homebrew)"},
    {FullCleanCategory::goBuildCache, "goBuildCache", "Go Build Cache", "hammer", "cyan", "go", false,
     "Go's build and test object cache cleared by `go clean -cache` (needs Go)"},
    {FullCleanCategory::launchServices, "launchServices", "Launch Services Database", "arrow.triangle.2.circlepath",
     "gray", "", true, "Rebuild recommendation for a bloated Launch Services database (report-only)"},
};

// No bounds check: a category without a row would read past the table.
const CategoryInfo& info(FullCleanCategory category) {
    return kCategories[static_cast<std::size_t>(category)];
}

}  // namespace

Uuid Uuid::random() {
    Uuid id;
    (void)Platform::fillSecureRandom(id.bytes.data(), id.bytes.size());
    // Puts the version, 4 for random, in the high half of byte 6 and keeps the low half: 0xAB
    // becomes 0x4B.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    // Sets the top two bits of byte 8 to the variant 10 and keeps the other six: 0xFF becomes
    // 0xBF.
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

std::string Uuid::toString() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes go before these bytes, giving groups of 8, 4, 4, 4 and 12 uppercase hex digits,
        // 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
    return out;
}

const std::vector<FullCleanCategory>& allFullCleanCategories() {
    // Built on the first call and shared afterwards, so callers may hold on to the reference.
    static const std::vector<FullCleanCategory> all = [] {
        std::vector<FullCleanCategory> v;
        for (const CategoryInfo& c : kCategories) v.push_back(c.category);
        return v;
    }();
    return all;
}

std::string_view rawValue(FullCleanCategory category) { return info(category).raw; }

// The match is case-sensitive; an unknown or empty string gives nullopt.
std::optional<FullCleanCategory> fullCleanCategoryFromRawValue(std::string_view raw) {
    for (const CategoryInfo& c : kCategories)
        if (c.raw == raw) return c.category;
    return std::nullopt;
}

std::string_view displayName(FullCleanCategory category) { return info(category).displayName; }
std::string_view description(FullCleanCategory category) { return info(category).description; }
std::string_view icon(FullCleanCategory category) { return info(category).icon; }
std::string_view color(FullCleanCategory category) { return info(category).color; }

std::optional<std::string_view> requiresTool(FullCleanCategory category) {
    const std::string_view tool = info(category).tool;
    if (tool.empty()) return std::nullopt;
    return tool;
}

bool isReportOnly(FullCleanCategory category) { return info(category).reportOnly; }

std::optional<std::string_view> cleanupReachBeyondItem(FullCleanCategory category) {
    // "brew cleanup --prune=all" also uninstalls outdated versions of installed
    // formulae and casks, which live outside the cache folder the item shows.
    if (category == FullCleanCategory::homebrewCache)
        return "Also removes old versions of installed Homebrew formulae and casks.";
    return std::nullopt;
}

std::string fileByteCount(std::int64_t bytes) {
    return BaseKit::ByteFormat::size(bytes, BaseKit::ByteUnits::decimal);
}

FullCleanItem FullCleanItem::make(std::filesystem::path url, std::string displayName, std::int64_t sizeBytes,
                                  std::optional<FileDate> modificationDate, FullCleanCategory category,
                                  bool isRecommended) {
    FullCleanItem item{Uuid::random(),   std::move(url), std::move(displayName), sizeBytes,
                       modificationDate, category,       isRecommended,          {}};
    // Must read item.url: the url parameter was moved from above.
    item.identity = Platform::identityOf(item.url);
    return item;
}

FullCleanScanResult FullCleanScanResult::make(FullCleanCategory category, std::vector<FullCleanItem> items) {
    return FullCleanScanResult{Uuid::random(), category, std::move(items)};
}

// An empty result totals 0.
std::int64_t FullCleanScanResult::totalSize() const {
    std::int64_t total = 0;
    for (const FullCleanItem& item : items) {
        // Real file sizes cannot reach this; an overflow is a fault in the caller.
        if (__builtin_add_overflow(total, item.sizeBytes, &total)) std::abort();
    }
    return total;
}

}  // namespace FullCleanerKit

// Multiplying one half by an odd constant before the XOR keeps equal halves from cancelling to 0:
// with both halves 1 the result is 0x9E3779B97F4A7C14. The memcpy calls avoid alignment trouble
// but make the value depend on the machine's byte order, so it suits in-memory tables, not
// storage.
std::size_t std::hash<FullCleanerKit::Uuid>::operator()(const FullCleanerKit::Uuid& id) const noexcept {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, id.bytes.data(), 8);
    std::memcpy(&b, id.bytes.data() + 8, 8);
    return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL));
}
