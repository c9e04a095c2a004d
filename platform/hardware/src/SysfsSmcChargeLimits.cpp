#include "Platform/SysfsSmcBridge.hpp"

#include <algorithm>
#include <charconv>

#include "SysfsSmcAttributes.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

using SysfsSmcAttributes::readAttribute;
using SysfsSmcAttributes::parseNumber;
using SysfsSmcAttributes::readNumber;

constexpr std::uint32_t ui8 = smcType("ui8 ");

// The widest gap a driver is known to keep between the start and end thresholds
// (dell-laptop); thinkpad_acpi keeps none, and a start this far below suits both.
constexpr int startGap = 5;

// The charge type charge_types shows selected: the one in brackets (or the only one it lists).
std::optional<std::string> parseSelectedChargeType(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto open = text->find('[');
    const auto close = text->find(']');
    if (open != std::string::npos && close != std::string::npos && open < close)
        return text->substr(open + 1, close - open - 1);
    if (!text->empty() && text->find(' ') == std::string::npos) return text;
    return std::nullopt;
}

std::optional<std::string> selectedChargeType(const fs::path& supply) {
    return parseSelectedChargeType(readAttribute(supply / "charge_types"));
}

}  // namespace

bool SysfsSmcBridge::holdsBattery(const Battery& battery, const fs::path& folder) const {
    // BATn is the slot's name: the device path below the sysfs root is what stays with it.
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(m_options.sysRoot, ec);
    const fs::path device = fs::canonical(folder, ec);
    return !ec && device.lexically_relative(root).string() == battery.identity &&
           readAttribute(folder / "type") == "Battery";
}

SmcStatus SysfsSmcBridge::restoreChargeType(const Battery& battery, const std::string& recordKey) const {
    auto type = m_chargeTypes.find(recordKey);
    if (type == m_chargeTypes.end()) return SmcStatus::ok;
    const fs::path supply = battery.threshold.parent_path();
    // What is read to decide on a write is read only from the battery recorded.
    if (!holdsBattery(battery, supply)) return SmcStatus::deviceChanged;
    if (selectedChargeType(supply) == type->second) return SmcStatus::ok;
    return putVerified(
        supply, [&](const fs::path& folder) { return holdsBattery(battery, folder); }, "charge_types", type->second,
        [&](const std::optional<std::string>& back) { return parseSelectedChargeType(back) == type->second; });
}

bool SysfsSmcBridge::remembersChargeLimits() const {
    for (const Battery& battery : m_batteries) {
        if (m_previousLimits.count(battery.identity) || m_previousLimits.count(battery.name)) return true;
    }
    return false;
}

std::vector<std::string> SysfsSmcBridge::absentCappedBatteries() const {
    std::vector<std::string> absent;
    for (const auto& [key, limit] : m_previousLimits) {
        const bool present = std::any_of(m_batteries.begin(), m_batteries.end(), [&key](const Battery& battery) {
            return battery.identity == key || battery.name == key;
        });
        if (!present) absent.push_back(fs::path(key).filename().string());
    }
    return absent;
}

SmcReply<std::vector<std::string>> SysfsSmcBridge::releaseChargeLimitWithoutRecord(int percent) {
    if (!m_open) return {SmcStatus::notOpen, {}};
    if (percent < 0 || percent >= 100) return {SmcStatus::badArgument, {}};
    SmcReply<std::vector<std::string>> lifted;
    for (const Battery& battery : m_batteries) {
        if (m_previousLimits.count(battery.identity) || m_previousLimits.count(battery.name)) continue;
        if (!holdsBattery(battery, battery.threshold.parent_path())) return {SmcStatus::deviceChanged, lifted.value};
        auto limit = readAttribute(battery.threshold);
        if (!limit) return {SmcStatus::readFailed, lifted.value};
        // A battery at another limit was not capped by this cap: that one is its owner's.
        if (percent == 0 ? *limit == "100" : *limit != std::to_string(percent)) continue;
        if (auto status = putLimit(battery, battery.threshold, "100"); status != SmcStatus::ok)
            return {status, lifted.value};
        lifted.value.push_back(battery.name);
    }
    return lifted;
}

std::vector<SmcBatteryLimit> SysfsSmcBridge::chargeLimits() const {
    std::vector<SmcBatteryLimit> limits;
    for (const Battery& battery : m_batteries) {
        auto percent = readNumber(battery.threshold);
        limits.push_back({battery.name, percent && *percent >= 0 && *percent <= 100
                                            ? std::optional<int>(static_cast<int>(*percent))
                                            : std::nullopt});
    }
    return limits;
}

std::vector<std::string> SysfsSmcBridge::chargeLimitsTakenOver(int cappedAt) const {
    std::vector<std::string> taken;
    for (const Battery& battery : m_batteries) {
        auto found = m_previousLimits.find(battery.identity);
        if (found == m_previousLimits.end()) found = m_previousLimits.find(battery.name);
        if (found == m_previousLimits.end()) continue;
        // A slot that holds another battery by now says nothing about this one's limit.
        if (!holdsBattery(battery, battery.threshold.parent_path())) continue;
        // Neither a limit this bridge wrote (the cap now, an earlier cap a crash or the
        // battery's absence left in place) nor back at its own limit (a lift cut short, or
        // a cap undone).
        auto limit = readAttribute(battery.threshold);
        if (limit && readNumber(battery.threshold) && *limit != std::to_string(cappedAt) && !wroteLimit(found->first, *limit) &&
            *limit != found->second) {
            taken.push_back(battery.name);
        }
    }
    return taken;
}

void SysfsSmcBridge::forgetChargeLimitsOf(const std::vector<std::string>& names) {
    bool changed = false;
    for (const Battery& battery : m_batteries) {
        if (std::find(names.begin(), names.end(), battery.name) == names.end()) continue;
        changed = m_previousLimits.erase(battery.identity) + m_previousLimits.erase(battery.name) > 0 || changed;
    }
    if (changed) saveAutomaticModes();
}

void SysfsSmcBridge::findBatteries() {
    m_batteries.clear();
    std::error_code ec;
    std::vector<fs::path> supplies;
    for (fs::directory_iterator it(m_options.sysRoot / "class/power_supply", ec), end; !ec && it != end; it.increment(ec)) {
        supplies.push_back(it->path());
    }
    std::sort(supplies.begin(), supplies.end());
    const fs::path root = fs::weakly_canonical(m_options.sysRoot, ec);
    for (const fs::path& supply : supplies) {
        if (readAttribute(supply / "type") != "Battery") continue;
        if (!fs::exists(supply / "charge_control_end_threshold")) continue;
        // BATn is the slot's name; the device path below /sys is what stays with it.
        std::error_code pathError;
        fs::path device = fs::canonical(supply, pathError);
        std::string identity = pathError ? supply.lexically_relative(m_options.sysRoot).string()
                                         : device.lexically_relative(root).string();
        std::optional<fs::path> start;
        if (fs::exists(supply / "charge_control_start_threshold", pathError)) start = supply / "charge_control_start_threshold";
        m_batteries.push_back(
            {supply.filename().string(), std::move(identity), supply / "charge_control_end_threshold", start});
    }
}

void SysfsSmcBridge::addChargeLimitKeys() {
    if (m_batteries.empty()) return;
    addKey("CHWA", ui8, 1,
           {{},
            [this] {
                if (m_batteries.empty()) return SmcReply<std::vector<std::uint8_t>>{SmcStatus::readFailed, {}};
                auto value = readNumber(m_batteries.front().threshold);
                if (!value || *value < 0 || *value > 100) return SmcReply<std::vector<std::uint8_t>>{SmcStatus::readFailed, {}};
                return SmcReply<std::vector<std::uint8_t>>{SmcStatus::ok, {static_cast<std::uint8_t>(*value)}};
            },
            [this](const std::vector<std::uint8_t>& bytes) { return setChargeLimit(bytes.at(0)); }});
}

bool SysfsSmcBridge::wroteLimit(const std::string& recordKey, const std::string& limit) const {
    auto own = m_ownLimits.find(recordKey);
    return own != m_ownLimits.end() && std::find(own->second.begin(), own->second.end(), limit) != own->second.end();
}

std::map<std::string, std::string>::iterator SysfsSmcBridge::rememberedLimit(const Battery& battery) {
    auto found = m_previousLimits.find(battery.identity);
    return found != m_previousLimits.end() ? found : m_previousLimits.find(battery.name);
}

SmcStatus SysfsSmcBridge::rememberChargeLimits(int cappedAt) {
    if (!m_open) return SmcStatus::notOpen;
    const auto kept = m_previousLimits;
    const auto keptOwn = m_ownLimits;
    bool changed = false;
    for (const Battery& battery : m_batteries) {
        // What is recorded as a battery's own is read only from that battery.
        const bool same = holdsBattery(battery, battery.threshold.parent_path());
        auto before = same ? readAttribute(battery.threshold) : std::nullopt;
        if (!before) {
            m_previousLimits = kept;
            m_ownLimits = keptOwn;
            return same ? SmcStatus::readFailed : SmcStatus::deviceChanged;
        }
        auto remembered = rememberedLimit(battery);
        if (remembered != m_previousLimits.end()) {
            // Still at the cap this helper set: the record from before it holds. At
            // another limit, someone else set it since: that limit is the one to hand back.
            if (cappedAt <= 0 || *before == std::to_string(cappedAt) || wroteLimit(remembered->first, *before) ||
                *before == remembered->second) {
                continue;
            }
            m_ownLimits.erase(remembered->first);
            m_chargeTypes.erase(remembered->first);
            m_previousLimits.erase(remembered);
        }
        m_previousLimits[battery.identity] = *before;
        if (auto type = selectedChargeType(battery.threshold.parent_path())) m_chargeTypes[battery.identity] = *type;
        if (battery.start) {
            auto start = readAttribute(*battery.start);
            if (!start) {
                m_previousLimits = kept;
                m_ownLimits = keptOwn;
                return SmcStatus::readFailed;
            }
            m_previousStarts[battery.identity] = *start;
        }
        changed = true;
    }
    if (changed && !saveAutomaticModes()) {
        m_previousLimits = kept;
        m_ownLimits = keptOwn;
        return SmcStatus::writeFailed;
    }
    return SmcStatus::ok;
}

void SysfsSmcBridge::forgetChargeLimits() {
    bool changed = false;
    for (const Battery& battery : m_batteries) {
        auto remembered = rememberedLimit(battery);
        if (remembered == m_previousLimits.end()) continue;
        m_previousLimits.erase(remembered);
        changed = true;
    }
    if (changed) saveAutomaticModes();
}

SmcStatus SysfsSmcBridge::putLimit(const Battery& battery, const fs::path& file, const std::string& value) const {
    // Firmware may round or ignore the value: only what reads back counts, and only on the
    // battery recorded (a slot's name can pass to another battery).
    return putVerified(
        file.parent_path(), [&](const fs::path& folder) { return holdsBattery(battery, folder); },
        file.filename().string(), value, [&](const std::optional<std::string>& back) { return back == value; });
}

SmcStatus SysfsSmcBridge::setThresholds(const Battery& battery, const std::string& end,
                                        const std::optional<std::string>& start) const {
    // What is read to decide on the writes is read only from the battery recorded.
    if (!holdsBattery(battery, battery.threshold.parent_path())) return SmcStatus::deviceChanged;
    auto endNow = readNumber(battery.threshold);
    auto endWanted = parseNumber(end);
    if (!endNow || !endWanted) return SmcStatus::readFailed;
    auto writeEnd = [&] {
        return readAttribute(battery.threshold) == end ? SmcStatus::ok : putLimit(battery, battery.threshold, end);
    };
    auto writeStart = [&] {
        if (!start || !battery.start || readAttribute(*battery.start) == *start) return SmcStatus::ok;
        const SmcStatus status = putLimit(battery, *battery.start, *start);
        return status == SmcStatus::writeFailed ? SmcStatus::startThresholdStuck : status;
    };
    // The start never stands above the end, nor closer to it than the driver's gap, between
    // the two writes (thinkpad_acpi and dell-laptop refuse either write that would make it):
    // a lower end goes after the start, a higher one before.
    const bool lowering = *endWanted < *endNow;
    const SmcStatus first = lowering ? writeStart() : writeEnd();
    if (first != SmcStatus::ok) return first;
    if (lowering) return writeEnd();
    if (const SmcStatus second = writeStart(); second != SmcStatus::ok) return second;
    // A driver that couples the two (msi-ec keeps the end ten above the start) can move the
    // end on the start's write: the end is what the limit is, so it is read again last.
    if (!holdsBattery(battery, battery.threshold.parent_path())) return SmcStatus::deviceChanged;
    return readAttribute(battery.threshold) == end ? SmcStatus::ok : SmcStatus::notTaken;
}

SmcStatus SysfsSmcBridge::setChargeLimit(int percent) {
    if (percent < 1 || percent > 100) return SmcStatus::badArgument;
    m_leftChanged.clear();
    const bool lifting = percent == 100;
    struct Change {
        const Battery* battery;
        std::string before;
        std::string wanted;
        std::string recordKey;
        std::optional<std::string> startBefore;  ///< where the battery has a start threshold
        std::optional<std::string> startWanted;  ///< none: the start stays as it is
    };
    std::vector<Change> changes;
    std::vector<std::string> newlyRemembered;
    for (const Battery& battery : m_batteries) {
        // What is recorded as a battery's own is read only from that battery.
        if (!holdsBattery(battery, battery.threshold.parent_path())) return SmcStatus::deviceChanged;
        auto before = readAttribute(battery.threshold);
        if (!before) return SmcStatus::readFailed;
        std::optional<std::string> startBefore;
        if (battery.start) {
            startBefore = readAttribute(*battery.start);
            if (!startBefore) return SmcStatus::readFailed;
        }
        auto remembered = rememberedLimit(battery);
        if (lifting) {
            // A battery this bridge never capped keeps whatever limit its owner chose.
            if (remembered != m_previousLimits.end()) {
                auto start = m_previousStarts.find(remembered->first);
                changes.push_back({&battery, *before, remembered->second, remembered->first, startBefore,
                                   start != m_previousStarts.end() ? std::optional(start->second) : std::nullopt});
            }
            continue;
        }
        std::string recordKey = battery.identity;
        if (remembered == m_previousLimits.end()) {
            m_previousLimits[battery.identity] = *before;
            if (startBefore) m_previousStarts[battery.identity] = *startBefore;
            if (auto type = selectedChargeType(battery.threshold.parent_path()))
                m_chargeTypes[battery.identity] = *type;
            newlyRemembered.push_back(battery.identity);
        } else {
            recordKey = remembered->first;
        }
        // Charging starts again below the start threshold: one at or above the cap would
        // leave the cap meaningless, and drivers refuse it. Some also keep a gap between the
        // two (dell-laptop five points: a start of 78 refuses, or clamps, an end of 80), so
        // a start closer than the usual five points below the cap goes there first.
        std::optional<std::string> startWanted;
        if (auto start = startBefore ? parseNumber(*startBefore) : std::nullopt;
            start && *start > percent - startGap)
            startWanted = std::to_string(std::max(percent - startGap, 0));
        changes.push_back({&battery, *before, std::to_string(percent), recordKey, startBefore, startWanted});
    }
    // The limit about to be written is known as this bridge's own before any battery has
    // it: a crash between the writes, or a battery absent now and back later, leaves each
    // battery at a limit that reads as ours, never as another program's.
    const auto ownBefore = m_ownLimits;
    bool ownAdded = false;
    if (!lifting) {
        for (const Change& change : changes) {
            auto& own = m_ownLimits[change.recordKey];
            if (std::find(own.begin(), own.end(), change.wanted) != own.end()) continue;
            own.push_back(change.wanted);
            ownAdded = true;
        }
    }
    if ((!newlyRemembered.empty() || ownAdded) && !saveAutomaticModes()) {
        for (const auto& identity : newlyRemembered) m_previousLimits.erase(identity);
        m_ownLimits = ownBefore;
        return SmcStatus::writeFailed;
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& change = changes[i];
        // A battery already where it should be needs no write (an immutable file at its
        // owner's own limit must not fail a hand-back).
        const SmcStatus status = setThresholds(*change.battery, change.wanted, change.startWanted);
        if (status == SmcStatus::ok) continue;
        // One refusal undoes the others, so the batteries never end up split between two
        // limits. An undo can fail too (a busy controller): only what reads back counts, and
        // a battery left changed keeps its record so that it can still be handed back.
        // A battery is back only with its charge type too (a driver that switched it to
        // Custom on the threshold write).
        for (std::size_t j = 0; j <= i; ++j) {
            const Change& undo = changes[j];
            const bool back = setThresholds(*undo.battery, undo.before, undo.startBefore) == SmcStatus::ok;
            if (back && (lifting || restoreChargeType(*undo.battery, undo.recordKey) == SmcStatus::ok)) continue;
            // Read only from the battery itself: its slot may hold another by now.
            const long long stays = holdsBattery(*undo.battery, undo.battery->threshold.parent_path())
                                        ? readNumber(undo.battery->threshold).value_or(-1)
                                        : -1;
            m_leftChanged.push_back({undo.battery->name, stays >= 0 && stays <= 100
                                                             ? std::optional<int>(static_cast<int>(stays))
                                                             : std::nullopt});
            newlyRemembered.erase(std::remove(newlyRemembered.begin(), newlyRemembered.end(), undo.battery->identity),
                                  newlyRemembered.end());
        }
        if (!m_keepRecordsUntilForgotten && !newlyRemembered.empty()) {
            for (const auto& identity : newlyRemembered) m_previousLimits.erase(identity);
            saveAutomaticModes();
        }
        return status;
    }
    // A driver that switched the battery's charge type on the threshold write (dell-laptop
    // to Custom) has it put back too: the battery is not back until its type is.
    for (const Change& change : lifting ? changes : std::vector<Change>{}) {
        if (auto status = restoreChargeType(*change.battery, change.recordKey); status != SmcStatus::ok) return status;
    }
    if (lifting && !changes.empty() && !m_keepRecordsUntilForgotten) {
        for (const Change& change : changes) m_previousLimits.erase(change.recordKey);
        saveAutomaticModes();
    }
    if (!lifting) {
        // Every battery here has the new cap: the earlier ones are no longer on any of them.
        bool shrunk = false;
        for (const Change& change : changes) {
            auto& own = m_ownLimits[change.recordKey];
            if (own.size() == 1) continue;
            own = {change.wanted};
            shrunk = true;
        }
        if (shrunk) saveAutomaticModes();
    }
    return SmcStatus::ok;
}

}  // namespace Platform
