/*
 * Turns the bridge's records of fans and batteries into one JSON object on disk and back. Loading
 * empties the maps, fills them with each entry that can be read, and moves the file aside if
 * something in it was damaged. Records in older forms are then matched with the fans in m_fans, so
 * those must be known before loading. Each save writes the whole state anew, so a record missing
 * from the maps is gone from the file after it. With no store path, nothing is read or written.
 */
#include "Platform/SysfsSmcBridge.hpp"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.hpp"

namespace Platform {

namespace fs = std::filesystem;

// Forgets the fans that are not in forcedFans and, unless a charge cap still holds, the limits and
// starts of the batteries. The own limits and charge types need no clearing here:
// saveAutomaticModes drops those whose battery has no previous limit. Measured duties stay, since
// they do not depend on a fan being forced.
void SysfsSmcBridge::keepOnlyRecordsOf(const std::vector<SmcFanIdentity>& forcedFans, bool chargeCapped) {
    bool changed = false;
    for (auto it = m_automaticModes.begin(); it != m_automaticModes.end();) {
        if (std::find(forcedFans.begin(), forcedFans.end(), it->first) == forcedFans.end()) {
            it = m_automaticModes.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    // The starts are cleared along with the limits; while a single limit is kept, so are they all.
    if (!chargeCapped && !m_previousLimits.empty()) {
        m_previousLimits.clear();
        m_previousStarts.clear();
        changed = true;
    }
    if (changed) saveAutomaticModes();
}

// The maps are emptied before the first return, so a missing or unreadable store leaves no records
// of an earlier load behind.
void SysfsSmcBridge::loadAutomaticModes() {
    m_automaticModes.clear();
    m_measuredDuties.clear();
    m_unplacedModes.clear();
    m_previousLimits.clear();
    m_previousStarts.clear();
    m_ownLimits.clear();
    m_chargeTypes.clear();
    if (m_options.automaticModeStore.empty()) return;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to nowhere counts as a store that cannot
    // be read, not as a missing one.
    if (!fs::exists(fs::symlink_status(m_options.automaticModeStore, ec))) return;
    auto text = readFile(m_options.automaticModeStore);
    if (!text) {
        setAsideDamagedStore("it cannot be read");
        return;
    }
    // With exceptions turned off, text that is not JSON gives a discarded value, which is no
    // object either. Both cases end here without a save, so the store's path stays empty after the
    // move until something is next saved.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) {
        setAsideDamagedStore(json.is_discarded() ? "it is not JSON" : "it is not a JSON object");
        return;
    }
    // The type is checked before get, which would throw on a number or null; a missing member and
    // one of the wrong type look the same to the caller.
    auto field = [](const nlohmann::json& object, const char* member) -> std::optional<std::string> {
        auto found = object.find(member);
        if (found == object.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    std::vector<std::string> damage;
    for (const auto& [member, value] : json.items()) {
        if (member == "fans" && value.is_array()) {
            for (const auto& fan : value) {
                auto device = fan.is_object() ? field(fan, "device") : std::nullopt;
                auto driver = fan.is_object() ? field(fan, "driver") : std::nullopt;
                auto automatic = fan.is_object() ? field(fan, "automatic") : std::nullopt;
                auto channel = fan.is_object() ? fan.find("channel") : fan.end();
                // A fan may have no duty or target at all, so their presence is noted apart from
                // their value. An entry without "duty" is complete, while one with "duty": 120 is
                // not, because the number is no text and record.duty stays empty.
                const bool hasDuty = fan.is_object() && fan.contains("duty");
                const bool hasTarget = fan.is_object() && fan.contains("target");
                FanRecord record{automatic.value_or(""),
                                 hasDuty ? field(fan, "duty") : std::nullopt,
                                 hasTarget ? field(fan, "target") : std::nullopt,
                                 {},
                                 {},
                                 {},
                                 false,
                                 false};
                // Turns false as soon as one of the bridge's own values is malformed. The entry is
                // then rejected below as a whole instead of being kept with a shorter list.
                bool ownValuesRead = true;
                if (auto unsettled = fan.is_object() ? fan.find("unsettled") : fan.end(); unsettled != fan.end()) {
                    // Unreadable, it counts as set: the screen then says the fan is out of reach.
                    record.unsettled = !unsettled->is_boolean() || unsettled->get<bool>();
                }
                if (auto inFlight = fan.is_object() ? fan.find("enableInFlight") : fan.end(); inFlight != fan.end()) {
                    ownValuesRead = inFlight->is_boolean();
                    // Unreadable, it counts as under way: a leftover is never taken for another's.
                    record.enableInFlight = !inFlight->is_boolean() || inFlight->get<bool>();
                }
                // The three lists are optional and read alike. A list that is missing leaves its
                // vector empty and does no harm, but ["90", 100] keeps "90" and still fails the
                // entry because of the number.
                for (auto [member, own] : {std::pair{"ownDuty", &record.ownDuty}, std::pair{"ownTarget", &record.ownTarget},
                                           std::pair{"ownEnable", &record.ownEnable}}) {
                    auto values = fan.is_object() ? fan.find(member) : fan.end();
                    if (values == fan.end()) continue;
                    if (!values->is_array()) ownValuesRead = false;
                    for (const auto& value : values->is_array() ? *values : nlohmann::json::array()) {
                        if (value.is_string()) {
                            own->push_back(value.get<std::string>());
                        } else {
                            ownValuesRead = false;
                        }
                    }
                }
                if (!device || !driver || !automatic || channel == fan.end() ||
                    !channel->is_number_integer() || (hasDuty && !record.duty) ||
                    (hasTarget && !record.target) || !ownValuesRead) {
                    damage.push_back("a fan entry is incomplete");
                    continue;
                }
                // If two entries name the same device, driver and channel, the later one wins.
                m_automaticModes[{*device, *driver, channel->get<int>()}] = std::move(record);
            }
        } else if (member == "measuredDuties" && value.is_array()) {
            for (const auto& fan : value) {
                auto device = fan.is_object() ? field(fan, "device") : std::nullopt;
                auto driver = fan.is_object() ? field(fan, "driver") : std::nullopt;
                auto number = [&fan](const char* name) -> std::optional<int> {
                    auto found = fan.is_object() ? fan.find(name) : fan.end();
                    if (found == fan.end() || !found->is_number_integer()) return std::nullopt;
                    return found->get<int>();
                };
                auto channel = number("channel");
                auto lowest = number("lowest");
                auto quiet = number("quiet");
                // A duty that is no duty, or one that lets the fan stop, is measured again.
                if (!device || !driver || !channel || !lowest || !quiet || *quiet <= 0 || *quiet > smcFullDuty) {
                    damage.push_back("a measured duty is incomplete");
                    continue;
                }
                // Only quiet is held to a range, from 1 to smcFullDuty; lowest just has to be an
                // integer.
                m_measuredDuties[{*device, *driver, *channel}] = {*lowest, *quiet};
            }
        } else if (member == "starts" && value.is_object()) {
            // Each battery is judged by itself: one bad value costs that battery its entry and
            // leaves the others.
            for (const auto& [battery, start] : value.items()) {
                if (start.is_string()) {
                    m_previousStarts[battery] = start.get<std::string>();
                } else {
                    damage.push_back("the start threshold of " + battery + " is not a text");
                }
            }
        } else if (member == "batteries" && value.is_object()) {
            for (const auto& [battery, limit] : value.items()) {
                if (limit.is_string()) {
                    m_previousLimits[battery] = limit.get<std::string>();
                } else {
                    damage.push_back("the limit of " + battery + " is not a text");
                }
            }
        } else if (member == "ownLimits" && value.is_object()) {
            for (const auto& [battery, limits] : value.items()) {
                // A battery's list is taken whole or not at all, so one number among the texts
                // drops it. An empty list passes the check but makes no entry, since the map is
                // only touched inside the loop below.
                const bool texts = limits.is_array() && std::all_of(limits.begin(), limits.end(),
                                                                     [](const auto& l) { return l.is_string(); });
                if (!texts) {
                    damage.push_back("the limits written to " + battery + " are not texts");
                    continue;
                }
                for (const auto& limit : limits) m_ownLimits[battery].push_back(limit.get<std::string>());
            }
        } else if (member == "chargeTypes" && value.is_object()) {
            for (const auto& [battery, type] : value.items()) {
                if (type.is_string()) {
                    m_chargeTypes[battery] = type.get<std::string>();
                } else {
                    damage.push_back("the charge type of " + battery + " is not a text");
                }
            }
        } else if (member != "fans" && member != "batteries" && member != "ownLimits" && member != "chargeTypes" &&
                   member != "measuredDuties" && member != "starts" && value.is_string()) {
            // An older daemon's entry, keyed by the pwmN_enable path it wrote.
            m_unplacedModes[member] = value.get<std::string>();
        } else {
            // Comes here for a known name with the wrong kind of value, such as "fans": "x", and
            // for an unknown name whose value is not a text. The branch above shuts out the known
            // names so that such a text is not taken for a pwmN_enable entry.
            damage.push_back("\"" + member + "\" is not what it should be");
        }
    }
    if (!damage.empty()) {
        // What could be read is kept and written back whole; the damaged file stays
        // for whoever looks into it.
        setAsideDamagedStore(damage.front());
        // This has to follow the move: saved earlier, the new file would be the one renamed. Only
        // the first damage is reported, though every damaged entry was skipped.
        saveAutomaticModes();
    }
    if (placeOlderRecords()) saveAutomaticModes();
    if (m_unplacedModes.empty() || !writtenDuringThisBoot(m_options.automaticModeStore)) return;
    // Stored during this boot, a hwmonN path still names the chip it named then.
    bool moved = false;
    // An entry ending in hwmon3/pwm2_enable goes to the fan with channel 2 on the chip at hwmon3.
    // emplace leaves a record already kept for that fan as it is, and the old entry is removed
    // either way. Entries that match no fan stay in m_unplacedModes and are saved again.
    for (const Fan& fan : m_fans) {
        auto old = m_unplacedModes.find((fan.chip / ("pwm" + std::to_string(fan.channel) + "_enable")).string());
        if (old == m_unplacedModes.end()) continue;
        m_automaticModes.emplace(fan.identity, FanRecord{old->second, std::nullopt, std::nullopt, {}, {}, {}, false, false});
        m_unplacedModes.erase(old);
        moved = true;
    }
    if (moved) saveAutomaticModes();
}

void SysfsSmcBridge::setAsideDamagedStore(const std::string& reason) {
    // The settings the fans and batteries had before they were forced are lost with
    // this file: keep it under a name of its own (an earlier copy is never replaced),
    // so that the next save does not overwrite the evidence, and say so.
    char stamp[32] = "unknown-time";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // If the time cannot be converted, the name keeps "unknown-time". The formatted stamp has 16
    // characters and fits the buffer.
    if (::gmtime_r(&now, &utc)) std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const fs::path store = m_options.automaticModeStore;
    fs::path aside = store.string() + ".corrupt-" + stamp;
    std::error_code ec;
    // The first copy of a given second has no number, the next ones get -2, -3 and so on. A
    // dangling link counts as a taken name too.
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n) {
        aside = store.string() + ".corrupt-" + stamp + "-" + std::to_string(n);
    }
    // The new name lies in the same directory, so the rename stays within one file system. On
    // success it clears ec, so what the loop left there is not reported as a failure.
    fs::rename(store, aside, ec);
    m_recordProblem = store.string() + " was damaged (" + reason + "); " +
                      (ec ? "it could not be moved aside (" + ec.message() + ")" : "moved to " + aside.string());
}

// Returns false only if the write failed; having no store path counts as saved. measureLowestDuty
// relies on this to take back a duty that could not be stored.
bool SysfsSmcBridge::saveAutomaticModes() {
    if (m_options.automaticModeStore.empty()) return true;
    nlohmann::json json = nlohmann::json::object();
    // Unplaced entries go back to the top level under their path, where the next load finds them
    // again.
    for (const auto& [path, value] : m_unplacedModes) json[path] = value;
    nlohmann::json fans = nlohmann::json::array();
    for (const auto& [fan, record] : m_automaticModes) {
        nlohmann::json entry{{"device", fan.device}, {"driver", fan.driver}, {"channel", fan.channel}, {"automatic", record.enable}};
        // Optional members are written only when set, and loading takes a missing one as empty or
        // false. "fans" itself is always written, even as an empty list.
        if (record.duty) entry["duty"] = *record.duty;
        if (record.target) entry["target"] = *record.target;
        if (!record.ownDuty.empty()) entry["ownDuty"] = record.ownDuty;
        if (!record.ownTarget.empty()) entry["ownTarget"] = record.ownTarget;
        if (!record.ownEnable.empty()) entry["ownEnable"] = record.ownEnable;
        if (record.enableInFlight) entry["enableInFlight"] = true;
        if (record.unsettled) entry["unsettled"] = true;
        fans.push_back(std::move(entry));
    }
    json["fans"] = std::move(fans);
    if (!m_measuredDuties.empty()) {
        nlohmann::json measured = nlohmann::json::array();
        for (const auto& [fan, duty] : m_measuredDuties) {
            measured.push_back({{"device", fan.device}, {"driver", fan.driver}, {"channel", fan.channel},
                                {"lowest", duty.lowest}, {"quiet", duty.quiet}});
        }
        json["measuredDuties"] = std::move(measured);
    }
    // Starts, own limits and charge types live only as long as their battery has an entry in
    // m_previousLimits. They are erased from the maps as well as left out of the file, so the
    // previous limit must be set before the save: a start for BAT1 with only BAT0 among the limits
    // is lost here.
    std::erase_if(m_previousStarts, [this](const auto& entry) { return !m_previousLimits.count(entry.first); });
    if (!m_previousStarts.empty()) json["starts"] = m_previousStarts;
    if (!m_previousLimits.empty()) json["batteries"] = m_previousLimits;
    // What this bridge wrote to a battery matters only while the limit from before is kept.
    std::erase_if(m_ownLimits, [this](const auto& entry) { return !m_previousLimits.count(entry.first); });
    if (!m_ownLimits.empty()) json["ownLimits"] = m_ownLimits;
    std::erase_if(m_chargeTypes, [this](const auto& entry) { return !m_previousLimits.count(entry.first); });
    if (!m_chargeTypes.empty()) json["chargeTypes"] = m_chargeTypes;
    // A value in the result means failure, hence the negation. Mode 0600 lets only the file's
    // owner read or write it.
    return !writeFileAtomically(m_options.automaticModeStore, json.dump(2) + "\n", 0600).has_value();
}

}  // namespace Platform
