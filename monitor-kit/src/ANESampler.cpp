/*
 * Turns the accelerators' growing busy-time counters into a utilization percentage and lists the
 * processes using them. Each sample compares the counters with those kept from the sample before,
 * so the first one has no utilization. The mutex is held for the whole sample, as the kept
 * counters and their time must change together.
 */
#include "MonitorKit/ANESampler.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "BaseKit/Utf8Sanitize.hpp"
#include "Platform/AccelDevices.hpp"

namespace MonitorKit {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

}  // namespace

// Members initialise in declaration order, so m_roots and m_now must be declared before m_devices,
// which takes the moved arguments.
ANESampler::ANESampler(Platform::SystemRoots roots, std::function<Clock::time_point()> now)
    : m_roots(roots), m_now(now), m_devices(std::move(roots), std::move(now)) {}

ANESampler& ANESampler::shared() {
    // Never destroyed: a monitor's loop thread may still be sampling through it when the
    // process leaves by exit() (Qt does when the display goes away), which runs the
    // destructors of statics under that thread.
    static auto* sampler = new ANESampler();
    return *sampler;
}

// Swaps a two-part creator text around: "pid 812, foo" becomes "foo (PID 812)". Blank pieces are
// ignored; any other number of pieces, as when the process name holds a comma, returns the text
// unchanged.
std::string ANESampler::clientLabel(std::string_view creator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= creator.size()) {
        auto comma = creator.find(',', start);
        if (comma == std::string_view::npos) comma = creator.size();
        if (comma > start) {
            auto piece = trimmed(creator.substr(start, comma - start));
            if (!piece.empty()) pieces.push_back(piece);
        }
        start = comma + 1;
    }
    if (pieces.size() != 2) return std::string(creator);
    std::string id(pieces[0]);
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::string(pieces[1]) + " (" + id + ")";
}

bool ANESampler::isAvailable() { return !Platform::readAccelDevices(m_roots).empty(); }

std::vector<std::string> ANESampler::activeClients() {
    std::vector<std::string> labels;
    std::set<std::string> seen;
    for (const Platform::AccelClient& client : Platform::readAccelClients(m_roots)) {
        std::string label =
            clientLabel("pid " + std::to_string(client.pid) + ", " + BaseKit::sanitizeUtf8(client.comm));
        // The label contains the pid, so only repeated entries of the same process and name
        // collapse; the order of first appearance is kept.
        if (seen.insert(label).second) labels.push_back(std::move(label));
    }
    return labels;
}

std::optional<ANEReading> ANESampler::sample() {
    std::lock_guard lock(m_mutex);
    const auto devices = m_devices.read();
    // Returning here leaves the previous counters and time untouched, so the next successful
    // sample measures across the gap.
    if (devices.empty()) return std::nullopt;

    const auto now = m_now();
    std::optional<double> utilization;
    std::map<std::string, std::uint64_t> busy;
    for (const auto& device : devices) {
        if (device.busyMicros) busy[device.name] = *device.busyMicros;
    }
    if (m_previousTime && !busy.empty()) {
        const double intervalMicros = std::chrono::duration<double, std::micro>(now - *m_previousTime).count();
        for (const auto& [name, micros] : busy) {
            auto previous = m_previousBusy.find(name);
            // A device without an earlier counter, a counter that went backwards or a clock that
            // did not advance yields no figure; the unsigned subtraction below would otherwise
            // wrap.
            if (previous == m_previousBusy.end() || previous->second > micros || intervalMicros <= 0) continue;
            const double percent = static_cast<double>(micros - previous->second) / intervalMicros * 100.0;
            // The busiest device wins: 250,000 µs busy in 1,000,000 µs is 25 %, and beside a
            // device at 60 % the result is 60.
            utilization = std::max(utilization.value_or(0.0), percent);
        }
    }
    m_previousBusy = std::move(busy);
    m_previousTime = now;
    return ANEReading::make(utilization, std::nullopt, activeClients(), true);
}

}  // namespace MonitorKit
