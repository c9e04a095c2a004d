#include "Platform/SysfsSmcBridge.hpp"

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <thread>

#include "SysfsSmcAttributes.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

using SysfsSmcAttributes::readNumber;

// Each step lowers the duty by a twenty-fifth of its range; the duty kept is a tenth of the
// range above the lowest one that still turned the fan, so that a fan that turned just
// above its stall at one temperature still turns at another.
constexpr int measureStep = 10;
constexpr int quietMargin = smcFullDuty / 10;
// A fan follows a new duty within seconds: its speed is read once a second until three
// readings in a row lie within about 3 % of each other, for at most this many readings. A
// tachometer that lags (a fan still slowing down, or coasting after it stalled) moves
// further than that from one reading to the next: it has not settled, and a duty whose
// speed never settles is taken as a stall.
constexpr int settleReadings = 12;
constexpr int settledRun = 3;
constexpr std::chrono::milliseconds settleInterval{1000};
// A fan turning at less than a tenth of its full-duty speed is stopping, not turning: a
// stalled fan's tachometer can read a few rpm while it coasts or from electrical noise.
constexpr long long turningShare = 10;

// Every temperature the hwmon chips report now, by file.
std::vector<std::pair<fs::path, long long>> temperatures(const fs::path& sysRoot) {
    static const std::regex tempPattern("temp[0-9]+_input");
    std::vector<std::pair<fs::path, long long>> found;
    std::error_code ec;
    for (fs::directory_iterator chip(sysRoot / "class/hwmon", ec), end; !ec && chip != end; chip.increment(ec)) {
        std::error_code inner;
        for (fs::directory_iterator it(chip->path(), inner), last; !inner && it != last; it.increment(inner)) {
            if (!std::regex_match(it->path().filename().string(), tempPattern)) continue;
            if (auto value = readNumber(it->path())) found.emplace_back(it->path(), *value);
        }
    }
    return found;
}

}  // namespace

SmcReply<int> SysfsSmcBridge::measureLowestDuty(std::int64_t index) {
    if (!m_open) return {SmcStatus::notOpen, 0};
    if (index < 0 || index >= 10 || static_cast<std::size_t>(index) >= m_fans.size()) return {SmcStatus::keyNotFound, 0};
    const Fan fan = m_fans[static_cast<std::size_t>(index)];
    // Only a fan whose setting before is recorded may be driven this far from it.
    if (!m_automaticModes.count(fan.identity)) return {SmcStatus::badArgument, 0};
    if (!chipStillHolds(fan)) return {SmcStatus::deviceChanged, 0};
    const std::string n = std::to_string(fan.channel);
    const fs::path duty = fan.chip / ("pwm" + n);
    const fs::path input = fan.chip / ("fan" + n + "_input");

    // The speed once the fan has followed its duty; none when the tachometer cannot be read
    // or the speed did not settle.
    auto settledSpeed = [&]() -> std::optional<long long> {
        std::vector<long long> run;
        for (int reading = 0; reading < settleReadings; ++reading) {
            if (reading > 0) pause(settleInterval);
            auto now = readNumber(input);
            if (!now) return std::nullopt;
            run.push_back(*now);
            if (run.size() > static_cast<std::size_t>(settledRun)) run.erase(run.begin());
            if (run.size() < static_cast<std::size_t>(settledRun)) continue;
            const auto [low, high] = std::minmax_element(run.begin(), run.end());
            if (*high - *low <= *high / 32) return run.back();
        }
        return std::nullopt;
    };
    const auto before = temperatures(m_options.sysRoot);
    // A temperature read at the start that cannot be read now is no longer watched: the
    // measurement cannot tell whether it rises, so it ends.
    enum class Heat { fine, rose, lost };
    auto heat = [&] {
        const auto now = temperatures(m_options.sysRoot);
        for (const auto& [file, start] : before) {
            auto found = std::find_if(now.begin(), now.end(), [&](const auto& t) { return t.first == file; });
            if (found == now.end()) return Heat::lost;
            if (found->second - start > m_options.measureTemperatureRise) return Heat::rose;
        }
        return Heat::fine;
    };
    const std::string full = std::to_string(smcFullDuty);
    // Back to full duty at once; what reads back is checked by the caller's next step.
    auto backToFull = [&] { (void)putForcedValue(fan, duty, full, true); };

    if (auto status = writeMode(fan, "1"); status != SmcStatus::ok) return {status, 0};
    if (auto status = putForcedValue(fan, duty, full, true); status != SmcStatus::ok) return {status, 0};
    // A fan whose tachometer shows nothing at full duty has no speed to watch: there is no
    // telling when it stalls, so nothing below full duty is tried.
    const auto fullSpeed = settledSpeed();
    if (!fullSpeed || *fullSpeed <= 0) return {SmcStatus::noTachometer, 0};
    const long long turning = std::max(*fullSpeed / turningShare, 1LL);

    int lowest = smcFullDuty;
    long long lowestSpeed = *fullSpeed;
    for (int step = smcFullDuty - measureStep; step > 0; step -= measureStep) {
        if (auto status = putForcedValue(fan, duty, std::to_string(step), true); status != SmcStatus::ok) {
            backToFull();
            return {status, 0};
        }
        auto speed = settledSpeed();
        if (const Heat now = heat(); now != Heat::fine) {
            backToFull();
            return {now == Heat::rose ? SmcStatus::temperatureRose : SmcStatus::temperatureLost, 0};
        }
        // Stalled, stopping, still slowing down or no longer readable: no lower.
        if (!speed || *speed < turning) break;
        lowest = step;
        lowestSpeed = *speed;
    }
    if (auto status = putForcedValue(fan, duty, full, true); status != SmcStatus::ok) return {status, 0};
    // A speed that did not fall with the duty is not this fan's (a tachometer wired to
    // another fan, a reading the firmware holds): it says nothing about when this one stalls.
    if (lowest < smcFullDuty / 2 && lowestSpeed * 10 >= *fullSpeed * 9) return {SmcStatus::noTachometer, 0};
    const int quiet = std::min(smcFullDuty, lowest + quietMargin);
    m_measuredDuties[fan.identity] = {lowest, quiet};
    if (!saveAutomaticModes()) {
        m_measuredDuties.erase(fan.identity);
        return {SmcStatus::writeFailed, 0};
    }
    return {SmcStatus::ok, quiet};
}

}  // namespace Platform
