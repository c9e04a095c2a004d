/*
 * Moves records kept under an older fan identity, whose device is the parent directory of today's,
 * to the fan they must mean. placeOlderRecords asks placeOlderFanIdentity about each record: a
 * single matching chip settles it, several do not. The fans in m_fans must be known first, and the
 * caller has to save when it returns true.
 */
#include "Platform/SysfsSmcBridge.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "Platform/ProcStat.hpp"

namespace Platform {

namespace fs = std::filesystem;

bool writtenDuringThisBoot(const fs::path& file) {
    struct stat info{};
    if (::stat(file.c_str(), &info) != 0) return false;
    auto boot = readBootTime();
    // An unknown boot time counts as not this boot, as an unreadable file does.
    return boot && info.st_mtim.tv_sec >= *boot;
}

SmcOlderFanIdentity SysfsSmcBridge::placeOlderFanIdentity(const SmcFanIdentity& identity) const {
    SmcOlderFanIdentity placed;
    // Today's identities are looked up as they are; only one no chip has now can be older.
    for (const Fan& fan : m_fans) {
        if (fan.identity == identity) return placed;
    }
    std::vector<fs::path> chips;
    std::vector<std::int64_t> fans;
    for (std::size_t i = 0; i < m_fans.size(); ++i) {
        const Fan& fan = m_fans[i];
        if (fan.linked || fan.identity.driver != identity.driver ||
            fs::path(fan.identity.device).parent_path() != fs::path(identity.device)) {
            continue;
        }
        if (std::find(chips.begin(), chips.end(), fan.chip) == chips.end()) chips.push_back(fan.chip);
        if (fan.channel == identity.channel && i < 10) fans.push_back(static_cast<std::int64_t>(i));
    }
    // With one chip of the driver, channel 2 can only be its channel 2. With two chips the fans
    // found are mere candidates, even if just one has that channel. If neither result is set, the
    // record stays as it is.
    if (chips.size() == 1) {
        if (!fans.empty()) placed.fan = fans.front();
    } else {
        placed.mayMean = std::move(fans);
    }
    return placed;
}

bool SysfsSmcBridge::placeOlderRecords() {
    bool changed = false;
    std::vector<std::string> untold;
    for (auto it = m_automaticModes.begin(); it != m_automaticModes.end();) {
        const SmcOlderFanIdentity placed = placeOlderFanIdentity(it->first);
        if (placed.fan) {
            const SmcFanIdentity now = m_fans[static_cast<std::size_t>(*placed.fan)].identity;
            // A record of today's form for that fan is newer than the older helper's.
            if (!m_automaticModes.count(now)) m_automaticModes.emplace(now, it->second);
        } else if (placed.mayMean.empty()) {
            ++it;
            continue;
        } else {
            untold.push_back(it->first.driver + " channel " + std::to_string(it->first.channel));
        }
        // The record put in above may be visited later in this loop; it bears a current identity,
        // so it stays.
        it = m_automaticModes.erase(it);
        changed = true;
    }
    if (!untold.empty()) {
        // Applying it to either chip could write one chip's setting onto another.
        m_recordProblem = "the record of " + untold.front() + " was written by an older helper for one of " +
                          "several chips of that driver and cannot be told apart; it was dropped";
    }
    return changed;
}

}  // namespace Platform
