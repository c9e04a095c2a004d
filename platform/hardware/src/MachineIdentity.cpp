/*
 * Finds names for the processor and the machine in cpuinfo, the device tree and the DMI files. One
 * pass over cpuinfo collects the candidates, from which the readers choose by preference: a brand,
 * then the board model, then the decoded cores. Firmware texts go through one filter that trims
 * them and refuses placeholders. The device-tree model names a machine by itself; otherwise vendor
 * and product are joined, with the processor standing in for a missing product. Nothing is kept
 * between calls, so each one reads the files again.
 */
#include "Platform/MachineIdentity.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <vector>

#include "BaseKit/Utf8Sanitize.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace {

// Firmware values are at most a few dozen bytes; a longer file is not a name.
constexpr std::size_t maxFirmwareBytes = 4096;

// Returns at most maxFirmwareBytes and cuts off the rest. A file that opens but is empty gives an
// empty string, not an empty optional.
std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(maxFirmwareBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets the stream's fail bit, which is expected here; gcount
    // tells how much really arrived.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Device-tree strings end in NUL, DMI values in a line break; some firmware pads with
// blanks or NULs on either side.
std::optional<std::string> firmwareName(const std::filesystem::path& path) {
    const auto raw = readSmallFile(path);
    if (!raw) return std::nullopt;
    std::string_view text = SysfsRead::trim(*raw);
    // The second trim removes blanks that stood before the NUL: "Board \0junk" becomes "Board".
    // Without a NUL, find returns npos and the whole text is kept.
    text = SysfsRead::trim(text.substr(0, text.find('\0')));
    if (text.empty() || isPlaceholderFirmwareText(text)) return std::nullopt;
    return BaseKit::sanitizeUtf8(text);
}

// Folds only the ASCII letters, so the result does not depend on the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The implementer is part of the key because each vendor numbers its parts independently.
struct CorePart {
    unsigned implementer;
    unsigned part;
    std::string_view name;
};

// An empty name means an unknown implementer, and readCpuinfoNames then records no core for it.
std::string_view implementerName(unsigned implementer) {
    switch (implementer) {
        case 0x41: return "ARM";
        case 0x42: return "Broadcom";
        case 0x43: return "Cavium";
        case 0x46: return "Fujitsu";
        case 0x48: return "HiSilicon";
        case 0x4e: return "NVIDIA";
        case 0x50: return "APM";
        case 0x51: return "Qualcomm";
        case 0x53: return "Samsung";
        case 0x61: return "Apple";
        case 0x69: return "Intel";
        case 0x6d: return "Microsoft";
        case 0x70: return "Phytium";
        case 0xc0: return "Ampere";
    }
    return {};
}

// The cores arm64 kernels name only by number (they print no "model name"); the
// numbers are the MIDR fields the vendors publish.
constexpr std::array<CorePart, 50> corePartNames{{
    {0x41, 0xb76, "ARM1176"},      {0x41, 0xc05, "Cortex-A5"},     {0x41, 0xc07, "Cortex-A7"},
    {0x41, 0xc08, "Cortex-A8"},    {0x41, 0xc09, "Cortex-A9"},     {0x41, 0xc0d, "Cortex-A17"},
    {0x41, 0xc0e, "Cortex-A17"},   {0x41, 0xc0f, "Cortex-A15"},    {0x41, 0xd01, "Cortex-A32"},
    {0x41, 0xd02, "Cortex-A34"},   {0x41, 0xd03, "Cortex-A53"},    {0x41, 0xd04, "Cortex-A35"},
    {0x41, 0xd05, "Cortex-A55"},   {0x41, 0xd06, "Cortex-A65"},    {0x41, 0xd07, "Cortex-A57"},
    {0x41, 0xd08, "Cortex-A72"},   {0x41, 0xd09, "Cortex-A73"},    {0x41, 0xd0a, "Cortex-A75"},
    {0x41, 0xd0b, "Cortex-A76"},   {0x41, 0xd0c, "Neoverse-N1"},   {0x41, 0xd0d, "Cortex-A77"},
    {0x41, 0xd0e, "Cortex-A76AE"}, {0x41, 0xd40, "Neoverse-V1"},   {0x41, 0xd41, "Cortex-A78"},
    {0x41, 0xd42, "Cortex-A78AE"}, {0x41, 0xd44, "Cortex-X1"},     {0x41, 0xd46, "Cortex-A510"},
    {0x41, 0xd47, "Cortex-A710"},  {0x41, 0xd48, "Cortex-X2"},     {0x41, 0xd49, "Neoverse-N2"},
    {0x41, 0xd4a, "Neoverse-E1"},  {0x41, 0xd4b, "Cortex-A78C"},   {0x41, 0xd4d, "Cortex-A715"},
    {0x41, 0xd4e, "Cortex-X3"},    {0x41, 0xd4f, "Neoverse-V2"},   {0x41, 0xd80, "Cortex-A520"},
    {0x41, 0xd81, "Cortex-A720"},  {0x41, 0xd82, "Cortex-X4"},     {0x41, 0xd84, "Neoverse-V3"},
    {0x41, 0xd8e, "Neoverse-N3"},  {0x51, 0x802, "Kryo 3XX Gold"}, {0x51, 0x803, "Kryo 3XX Silver"},
    {0x51, 0x804, "Kryo 4XX Gold"}, {0x51, 0x805, "Kryo 4XX Silver"}, {0x51, 0x001, "Oryon"},
    {0x61, 0x022, "Icestorm"},     {0x61, 0x023, "Firestorm"},     {0x61, 0x032, "Blizzard"},
    {0x61, 0x033, "Avalanche"},    {0xc0, 0xac3, "AmpereOne"},
}};

// from_chars does not accept a "0x" prefix in base 16, so it is taken off first. "0xd08" and "d08"
// both give 3336, while "0x" alone or trailing characters give nothing.
std::optional<unsigned> hexNumber(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// 0x41 with 0xd08 gives "ARM Cortex-A72", and 0x41 with the unlisted 0x123 gives "ARM part 0x123".
// The implementer should be a known one, or the result starts with a blank.
std::string corePartName(unsigned implementer, unsigned part) {
    const std::string vendor(implementerName(implementer));
    for (const CorePart& row : corePartNames) {
        if (row.implementer == implementer && row.part == part) return vendor + " " + std::string(row.name);
    }
    // Eight digits hold any 32-bit value. to_chars writes no terminator, so the string is built
    // from the returned end.
    char hex[8];
    const auto [end, error] = std::to_chars(hex, hex + sizeof hex, part, 16);
    return vendor + " part 0x" + std::string(hex, error == std::errc() ? end : hex);
}

// The fields of <proc>/cpuinfo that name a processor, each the first that has a value.
struct CpuinfoNames {
    // Unset means no such line was seen; an empty string means the line was there without a value.
    // brandOf treats the two differently.
    std::optional<std::string> modelName;
    std::optional<std::string> hardware;
    std::optional<std::string> model;
    /// The distinct cores of the "CPU implementer" and "CPU part" lines, in order.
    std::vector<std::string> cores;
};

std::optional<CpuinfoNames> readCpuinfoNames(const SystemRoots& roots) {
    std::ifstream in(roots.proc / "cpuinfo");
    if (!in) return std::nullopt;
    CpuinfoNames names;
    // The implementer of the processor block being read; 0 (no vendor) until its line.
    unsigned implementer = 0;
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        // Skips the blank lines between processor blocks.
        if (colon == std::string::npos) continue;
        const std::string_view key = SysfsRead::trim(std::string_view(line).substr(0, colon));
        const std::string_view value = SysfsRead::trim(std::string_view(line).substr(colon + 1));
        // Each block must name its own implementer; otherwise a part number could be paired with
        // the vendor of the block before.
        if (key == "processor") implementer = 0;
        if (value.empty()) {
            // An empty brand is the kernel saying it has none; later lines do not fill it in.
            if (key == "model name" && !names.modelName) names.modelName = std::string();
            continue;
        }
        // Keys are compared with their case: "Model" names the board, while the x86 "model" line
        // holds a number and is passed over.
        if (key == "model name" && !names.modelName)
            names.modelName = BaseKit::sanitizeUtf8(value);
        else if (key == "Hardware" && !names.hardware)
            names.hardware = BaseKit::sanitizeUtf8(value);
        else if (key == "Model" && !names.model)
            names.model = BaseKit::sanitizeUtf8(value);
        else if (key == "CPU implementer") implementer = hexNumber(value).value_or(0);
        else if (key == "CPU part" && !implementerName(implementer).empty()) {
            // The implementer line must come before the part line within a block. A part that is
            // not a hexadecimal number adds no core.
            if (const auto part = hexNumber(value)) {
                std::string core = corePartName(implementer, *part);
                // Eight processors of two kinds leave two entries, in the order they first appear.
                if (std::find(names.cores.begin(), names.cores.end(), core) == names.cores.end())
                    names.cores.push_back(std::move(core));
            }
        }
    }
    return names;
}

}  // namespace

// Compares the whole text, so "oem" is refused but "OEM Board 5" passes. Blanks at the ends would
// prevent a match, so callers trim first.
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

namespace {

std::optional<std::string> brandOf(const CpuinfoNames& names) {
    if (names.modelName) {
        // An empty brand ends the search here, without falling back to the hardware line.
        if (names.modelName->empty()) return std::nullopt;
        return names.modelName;
    }
    return names.hardware;
}

}  // namespace

// Gives the brand alone; the board model and the cores are left to readProcessorName.
std::optional<std::string> readProcessorBrand(const SystemRoots& roots) {
    const auto names = readCpuinfoNames(roots);
    if (!names) return std::nullopt;
    return brandOf(*names);
}

namespace {

// The processor as <proc>/cpuinfo names it: brand, board model, or its cores.
std::optional<std::string> cpuinfoProcessorName(const SystemRoots& roots) {
    const auto names = readCpuinfoNames(roots);
    if (!names) return std::nullopt;
    if (auto brand = brandOf(*names)) return brand;
    if (names->model) return names->model;
    if (names->cores.empty()) return std::nullopt;
    std::string joined;
    // Two kinds of core give, for example, "ARM Cortex-A55 + ARM Cortex-A76".
    for (const std::string& core : names->cores) joined += (joined.empty() ? "" : " + ") + core;
    return joined;
}

}  // namespace

// The architecture comes last, as it says the least about the processor.
std::optional<std::string> readProcessorName(const SystemRoots& roots) {
    if (auto name = cpuinfoProcessorName(roots)) return name;
    if (auto tree = firmwareName(roots.sys / "firmware/devicetree/base/model")) return tree;
    return firmwareName(roots.proc / "sys/kernel/arch");
}

std::optional<MachineName> readMachineNameParts(const SystemRoots& roots) {
    // A device-tree model is used as the full name: the DMI files are not read and the other
    // fields stay empty.
    if (auto tree = firmwareName(roots.sys / "firmware/devicetree/base/model")) return MachineName{*tree, {}, {}};
    MachineName name;
    name.vendor = firmwareName(roots.sys / "class/dmi/id/sys_vendor");
    // Boards sold without a product name of their own ("To be filled by O.E.M.") are told
    // apart by what they carry: the processor. The architecture alone names no machine.
    auto product = firmwareName(roots.sys / "class/dmi/id/product_name");
    if (!product) {
        product = cpuinfoProcessorName(roots);
        // Set only on this path, so callers can tell a processor standing in for the product from
        // a real product name.
        name.processor = product;
    }
    if (name.vendor && product) {
        name.text = *name.vendor + " " + *product;
    } else if (product || name.vendor) {
        // One of the two is enough: a vendor without product or processor is the whole name.
        name.text = product ? *product : *name.vendor;
    } else {
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> readMachineName(const SystemRoots& roots) {
    if (auto parts = readMachineNameParts(roots)) return parts->text;
    return std::nullopt;
}

}  // namespace Platform
