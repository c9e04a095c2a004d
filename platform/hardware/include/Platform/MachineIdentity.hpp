#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// Firmware fill-ins that name nothing ("To be filled by O.E.M.", "System Product Name",
/// "Default string", "Not Specified", "None", "O.E.M.", …), compared without regard to
/// case. Such values count as missing.
bool isPlaceholderFirmwareText(std::string_view text);

/// The machine's name, wherever one is shown or grouped by (the model of the benchmark
/// header, the leaderboard's key): the device-tree model (<sys>/firmware/devicetree/base/model),
/// else the DMI vendor (<sys>/class/dmi/id/sys_vendor) followed by the DMI product name
/// (product_name), or, when the product is missing, by the processor's name from
/// <proc>/cpuinfo (as readProcessorName, without its firmware and architecture fallbacks);
/// either part alone when the other is missing. Values are cut at an inner NUL, NULs,
/// blanks, tabs and line breaks trimmed, invalid UTF-8 replaced; empty and placeholder
/// values count as missing. Absent when no source names the machine: never the
/// architecture alone.
std::optional<std::string> readMachineName(const SystemRoots& roots = {});

/// The machine's name (as readMachineName) with the parts it was made of.
struct MachineName {
    std::string text;
    /// The DMI vendor, when the name starts with it.
    std::optional<std::string> vendor;
    /// The processor's name, when it stands in the name in place of a product name.
    std::optional<std::string> processor;
};
std::optional<MachineName> readMachineNameParts(const SystemRoots& roots = {});

/// The processor's name from <proc>/cpuinfo: the first "model name" (x86 and most
/// others), else the first "Hardware" (older ARM kernels), trimmed, invalid UTF-8
/// replaced. Absent when the file cannot be read or names no processor.
std::optional<std::string> readProcessorBrand(const SystemRoots& roots = {});

/// What to call the processor in a title, from the first source that names it: the
/// cpuinfo brand (readProcessorBrand), else the first "Model" line of <proc>/cpuinfo
/// (ARM boards), else the cores its "CPU implementer" and "CPU part" lines name
/// ("ARM Cortex-A76", several kinds joined with " + " in the order listed; a part
/// missing from the table as "ARM part 0xd99"), else the device-tree model, else the
/// architecture (<proc>/sys/kernel/arch). Absent when none of them reads.
std::optional<std::string> readProcessorName(const SystemRoots& roots = {});

}  // namespace Platform
