/*
 * Works out how many processors' worth of time the calling thread may use and what limits it. The
 * cgroup and mountinfo texts are turned into the folders of the thread's group and its ancestors,
 * and each folder's limits are folded in, leaving the smallest quota and the processors common to
 * every level. That set is then narrowed against the thread's affinity, and the result answers as
 * a worth, a whole count or a share of the machine. A second reader walks the same folders for the
 * time lost to quota throttling.
 */
#include "Platform/ProcessorAllowance.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "Platform/AtomicFile.hpp"
#include "Platform/CpuList.hpp"

namespace Platform {

namespace {

// Newlines are stripped from the end only, so "\n5" keeps its newline and later fails to parse as
// a number.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// The whole trimmed text must be one number: "12 34", "12x", an empty text and a value too large
// for long long all give nullopt.
std::optional<long long> parseInteger(std::string_view text) {
    text = trimmed(text);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A quota or period that is missing, zero or negative means no limit rather than a limit of
// nothing. 150000 over 100000 is worth 1.5 processors.
std::optional<double> worthOf(std::optional<long long> quota, std::optional<long long> period) {
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    return static_cast<double>(*quota) / static_cast<double>(*period);
}

// Compares whole items, so "cpu" is found in "cpu,cpuacct" but not in "cpuset,cpuacct".
bool listHas(std::string_view list, std::string_view item) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (list.substr(0, comma) == item) return true;
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    return false;
}

/// One cgroup hierarchy's mount, from a mountinfo line.
struct CgroupMount {
    std::string root;
    std::string mountPoint;
    std::string fsType;
    /// The file system's own options, where a v1 mount names its controllers.
    std::string superOptions;
};

// Mountinfo writes a space in a path as \040, since spaces separate its fields: 0*64 + 4*8 + 0 =
// 32, the space. A backslash not followed by three octal digits is kept as it stands.
std::string decodeOctal(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string_view digits = text.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string_view::npos) {
                out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

/// The cgroup and cgroup2 mounts of a mountinfo text:
/// "id parent major:minor root mount-point options [optional...] - type source super-options".
std::vector<CgroupMount> parseCgroupMounts(std::string_view text) {
    std::vector<CgroupMount> mounts;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        std::vector<std::string_view> fields;
        for (std::size_t at = 0; at < line.size();) {
            const auto begin = line.find_first_not_of(' ', at);
            if (begin == std::string_view::npos) break;
            // The last field has no space after it, so find gives npos and the line's end is used
            // instead.
            const auto end = std::min(line.find(' ', begin), line.size());
            fields.push_back(line.substr(begin, end - begin));
            at = end;
        }
        // Six fields always come first and the optional ones may be absent, so the separator is at
        // index 6 at the earliest. Starting there keeps a "-" in an earlier field from being taken
        // for it.
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        // Type, source and super-options must all follow the separator; a line cut short is
        // skipped before any of them is indexed.
        if (fields.size() < 7 || dash + 3 >= fields.size()) continue;
        const std::string_view type = fields[dash + 1];
        if (type != "cgroup" && type != "cgroup2") continue;
        mounts.push_back({decodeOctal(fields[3]), decodeOctal(fields[4]), std::string(type),
                          std::string(fields[dash + 3])});
    }
    return mounts;
}

/// The path of this process's group in one hierarchy of a /proc/<pid>/cgroup text: the
/// v2 line ("0::") when `controller` is empty, else the v1 line listing it.
std::optional<std::string> groupPathOf(std::string_view cgroupText, std::string_view controller) {
    while (!cgroupText.empty()) {
        const auto newline = cgroupText.find('\n');
        const auto line = cgroupText.substr(0, newline);
        cgroupText.remove_prefix(newline == std::string_view::npos ? cgroupText.size() : newline + 1);
        const auto first = line.find(':');
        if (first == std::string_view::npos) continue;
        // Only the first two colons split the line, so a path holding colons of its own stays
        // whole.
        const auto second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const auto id = line.substr(0, first);
        const auto controllers = line.substr(first + 1, second - first - 1);
        std::string_view path = line.substr(second + 1);
        static constexpr std::string_view deleted = " (deleted)";
        // The kernel adds this suffix when the group was removed while the process was still in
        // it; it is not part of the folder's name.
        if (path.ends_with(deleted)) path.remove_suffix(deleted.size());
        if (!path.starts_with('/')) continue;
        // The v2 line has id 0 and no controllers. Both are checked because a v1 line also has an
        // id and a list in these places.
        const bool matches = controller.empty() ? (id == "0" && controllers.empty()) : listHas(controllers, controller);
        if (matches) return std::string(path);
    }
    return std::nullopt;
}

/// The folders of the groups on this process's path in one hierarchy, its own first and
/// the hierarchy's root (as this process sees it) last; empty when the hierarchy is not
/// mounted or does not show the group.
std::vector<std::filesystem::path> groupFolders(const std::vector<CgroupMount>& mounts, std::string_view cgroupText,
                                                std::string_view controller, const std::filesystem::path& root) {
    const auto path = groupPathOf(cgroupText, controller);
    if (!path) return {};
    for (const CgroupMount& mount : mounts) {
        const bool hierarchy = controller.empty()
                                   ? mount.fsType == "cgroup2"
                                   : mount.fsType == "cgroup" && listHas(mount.superOptions, controller);
        if (!hierarchy) continue;
        // A mount of a sub-group (a container's view) shows the groups below its root.
        std::string_view inside = *path;
        // A root of "/" becomes empty so that stripping it leaves the path's leading slash, which
        // the check below relies on.
        const std::string_view mountRoot = mount.root == "/" ? std::string_view() : std::string_view(mount.root);
        if (!inside.starts_with(mountRoot)) continue;
        inside.remove_prefix(mountRoot.size());
        // The prefix must end at a component boundary: with a mount root of "/a/b", the path
        // "/a/bc" leaves "c" and belongs to another group.
        if (!inside.empty() && inside.front() != '/') continue;
        std::vector<std::string_view> components;
        while (!inside.empty()) {
            const auto slash = inside.find('/');
            // A slash at position 0 means an empty component, from the leading slash or a doubled
            // one, and adds nothing.
            if (slash != 0) components.push_back(inside.substr(0, slash));
            if (slash == std::string_view::npos) break;
            inside.remove_prefix(slash + 1);
        }
        // Appending an absolute path would replace root altogether, so the mount point is made
        // relative first.
        const std::filesystem::path top = root / std::filesystem::path(mount.mountPoint).relative_path();
        std::vector<std::filesystem::path> folders;
        // Goes from the full depth down to 0: for "/a/b" the folders are top/a/b, top/a and top.
        // The test reads depth before decrementing it, so the unsigned counter still handles 0 and
        // then stops.
        for (std::size_t depth = components.size() + 1; depth-- > 0;) {
            std::filesystem::path folder = top;
            for (std::size_t i = 0; i < depth; ++i) folder /= std::string(components[i]);
            folders.push_back(std::move(folder));
        }
        return folders;
    }
    return {};
}

// A group is bound by its ancestors' quotas as well as its own, so the smallest counts. A level
// without a quota changes nothing: levels of 3, none and 1.5 leave 1.5.
void tighten(std::optional<double>& quota, std::optional<double> level) {
    if (level && (!quota || *level < *quota)) quota = level;
}

// Narrows the set by one group's list; a file that is missing or does not parse leaves it as it
// was. set_intersection needs both lists in ascending order.
void intersect(std::optional<std::vector<int>>& set, const std::optional<std::string>& text) {
    if (!text) return;
    auto list = parseCpuList(*text);
    // A group whose own set is empty takes its parent's.
    if (!list || list->empty()) return;
    // An unset set means no level has named processors yet, so the first list is taken whole. That
    // differs from a set that became empty because two levels share nothing.
    if (!set) {
        set = std::move(list);
        return;
    }
    std::vector<int> both;
    std::set_intersection(set->begin(), set->end(), list->begin(), list->end(), std::back_inserter(both));
    *set = std::move(both);
}

// The order of names is the order of preference. The first file that can be read wins, whatever it
// holds.
std::optional<std::string> firstReadable(const std::filesystem::path& folder,
                                         std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (auto text = readFile(folder / name)) return text;
    return std::nullopt;
}

// An empty result means the affinity is not known, not that no processor is allowed; the caller
// then tries another source.
std::vector<int> affinityFromStatus(std::string_view status) {
    static constexpr std::string_view key = "Cpus_allowed_list:";
    const auto at = status.find(key);
    if (at == std::string_view::npos) return {};
    std::string_view rest = status.substr(at + key.size());
    rest = rest.substr(0, rest.find('\n'));
    return parseCpuList(trimmed(rest)).value_or(std::vector<int>{});
}

}  // namespace

// Takes the cgroup v2 form "quota period": "150000 100000" gives 1.5, while "max 100000" has no
// quota. A text with no space between two values gives nullopt.
std::optional<double> parseCpuMax(std::string_view text) {
    text = trimmed(text);
    const auto blank = text.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view quota = text.substr(0, blank);
    if (quota == "max") return std::nullopt;
    return worthOf(parseInteger(quota), parseInteger(text.substr(blank + 1)));
}

// In cgroup v1 a quota of -1 means unlimited, which worthOf turns into nullopt.
std::optional<double> parseCfsQuota(std::string_view quota, std::string_view period) {
    return worthOf(parseInteger(quota), parseInteger(period));
}

// Starts from the allowed set, else the machine's count, else 1, and lets a quota only lower it: 4
// processors with a quota of 1.5 are worth 1.5, with a quota of 6 still 4.
double ProcessorAllowance::processorsWorth() const {
    double worth = !processors.empty()    ? static_cast<double>(processors.size())
                   : machineProcessors > 0 ? static_cast<double>(machineProcessors)
                                           : 1.0;
    if (quota) worth = std::min(worth, *quota);
    return worth;
}

// Rounds up and never goes below 1: a worth of 1.5 gives 2 and 0.25 gives 1.
int ProcessorAllowance::count() const {
    // A hair above a whole number (rounding in quota / period) is that number.
    return std::max(1, static_cast<int>(std::ceil(processorsWorth() - 1e-6)));
}

// With the machine's size unknown there is nothing to divide by, and the whole machine is assumed.
double ProcessorAllowance::fraction() const {
    if (machineProcessors <= 0) return 1.0;
    return std::min(1.0, processorsWorth() / static_cast<double>(machineProcessors));
}

ProcessorAllowance readProcessorAllowance(const SystemRoots& roots, const std::filesystem::path& mounts) {
    ProcessorAllowance allowance;
    if (const auto online = readFile(roots.sys / "devices/system/cpu/online"))
        if (const auto list = parseCpuList(*online)) allowance.machineProcessors = static_cast<int>(list->size());

    // Affinity and (v1) groups belong to each thread: the thread that sizes and runs the
    // work may be held to other processors than the main thread, so read the caller's own.
    std::vector<int> affinity;
    if (const auto status = readFile(roots.proc / "thread-self/status")) affinity = affinityFromStatus(*status);
    // The system call describes the real process, so it stands in only when the real proc folder
    // is being read. Under another root it would mix this machine's affinity into that root's
    // data.
    if (affinity.empty() && roots.proc == SystemRoots{}.proc) affinity = processorsAllowedToThisProcess();

    std::optional<std::vector<int>> cpuset;
    const auto cgroupText = readFile(roots.proc / "thread-self/cgroup");
    const auto mountInfo = readFile(roots.proc / "self/mountinfo");
    if (cgroupText && mountInfo) {
        const auto mountList = parseCgroupMounts(*mountInfo);
        // An empty controller asks for the v2 hierarchy. The v1 hierarchies are read below as
        // well, because a machine can mount both kinds at once.
        for (const auto& folder : groupFolders(mountList, *cgroupText, "", mounts)) {
            if (const auto text = readFile(folder / "cpu.max")) tighten(allowance.quota, parseCpuMax(*text));
            intersect(cpuset, readFile(folder / "cpuset.cpus.effective"));
        }
        for (const auto& folder : groupFolders(mountList, *cgroupText, "cpu", mounts)) {
            const auto quota = readFile(folder / "cpu.cfs_quota_us");
            const auto period = readFile(folder / "cpu.cfs_period_us");
            if (quota && period) tighten(allowance.quota, parseCfsQuota(*quota, *period));
        }
        for (const auto& folder : groupFolders(mountList, *cgroupText, "cpuset", mounts))
            intersect(cpuset, firstReadable(folder, {"cpuset.effective_cpus", "effective_cpus", "cpuset.cpus", "cpus"}));
    }

    allowance.processors = affinity;
    // The cpuset can only narrow a known affinity or replace an unknown one. If the two share no
    // processor, the affinity stays, so a known set is never reduced to nothing.
    if (cpuset && !cpuset->empty()) {
        if (allowance.processors.empty()) {
            allowance.processors = *cpuset;
        } else {
            std::vector<int> both;
            std::set_intersection(affinity.begin(), affinity.end(), cpuset->begin(), cpuset->end(),
                                  std::back_inserter(both));
            if (!both.empty()) allowance.processors = std::move(both);
        }
    }

    const int machine = allowance.machineProcessors;
    const auto setSize = [](const std::optional<std::vector<int>>& set) {
        return set && !set->empty() ? static_cast<int>(set->size()) : 0;
    };
    const int run = static_cast<int>(allowance.processors.size());
    // A limit is named only when the set is smaller than the machine. With 8 processors, a cpuset
    // of 4 and 4 left, the cpuset explains it all; with the same cpuset and only 2 left, affinity
    // cut further and is named.
    if (machine > 0 && run > 0 && run < machine)
        allowance.limit = setSize(cpuset) > 0 && setSize(cpuset) <= run ? ProcessorLimit::cpuset
                                                                           : ProcessorLimit::affinity;
    const double reach = run > 0 ? run : machine > 0 ? machine : 0;
    // Runs last so that a quota below the usable processors overrides the set's limit: 4 usable
    // with a quota of 2 reports quota. The small margin keeps a quota of 4 that rounding left just
    // under from counting as tighter.
    if (allowance.quota && reach > 0 && *allowance.quota < reach - 1e-6) allowance.limit = ProcessorLimit::quota;
    return allowance;
}

// Cgroup v2 gives throttled_usec in microseconds and v1 gives throttled_time in nanoseconds:
// 2500000 of the first and 2500000000 of the second are both 2.5 seconds. The first such line
// decides, and a bad or negative value there gives nullopt.
std::optional<double> throttledSecondsOfCpuStat(std::string_view text) {
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        const auto blank = line.find(' ');
        if (blank == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, blank);
        const double scale = key == "throttled_usec" ? 1e-6 : key == "throttled_time" ? 1e-9 : 0;
        if (scale == 0) continue;
        const auto value = parseInteger(line.substr(blank + 1));
        if (!value || *value < 0) return std::nullopt;
        return static_cast<double>(*value) * scale;
    }
    return std::nullopt;
}

// Takes the largest figure on the path, not the sum, since a group and its ancestor can be
// throttled over the same stretch of time. Nullopt means no folder gave a figure, which is
// different from 0 seconds.
std::optional<double> readQuotaThrottledSeconds(const SystemRoots& roots, const std::filesystem::path& mounts) {
    const auto cgroupText = readFile(roots.proc / "thread-self/cgroup");
    const auto mountInfo = readFile(roots.proc / "self/mountinfo");
    if (!cgroupText || !mountInfo) return std::nullopt;
    const auto mountList = parseCgroupMounts(*mountInfo);
    std::optional<double> most;
    for (const char* controller : {"", "cpu"})
        for (const auto& folder : groupFolders(mountList, *cgroupText, controller, mounts))
            if (const auto text = readFile(folder / "cpu.stat"))
                if (const auto seconds = throttledSecondsOfCpuStat(*text); seconds && (!most || *seconds > *most))
                    most = seconds;
    return most;
}

}  // namespace Platform
