#include "MonitorKit/ProcessGrouping.hpp"

#include "InPlaceOrder.hpp"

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
    // (bundles, applications, the kernel) go through a small map. Each reading moves
    // once into its group, and the groups are ordered in place.
    struct Shared {
        std::string id;
        std::optional<std::string> bundle;
        std::vector<std::size_t> readings;
    };
    // A group to make: its first reading (groups keep first-seen order) and either a
    // run of `lone` (from, to) or a shared key (to == npos, from its index).
    struct Plan {
        std::size_t first = 0;
        std::size_t from = 0;
        std::size_t to = 0;
    };
    constexpr std::size_t sharedKey = static_cast<std::size_t>(-1);
    std::vector<Shared> sharedGroups;
    std::unordered_map<std::string, std::size_t> sharedIndex;
    std::vector<Plan> plans;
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
        auto [it, inserted] = sharedIndex.try_emplace(id, sharedGroups.size());
        if (inserted) {
            plans.push_back({index, sharedGroups.size(), sharedKey});
            sharedGroups.push_back({std::move(id), std::move(bundle), {}});
        }
        sharedGroups[it->second].readings.push_back(index);
    }
    // Equal pids (a list that holds one process twice) make one group, as one key did.
    std::sort(lone.begin(), lone.end());
    plans.reserve(plans.size() + lone.size());
    for (std::size_t at = 0; at < lone.size();) {
        Plan plan{lone[at].second, at, at};
        for (const std::int32_t pid = lone[at].first; at < lone.size() && lone[at].first == pid; ++at) plan.to = at + 1;
        plans.push_back(plan);
    }
    std::sort(plans.begin(), plans.end(), [](const Plan& a, const Plan& b) { return a.first < b.first; });

    std::vector<ProcessGroup> groups;
    groups.reserve(plans.size());
    for (const Plan& plan : plans) {
        ProcessGroup group;
        const ProcessReading& first = readings[plan.first];
        Shared* shared = plan.to == sharedKey ? &sharedGroups[plan.from] : nullptr;
        if (shared != nullptr && shared->bundle) {
            group.name = appName(*shared->bundle);
            group.bundlePath = std::move(shared->bundle);
        } else if (first.applicationId) {
            group.name = appNameForApplicationId(*first.applicationId);
            group.applicationId = first.applicationId;
        } else {
            group.name = first.name;
        }
        if (shared != nullptr) {
            group.id = std::move(shared->id);
            group.members.reserve(shared->readings.size());
            for (std::size_t index : shared->readings) group.members.push_back(std::move(readings[index]));
        } else {
            group.id = "pid:" + std::to_string(lone[plan.from].first);
            group.members.reserve(plan.to - plan.from);
            for (std::size_t at = plan.from; at < plan.to; ++at)
                group.members.push_back(std::move(readings[lone[at].second]));
        }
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
    orderByLoad(groups);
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
