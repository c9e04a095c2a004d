/*
 * Works out why readings are missing. A wrong platform or a controller that did not open gives
 * every field the same reason, the platform being tested first. Otherwise only the fans,
 * temperatures and power figures that are lacking get a reason, and the other fields stay unset.
 */
#include "MonitorKit/SensorStatus.hpp"

#include <cstdlib>

namespace MonitorKit {

namespace {

SensorStatus all(SensorUnavailableReason reason) { return {reason, reason, reason, reason, reason, reason, reason}; }

}  // namespace

bool SensorStatus::isSandboxed(const std::filesystem::path& flatpakInfo) {
    if (std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr) return true;
    // The error code overload keeps a failed lookup from throwing.
    std::error_code ec;
    return std::filesystem::exists(flatpakInfo, ec);
}

bool SensorStatus::processIsSandboxed() {
    // Worked out on the first call and kept for the life of the process.
    static const bool sandboxed = isSandboxed();
    return sandboxed;
}

SensorStatus SensorStatus::make(bool platformIsMac, bool sandboxed, bool smcOpened, int fanCount, int temperatureCount,
                                const std::optional<PowerReading>& power) {
    if (!platformIsMac) return all(SensorUnavailableReason::unsupportedPlatform);
    if (!smcOpened) return all(sandboxed ? SensorUnavailableReason::sandboxed : SensorUnavailableReason::smcUnavailable);
    SensorStatus status;
    if (fanCount == 0) status.fans = SensorUnavailableReason::notPresentOnThisMac;
    if (temperatureCount == 0) status.temperatures = SensorUnavailableReason::notExposedByThisMac;
    if (!power || !power->totalWatts) status.systemPower = SensorUnavailableReason::notExposedByThisMac;
    // One figure is enough: a CPU value without a GPU value leaves componentPower unset.
    if (!power || (!power->cpuWatts && !power->gpuWatts)) status.componentPower = SensorUnavailableReason::notExposedByThisMac;
    return status;
}

}  // namespace MonitorKit
