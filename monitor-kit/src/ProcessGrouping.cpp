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

struct Accumulator {
    std::string name;
    std::optional<std::string> bundlePath;
    std::optional<std::string> applicationId;
    std::vector<ProcessReading> members;
};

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
    std::unordered_map<std::string, Accumulator> accumulators;
    accumulators.reserve(readings.size());
    std::vector<std::string> order;
    order.reserve(readings.size());
    for (ProcessReading& reading : readings) {
        auto bundle = bundlePath(reading.path);
        std::string id;
        if (reading.kernelThread) id = kernelGroupId;
        else if (bundle) id = *bundle;
        else if (reading.applicationId) id = "app:" + *reading.applicationId;
        else id = "pid:" + std::to_string(reading.pid);
        auto [it, inserted] = accumulators.try_emplace(id);
        if (inserted) {
            order.push_back(id);
            Accumulator& group = it->second;
            if (bundle) {
                group.name = appName(*bundle);
                group.bundlePath = bundle;
            } else if (reading.applicationId) {
                group.name = appNameForApplicationId(*reading.applicationId);
                group.applicationId = reading.applicationId;
            } else {
                group.name = reading.name;
            }
        }
        it->second.members.push_back(std::move(reading));
    }

    std::vector<ProcessGroup> groups;
    groups.reserve(order.size());
    for (const std::string& id : order) {
        Accumulator& accumulator = accumulators[id];
        std::stable_sort(accumulator.members.begin(), accumulator.members.end(), busierReading);
        ProcessGroup group;
        group.id = id;
        group.name = std::move(accumulator.name);
        group.bundlePath = std::move(accumulator.bundlePath);
        group.applicationId = std::move(accumulator.applicationId);
        // Named after its first thread, the kernel's thread daemon, whichever thread
        // was busiest.
        if (id == kernelGroupId) {
            group.name = std::min_element(accumulator.members.begin(), accumulator.members.end(),
                                          [](const ProcessReading& a, const ProcessReading& b) { return a.pid < b.pid; })
                             ->name;
        }
        group.cpuMeasured = false;
        for (const ProcessReading& member : accumulator.members) {
            group.cpuFraction += member.cpuFraction;
            group.cpuMeasured = group.cpuMeasured || member.cpuMeasured;
            group.footprintBytes += member.footprintBytes;
        }
        group.processCount = static_cast<std::int64_t>(accumulator.members.size());
        group.members = std::move(accumulator.members);
        groups.push_back(std::move(group));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const ProcessGroup& a, const ProcessGroup& b) {
        if (a.cpuFraction != b.cpuFraction) return a.cpuFraction > b.cpuFraction;
        return a.footprintBytes > b.footprintBytes;
    });
    return groups;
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
