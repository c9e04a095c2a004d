#include "HelperDaemon/HelperService.hpp"

#include <algorithm>

#include "FanKeys.hpp"
#include "ServiceReplies.hpp"

namespace HelperDaemon {

using namespace PrivilegedHelperKit;
namespace fs = std::filesystem;

namespace {

using Replies::failure;
using Replies::fanHardware;
using Replies::joined;
using Replies::journalNotSaved;
using Replies::success;

// One fan of the journal's absent list: by its hardware where it is known, else by number.
bool sameFan(const RestoreJournal::AbsentFan& a, const RestoreJournal::AbsentFan& b) {
    return a.identity || b.identity ? a.identity == b.identity : a.index == b.index;
}

}  // namespace

HelperService::CommandReply HelperService::restoreAll(const PrivilegedCommand& command) {
    std::lock_guard lock(m_stateMutex);
    // The chips and batteries may have changed since the controller was opened (a
    // driver loaded late, a chip removed, a battery taken out): act on them as they are now.
    followHardwareChanges(m_options.smc->fanNumbersMove());
    if (!m_options.smc->fanNumbersMove() && m_smc.isOpen()) {
        // Numbers that never move name the same fan as when it went missing: one that
        // is there again is handed back with the rest.
        std::erase_if(m_journal.absentFans, [this](const RestoreJournal::AbsentFan& fan) {
            if (fan.identity || m_journal.state.fanModes.count(fan.index) || fanMissing(fan.index))
                return false;
            m_journal.state.fanModes[fan.index] = fan.mode;
            return true;
        });
    }
    const bool untrusted = journalUntrusted();
    std::vector<PrivilegedCommand> plan = m_journal.restoreCommands();
    // What the controller itself recorded forcing is handed back too, journalled or not.
    for (std::int64_t i = 0; i < 10; ++i) {
        if (m_options.smc->remembersForcedFan(i) && !m_journal.state.fanModes.count(i)) {
            plan.insert(plan.begin(), PrivilegedCommand::setFan(i, FanMode::auto_));
        }
    }
    if (!capsCharge(m_journal.state.batteryCare) &&
        (m_options.smc->remembersChargeLimits() || !m_options.smc->absentCappedBatteries().empty())) {
        plan.push_back(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off));
    }
    if (untrusted) {
        // Without the controller nothing can be probed, so nothing can be called reset.
        if (!m_smc.isOpen()) {
            return failure(command, "could not restore: the controller is not available (open)",
                           {{{"code", "controllerUnavailable"}}});
        }
        // The journal cannot say what was forced before it was lost, so every fan this
        // helper could have forced (one with a record, or under manual control now) goes
        // back, to its record or to its driver's automatic control, and every charge
        // limit is lifted; each reset without a record is reported as lost.
        plan.clear();
        for (std::int64_t i = 0; i < 10; ++i) {
            if (fanMissing(i)) {
                // Recorded as forced by the controller but out of reach: not reset, so said.
                if (m_options.smc->remembersForcedFan(i))
                    plan.push_back(PrivilegedCommand::setFan(i, FanMode::auto_));
                continue;
            }
            auto modeKey = fanKey("F%lldMd", i);
            auto mode = m_smc.read(*modeKey);
            if (m_options.smc->remembersForcedFan(i) || m_journal.state.fanModes.count(i) ||
                !mode.ok() || mode.value->empty() || mode.value->front() != 0) {
                plan.push_back(PrivilegedCommand::setFan(i, FanMode::auto_));
            }
        }
        // Every battery, not only the one the charge key reads: any of them may be capped.
        auto limit = m_smc.read(*fourCharCode("CHWA"));
        const auto limits = m_options.smc->chargeLimits();
        const bool anyCapped =
            (limit.ok() && !limit.value->empty() && limit.value->front() < 100) ||
            std::any_of(limits.begin(), limits.end(),
                        [](const Platform::SmcBatteryLimit& battery) { return battery.percent != 100; });
        if (anyCapped || m_options.smc->remembersChargeLimits() || !m_options.smc->absentCappedBatteries().empty()) {
            plan.push_back(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off));
        }
    }

    RestoreJournal remaining;
    std::vector<std::string> failed;
    ReplyNotes notes;
    for (const PrivilegedCommand& step : plan) {
        if (const auto* fan = step.asSetFan()) {
            if (!untrusted && m_journal.state.fanModes.count(fan->index) && m_options.smc->fanTakenOver(fan->index)) {
                // Not kept in the journal: its record goes with the save below.
                noteFanTakenOver(fan->index, notes);
                continue;
            }
            if (!fanKey("F%lldMd", fan->index)) {
                // No key can name a fan outside 0-9: no helper could have forced it, so
                // the entry is void, and keeping it would fail every restore-all for good.
                log("ZelkorProHelper: fan " + std::to_string(fan->index) +
                    " of the restore journal cannot exist on this controller; entry dropped");
                continue;
            }
            auto error = handBackFan(fan->index, notes);
            if (!error) continue;
            if (*error == SMCError::controlUnreachable) {
                // Not reset: the entry is kept as an absent fan, and the reply names it
                // (once: the journal may hold it as absent already).
                RestoreJournal kept;
                kept.state.fanModes = m_journal.state.fanModes;
                kept.fanIdentities = m_journal.fanIdentities;
                keepFanAsAbsent(kept, fan->index);
                RestoreJournal::AbsentFan absent = kept.absentFans.front();
                // A fan the journal already holds as absent keeps its entry as recorded.
                for (const auto& known : m_journal.absentFans) {
                    if (sameFan(known, absent)) absent = known;
                }
                if (std::none_of(remaining.absentFans.begin(), remaining.absentFans.end(),
                                 [&](const auto& other) { return sameFan(other, absent); })) {
                    failed.push_back(describeFan(absent, true));
                    notes.failed.push_back(unreachableFan(absent.index, absent.identity));
                    remaining.absentFans.push_back(absent);
                }
                continue;
            }
            failed.push_back("fan " + std::to_string(fan->index) + " (" + std::string(name(*error)) + ")");
            notes.failed.push_back(
                {{"code", "fanNotRestored"}, {"fan", fan->index}, {"error", name(*error)}});
            auto kept = m_journal.state.fanModes.find(fan->index);
            if (kept != m_journal.state.fanModes.end()) remaining.state.fanModes.insert(*kept);
            auto identity = m_journal.fanIdentities.find(fan->index);
            if (identity != m_journal.fanIdentities.end()) remaining.fanIdentities.insert(*identity);
        } else if (auto error = handBackChargeLimit(notes, untrusted)) {
            failed.push_back("battery care (" + *error + ")");
            remaining.state.batteryCare = m_journal.state.batteryCare;
        }
    }
    // A forced fan past the ten that have keys (chips registered ahead of its own) has
    // no number a command can name, but its hardware is here: it goes back by that.
    std::vector<Platform::SmcFanIdentity> unkeyed;
    auto addUnkeyed = [&](const Platform::SmcFanIdentity& hardware) {
        if (unkeyedPosition(hardware) && std::find(unkeyed.begin(), unkeyed.end(), hardware) == unkeyed.end())
            unkeyed.push_back(hardware);
    };
    for (const auto& fan : m_journal.absentFans) {
        if (fan.identity) addUnkeyed(*fan.identity);
    }
    for (const auto& hardware : m_options.smc->recordedFans()) addUnkeyed(hardware);
    std::vector<Platform::SmcFanIdentity> handedBack;
    for (const auto& hardware : unkeyed) {
        const std::int64_t position = *unkeyedPosition(hardware);
        auto error = handBackUnkeyedFan(hardware, position, notes);
        if (!error) {
            handedBack.push_back(hardware);
            continue;
        }
        RestoreJournal::AbsentFan absent{position, FanMode::cool, hardware};
        for (const auto& known : m_journal.absentFans) {
            if (known.identity == hardware) absent.mode = known.mode;
        }
        if (*error == SMCError::controlUnreachable) {
            failed.push_back(describeFan(absent, true));
            notes.failed.push_back(unreachableFan(position, hardware));
        } else {
            failed.push_back("fan " + std::to_string(position) + " (" + std::string(name(*error)) + ")");
            notes.failed.push_back({{"code", "fanNotRestored"}, {"fan", position}, {"error", name(*error)}});
        }
        remaining.absentFans.push_back(absent);
    }
    // A fan whose chip is not here cannot be handed back: it keeps its entry, so that
    // a later restore-all (the chip back, or the user told) can still do it.
    for (const auto& fan : m_journal.absentFans) {
        if ((fan.identity && std::find(handedBack.begin(), handedBack.end(), *fan.identity) != handedBack.end()) ||
            std::any_of(remaining.absentFans.begin(), remaining.absentFans.end(),
                        [&](const auto& other) { return sameFan(other, fan); })) {
            continue;
        }
        // Its chip is here but not its control, or (numbers that never move) the fan
        // itself is not: out of reach, not gone.
        const bool unreachable = fan.identity ? m_options.smc->fanPosition(*fan.identity).has_value()
                                              : !m_options.smc->fanNumbersMove();
        failed.push_back(describeFan(fan, unreachable));
        if (unreachable) {
            notes.failed.push_back(unreachableFan(fan.index, fan.identity));
        } else {
            notes.failed.push_back(fan.identity ? fanHardware("fanChipAbsent", *fan.identity)
                                                : nlohmann::json{{"code", "fanChipAbsent"}});
            notes.failed.back()["fan"] = fan.index;
        }
        remaining.absentFans.push_back(fan);
    }
    m_journal = remaining;
    auto saveError = saveJournal();
    if (untrusted && failed.empty() && !saveError) {
        std::error_code ec;
        fs::remove(m_options.stateDirectory / untrustedMarkerFileName, ec);
        dropUnnamedRecords();
    }
    if (!failed.empty()) return failure(command, "could not restore " + joined(failed, ", "), notes.failed);
    if (saveError) {
        auto entry = journalNotSaved(*saveError);
        entry["restored"] = true;
        return failure(command,
                       "restored, but the restore journal could not be saved (" + saveError->english() + ")",
                       {entry});
    }
    if (untrusted) {
        log("ZelkorProHelper: restore-all after an unreadable restore journal reset every fan under manual control "
            "and lifted every charge limit");
        notes.words.insert(notes.words.begin(), "the restore journal was unreadable, so every fan under manual control "
                                                "and every charge limit was reset");
    }
    return success(command, notes);
}

}  // namespace HelperDaemon
