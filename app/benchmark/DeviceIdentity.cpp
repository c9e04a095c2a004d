/*
 * Works out what machine the program runs on, in the form leaderboard rows use: a readable name, a
 * chip and core counts. Reading and deciding are kept apart: readSources gathers what the system
 * under the given roots reports, and resolve turns those values into an identity by falling back
 * from one source to the next. The built-in catalogue, keyed by model identifier, fills gaps both
 * in resolve and in the static displayName, which builds a label from plain values. The two also
 * share one whole-word test, so that a processor already named is not named again.
 */
#include "DeviceIdentity.hpp"

#include <vector>

#include "BaseKit/Utf8Sanitize.hpp"
#include "MonitorKit/ChipFrequency.hpp"
#include "MonitorKit/SystemInfo.hpp"
#include "Platform/LinuxSysctl.hpp"
#include "Platform/MachineIdentity.hpp"

namespace ZelkorPro {

namespace {

// ASCII only, so each byte of a multi-byte UTF-8 character counts as a word boundary.
bool isWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `part` stands in `text` as whole words: "M2" in "MacBook Air M2", not in "SM200".
bool namesAsWords(std::string_view text, std::string_view part) {
    // The empty case must leave here: find would match an empty part, and front() and back() below
    // need at least one character.
    if (part.empty()) return false;
    // The search resumes one character after a failed match, so a later or overlapping occurrence
    // still counts. For "M2" in "SM200" the match at 1 follows the letter S and is refused, and no
    // other is found. A side of the part that is itself punctuation needs no boundary in the text.
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        const bool startsWord = at == 0 || !isWordCharacter(text[at - 1]) || !isWordCharacter(part.front());
        const std::size_t end = at + part.size();
        const bool endsWord = end == text.size() || !isWordCharacter(text[end]) || !isWordCharacter(part.back());
        if (startsWord && endsWord) return true;
    }
    return false;
}

}  // namespace

// Cuts at the first NUL, since text read from the system may carry a terminator and padding;
// without one, find gives npos and the whole text stays. "Apple M2" becomes "M2", while "Apple "
// alone leaves nothing and gives nullopt, so a returned brand is never an empty string.
std::optional<std::string> brandFrom(std::string_view text) {
    std::string brand(text.substr(0, text.find('\0')));
    brand = BaseKit::sanitizeUtf8(brand);
    // rfind with position 0 tests only the start of the string; 6 is the length of "Apple " with
    // its space.
    if (brand.rfind("Apple ", 0) == 0) brand.erase(0, 6);
    if (brand.empty()) return std::nullopt;
    return brand;
}

std::optional<std::string> readCpuBrand(const Platform::SystemRoots& roots) {
    const auto brand = Platform::readProcessorBrand(roots);
    if (!brand) return std::nullopt;
    return brandFrom(*brand);
}

const std::map<std::string, DeviceIdentity::CatalogEntry, std::less<>>& DeviceIdentity::catalog() {
    static const auto table = [] {
        struct Row {
            std::vector<const char*> ids;
            const char* name;
            const char* chip;
            int gpu;
        };
        // The GPU count is held per model because the chip does not settle it: "iPhone14,5" and
        // "iPhone14,2" share a chip but have 4 and 5 cores.
        const std::vector<Row> rows{
            {{"iPhone12,1"}, "iPhone 11", "A13 Bionic", 4},
            {{"iPhone12,3"}, "iPhone 11 Pro", "A13 Bionic", 4},
            {{"iPhone12,5"}, "iPhone 11 Pro Max", "A13 Bionic", 4},
            {{"iPhone12,8"}, "iPhone SE (2nd gen)", "A13 Bionic", 4},
            {{"iPhone13,1"}, "iPhone 12 mini", "A14 Bionic", 4},
            {{"iPhone13,2"}, "iPhone 12", "A14 Bionic", 4},
            {{"iPhone13,3"}, "iPhone 12 Pro", "A14 Bionic", 4},
            {{"iPhone13,4"}, "iPhone 12 Pro Max", "A14 Bionic", 4},
            {{"iPhone14,4"}, "iPhone 13 mini", "A15 Bionic", 4},
            {{"iPhone14,5"}, "iPhone 13", "A15 Bionic", 4},
            {{"iPhone14,2"}, "iPhone 13 Pro", "A15 Bionic", 5},
            {{"iPhone14,3"}, "iPhone 13 Pro Max", "A15 Bionic", 5},
            {{"iPhone14,6"}, "iPhone SE (3rd gen)", "A15 Bionic", 4},
            {{"iPhone14,7"}, "iPhone 14", "A15 Bionic", 5},
            {{"iPhone14,8"}, "iPhone 14 Plus", "A15 Bionic", 5},
            {{"iPhone15,2"}, "iPhone 14 Pro", "A16 Bionic", 5},
            {{"iPhone15,3"}, "iPhone 14 Pro Max", "A16 Bionic", 5},
            {{"iPhone15,4"}, "iPhone 15", "A16 Bionic", 5},
            {{"iPhone15,5"}, "iPhone 15 Plus", "A16 Bionic", 5},
            {{"iPhone16,1"}, "iPhone 15 Pro", "A17 Pro", 6},
            {{"iPhone16,2"}, "iPhone 15 Pro Max", "A17 Pro", 6},
            {{"iPhone17,3"}, "iPhone 16", "A18", 5},
            {{"iPhone17,4"}, "iPhone 16 Plus", "A18", 5},
            {{"iPhone17,1"}, "iPhone 16 Pro", "A18 Pro", 6},
            {{"iPhone17,2"}, "iPhone 16 Pro Max", "A18 Pro", 6},
            {{"iPhone17,5"}, "iPhone 16e", "A18", 4},
            {{"iPhone18,3"}, "iPhone 17", "A19", 5},
            {{"iPhone18,4"}, "iPhone Air", "A19 Pro", 5},
            {{"iPhone18,1"}, "iPhone 17 Pro", "A19 Pro", 6},
            {{"iPhone18,2"}, "iPhone 17 Pro Max", "A19 Pro", 6},
            {{"iPhone18,5"}, "iPhone 17e", "A19", 4},
            {{"iPad13,18", "iPad13,19"}, "iPad (10th gen)", "A14 Bionic", 4},
            {{"iPad15,7", "iPad15,8"}, "iPad (A16)", "A16", 4},
            {{"iPad14,1", "iPad14,2"}, "iPad mini (6th gen)", "A15 Bionic", 5},
            {{"iPad16,1", "iPad16,2"}, "iPad mini (A17 Pro)", "A17 Pro", 5},
            {{"iPad13,1", "iPad13,2"}, "iPad Air (4th gen)", "A14 Bionic", 4},
            {{"iPad13,16", "iPad13,17"}, "iPad Air (5th gen)", "M1", 8},
            {{"iPad14,8", "iPad14,9"}, "iPad Air 11-inch (M2)", "M2", 9},
            {{"iPad14,10", "iPad14,11"}, "iPad Air 13-inch (M2)", "M2", 9},
            {{"iPad15,3", "iPad15,4"}, "iPad Air 11-inch (M3)", "M3", 9},
            {{"iPad15,5", "iPad15,6"}, "iPad Air 13-inch (M3)", "M3", 9},
            {{"iPad16,8", "iPad16,9"}, "iPad Air 11-inch (M4)", "M4", 9},
            {{"iPad16,10", "iPad16,11"}, "iPad Air 13-inch (M4)", "M4", 9},
            {{"iPad13,4", "iPad13,5", "iPad13,6", "iPad13,7"}, "iPad Pro 11-inch (3rd gen)", "M1", 8},
            {{"iPad13,8", "iPad13,9", "iPad13,10", "iPad13,11"}, "iPad Pro 12.9-inch (5th gen)", "M1", 8},
            {{"iPad14,3", "iPad14,4"}, "iPad Pro 11-inch (4th gen)", "M2", 10},
            {{"iPad14,5", "iPad14,6"}, "iPad Pro 12.9-inch (6th gen)", "M2", 10},
            {{"iPad16,3", "iPad16,4"}, "iPad Pro 11-inch (M4)", "M4", 10},
            {{"iPad16,5", "iPad16,6"}, "iPad Pro 13-inch (M4)", "M4", 10},
            {{"iPad17,1", "iPad17,2"}, "iPad Pro 11-inch (M5)", "M5", 10},
            {{"iPad17,3", "iPad17,4"}, "iPad Pro 13-inch (M5)", "M5", 10},
        };
        std::map<std::string, CatalogEntry, std::less<>> map;
        for (const Row& row : rows) {
            // Each identifier gets its own entry. emplace keeps the first one, so a repeated
            // identifier further down would be ignored.
            for (const char* id : row.ids) map.emplace(id, CatalogEntry{row.name, row.chip, row.gpu});
        }
        return map;
    }();
    return table;
}

DeviceIdentity DeviceIdentity::resolve(const Sources& sources) {
    const auto& table = catalog();
    // The entry pointer taken from this lookup stays valid because the table is a static that is
    // never changed after it is built.
    const auto found = table.find(sources.model);
    const CatalogEntry* entry = found == table.end() ? nullptr : &found->second;
    DeviceIdentity identity;
    identity.model = sources.model;
    identity.cpuCores = sources.cpuCores;
    // An absent architecture compares unequal to every model, so a non-empty model is then used as
    // the name.
    const bool onlyArchitecture = sources.model.empty() || sources.model == sources.architecture;
    identity.name = sources.productName ? *sources.productName
                    : entry             ? entry->name
                    : onlyArchitecture  ? std::string(unknownMachineName)
                                        : sources.model;
    identity.chip = sources.brand        ? *sources.brand
                    : entry              ? entry->chip
                    : sources.tableChip ? *sources.tableChip
                                         : std::string();
    // A reported count of zero or less is treated as not reported: 0 on "iPad14,8" gives the
    // catalogue's 9, and on a model outside the catalogue gives 0.
    identity.gpuCores = sources.gpuCores && *sources.gpuCores > 0 ? *sources.gpuCores : entry ? entry->gpuCores : 0;
    // A name made of the processor would name it twice beside the chip in every viewer's row.
    const bool nameHoldsChip = sources.productName && sources.productProcessor && !identity.chip.empty() &&
                               namesAsWords(*sources.productProcessor, identity.chip);
    // The chip is looked for inside the processor's name rather than compared with it, because the
    // brand may have lost its "Apple " prefix. If the chip is not found there, the full name is
    // kept so that the processor is not lost. With no vendor the shared name is empty.
    identity.sharedName = nameHoldsChip ? sources.productVendor.value_or(std::string()) : identity.name;
    return identity;
}

DeviceIdentity::Sources DeviceIdentity::readSources(const Platform::SystemRoots& roots) {
    namespace SystemInfo = MonitorKit::SystemInfo;
    const Platform::LinuxSysctl sysctl(roots);
    Sources sources;
    sources.model = SystemInfo::readModelIdentifier(sysctl);
    sources.cpuCores = SystemInfo::readLogicalCoreCount(sysctl);
    // The three name parts are set together or not at all; resolve needs the processor part to
    // tell whether the name was made from it.
    if (auto name = Platform::readMachineNameParts(roots)) {
        sources.productName = name->text;
        sources.productProcessor = name->processor;
        sources.productVendor = name->vendor;
    }
    constexpr const char* architectureName = "hw.machine";
    sources.architecture = sysctl.text(architectureName);
    sources.brand = readCpuBrand(roots);
    sources.gpuCores = SystemInfo::readGpuCoreCount(roots);
    // Looks up by the model, so it has to follow the line that reads it.
    if (const auto row = MonitorKit::ChipFrequency::lookup(sources.model)) sources.tableChip = row->chipName;
    return sources;
}

// The sources are read on the first call, and later changes to the machine are not picked up.
// Initialisation of a local static is thread-safe.
const DeviceIdentity& DeviceIdentity::current() {
    static const DeviceIdentity identity = resolve(readSources());
    return identity;
}

// The catalogue fills only an empty name or chip, never the core counts. With no name or chip,
// model "iPad14,8" and counts 8 and 9, the label starts as "iPad Air 11-inch (M2)"; "M2" already
// stands there between brackets, so it is not added, and the result is "iPad Air 11-inch (M2)
// (8CPU+9GPU)".
std::string DeviceIdentity::displayName(const std::string& name, const std::string& model, const std::string& chip,
                                        long long cpuCores, long long gpuCores) {
    const auto& table = catalog();
    const auto found = table.find(model);
    const CatalogEntry* entry = found == table.end() ? nullptr : &found->second;
    std::string label = !name.empty() ? name : entry ? entry->name : model;
    const std::string chipPart = !chip.empty() ? chip : entry ? entry->chip : std::string();
    if (!chipPart.empty() && !namesAsWords(label, chipPart)) label += (label.empty() ? "" : " ") + chipPart;
    std::string cores;
    if (cpuCores >= 1) cores = std::to_string(cpuCores) + "CPU";
    // Counts below 1 mean unknown and are left out, and the plus sign appears only between two
    // known counts: 0 and 18 give "18GPU".
    if (gpuCores >= 1) cores += (cores.empty() ? "" : "+") + std::to_string(gpuCores) + "GPU";
    if (!cores.empty()) label += (label.empty() ? "(" : " (") + cores + ")";
    return label;
}

}  // namespace ZelkorPro
