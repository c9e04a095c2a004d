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
// A fan follows a new duty within seconds: its speed is read once a second until two
// readings agree within about 3 %, for at most this many readings.
constexpr int settleReadings = 8;
constexpr std::chrono::milliseconds settleInterval{1000};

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
    if (!chipStillHolds(fan)) return {SmcStatus::writeFailed, 0};
    const std::string n = std::to_string(fan.channel);
    const fs::path duty = fan.chip / ("pwm" + n);
    const fs::path input = fan.chip / ("fan" + n + "_input");

    auto wait = [this](std::chrono::milliseconds step) {
        if (m_options.wait) {
            m_options.wait(step);
        } else {
            std::this_thread::sleep_for(step);
        }
    };
    // The speed once the fan has followed its duty; none when the tachometer cannot be read.
    auto settledSpeed = [&]() -> std::optional<long long> {
        std::optional<long long> last = readNumber(input);
        for (int reading = 0; last && reading < settleReadings; ++reading) {
            wait(settleInterval);
            auto now = readNumber(input);
            if (!now) return std::nullopt;
            if (std::llabs(*now - *last) <= std::max(*last / 32, 1LL)) return now;
            last = now;
        }
        return last;
    };
    const auto before = temperatures(m_options.sysRoot);
    auto tooHot = [&] {
        for (const auto& [file, now] : temperatures(m_options.sysRoot)) {
            auto start = std::find_if(before.begin(), before.end(), [&](const auto& t) { return t.first == file; });
            if (start != before.end() && now - start->second > m_options.measureTemperatureRise) return true;
        }
        return false;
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

    int lowest = smcFullDuty;
    long long lowestSpeed = *fullSpeed;
    for (int step = smcFullDuty - measureStep; step > 0; step -= measureStep) {
        if (auto status = putForcedValue(fan, duty, std::to_string(step), true); status != SmcStatus::ok) {
            backToFull();
            return {status, 0};
        }
        auto speed = settledSpeed();
        if (!speed || *speed <= 0) break;  // stalled (or no longer readable): no lower
        if (tooHot()) {
            backToFull();
            return {SmcStatus::temperatureRose, 0};
        }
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
