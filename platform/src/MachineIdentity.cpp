/*
 * Finds a product name and a processor name in files the kernel provides under the given sys and
 * proc roots. readProductName prefers the device tree and falls back to DMI; both go through
 * firmwareName, which trims the text and turns filler into no value. readProcessorBrand scans
 * cpuinfo line by line. Results pass through sanitizeUtf8, and a source that is missing or blank
 * gives nullopt, not an empty string.
 */
#include "Platform/MachineIdentity.hpp"

#include <array>
#include <fstream>

#include "Platform/Utf8Sanitize.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace {

// Firmware values are at most a few dozen bytes; a longer file is not a name.
constexpr std::size_t maxFirmwareBytes = 4096;

// Reads at most maxFirmwareBytes. A shorter file sets the stream's fail bit, but gcount still
// tells how many bytes arrived.
std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(maxFirmwareBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Device-tree strings end in NUL, DMI values in a line break; some firmware pads with
// blanks or NULs on either side.
std::optional<std::string> firmwareName(const std::filesystem::path& path) {
    const auto raw = readSmallFile(path);
    if (!raw) return std::nullopt;
    std::string_view text = SysfsRead::trim(*raw);
    // Cuts at the first NUL, then trims the blanks that stood before it: "Board \0\0" becomes
    // "Board". Without a NUL, find gives npos and the text stays whole.
    text = SysfsRead::trim(text.substr(0, text.find('\0')));
    if (text.empty() || isPlaceholderFirmwareText(text)) return std::nullopt;
    return sanitizeUtf8(text);
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// The whole text must match: "unknown" is filler, "Unknown Board 5" is not.
bool isPlaceholderFirmwareText(std::string_view text) {
    static constexpr std::array<std::string_view, 16> placeholders{
        "To be filled by O.E.M.", "To be filled by OEM", "System Product Name", "System manufacturer",
        "System Version",         "Default string",      "Not Specified",       "Not Applicable",
        "None",                   "O.E.M.",              "OEM",                 "Unknown",
        "N/A",                    "Type1ProductConfigId", "Undefined",          "Not Available"};
    for (std::string_view placeholder : placeholders) {
        if (equalsIgnoringCase(text, placeholder)) return true;
    }
    return false;
}

std::optional<std::string> readProductName(const SystemRoots& roots) {
    if (auto tree = firmwareName(roots.sys / "firmware/devicetree/base/model")) return tree;
    auto product = firmwareName(roots.sys / "class/dmi/id/product_name");
    // A vendor alone does not name a machine, whereas a product without a vendor is still
    // returned.
    if (!product) return std::nullopt;
    if (auto vendor = firmwareName(roots.sys / "class/dmi/id/sys_vendor")) return *vendor + " " + *product;
    return product;
}

std::optional<std::string> readProcessorBrand(const SystemRoots& roots) {
    std::ifstream in(roots.proc / "cpuinfo");
    if (!in) return std::nullopt;
    std::string line;
    std::optional<std::string> hardware;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string_view key = SysfsRead::trim(std::string_view(line).substr(0, colon));
        const std::string_view value = SysfsRead::trim(std::string_view(line).substr(colon + 1));
        // The first "model name" line decides, even when blank, and ends the scan.
        if (key == "model name") {
            if (value.empty()) return std::nullopt;
            return sanitizeUtf8(value);
        }
        // Only remembered, not returned, because a "model name" line may still follow.
        if (key == "Hardware" && !hardware && !value.empty()) hardware = sanitizeUtf8(value);
    }
    return hardware;
}

}  // namespace Platform
