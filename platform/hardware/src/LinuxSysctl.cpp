/*
 * Answers Darwin-style sysctl names from Linux proc and sys files and from uname. Names with a
 * level index are split into index and field, then looked up in a list of performance levels that
 * is rebuilt for each question. That list comes from the Intel hybrid CPU lists or, failing those,
 * from the capacity of each online CPU, with the fastest level first. Names that are not known and
 * values that cannot be read both give an empty result.
 */
#include "Platform/LinuxSysctl.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "BaseKit/Sentence.hpp"
#include "BaseKit/Utf8Sanitize.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/CpuList.hpp"
#include "Platform/MachineIdentity.hpp"
#include "Platform/MemoryPressure.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace {

std::optional<std::vector<int>> readCpuListFile(const std::filesystem::path& path) {
    auto content = readFile(path);
    if (!content) return std::nullopt;
    return parseCpuList(*content);
}

std::optional<std::set<int>> onlineCpus(const SystemRoots& roots) {
    auto list = readCpuListFile(roots.sys / "devices/system/cpu/online");
    if (!list) return std::nullopt;
    return std::set<int>(list->begin(), list->end());
}

// Without an online list every given CPU counts. With CPUs 0 to 3 given and 0, 1 and 2 online, the
// result is 3.
int countOnline(const std::vector<int>& cpus, const std::optional<std::set<int>>& online) {
    if (!online) return static_cast<int>(cpus.size());
    return static_cast<int>(
        std::count_if(cpus.begin(), cpus.end(), [&](int cpu) { return online->count(cpu) > 0; }));
}

// "hw.perflevel<N>.<field>" → N and field.
bool splitPerfLevelName(std::string_view name, int& level, std::string_view& field) {
    constexpr std::string_view prefix = "hw.perflevel";
    if (name.substr(0, prefix.size()) != prefix) return false;
    name.remove_prefix(prefix.size());
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    auto [end, ec] = std::from_chars(name.data(), name.data() + dot, level);
    // The whole text between prefix and dot must be a number: "hw.perflevel1.name" gives 1 and
    // "name", while "hw.perflevel1x.name" is refused.
    if (ec != std::errc() || end != name.data() + dot || level < 0) return false;
    field = name.substr(dot + 1);
    return true;
}

std::vector<PerformanceLevel> intelHybridLevels(const SystemRoots& roots,
                                                const std::optional<std::set<int>>& online) {
    auto performance = readCpuListFile(roots.sys / "devices/cpu_core/cpus");
    auto efficiency = readCpuListFile(roots.sys / "devices/cpu_atom/cpus");
    // Both lists are needed; an empty result sends readPerformanceLevels on to the capacities.
    if (!performance || !efficiency) return {};
    return {{BaseKit::RunTimeText::marked("Performance"), countOnline(*performance, online)},
            {BaseKit::RunTimeText::marked("Efficiency"), countOnline(*efficiency, online)}};
}

std::vector<PerformanceLevel> capacityLevels(const SystemRoots& roots,
                                             const std::optional<std::set<int>>& online) {
    if (!online) return {};
    // The descending order puts the largest capacity first, which makes it level 0.
    std::map<std::uint64_t, int, std::greater<>> countByCapacity;
    for (int cpu : *online) {
        auto capacity = SysfsRead::unsignedValue(roots.sys / "devices/system/cpu" /
                                                 ("cpu" + std::to_string(cpu)) / "cpu_capacity");
        // One online CPU without a capacity drops the whole answer, since the counts would no
        // longer add up to the online CPUs.
        if (!capacity) return {};
        ++countByCapacity[*capacity];
    }
    // CPUs that all share one capacity form no levels.
    if (countByCapacity.size() < 2) return {};
    std::vector<PerformanceLevel> levels;
    for (const auto& [capacity, count] : countByCapacity) {
        std::size_t rank = levels.size();
        // Capacities 1024, 768 and 512 become "Performance", "Cluster 2" and "Efficiency". With
        // two capacities there is no cluster between them.
        std::string name = rank == 0                            ? BaseKit::RunTimeText::marked("Performance")
                           : rank + 1 == countByCapacity.size() ? BaseKit::RunTimeText::marked("Efficiency")
                                                                : "Cluster " + std::to_string(rank + 1);
        levels.push_back({std::move(name), count});
    }
    return levels;
}

}  // namespace

std::vector<PerformanceLevel> readPerformanceLevels(const SystemRoots& roots) {
    auto online = onlineCpus(roots);
    auto levels = intelHybridLevels(roots, online);
    if (!levels.empty()) return levels;
    return capacityLevels(roots, online);
}

const Sysctl& Sysctl::system() {
    // Built at the first call and shared by all callers; the language makes this initialization
    // safe across threads.
    static const LinuxSysctl instance;
    return instance;
}

// The pressure reader is given m_roots because the parameter has been moved from by then. This
// needs m_roots to be declared before m_pressure, as members are initialized in declaration order.
LinuxSysctl::LinuxSysctl(SystemRoots roots) : m_roots(std::move(roots)), m_pressure(m_roots) {}

std::optional<std::int32_t> LinuxSysctl::integer(std::string_view name) const {
    if (name == "hw.logicalcpu") {
        auto online = onlineCpus(m_roots);
        if (!online) return std::nullopt;
        return static_cast<std::int32_t>(online->size());
    }
    if (name == "hw.nperflevels") {
        auto levels = readPerformanceLevels(m_roots);
        // A machine without distinct levels gives no value here, not 0.
        if (levels.empty()) return std::nullopt;
        return static_cast<std::int32_t>(levels.size());
    }
    if (name == "kern.memorystatus_vm_pressure_level") {
        // Callers on several threads share the one m_pressure object, so they take turns reading
        // it.
        std::lock_guard lock(m_pressureLock);
        return m_pressure.read();
    }
    int level = 0;
    std::string_view field;
    if (splitPerfLevelName(name, level, field) && field == "logicalcpu") {
        auto levels = readPerformanceLevels(m_roots);
        // splitPerfLevelName has refused negative levels, so the cast keeps the value; an index
        // past the last level gives nothing.
        if (static_cast<std::size_t>(level) >= levels.size()) return std::nullopt;
        return levels[static_cast<std::size_t>(level)].logicalCpuCount;
    }
    return std::nullopt;
}

std::optional<std::string> LinuxSysctl::text(std::string_view name) const {
    if (name == "hw.model") {
        return readMachineName(m_roots);
    }
    if (name == "hw.machine") {
        struct utsname names {};
        if (::uname(&names) != 0) return std::nullopt;
        return BaseKit::sanitizeUtf8(names.machine);
    }
    int level = 0;
    std::string_view field;
    if (splitPerfLevelName(name, level, field) && field == "name") {
        auto levels = readPerformanceLevels(m_roots);
        if (static_cast<std::size_t>(level) >= levels.size()) return std::nullopt;
        return levels[static_cast<std::size_t>(level)].name;
    }
    return std::nullopt;
}

}  // namespace Platform
