/*
 * Test doubles and sample builders for driving an inspector model without touching real processes,
 * sockets or time. Requests made through the services are queued with their callbacks, and nothing
 * is answered until a test calls one; timers likewise wait until the test moves the clock. The
 * builders give a pid the same derived start time wherever it appears, so readings, traffic rows
 * and termination requests for one pid agree. Snapshots are placed on the timeline the fake clock
 * starts from.
 */
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MonitorKit/ProcessGroup.hpp"
#include "MonitorKit/ProcessTraffic.hpp"
#include "MonitorKit/SensorSnapshot.hpp"
#include "MonitorKit/SystemSnapshot.hpp"
#include "SystemInspectorViewModel.hpp"

namespace ZelkorPro::Testing {

/// The start time the fixtures give a process of `pid`.
inline std::uint64_t startOfPid(std::int32_t pid) { return 100000u + static_cast<std::uint64_t>(pid); }

/// Fake inspector services: a clock the test moves, a timer the test fires, and
/// requests the test answers by hand.
struct FakeInspectorServices {
    // The snapshot builders below use the same 1000-hour base, so a snapshot at 5 seconds lies 5
    // seconds after this starting value.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::function<void()> task;
    };
    std::vector<Timer> timers;
    // Each entry is an unanswered request. Calling it delivers the result, and removing it
    // uncalled leaves the requester waiting.
    std::vector<std::function<void(InspectorServices::Ports)>> portScans;
    std::vector<std::pair<InspectorServices::Ports, std::function<void(InspectorServices::Traffic)>>> trafficSamples;
    struct PidRequest {
        std::int32_t pid = 0;
        std::uint64_t startTicks = 0;
        bool force = false;
        std::function<void(MonitorKit::Termination)> done;
        MonitorKit::ShownProcess shown;  ///< the whole process as the request named it
    };
    struct GroupRequest {
        MonitorKit::ProcessGroup group;
        bool force = false;
        std::function<void(MonitorKit::GroupTermination)> done;
    };
    std::vector<PidRequest> pidRequests;
    std::vector<GroupRequest> groupRequests;
    std::vector<std::function<void(bool, QString)>> purges;

    // The lambdas capture this object by address, so it must stay in place and outlive whatever
    // holds the returned services.
    InspectorServices services() {
        InspectorServices s;
        s.scanListeningPorts = [this](auto done) { portScans.push_back(std::move(done)); };
        s.sampleTraffic = [this](auto ports, auto done) { trafficSamples.emplace_back(std::move(ports), std::move(done)); };
        s.terminatePid = [this](const MonitorKit::ShownProcess& shown, bool force, auto done) {
            pidRequests.push_back({shown.pid, shown.startTicks, force, std::move(done), shown});
        };
        s.terminateGroup = [this](const auto& group, bool force, auto done) {
            groupRequests.push_back({group, force, std::move(done)});
        };
        s.purge = [this](auto done) { purges.push_back(std::move(done)); };
        s.now = [this] { return now; };
        // The context object is ignored, so a task stays queued even after that object is
        // destroyed. The due time is fixed from the clock at scheduling: a 2500 ms delay set at
        // +1000 ms falls due at +3500 ms.
        s.schedule = [this](QObject*, std::chrono::milliseconds delay, std::function<void()> task) {
            timers.push_back({now + delay, std::move(task)});
        };
        return s;
    }
    // The clock jumps to its final value before a task runs, so a task sees the end of the step
    // and not its own due time. A timer due exactly at the new time fires.
    void advance(std::chrono::milliseconds by) {
        now += by;
        std::vector<Timer> due;
        std::erase_if(timers, [&](Timer& timer) {
            if (timer.due > now) return false;
            due.push_back(std::move(timer));
            return true;
        });
        // Tasks run after the due timers have left the list, because a task may schedule another
        // timer and grow it. Such a timer waits for the next advance, even with no delay. The
        // order is that of scheduling, not of due times.
        for (auto& timer : due) timer.task();
    }
};

/// A sampled process; its start time is derived from the pid so that tests can
/// tell which one a request names.
inline MonitorKit::ProcessReading member(std::int32_t pid, std::string name, double cpu = 0,
                                               std::uint64_t footprint = 0, std::optional<std::string> path = {}) {
    auto reading = MonitorKit::ProcessReading::make(pid, std::move(name), cpu, footprint, footprint, std::move(path));
    // Pid 42 gets 100042. Tests that need an unknown start time must set zero themselves.
    reading.startTicks = startOfPid(pid);
    return reading;
}

// Builds a group whose totals are the sums over its members; an empty list gives zero totals and a
// count of zero.
inline MonitorKit::ProcessGroup group(std::string id, std::string name, std::vector<MonitorKit::ProcessReading> members,
                                            std::optional<std::string> bundle = {}) {
    MonitorKit::ProcessGroup g;
    g.id = std::move(id);
    g.name = std::move(name);
    g.bundlePath = std::move(bundle);
    for (const auto& m : members) {
        g.cpuFraction += m.cpuFraction;
        g.footprintBytes += m.footprintBytes;
    }
    g.processCount = static_cast<std::int64_t>(members.size());
    // Moved last, since the sums and the count above still read the list.
    g.members = std::move(members);
    return g;
}

// Rates and byte totals are set independently; neither is computed from the other.
inline MonitorKit::ProcessNetworkItem traffic(std::int32_t pid, std::string name, double down = 0, double up = 0,
                                                    std::uint64_t in = 0, std::uint64_t out = 0,
                                                    std::vector<std::int64_t> ports = {},
                                                    std::optional<std::string> service = {}) {
    MonitorKit::ProcessNetworkItem item;
    item.pid = pid;
    item.name = std::move(name);
    item.downloadRate = down;
    item.uploadRate = up;
    item.bytesIn = in;
    item.bytesOut = out;
    item.listeningPorts = std::move(ports);
    item.launchdService = std::move(service);
    item.startTicks = startOfPid(pid);
    return item;
}

/// A sensor snapshot at `seconds` with the given groups (and their members as top processes).
inline MonitorKit::SensorSnapshot sensorAt(double seconds, std::vector<MonitorKit::ProcessGroup> groups) {
    MonitorKit::SensorSnapshot snapshot;
    const auto offset = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    // The wall clock and the monotonic clock get the same offset from different bases, so two
    // snapshots at 1 and 3 seconds are 2 seconds apart on both.
    snapshot.timestamp = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(offset)) +
                         std::chrono::hours(24 * 365 * 50);
    snapshot.monotonicTime = std::chrono::steady_clock::time_point(std::chrono::hours(1000)) + offset;
    // Members are copied in group order, without ranking, before the groups are moved into the
    // snapshot.
    for (const auto& g : groups)
        for (const auto& m : g.members) snapshot.topProcesses.push_back(m);
    snapshot.processGroups = std::move(groups);
    return snapshot;
}

/// A system snapshot at `seconds` with one interface per (name, in, out).
inline MonitorKit::SystemSnapshot systemAt(double seconds,
                                                 std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> interfaces) {
    MonitorKit::SystemSnapshot snapshot;
    const auto offset = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    snapshot.monotonicTime = std::chrono::steady_clock::time_point(std::chrono::hours(1000)) + offset;
    snapshot.timestamp = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(offset)) +
                         std::chrono::hours(24 * 365 * 50);
    MonitorKit::NetworkSnapshot network;
    for (const auto& [name, in, out] : interfaces) {
        MonitorKit::InterfaceStats stats;
        stats.name = name;
        stats.bytesIn = in;
        stats.bytesOut = out;
        network.interfaces.push_back(stats);
    }
    // Assigned even when the interface list is empty, so the snapshot then carries a network part
    // with no interfaces.
    snapshot.network = network;
    return snapshot;
}

}  // namespace ZelkorPro::Testing
