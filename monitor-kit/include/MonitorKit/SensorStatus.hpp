#pragma once

#include <filesystem>
#include <optional>

#include "MonitorKit/PowerReading.hpp"

namespace MonitorKit {

/// Why one sensor source of a snapshot is missing. Screens attach their own texts.
enum class SensorUnavailableReason {
    unsupportedPlatform,  ///< not a supported platform (the running system never produces it)
    sandboxed,            ///< the controller (or the GPU) is out of reach inside an application sandbox
    smcUnavailable,       ///< the controller could not be opened outside a sandbox
    notPresentOnThisMac,  ///< no fans; no neural accelerator
    notExposedByThisMac,  ///< no temperature, power, GPU or core-frequency figure offered
};

/// Per source: absent when the source was read, else why it is missing.
struct SensorStatus {
    std::optional<SensorUnavailableReason> fans;
    std::optional<SensorUnavailableReason> temperatures;
    std::optional<SensorUnavailableReason> systemPower;
    std::optional<SensorUnavailableReason> componentPower;
    std::optional<SensorUnavailableReason> gpu;
    std::optional<SensorUnavailableReason> ane;
    std::optional<SensorUnavailableReason> coreFrequency;

    bool operator==(const SensorStatus&) const = default;

    /// True inside an application sandbox: the environment holds
    /// "APP_SANDBOX_CONTAINER_ID" (any value), or the Flatpak marker file exists.
    /// Looked up afresh on every call.
    static bool isSandboxed(const std::filesystem::path& flatpakInfo = "/.flatpak-info");
    /// isSandboxed() of this process, looked up on the first call and kept: a
    /// sandbox sets its variable and marker before the process starts, and a process
    /// never enters or leaves one while it runs. Any thread.
    static bool processIsSandboxed();

    /// The status of the controller-backed sources. Not a supported platform: all
    /// seven `unsupportedPlatform`. Controller not opened: all seven `sandboxed` or
    /// `smcUnavailable`. Opened: fans `notPresentOnThisMac` for 0 fans; temperatures
    /// `notExposedByThisMac` for 0 readings; systemPower `notExposedByThisMac`
    /// without a total; componentPower `notExposedByThisMac` without CPU and GPU
    /// figures; gpu, ane and coreFrequency absent (the monitor decides them).
    static SensorStatus make(bool platformIsMac, bool sandboxed, bool smcOpened, int fanCount, int temperatureCount,
                             const std::optional<PowerReading>& power);
};

}  // namespace MonitorKit
