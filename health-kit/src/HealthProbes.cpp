/*
 * Collects the state of a Linux machine for a health check. collectHealthInput() is the main
 * entry: it runs the disk queries on a second thread while it reads volumes, battery, load,
 * zombies and security itself, then joins the results. Facts come from system files under
 * configurable roots or from commands with a time and output limit. Options can replace the
 * command runner, the tool paths and several readings. A reading that fails becomes absent or is
 * left out, and each undetermined security setting carries a reason.
 */
#include "HealthKit/HealthProbes.hpp"

#include <unistd.h>

#include <BaseKit/Sentence.hpp>
#include <Platform/MemoryPressure.hpp>
#include <Platform/ProcessStatLine.hpp>
#include <Platform/SystemProtections.hpp>
#include <Platform/ThermalZones.hpp>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>

#include "HealthKit/LinuxHealthParsers.hpp"
#include "Platform/NetworkInterfaces.hpp"
#include "Platform/OwnProcess.hpp"

namespace HealthKit {

namespace {

namespace fs = std::filesystem;
namespace P = LinuxHealthParsers;

// The fixed PATH also means that commands do not inherit the caller's search path. The static is
// initialised once even when the disk thread and the main thread arrive together.
const CommandKit::Environment& childEnvironment() {
    // Parsed output must not change with the user's language.
    static const CommandKit::Environment env{{"LC_ALL", "C"}, {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}};
    return env;
}

// Both branches get the same timeout, output limit and environment, so an injected runner sees
// exactly what a real command would.
CommandKit::CommandResult runCommand(const HealthProbeOptions& options, const std::string& executable,
                                     const std::vector<std::string>& arguments, std::int64_t limit) {
    if (options.run) return options.run(executable, arguments, probeTimeout, limit, childEnvironment());
    return CommandKit::CommandRunner::run(executable, arguments, probeTimeout, limit, childEnvironment());
}

// The exit status is left out on purpose, for tools such as smartctl and systemctl that report
// findings through it. Cut-off output is refused because it could parse as a complete but wrong
// answer.
bool usable(const CommandKit::CommandResult& r) {
    return !r.launchError && !r.timedOut && !r.outputTruncated;
}

bool validDiskName(const std::string& name, const Platform::SystemRoots& roots) {
    // ^[a-z0-9]+$: no path separators, dots or option dashes can reach the argument.
    if (name.empty() || name.size() > 64) return false;
    // Explicit ranges keep the test independent of the locale. "nvme0n1" passes, while "../sda"
    // and "-a" do not.
    if (!std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }))
        return false;
    return Platform::blockDeviceListed(name, roots);
}

// --- security ---

struct Determined {
    // An absent state comes with a reason that can be shown to the user; a known state leaves the
    // reason empty.
    std::optional<bool> state;
    BaseKit::Sentence reason;
};


// Kernel lockdown alone is enough for true, with or without EFI. Without EFI, lockdown that is off
// or unread gives an unknown state and not false, as Secure Boot cannot be consulted.
Determined integrityProtection(const Platform::SystemRoots& roots) {
    const Platform::BootIntegrity boot = Platform::readBootIntegrity(roots);
    if (!boot.efiFirmware) {
        if (boot.kernelLockdown == true) return {true, {}};
        return {std::nullopt,
                BaseKit::RunTimeText::marked(
                    "no EFI firmware (a BIOS boot or a virtual machine), so Secure Boot cannot be read")};
    }
    // An empty optional compares unequal to both true and false, so an unread Secure Boot variable
    // falls through to the unknown result instead of counting as off.
    if (boot.secureBoot == true || boot.kernelLockdown == true) return {true, {}};
    if (boot.secureBoot == false) return {false, {}};
    return {std::nullopt,
            BaseKit::RunTimeText::marked("the Secure Boot variable of the firmware cannot be read")};
}

// Answers for the file system mounted at "/" only. Each case that prevents an answer returns its
// own reason, and only Unknown::no goes on to the encryption result.
Determined diskEncryption(const Platform::SystemRoots& roots) {
    using Unknown = Platform::RootEncryption::Unknown;
    const Platform::RootEncryption root = Platform::readRootEncryption(roots);
    switch (root.unknown) {
    case Unknown::no: break;
    case Unknown::noRootMount:
        return {std::nullopt,
                BaseKit::RunTimeText::marked("the mount table does not show where \"/\" is mounted")};
    case Unknown::notOnBlockDevice:
        return {std::nullopt,
                {BaseKit::RunTimeText::marked("\"/\" is a %1 file system, not on a block device"),
                 {root.fsType}}};
    case Unknown::notInSysfs:
        return {std::nullopt,
                BaseKit::RunTimeText::marked("the block device under \"/\" is not listed in sysfs")};
    }
    return {root.encrypted, {}};
}

// One enforcing module is enough for true. False needs certainty about both: AppArmor off and
// SELinux not present gives false, but AppArmor off and SELinux present yet unreadable gives
// unknown.
Determined applicationControl(const Platform::SystemRoots& roots) {
    const Platform::KernelSwitch armor = Platform::readAppArmorEnabled(roots);
    const Platform::KernelSwitch selinux = Platform::readSelinuxEnforcing(roots);
    if (armor.on == true || selinux.on == true) return {true, {}};
    // A module that is not present counts as known, since it cannot be enforcing.
    const bool armorKnown = armor.on.has_value() || !armor.present;
    const bool selinuxKnown = selinux.on.has_value() || !selinux.present;
    if (armorKnown && selinuxKnown) return {false, {}};
    return {std::nullopt, BaseKit::RunTimeText::marked("the AppArmor or SELinux state cannot be read")};
}

// Only the nftables ruleset can give a verdict, and it is read only with privileges. The systemctl
// path merely picks the reason, so an unprivileged call ends with an absent state.
Determined firewall(const HealthProbeOptions& options) {
    // The override in the options takes precedence over the real user id.
    const bool privileged = options.privileged.value_or(Platform::ownEffectiveUserId() == 0);
    std::error_code ec;
    // Whether the ruleset (readable only as root) filters input; absent when unread.
    std::optional<bool> rulesetFilters;
    // An injected runner is asked even when nft is not installed. The error_code overload makes a
    // path that cannot be examined count as missing instead of throwing.
    if (privileged && (options.run || fs::exists(options.nftPath, ec))) {
        const auto result = runCommand(options, options.nftPath, {"list", "ruleset"}, securityOutputLimit);
        // A rule for an interface this machine does not have matches nothing.
        if (result.succeeded())
            rulesetFilters =
                P::nftFiltersInput(result.stdoutText, Platform::networkInterfaceNames(options.roots));
    }
    // The ruleset the kernel holds is what filters, and the only thing that tells: a
    // firewall service that is active may have loaded an accepting ruleset (Debian's
    // nftables.conf as shipped), be set off in its own configuration (ufw's ENABLED=no
    // keeps the unit active), or have had its rules flushed since. A service is asked only
    // to say why the verdict cannot be given.
    if (rulesetFilters) return {*rulesetFilters, {}};
    // units, names and the parsed states are matched by index, so the two lists must keep the same
    // order and length.
    const std::vector<std::string> units{"ufw.service", "firewalld.service", "nftables.service"};
    const std::vector<std::string> names{"ufw", "firewalld", "nftables"};
    std::vector<std::string> args{"is-active"};
    args.insert(args.end(), units.begin(), units.end());
    const auto result = runCommand(options, options.systemctlPath, args, securityOutputLimit);
    // is-active exits 3 when no unit is active; its answer is on standard output either way.
    const auto states = usable(result) ? P::unitStates(result.stdoutText, units.size()) : std::nullopt;
    if (states) {
        for (std::size_t i = 0; i < units.size(); ++i) {
            // The first active unit in list order supplies the reason: with ufw and nftables both
            // active, ufw is named.
            if ((*states)[i] != "active") continue;
            return {std::nullopt,
                    privileged ? BaseKit::Sentence{BaseKit::RunTimeText::marked(
                                                       "the %1 service is active, but the ruleset in effect "
                                                       "cannot be read"),
                                                   {names[i]}}
                               : BaseKit::Sentence{BaseKit::RunTimeText::marked(
                                                       "the %1 service is active, but whether its rules are in "
                                                       "effect can only be read as root"),
                                                   {names[i]}}};
        }
    }
    // Reached when no unit is active or the states could not be read. The two are kept apart,
    // because "no service is active" may only be said when systemd answered.
    if (!states)
        return {std::nullopt,
                privileged
                    ? BaseKit::RunTimeText::marked(
                          "neither the nftables ruleset nor systemd's firewall services can be read")
                    : BaseKit::RunTimeText::marked("systemd cannot be asked about firewall services, and "
                                                   "the nftables ruleset can only be read as root")};
    // As root with no ruleset read (nft missing, refused or cut short), nothing shows that
    // nothing filters: iptables may have loaded rules nft never listed.
    if (privileged)
        return {std::nullopt, BaseKit::RunTimeText::marked(
                                  "no firewall service is active, and the nftables ruleset cannot be read")};
    return {std::nullopt,
            BaseKit::RunTimeText::marked(
                "no firewall service is active, and the nftables ruleset can only be read as root")};
}

}  // namespace

// Lists whole disks with lsblk and then asks smartctl about each. A failed listing gives an empty
// result, and a disk whose query fails or cannot be parsed is left out without stopping the
// others.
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
        // Counted before the query, so disks that fail to answer also use up the limit, which
        // bounds the number of smartctl runs. Names refused above do not count.
        ++queried;
        const auto result =
            runCommand(options, options.smartctlPath, {"-j", "-H", "-A", "/dev/" + disk.name}, diskOutputLimit);
        // The smartctl exit code is a set of bits in which disk problems are reported too, so a
        // nonzero code is not taken as failure by itself.
        if (!usable(result) || !P::smartctlReported(result.exitCode)) continue;
        if (auto health = P::smartctlDisk(result.stdoutText, disk.name, disk.model)) disks.push_back(std::move(*health));
    }
    return disks;
}

// Fills the four settings one after another. A reason is stored only for a setting whose state is
// absent, so the reasons map lists just the unknown ones.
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

// Gives one text per zombie. Without a formatter in the options the text reads like "PID 812
// (parent 1)".
std::vector<std::string> probeZombies(const HealthProbeOptions& options) {
    std::vector<std::string> texts;
    for (const Platform::ZombieProcess& zombie : Platform::readZombieProcesses(options.roots)) {
        const std::string p = std::to_string(zombie.pid);
        const std::string pp = std::to_string(zombie.ppid);
        texts.push_back(options.zombieText ? options.zombieText(p, pp) : "PID " + p + " (parent " + pp + ")");
    }
    return texts;
}

// The hottest zone decides: each zone is rated against its own trip points and the highest level
// wins. With no zones the result stays absent, which is different from nominal.
std::optional<ThermalLevel> probeThermal(const Platform::SystemRoots& roots) {
    std::optional<ThermalLevel> level;
    for (const Platform::ThermalZone& zone : Platform::readThermalZones(roots)) {
        std::vector<P::TripPoint> trips;
        for (const Platform::ThermalTrip& trip : zone.trips) trips.push_back({trip.type, trip.milliCelsius});
        // value_or supplies the lowest starting level for the first zone. The maximum relies on
        // ThermalLevel values growing with severity.
        level = std::max(level.value_or(ThermalLevel::nominal), P::zoneLevel(zone.milliCelsius, trips));
    }
    return level;
}

// The caller supplies the hottest temperature; the rest is read here. Readings are taken one after
// another and not at a single instant, so they can differ slightly in time.
HealthInput collectHealthInput(std::optional<double> hottestCelsius, const HealthProbeOptions& options) {
    namespace SF = MonitorKit::SystemFacts;
    // The task holds options by reference. That works because the future of std::async waits for
    // the task when destroyed, so options outlives it even if a later step throws. An injected
    // runner must accept calls from two threads at once, as probeSecurity() uses it meanwhile.
    auto disks = std::async(std::launch::async, [&options] { return probeDisks(options); });

    std::vector<VolumeHealth> volumes;
    // A reader from the options replaces the default one, which lets capacities come from another
    // source than the mounted volumes.
    const auto reader = options.capacityReader ? options.capacityReader : SF::defaultCapacityReader();
    for (const SF::Volume& v : SF::volumes(options.roots, reader))
        volumes.push_back({v.mount, v.isLocal, v.totalBytes, v.freeBytes});
    const SF::Battery facts = SF::battery(options.roots);
    const BatteryHealth battery{facts.isInstalled, facts.designCapacity, facts.maxCapacity, facts.cycleCount,
                                std::nullopt};
    const auto loads = SF::loadAverages(options.roots);
    const auto pressure = Platform::readMemoryPressureLevel(options.roots);
    // sysconf returns -1 on failure; the HealthInput constructor raises that to 1.
    const std::int64_t cores = options.logicalCores.value_or(::sysconf(_SC_NPROCESSORS_ONLN));
    const auto uptime = SF::secondsSinceBoot(std::chrono::system_clock::now(), options.roots);
    std::vector<std::string> zombies = probeZombies(options);
    SecurityState security = probeSecurity(options);

    // disks.get() waits for the disk thread and rethrows an exception raised there. The kernel
    // pressure value goes through the sysctl scale, and an unread value stays absent rather than
    // becoming normal.
    return HealthInput(std::move(volumes), disks.get(), battery, probeThermal(options.roots), hottestCelsius,
                       pressure ? std::optional(memoryPressureLevelFromSysctlValue(*pressure)) : std::nullopt,
                       SF::swapUsedBytes(options.roots), loads ? std::optional(loads->one) : std::nullopt, cores,
                       uptime, std::move(zombies), std::move(security));
}

}  // namespace HealthKit
