/*
 * Extracts disk, security and battery facts from the output of system commands. Disk data is
 * decoded as a property list and read through helpers that check each node's type, while the other
 * parsers search plain text. Output that is not recognised gives an absent or empty result, so
 * callers can tell an unknown state from one that is off. The functions share no state and can be
 * called in any order.
 */
#include "HealthKit/HealthParsers.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>

namespace HealthKit::HealthParsers {

namespace {

// Freeing the root frees the whole tree. Nodes fetched from it are borrowed and must not be used
// after the root is gone.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

PlistPtr decode(std::span<const std::uint8_t> bytes) {
    // The library takes a 32-bit length, so larger input is refused rather than cut by the cast
    // below.
    if (bytes.empty() || bytes.size() > UINT32_MAX) return nullptr;
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &root);
    return PlistPtr(root);
}

bool isDict(plist_t node) {
    return node && plist_get_node_type(node) == PLIST_DICT;
}

// The library returns an allocated copy, which is copied into a std::string and then freed here.
std::optional<std::string> text(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    if (!value) return std::nullopt;
    std::string out(value);
    std::free(value);
    return out;
}

// A number of any kind (integer, real, boolean) as a signed integer; reals truncate.
std::optional<std::int64_t> integer(plist_t node) {
    if (!node) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return static_cast<std::int64_t>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        // Converting a double outside the 64-bit range is undefined, so the range is checked
        // first. The form of the test also refuses NaN.
        if (!(value > -9.2e18 && value < 9.2e18)) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value ? 1 : 0;
    }
    default:
        return std::nullopt;
    }
}

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, so bytes above 127 have to pass through unsigned
    // char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

std::string_view trimHorizontal(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

}  // namespace

// One entry that is not a dictionary makes the whole list empty, which is why the first loop
// checks them all before any is read. A dictionary without a text identifier is only skipped.
std::vector<std::string> wholeDisks(std::span<const std::uint8_t> diskutilList) {
    const PlistPtr root = decode(diskutilList);
    if (!isDict(root.get())) return {};
    plist_t all = plist_dict_get_item(root.get(), "AllDisksAndPartitions");
    if (!all || plist_get_node_type(all) != PLIST_ARRAY) return {};
    const std::uint32_t count = plist_array_get_size(all);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!isDict(plist_array_get_item(all, i))) return {};
    }
    std::vector<std::string> disks;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (auto id = text(plist_dict_get_item(plist_array_get_item(all, i), "DeviceIdentifier")))
            disks.push_back(std::move(*id));
    }
    return disks;
}

// Only the device identifier is required. Missing names become empty text, and missing attributes
// stay absent. A TEMPERATURE of 300, for example, becomes 26.85 degrees Celsius.
std::optional<DiskHealth> diskHealth(std::span<const std::uint8_t> diskutilPlist) {
    const PlistPtr root = decode(diskutilPlist);
    if (!isDict(root.get())) return std::nullopt;
    auto device = text(plist_dict_get_item(root.get(), "DeviceIdentifier"));
    if (!device) return std::nullopt;
    DiskHealth disk;
    disk.device = std::move(*device);
    plist_t attributes = plist_dict_get_item(root.get(), "SMARTDeviceSpecificKeysMayVaryNotGuaranteed");
    // Clearing the pointer makes each attribute lookup below return absent when the value is
    // missing or is not a dictionary.
    if (!isDict(attributes)) attributes = nullptr;
    auto attribute = [&](const char* key) -> std::optional<std::int64_t> {
        return attributes ? integer(plist_dict_get_item(attributes, key)) : std::nullopt;
    };
    // Kelvin; values below 201 are placeholders some drives report.
    if (const auto kelvin = attribute("TEMPERATURE"); kelvin && *kelvin >= 201)
        disk.temperatureCelsius = static_cast<double>(*kelvin) - 273.15;
    disk.name = text(plist_dict_get_item(root.get(), "MediaName")).value_or("");
    disk.smartStatus = text(plist_dict_get_item(root.get(), "SMARTStatus")).value_or("");
    disk.hasAttributes = attributes && plist_dict_get_size(attributes) > 0;
    disk.wearPercent = attribute("PERCENTAGE_USED");
    disk.sparePercent = attribute("AVAILABLE_SPARE");
    disk.mediaErrors = attribute("MEDIA_ERRORS_0");
    return disk;
}

// The text must name the feature before its state is believed. "disabled" is tested first, so
// output that contains both words counts as off.
std::optional<bool> systemIntegrityProtection(std::string_view input) {
    const std::string s = lower(input);
    if (!contains(s, "system integrity protection")) return std::nullopt;
    if (contains(s, "disabled")) return false;
    if (contains(s, "enabled")) return true;
    return std::nullopt;
}

// Here the "on" wording is tested first. Text such as "FileVault is On." gives true, and a mention
// of FileVault with none of the four phrases gives an absent result.
std::optional<bool> fileVault(std::string_view input) {
    const std::string s = lower(input);
    if (!contains(s, "filevault")) return std::nullopt;
    if (contains(s, "is on") || contains(s, "is enabled")) return true;
    if (contains(s, "is off") || contains(s, "is disabled")) return false;
    return std::nullopt;
}

std::optional<bool> gatekeeper(std::string_view input) {
    const std::string s = lower(input);
    if (!contains(s, "assessments")) return std::nullopt;
    if (contains(s, "disabled")) return false;
    if (contains(s, "enabled")) return true;
    return std::nullopt;
}

// Reads the digits right after the marker: "State = 2" gives true and "State = 0" gives false. The
// marker is case-sensitive, unlike in the checks above.
std::optional<bool> firewall(std::string_view input) {
    static constexpr std::string_view marker = "State = ";
    const auto at = input.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = input.substr(at + marker.size());
    std::size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    if (n == 0) return std::nullopt;
    std::uint64_t value = 0;
    const auto result = std::from_chars(rest.data(), rest.data() + n, value);
    // A number too large for 64 bits is reported as an error and treated as unknown.
    if (result.ec != std::errc{}) return std::nullopt;
    return value > 0;
}

// Returns the text after the first line that starts with "condition:" in any letter case, so "
// Condition: Normal" gives "Normal". If that line has no value the search stops with an absent
// result.
std::optional<std::string> batteryCondition(std::string_view input) {
    std::size_t start = 0;
    while (start <= input.size()) {
        const auto end = std::min(input.find('\n', start), input.size());
        const std::string_view line = trimHorizontal(input.substr(start, end - start));
        // On the last line end equals the input size, so start moves one past it and the loop
        // ends.
        start = end + 1;
        if (line.size() < 10 || lower(line.substr(0, 10)) != "condition:") continue;
        const std::string_view value = trimHorizontal(line.substr(10));
        if (value.empty()) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace HealthKit::HealthParsers
