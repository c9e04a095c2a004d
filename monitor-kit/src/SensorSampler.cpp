/*
 * Takes one reading of the controller: fans, temperatures and power, plus a status that explains
 * what is lacking. The overload without arguments supplies the shared client and the sandbox flag,
 * and a null client still yields a snapshot with its times and status set. Main values that cannot
 * be read or fall outside their range are dropped, not reported as zero. The status comes last
 * because it is derived from what the snapshot holds by then.
 */
#include "MonitorKit/SensorSampler.hpp"

#include <string>

#include "MonitorKit/SMCSensorRules.hpp"

namespace MonitorKit::SensorSampler {

namespace {

// Also keeps the fan index a single digit, so that a key such as "F7Ac" stays four characters
// long.
constexpr int maxFans = 8;

std::optional<double> within(std::optional<double> value, double upperExclusive) {
    // The range is half open: 0 passes, so a stopped fan is kept, while upperExclusive itself is
    // rejected. NaN fails the comparisons too.
    if (value && *value >= 0 && *value < upperExclusive) return value;
    return std::nullopt;
}

void stamp(SensorSnapshot& snapshot) {
    snapshot.timestamp = std::chrono::system_clock::now();
    snapshot.monotonicTime = std::chrono::steady_clock::now();
}

}  // namespace

bool isAvailable() { return SMCClient::shared() != nullptr; }

SensorSnapshot sample() { return sample(SMCClient::shared(), SensorStatus::processIsSandboxed()); }

SensorSnapshot sample(SMCClient* client, bool sandboxed) {
    SensorSnapshot snapshot;
    if (!client) {
        stamp(snapshot);
        snapshot.status = SensorStatus::make(true, sandboxed, false, 0, 0, std::nullopt);
        return snapshot;
    }

    // The count bounds a loop: compare it as a double, and convert only a value
    // already known to lie in 1..8.
    auto count = client->read("FNum");
    if (count && *count >= 1) {
        const int fans = *count >= maxFans ? maxFans : static_cast<int>(*count);
        for (int i = 0; i < fans; ++i) {
            const std::string prefix = "F" + std::to_string(i);
            auto actual = within(client->read(prefix + "Ac"), 20000);
            // A fan without a usable speed is skipped but keeps its number, so the list may hold
            // fans 0 and 2.
            if (!actual) continue;
            snapshot.fans.push_back({i, *actual, client->read(prefix + "Mn"), client->read(prefix + "Mx"),
                                     client->name(prefix + "Ac"), client->fanIdentity(i)});
        }
    }

    for (const std::string& key : client->temperatureKeys()) {
        auto celsius = client->read(key);
        if (!celsius || !SMCSensorRules::isReportable(*celsius)) continue;
        snapshot.temperatures.push_back(
            {key, SMCSensorRules::label(key, client->name(key)), *celsius, SMCSensorRules::group(key)});
    }

    PowerReading power;
    power.cpuWatts = within(client->read("PCPC"), 1000);
    power.gpuWatts = within(client->read("PGPR"), 1000);
    power.totalWatts = within(client->read("PSTR"), 2000);
    // Power stays absent unless at least one figure survived its range check.
    if (power.cpuWatts || power.gpuWatts || power.totalWatts) snapshot.power = power;

    stamp(snapshot);
    snapshot.status = SensorStatus::make(true, sandboxed, true, static_cast<int>(snapshot.fans.size()),
                                         static_cast<int>(snapshot.temperatures.size()), snapshot.power);
    return snapshot;
}

}  // namespace MonitorKit::SensorSampler
