#include "MonitorKit/SystemFacts.hpp"

#include <algorithm>
#include <map>

#include "Platform/LoadAverage.hpp"
#include "Platform/MemInfo.hpp"
#include "Platform/ProcStat.hpp"

namespace MonitorKit {

namespace {

// Long enough for a slow but living server, short enough that a dead one does not
// stall a caller that polls the volumes.
constexpr std::chrono::milliseconds networkStatTimeout{1500};

}  // namespace

std::optional<int> SystemFacts::memoryPressureRaw(const Platform::Sysctl& sysctl) {
    return sysctl.integer("kern.memorystatus_vm_pressure_level");
}

std::optional<std::uint64_t> SystemFacts::swapUsedBytes(const Platform::SystemRoots& roots) {
    auto swap = Platform::readSwapUsage(roots);
    // A machine without swap space has no swap figure, not one of zero bytes.
    if (!swap || swap->total == 0) return std::nullopt;
    return swap->used;
}

std::optional<SystemFacts::LoadAverages> SystemFacts::loadAverages(const Platform::SystemRoots& roots) {
    auto values = Platform::readLoadAverages(roots);
    if (!values) return std::nullopt;
    return LoadAverages{(*values)[0], (*values)[1], (*values)[2]};
}

std::optional<double> SystemFacts::secondsSinceBoot(std::chrono::system_clock::time_point now,
                                                    std::optional<std::int64_t> bootSeconds,
                                                    std::int32_t bootMicroseconds) {
    if (!bootSeconds || *bootSeconds < 1) return std::nullopt;
    double boot = static_cast<double>(*bootSeconds) + static_cast<double>(bootMicroseconds) / 1'000'000.0;
    double current = std::chrono::duration<double>(now.time_since_epoch()).count();
    double elapsed = current - boot;
    if (elapsed < 0) return std::nullopt;
    return elapsed;
}

std::optional<double> SystemFacts::secondsSinceBoot(std::chrono::system_clock::time_point now,
                                                    const Platform::SystemRoots& roots) {
    // btime is whole seconds; the uptime counter has hundredths and counts suspend
    // too. It says how long ago the boot was as of this moment, so `now` is measured
    // from there.
    auto uptime = Platform::readUptime(roots);
    if (!uptime) return secondsSinceBoot(now, Platform::readBootTime(roots));
    const double elapsed =
        *uptime + std::chrono::duration<double>(now - std::chrono::system_clock::now()).count();
    if (elapsed < 0) return std::nullopt;
    return elapsed;
}

SystemFacts::CapacityReader SystemFacts::defaultCapacityReader() {
    return [](const Platform::MountEntry& entry) {
        if (Platform::isNetworkFileSystem(entry.fsType))
            return Platform::statVolumeBounded(entry.mountPoint, networkStatTimeout);
        return Platform::statVolume(entry.mountPoint);
    };
}

std::vector<SystemFacts::Volume> SystemFacts::volumes(
    const std::optional<std::vector<Platform::MountEntry>>& mounts, const CapacityReader& reader) {
    // A mount point can appear twice when something is mounted over it; the later
    // line is the one that is visible, the first line keeps its place in the order.
    std::vector<std::string> order;
    std::map<std::string, const Platform::MountEntry*> visible;
    static const std::vector<Platform::MountEntry> none;
    for (const auto& entry : mounts ? *mounts : none) {
        if (visible.find(entry.mountPoint) == visible.end()) order.push_back(entry.mountPoint);
        visible[entry.mountPoint] = &entry;
    }

    std::vector<Volume> result;
    auto add = [&](const Platform::MountEntry& entry) {
        auto capacity = reader(entry);
        if (!capacity || capacity->totalBytes == 0) return;
        result.push_back({entry.mountPoint, !Platform::isNetworkFileSystem(entry.fsType), capacity->totalBytes,
                          capacity->availableBytes});
    };
    // The root comes first and always: inside a chroot or a container the mount
    // table does not list it, yet statvfs("/") answers for the file system we run on.
    auto root = visible.find("/");
    add(root != visible.end() ? *root->second : Platform::MountEntry{"/", "/", "", ""});
    for (const auto& mountPoint : order) {
        if (mountPoint == "/") continue;
        const Platform::MountEntry& entry = *visible[mountPoint];
        if (Platform::isUserVisibleVolume(entry)) add(entry);
    }
    return result;
}

std::vector<SystemFacts::Volume> SystemFacts::volumes(const Platform::SystemRoots& roots,
                                                      const CapacityReader& reader) {
    return volumes(Platform::readMounts(roots), reader);
}

SystemFacts::Battery SystemFacts::makeBattery(
    const std::vector<Platform::PowerSourceDescription>& sources,
    const std::optional<Platform::SmartBatteryProperties>& controller) {
    Battery battery;
    bool found = false;
    for (const auto& source : sources) {
        if (source.type != "InternalBattery") continue;
        found = true;
        if (source.currentCapacity && source.maxCapacity && *source.maxCapacity >= 1) {
            std::int64_t percent = *source.currentCapacity * 100 / *source.maxCapacity;
            battery.percent = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
        }
        if (source.powerSourceState) battery.onBattery = *source.powerSourceState == "Battery Power";
    }
    if (!controller) {
        battery.isInstalled = found;
        return battery;
    }
    battery.isInstalled =
        found || (controller->batteryInstalled.value_or(1) != 0 && controller->designCapacity.has_value());
    battery.designCapacity = controller->designCapacity.value_or(0);
    if (controller->rawMaxCapacity)
        battery.maxCapacity = *controller->rawMaxCapacity;
    else
        battery.maxCapacity = controller->nominalChargeCapacity.value_or(0);
    battery.cycleCount = controller->cycleCount;
    return battery;
}

SystemFacts::Battery SystemFacts::battery(const Platform::SystemRoots& roots) {
    return makeBattery(Platform::readPowerSources(roots), Platform::readSmartBattery(roots));
}

}  // namespace MonitorKit
