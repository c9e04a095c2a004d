#include "HealthKit/HealthProbes.hpp"

#include <Platform/AtomicFile.hpp>
#include <Platform/MemoryPressure.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "HealthKit/LinuxHealthParsers.hpp"

namespace HealthKit {

namespace {

namespace fs = std::filesystem;
namespace P = LinuxHealthParsers;

const CommandKit::Environment& childEnvironment() {
    // Parsed output must not change with the user's language.
    static const CommandKit::Environment env{{"LC_ALL", "C"}, {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}};
    return env;
}

CommandKit::CommandResult runCommand(const HealthProbeOptions& options, const std::string& executable,
                                     const std::vector<std::string>& arguments, std::int64_t limit) {
    if (options.run) return options.run(executable, arguments, probeTimeout, limit, childEnvironment());
    return CommandKit::CommandRunner::run(executable, arguments, probeTimeout, limit, childEnvironment());
}

bool usable(const CommandKit::CommandResult& r) {
    return !r.launchError && !r.timedOut && !r.outputTruncated;
}

std::optional<std::string> readText(const fs::path& path) {
    return Platform::readFile(path);
}

bool validDiskName(const std::string& name, const Platform::SystemRoots& roots) {
    // ^[a-z0-9]+$: no path separators, dots or option dashes can reach the argument.
    if (name.empty() || name.size() > 64) return false;
    if (!std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }))
        return false;
    std::error_code ec;
    return fs::exists(roots.sys / "block" / name, ec);
}

// --- security ---

struct Determined {
    std::optional<bool> state;
    std::string reason;
};

Determined integrityProtection(const Platform::SystemRoots& roots) {
    std::optional<bool> locked;
    if (const auto text = readText(roots.sys / "kernel/security/lockdown")) locked = P::lockdown(*text);
    std::error_code ec;
    if (!fs::exists(roots.sys / "firmware/efi", ec)) {
        if (locked == true) return {true, {}};
        return {std::nullopt, "no EFI firmware (a BIOS boot or a virtual machine), so Secure Boot cannot be read"};
    }
    std::optional<bool> secure;
    for (const auto& entry : fs::directory_iterator(roots.sys / "firmware/efi/efivars", ec)) {
        if (!entry.path().filename().string().starts_with("SecureBoot-")) continue;
        if (const auto bytes = readText(entry.path())) {
            secure = P::secureBoot(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        }
        break;
    }
    if (secure == true || locked == true) return {true, {}};
    if (secure == false) return {false, {}};
    return {std::nullopt, "the Secure Boot variable of the firmware cannot be read"};
}

// Follows a block device down through its dm "slaves" looking for a dm-crypt layer.
bool encryptedBelow(const Platform::SystemRoots& roots, const std::string& name, int depth) {
    if (depth > 8) return false;
    const fs::path dir = roots.sys / "class/block" / name;
    if (const auto uuid = readText(dir / "dm/uuid"); uuid && uuid->starts_with("CRYPT-")) return true;
    std::error_code ec;
    for (const auto& slave : fs::directory_iterator(dir / "slaves", ec)) {
        if (encryptedBelow(roots, slave.path().filename().string(), depth + 1)) return true;
    }
    return false;
}

Determined diskEncryption(const Platform::SystemRoots& roots) {
    const auto mountinfo = readText(roots.proc / "self/mountinfo");
    const auto root = mountinfo ? P::rootMount(*mountinfo) : std::nullopt;
    if (!root) return {std::nullopt, "the mount table does not show where \"/\" is mounted"};
    std::uint32_t major = root->major;
    std::uint32_t minor = root->minor;
    if (major == 0) {
        // btrfs and overlays show an anonymous device; the mount source may still name the
        // real block device.
        struct stat st {};
        if (!root->source.starts_with("/dev/") || ::stat(root->source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
            return {std::nullopt, "\"/\" is a " + root->fsType + " file system, not on a block device"};
        major = ::major(st.st_rdev);
        minor = ::minor(st.st_rdev);
    }
    std::error_code ec;
    const fs::path link = roots.sys / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor));
    const fs::path target = fs::read_symlink(link, ec);
    const std::string name = ec ? std::string() : target.filename().string();
    if (name.empty() || !fs::exists(roots.sys / "class/block" / name, ec))
        return {std::nullopt, "the block device under \"/\" is not listed in sysfs"};
    return {encryptedBelow(roots, name, 0), {}};
}

Determined applicationControl(const Platform::SystemRoots& roots) {
    const fs::path apparmor = roots.sys / "module/apparmor/parameters/enabled";
    const fs::path selinux = roots.sys / "fs/selinux/enforce";
    std::optional<bool> armor;
    std::optional<bool> enforcing;
    if (const auto text = readText(apparmor)) armor = P::appArmorEnabled(*text);
    if (const auto text = readText(selinux)) enforcing = P::selinuxEnforcing(*text);
    if (armor == true || enforcing == true) return {true, {}};
    std::error_code ec;
    const bool armorKnown = armor.has_value() || !fs::exists(apparmor, ec);
    const bool selinuxKnown = enforcing.has_value() || !fs::exists(selinux, ec);
    if (armorKnown && selinuxKnown) return {false, {}};
    return {std::nullopt, "the AppArmor or SELinux state cannot be read"};
}

Determined firewall(const HealthProbeOptions& options) {
    const bool privileged = options.privileged.value_or(::geteuid() == 0);
    std::error_code ec;
    // Whether the ruleset (readable only as root) filters input; absent when unread.
    std::optional<bool> rulesetFilters;
    if (privileged && (options.run || fs::exists(options.nftPath, ec))) {
        const auto result = runCommand(options, options.nftPath, {"list", "ruleset"}, securityOutputLimit);
        if (result.succeeded()) rulesetFilters = P::nftFiltersInput(result.stdoutText);
    }
    if (rulesetFilters == true) return {true, {}};
    const std::vector<std::string> units{"ufw.service", "firewalld.service", "nftables.service"};
    std::vector<std::string> args{"is-active"};
    args.insert(args.end(), units.begin(), units.end());
    const auto result = runCommand(options, options.systemctlPath, args, securityOutputLimit);
    // is-active exits 3 when no unit is active; its answer is on standard output either way.
    const auto states = usable(result) ? P::unitStates(result.stdoutText, units.size()) : std::nullopt;
    if (states && std::find(states->begin(), states->end(), "active") != states->end()) return {true, {}};
    // No service is known to filter and the kernel's ruleset, read whole, accepts
    // everything: off, whether or not systemd could be asked.
    if (rulesetFilters) return {false, {}};
    if (!states)
        return {std::nullopt, privileged ? "neither the nftables ruleset nor systemd's firewall services can be read"
                                         : "systemd cannot be asked about firewall services, and the nftables "
                                           "ruleset can only be read as root"};
    if (privileged) return {false, {}};
    return {std::nullopt, "no firewall service is active, and the nftables ruleset can only be read as root"};
}

}  // namespace

std::vector<DiskHealth> probeDisks(const HealthProbeOptions& options) {
    const auto list = runCommand(options, options.lsblkPath, {"-J", "-d", "-b", "-o", "NAME,TYPE,MODEL"},
                                 diskOutputLimit);
    if (!list.succeeded()) return {};
    std::vector<DiskHealth> disks;
    std::size_t queried = 0;
    for (const P::BlockDisk& disk : P::lsblkDisks(list.stdoutText)) {
        if (queried == maxDisksQueried) break;
        // The name becomes a device path argument: only plain kernel names of devices
        // that really exist.
        if (!validDiskName(disk.name, options.roots)) continue;
        ++queried;
        const auto result =
            runCommand(options, options.smartctlPath, {"-j", "-H", "-A", "/dev/" + disk.name}, diskOutputLimit);
        if (!usable(result) || !P::smartctlReported(result.exitCode)) continue;
        if (auto health = P::smartctlDisk(result.stdoutText, disk.name, disk.model)) disks.push_back(std::move(*health));
    }
    return disks;
}

SecurityState probeSecurity(const HealthProbeOptions& options) {
    SecurityState state;
    auto put = [&state](SecuritySetting setting, std::optional<bool>& flag, Determined d) {
        flag = d.state;
        if (!d.state) state.reasons[setting] = std::move(d.reason);
    };
    put(SecuritySetting::systemIntegrityProtection, state.systemIntegrityProtection,
        integrityProtection(options.roots));
    put(SecuritySetting::fileVault, state.fileVault, diskEncryption(options.roots));
    put(SecuritySetting::gatekeeper, state.gatekeeper, applicationControl(options.roots));
    put(SecuritySetting::firewall, state.firewall, firewall(options));
    return state;
}

std::vector<std::string> probeZombies(const HealthProbeOptions& options) {
    std::map<std::int64_t, std::int64_t> zombies;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(options.roots.proc, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const auto stat = readText(entry.path() / "stat");
        const auto parsed = stat ? P::procStat(*stat) : std::nullopt;
        if (parsed && parsed->state == 'Z') zombies[parsed->pid] = parsed->ppid;
    }
    std::vector<std::string> texts;
    for (const auto& [pid, ppid] : zombies) {
        const std::string p = std::to_string(pid);
        const std::string pp = std::to_string(ppid);
        texts.push_back(options.zombieText ? options.zombieText(p, pp) : "PID " + p + " (parent " + pp + ")");
    }
    return texts;
}

std::optional<ThermalLevel> probeThermal(const Platform::SystemRoots& roots) {
    std::optional<ThermalLevel> level;
    std::error_code ec;
    for (const auto& zone : fs::directory_iterator(roots.sys / "class/thermal", ec)) {
        if (!zone.path().filename().string().starts_with("thermal_zone")) continue;
        const auto temp = readText(zone.path() / "temp");
        if (!temp) continue;
        std::int64_t milli = 0;
        try {
            milli = std::stoll(*temp);
        } catch (...) {
            continue;
        }
        std::vector<P::TripPoint> trips;
        for (int i = 0; i < 32; ++i) {
            const std::string base = "trip_point_" + std::to_string(i);
            const auto type = readText(zone.path() / (base + "_type"));
            const auto value = readText(zone.path() / (base + "_temp"));
            if (!type || !value) break;
            try {
                std::string t = *type;
                while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
                trips.push_back({t, std::stoll(*value)});
            } catch (...) {
            }
        }
        level = std::max(level.value_or(ThermalLevel::nominal), P::zoneLevel(milli, trips));
    }
    return level;
}

HealthInput collectHealthInput(std::optional<double> hottestCelsius, const HealthProbeOptions& options) {
    namespace SF = MonitorKit::SystemFacts;
    auto disks = std::async(std::launch::async, [&options] { return probeDisks(options); });

    std::vector<VolumeHealth> volumes;
    const auto reader = options.capacityReader ? options.capacityReader : SF::defaultCapacityReader();
    for (const SF::Volume& v : SF::volumes(options.roots, reader))
        volumes.push_back({v.mount, v.isLocal, v.totalBytes, v.freeBytes});
    const SF::Battery facts = SF::battery(options.roots);
    const BatteryHealth battery{facts.isInstalled, facts.designCapacity, facts.maxCapacity, facts.cycleCount,
                                std::nullopt};
    const auto loads = SF::loadAverages(options.roots);
    const auto pressure = Platform::readMemoryPressureLevel(options.roots);
    const std::int64_t cores = options.logicalCores.value_or(::sysconf(_SC_NPROCESSORS_ONLN));
    const auto uptime = SF::secondsSinceBoot(std::chrono::system_clock::now(), options.roots);
    std::vector<std::string> zombies = probeZombies(options);
    SecurityState security = probeSecurity(options);

    return HealthInput(std::move(volumes), disks.get(), battery, probeThermal(options.roots), hottestCelsius,
                       pressure ? std::optional(memoryPressureLevelFromSysctlValue(*pressure)) : std::nullopt,
                       SF::swapUsedBytes(options.roots), loads ? std::optional(loads->one) : std::nullopt, cores,
                       uptime, std::move(zombies), std::move(security));
}

}  // namespace HealthKit
