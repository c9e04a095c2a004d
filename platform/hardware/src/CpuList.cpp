/*
 * Turns the kernel's CPU list text into sorted numbers, and builds on that to read the two core
 * kinds of hybrid Intel processors. It also lists the processors this process may run on, taken
 * from its affinity mask.
 */
#include "Platform/CpuList.hpp"

#include <sched.h>

#include <algorithm>
#include <charconv>

#include "Platform/AtomicFile.hpp"

namespace Platform {

namespace {

// The kernel never lists more CPUs than this (NR_CPUS upper bound); a larger number
// is a corrupt file, and refusing it keeps a hostile range from allocating gigabytes.
constexpr int maxCpuNumber = 8192;

// The number must fill the whole text and lie from 0 to 8191. `out` may already be changed when
// this returns false.
bool parseNumber(std::string_view text, int& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0 && out < maxCpuNumber;
}

}  // namespace

// "0-2,5,1" expands to 0, 1, 2, 5, 1 and comes back as 0, 1, 2, 5. Blank text is a valid empty
// list, while one bad item makes the whole result absent.
std::optional<std::vector<int>> parseCpuList(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0'))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    std::vector<int> cpus;
    if (text.empty()) return cpus;
    std::size_t start = 0;
    // `<=` lets a trailing comma yield one last empty item, which parseNumber refuses: "0," is
    // rejected, not read as "0".
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::string_view item =
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        std::size_t dash = item.find('-');
        int first = 0;
        int last = 0;
        if (dash == std::string_view::npos) {
            if (!parseNumber(item, first)) return std::nullopt;
            last = first;
        } else if (!parseNumber(item.substr(0, dash), first) || !parseNumber(item.substr(dash + 1), last) ||
                   last < first) {
            return std::nullopt;
        }
        for (int cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    return cpus;
}

// Absent unless both kinds are listed with at least one CPU each, so callers never get a
// half-empty split.
std::optional<HybridCpus> readHybridCpus(const SystemRoots& roots) {
    const auto performance = readFile(roots.sys / "devices/cpu_core/cpus");
    const auto efficiency = readFile(roots.sys / "devices/cpu_atom/cpus");
    if (!performance || !efficiency) return std::nullopt;
    auto p = parseCpuList(*performance);
    auto e = parseCpuList(*efficiency);
    if (!p || !e || p->empty() || e->empty()) return std::nullopt;
    return HybridCpus{std::move(*p), std::move(*e)};
}

std::vector<int> processorsAllowedToThisProcess() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> allowed;
    // Pid 0 asks about the calling thread. A failed call gives an empty list, which thus means
    // unknown.
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) return allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) allowed.push_back(cpu);
    return allowed;
}

}  // namespace Platform
