/*
 * Reports how long each online CPU has spent at each frequency, along with its idle time and a
 * letter for its kind of core. readCoreResidencies takes the online CPUs, sorts them into kinds,
 * and then joins each CPU's cpufreq statistics with its idle time. A CPU without usable statistics
 * is left out. When none is left, the result carries a reason in words instead, chosen by how far
 * the search got.
 */
#include "Platform/CoreResidencies.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "Platform/AtomicFile.hpp"
#include "Platform/CpuList.hpp"
#include "Platform/ProcStat.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

// time_in_state counts in units of 10 ms whatever the kernel's HZ.
constexpr std::uint64_t microsPerStatUnit = 10'000;

// Absent both when the file cannot be read and when its text is not a valid list; an empty file
// gives an empty list.
std::optional<std::vector<int>> cpuListFile(const fs::path& path) {
    auto content = readFile(path);
    if (!content) return std::nullopt;
    return parseCpuList(*content);
}

std::vector<int> onlineCpus(const fs::path& cpuRoot) {
    // The kernel's own list wins even when it is empty. The folder names are a fallback for a
    // missing or malformed file and may include CPUs that are offline.
    if (auto online = cpuListFile(cpuRoot / "online")) return *online;
    std::vector<int> cpus;
    std::error_code ec;
    for (fs::directory_iterator it(cpuRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        int number = 0;
        // Names such as "cpufreq" and "cpuidle" share the prefix, so the rest must be a number to
        // its end.
        if (!name.starts_with("cpu") || name.size() == 3) continue;
        auto [ptr, error] = std::from_chars(name.data() + 3, name.data() + name.size(), number);
        if (error == std::errc{} && ptr == name.data() + name.size()) cpus.push_back(number);
    }
    std::sort(cpus.begin(), cpus.end());
    return cpus;
}

// Intel hybrid parts name their kinds through one PMU each; ARM parts give every
// CPU a relative capacity. Anything else is one kind of core.
std::map<int, std::string> clusterLetters(const SystemRoots& roots, const std::vector<int>& cpus) {
    std::map<int, std::string> letters;
    auto performance = cpuListFile(roots.sys / "devices/cpu_core/cpus");
    auto efficiency = cpuListFile(roots.sys / "devices/cpu_atom/cpus");
    // Both lists are needed: with only one of them the split is unknown, and the capacities are
    // tried instead.
    if (performance && efficiency) {
        for (int cpu : *performance) letters[cpu] = "P";
        for (int cpu : *efficiency) letters[cpu] = "E";
        return letters;
    }
    std::map<int, std::uint64_t> capacity;
    // Ordered from the largest capacity down, so that rank 0 below is the fastest kind.
    std::set<std::uint64_t, std::greater<>> distinct;
    for (int cpu : cpus) {
        auto value = SysfsRead::unsignedValue(roots.sys / "devices/system/cpu" / ("cpu" + std::to_string(cpu)) /
                                              "cpu_capacity");
        // One CPU without a capacity makes the ranking incomplete, so no CPU gets a letter from
        // it.
        if (!value) return {};
        capacity[cpu] = *value;
        distinct.insert(*value);
    }
    // Equal capacities mean a single kind of core; the empty map tells the caller so.
    if (distinct.size() < 2) return {};
    std::map<std::uint64_t, std::string> letterOf;
    std::size_t rank = 0;
    for (std::uint64_t value : distinct) {
        // The largest capacity is P, the smallest E, and those between count up from M. Capacities
        // 1024, 700 and 400 give P, M and E; a fourth kind between them would make it P, M, N and
        // E.
        letterOf[value] = rank == 0                   ? "P"
                          : rank + 1 == distinct.size() ? "E"
                                                        : std::string(1, static_cast<char>('M' + rank - 1));
        ++rank;
    }
    for (const auto& [cpu, value] : capacity) letters[cpu] = letterOf[value];
    return letters;
}

// Sums the time of all idle states, which the kernel gives in microseconds. The result is absent,
// not 0, when no state could be read, so that the caller knows to fall back on the processor
// ticks.
std::optional<std::uint64_t> cpuidleMicros(const fs::path& cpuFolder) {
    std::optional<std::uint64_t> total;
    std::error_code ec;
    for (fs::directory_iterator it(cpuFolder / "cpuidle", ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->path().filename().string().starts_with("state")) continue;
        if (auto time = SysfsRead::unsignedValue(it->path() / "time")) total = total.value_or(0) + *time;
    }
    return total;
}

}  // namespace

// Reads lines of "<kHz> <units>". One malformed line or a frequency of 0 rejects the whole text,
// as a partial table would give wrong shares; blank lines are allowed, but a text without entries
// is absent too.
std::optional<std::vector<FrequencyResidency>> parseTimeInState(std::string_view text) {
    std::vector<FrequencyResidency> result;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = SysfsRead::trim(text.substr(0, end));
        // The last line may lack a newline; the clamp then removes just what is left instead of
        // going past the end.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty()) continue;
        const std::size_t space = line.find_first_of(" \t");
        if (space == std::string_view::npos) return std::nullopt;
        std::string_view frequency = line.substr(0, space);
        std::string_view time = SysfsRead::trim(line.substr(space + 1));
        FrequencyResidency entry;
        std::uint64_t units = 0;
        auto [fEnd, fError] = std::from_chars(frequency.data(), frequency.data() + frequency.size(), entry.kHz);
        auto [tEnd, tError] = std::from_chars(time.data(), time.data() + time.size(), units);
        if (fError != std::errc{} || fEnd != frequency.data() + frequency.size() || tError != std::errc{} ||
            tEnd != time.data() + time.size() || entry.kHz == 0) {
            return std::nullopt;
        }
        // For example, 250 units become 2,500,000 microseconds.
        entry.micros = units * microsPerStatUnit;
        result.push_back(entry);
    }
    if (result.empty()) return std::nullopt;
    return result;
}

CoreResidencies readCoreResidencies(const SystemRoots& roots) {
    CoreResidencies result;
    const fs::path cpuRoot = roots.sys / "devices/system/cpu";
    const std::vector<int> cpus = onlineCpus(cpuRoot);
    if (cpus.empty()) {
        result.unavailableReason = "The kernel lists no online CPU.";
        return result;
    }
    const auto letters = clusterLetters(roots, cpus);
    std::optional<std::vector<ProcessorTicks>> ticks;
    // Remembers the attempt and not its success, so an unreadable stat file is not read again for
    // each CPU.
    bool ticksRead = false;
    bool anyCpufreq = false;
    std::string driver;

    for (int cpu : cpus) {
        const fs::path folder = cpuRoot / ("cpu" + std::to_string(cpu));
        std::error_code ec;
        if (!fs::exists(folder / "cpufreq", ec)) continue;
        anyCpufreq = true;
        // The first driver name found is kept for the message at the end, even if its CPU has no
        // statistics.
        if (driver.empty()) driver = SysfsRead::text(folder / "cpufreq/scaling_driver").value_or("");
        auto content = readFile(folder / "cpufreq/stats/time_in_state");
        if (!content) continue;
        auto frequencies = parseTimeInState(*content);
        if (!frequencies) continue;

        CpuResidency entry;
        entry.cpu = cpu;
        auto letter = letters.find(cpu);
        // "C" means that no kinds were told apart at all; "M" marks a CPU missing from a map that
        // does hold others.
        entry.cluster = letter != letters.end() ? letter->second : (letters.empty() ? "C" : "M");
        entry.frequencies = std::move(*frequencies);
        entry.idleMicros = cpuidleMicros(folder);
        if (!entry.idleMicros) {
            if (!ticksRead) {
                ticks = readProcessorTicks(roots);
                ticksRead = true;
            }
            const long hz = ::sysconf(_SC_CLK_TCK);
            if (ticks && hz > 0) {
                for (const ProcessorTicks& line : *ticks) {
                    // Ticks are converted through the user-space clock rate: at 100 per second,
                    // one tick is 10,000 microseconds. Without a matching line the idle time stays
                    // absent.
                    if (line.processor == cpu) entry.idleMicros = line.idle * (1'000'000 / static_cast<std::uint64_t>(hz));
                }
            }
        }
        result.cpus.push_back(std::move(entry));
    }

    // One CPU with statistics is enough for a result; the reasons below are only for an empty one.
    if (!result.cpus.empty()) return result;
    if (!anyCpufreq) {
        result.unavailableReason = "The kernel offers no CPU frequency scaling (cpufreq) on this machine.";
    } else if (!driver.empty()) {
        result.unavailableReason =
            "The " + driver + " frequency driver keeps no per-frequency statistics (cpufreq stats/time_in_state).";
    } else {
        result.unavailableReason = "The kernel keeps no per-frequency statistics (cpufreq stats/time_in_state).";
    }
    return result;
}

}  // namespace Platform
