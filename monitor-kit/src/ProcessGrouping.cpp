#include "MonitorKit/ProcessGrouping.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace MonitorKit::ProcessGrouping {

namespace {

std::vector<std::string_view> components(std::string_view path, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(separator, start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool busierReading(const ProcessReading& a, const ProcessReading& b) {
    if (a.cpuFraction != b.cpuFraction) return a.cpuFraction > b.cpuFraction;
    return a.footprintBytes > b.footprintBytes;
}

}  // namespace

std::optional<std::string> bundlePath(const std::optional<std::string>& executable) {
    // Nearly no path here holds a bundle: those are told apart without building a
    // string, as every pass asks this of every process.
    if (!executable || !executable->starts_with("/") || executable->find(".app") == std::string::npos)
        return std::nullopt;
    std::string prefix;
    for (std::string_view part : components(*executable, '/')) {
        prefix += '/';
        prefix += part;
        if (part.size() > 4 && part.ends_with(".app")) return prefix;
    }
    return std::nullopt;
}

std::string appName(std::string_view path) {
    auto parts = components(path, '/');
    std::string name(parts.empty() ? path : parts.back());
    if (name.ends_with(".app")) name.resize(name.size() - 4);
    return name;
}

std::string appNameForApplicationId(std::string_view applicationId) {
    auto parts = components(applicationId, '.');
    return std::string(parts.empty() ? applicationId : parts.back());
}

std::vector<ProcessGroup> fold(std::vector<ProcessReading> readings) {
    // Built on indices, as every pass folds every process of the machine: nearly
    // every process is a group of its own, keyed by its pid, and those are matched by
    // sorting pids rather than through a table of strings; the few shared keys
    // (bundles, applications, the kernel) go through a small map. Each reading and
    // each group then moves once, to its place.
    struct Building {
        std::size_t first = 0;  // index of its first reading: groups keep first-seen order
        std::vector<std::size_t> readings;  // of a shared key
        std::optional<std::string> bundle;
        std::string id;
        std::size_t loneFrom = 0, loneTo = 0;  // of a pid's key: its run in `lone`
    };
    std::vector<Building> building;
    std::unordered_map<std::string, std::size_t> shared;
    std::vector<std::pair<std::int32_t, std::size_t>> lone;  // pid, reading
    lone.reserve(readings.size());
    for (std::size_t index = 0; index < readings.size(); ++index) {
        const ProcessReading& reading = readings[index];
        std::optional<std::string> bundle = bundlePath(reading.path);
        std::string id;
        if (reading.kernelThread) id = kernelGroupId;
        else if (bundle) id = *bundle;
        else if (reading.applicationId) id = "app:" + *reading.applicationId;
        else {
            lone.emplace_back(reading.pid, index);
            continue;
        }
        auto [it, inserted] = shared.try_emplace(std::move(id), building.size());
        if (inserted) building.push_back({index, {}, std::move(bundle), it->first, 0, 0});
        building[it->second].readings.push_back(index);
    }
    // Equal pids (a list that holds one process twice) make one group, as one key did.
    std::sort(lone.begin(), lone.end());
    for (std::size_t at = 0; at < lone.size();) {
        Building group{lone[at].second, {}, std::nullopt, "pid:" + std::to_string(lone[at].first), at, at};
        for (const std::int32_t pid = lone[at].first; at < lone.size() && lone[at].first == pid; ++at) group.loneTo = at + 1;
        building.push_back(std::move(group));
    }
    std::sort(building.begin(), building.end(),
              [](const Building& a, const Building& b) { return a.first < b.first; });

    std::vector<ProcessGroup> groups;
    groups.reserve(building.size());
    for (Building& built : building) {
        ProcessGroup group;
        const ProcessReading& first = readings[built.first];
        if (built.bundle) {
            group.name = appName(*built.bundle);
            group.bundlePath = std::move(built.bundle);
        } else if (first.applicationId) {
            group.name = appNameForApplicationId(*first.applicationId);
            group.applicationId = first.applicationId;
        } else {
            group.name = first.name;
        }
        group.id = std::move(built.id);
        group.members.reserve(built.readings.size() + (built.loneTo - built.loneFrom));
        for (std::size_t index : built.readings) group.members.push_back(std::move(readings[index]));
        for (std::size_t at = built.loneFrom; at < built.loneTo; ++at)
            group.members.push_back(std::move(readings[lone[at].second]));
        if (group.members.size() > 1)
            std::stable_sort(group.members.begin(), group.members.end(), busierReading);
        // Named after its first thread, the kernel's thread daemon, whichever thread
        // was busiest.
        if (group.id == kernelGroupId) {
            group.name = std::min_element(group.members.begin(), group.members.end(),
                                          [](const ProcessReading& a, const ProcessReading& b) { return a.pid < b.pid; })
                             ->name;
        }
        group.cpuMeasured = false;
        for (const ProcessReading& member : group.members) {
            group.cpuFraction += member.cpuFraction;
            group.cpuMeasured = group.cpuMeasured || member.cpuMeasured;
            group.footprintBytes += member.footprintBytes;
        }
        group.processCount = static_cast<std::int64_t>(group.members.size());
        groups.push_back(std::move(group));
    }
    std::vector<std::size_t> order(groups.size());
    for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (groups[a].cpuFraction != groups[b].cpuFraction) return groups[a].cpuFraction > groups[b].cpuFraction;
        return groups[a].footprintBytes > groups[b].footprintBytes;
    });
    std::vector<ProcessGroup> sorted;
    sorted.reserve(groups.size());
    for (std::size_t index : order) sorted.push_back(std::move(groups[index]));
    return sorted;
}

std::vector<ProcessGroup> trimmed(std::vector<ProcessGroup> groups, int perRanking) {
    const std::size_t limit = static_cast<std::size_t>(std::max(perRanking, 0));
    std::vector<ProcessGroup*> byCPU, byMemory;
    byCPU.reserve(groups.size());
    for (ProcessGroup& group : groups) byCPU.push_back(&group);
    byMemory = byCPU;
    std::stable_sort(byCPU.begin(), byCPU.end(),
                     [](const ProcessGroup* a, const ProcessGroup* b) { return a->cpuFraction > b->cpuFraction; });
    std::stable_sort(byMemory.begin(), byMemory.end(),
                     [](const ProcessGroup* a, const ProcessGroup* b) { return a->footprintBytes > b->footprintBytes; });
    // Chosen first and moved after, so that the ids seen stay intact meanwhile.
    std::vector<ProcessGroup*> chosen;
    std::unordered_set<std::string_view> seen;
    for (auto* list : {&byCPU, &byMemory}) {
        for (std::size_t i = 0; i < list->size() && i < limit; ++i) {
            ProcessGroup* group = (*list)[i];
            if (seen.insert(group->id).second) chosen.push_back(group);
        }
    }
    std::vector<ProcessGroup> result;
    result.reserve(chosen.size());
    for (ProcessGroup* group : chosen) result.push_back(std::move(*group));
    return result;
}

}  // namespace MonitorKit::ProcessGrouping
