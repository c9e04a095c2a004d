#pragma once

#include "Platform/SystemRoots.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ZelkorPro {

/// This machine in the terms of the leaderboard: model identifier, a readable name, the
/// chip and the core counts.
struct DeviceIdentity {
    std::string model;
    std::string name;
    std::string chip;
    int cpuCores = 0;
    int gpuCores = 0;  ///< 0 when unknown
    /// The name a shared run carries as its device name: `name`, less the processor when
    /// the name was made of it (the run carries the processor as its chip already).
    std::string sharedName;

    /// The name of a machine that reports nothing but its architecture.
    static constexpr const char* unknownMachineName = "Linux computer";

    struct CatalogEntry {
        std::string name;
        std::string chip;
        int gpuCores = 0;
    };

    /// What the machine reports about itself; every source may be missing.
    struct Sources {
        std::string model;
        int cpuCores = 0;
        std::optional<std::string> productName;
        std::optional<std::string> brand;
        std::optional<int> gpuCores;
        /// The chip name of the chip-frequency table's row for `model`, if any.
        std::optional<std::string> tableChip;
        /// The processor's name, when the product name was made of it in place of a product.
        std::optional<std::string> productProcessor;
        /// The vendor the product name starts with, if any.
        std::optional<std::string> productVendor;
        /// The kernel's name of the architecture; a model that is only this names no machine.
        std::optional<std::string> architecture;
    };

    /// This machine, worked out once per process: `resolve(readSources())`.
    static const DeviceIdentity& current();
    /// What the machine under `roots` reports: the model as the monitor engine's
    /// modelIdentifier reads it, the machine's name (Platform::readMachineName) as the
    /// product name, the processor brand, the core counts and the chip table's row.
    static Sources readSources(const Platform::SystemRoots& roots = {});
    /// The built-in catalogue of device models (phones and tablets), built once.
    static const std::map<std::string, CatalogEntry, std::less<>>& catalog();
    /// The identity from its sources: name = product name, else the catalogue's name,
    /// else the model, unless the model is only the architecture ("Linux computer" then);
    /// chip = brand, else the catalogue's chip, else the table's chip, else empty; GPU
    /// cores = the reported count, else the catalogue's, else 0.
    static DeviceIdentity resolve(const Sources& sources);
    /// "Name Chip (12CPU+18GPU)": each part only when present (see the leaderboard rows);
    /// the chip is left out when the name already names it, so no label says it twice.
    static std::string displayName(const std::string& name, const std::string& model, const std::string& chip,
                                   long long cpuCores, long long gpuCores);

    std::string displayName() const { return displayName(name, model, chip, cpuCores, gpuCores); }

    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

/// The processor's name (Platform::readProcessorBrand) as the leaderboard names chips:
/// a leading "Apple " dropped; none when empty.
std::optional<std::string> readCpuBrand(const Platform::SystemRoots& roots = {});
/// The brand text with a leading "Apple " dropped; none when nothing remains.
std::optional<std::string> brandFrom(std::string_view text);

}  // namespace ZelkorPro
