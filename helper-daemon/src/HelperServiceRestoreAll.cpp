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
    bringBackAbsentFansThatAreThere();
    const bool untrusted = journalUntrusted();
    // Without the controller nothing can be probed, so nothing can be called reset.
    if (untrusted && !m_smc.isOpen()) {
        return failure(command, "could not restore: the controller is not available (open)",
                       {{{"code", "controllerUnavailable"}}});
    }
    RestoreProgress progress;
    for (const PrivilegedCommand& step : untrusted ? planWithoutJournal() : planFromJournal()) {
        if (const auto* fan = step.asSetFan()) {
            restoreKeyedFan(fan->index, untrusted, progress);
        } else {
            restoreChargeLimit(untrusted, progress);
        }
    }
    restoreUnkeyedFans(progress);
    keepAbsentFansNotReached(progress);
    return finishRestore(command, untrusted, progress);
}

void HelperService::bringBackAbsentFansThatAreThere() {
    // Moving numbers were placed by their hardware already (followHardwareChanges).
    if (m_options.smc->fanNumbersMove() || !m_smc.isOpen()) return;
    // Numbers that never move name the same fan as when it went missing: one that is there
    // again is handed back with the rest.
    std::erase_if(m_journal.absentFans, [this](const RestoreJournal::AbsentFan& fan) {
        if (fan.identity || m_journal.state.fanModes.count(fan.index) || fanMissing(fan.index)) return false;
        m_journal.state.fanModes[fan.index] = fan.mode;
        return true;
    });
}

std::vector<PrivilegedCommand> HelperService::planFromJournal() {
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
    return plan;
}

std::vector<PrivilegedCommand> HelperService::planWithoutJournal() {
    // The journal cannot say what was forced before it was lost, so every fan this helper
    // could have forced (one with a record, or under manual control now) goes back, to its
    // record or to its driver's automatic control, and every charge limit is lifted; each
    // reset without a record is reported as lost.
    std::vector<PrivilegedCommand> plan;
    for (std::int64_t i = 0; i < 10; ++i) {
        if (fanMissing(i)) {
            // Recorded as forced by the controller but out of reach: not reset, so said.
            if (m_options.smc->remembersForcedFan(i)) plan.push_back(PrivilegedCommand::setFan(i, FanMode::auto_));
            continue;
        }
        auto mode = m_smc.read(*fanKey("F%lldMd", i));
        if (m_options.smc->remembersForcedFan(i) || m_journal.state.fanModes.count(i) || !mode.ok() ||
            mode.value->empty() || mode.value->front() != 0) {
            plan.push_back(PrivilegedCommand::setFan(i, FanMode::auto_));
        }
    }
    // Every battery, not only the one the charge key reads: any of them may be capped.
    auto limit = m_smc.read(*fourCharCode("CHWA"));
    const auto limits = m_options.smc->chargeLimits();
    const bool anyCapped = (limit.ok() && !limit.value->empty() && limit.value->front() < 100) ||
                           std::any_of(limits.begin(), limits.end(),
                                       [](const Platform::SmcBatteryLimit& battery) { return battery.percent != 100; });
    if (anyCapped || m_options.smc->remembersChargeLimits() || !m_options.smc->absentCappedBatteries().empty()) {
        plan.push_back(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off));
    }
    return plan;
}

void HelperService::restoreKeyedFan(std::int64_t index, bool untrusted, RestoreProgress& progress) {
    if (!untrusted && m_journal.state.fanModes.count(index) && m_options.smc->fanTakenOver(index)) {
        // Not kept in the journal: its record goes with the save at the end.
        noteFanTakenOver(index, progress.notes);
        return;
    }
    if (!fanKey("F%lldMd", index)) {
        // No key can name a fan outside 0-9: no helper could have forced it, so the entry
        // is void, and keeping it would fail every restore-all for good.
        log("ZelkorProHelper: fan " + std::to_string(index) +
            " of the restore journal cannot exist on this controller; entry dropped");
        return;
    }
    auto error = handBackFan(index, progress.notes);
    if (!error) return;
    if (*error == SMCError::controlUnreachable) {
        // Not reset: the entry is kept as an absent fan, and the reply names it (once: the
        // journal may hold it as absent already).
        RestoreJournal kept;
        kept.state.fanModes = m_journal.state.fanModes;
        kept.fanIdentities = m_journal.fanIdentities;
        keepFanAsAbsent(kept, index);
        RestoreJournal::AbsentFan absent = kept.absentFans.front();
        // A fan the journal already holds as absent keeps its entry as recorded.
        for (const auto& known : m_journal.absentFans) {
            if (sameFan(known, absent)) absent = known;
        }
        if (std::none_of(progress.remaining.absentFans.begin(), progress.remaining.absentFans.end(),
                         [&](const auto& other) { return sameFan(other, absent); })) {
            progress.failed.push_back(describeFan(absent, true));
            progress.notes.failed.push_back(unreachableFan(absent.index, absent.identity));
            progress.remaining.absentFans.push_back(absent);
        }
        return;
    }
    // Not back (refused, or a write that did not take): the fan keeps its entry and record
    // for the next try, and the reply names it.
    progress.failed.push_back("fan " + std::to_string(index) + " (" + std::string(name(*error)) + ")");
    progress.notes.failed.push_back({{"code", "fanNotRestored"}, {"fan", index}, {"error", name(*error)}});
    if (auto kept = m_journal.state.fanModes.find(index); kept != m_journal.state.fanModes.end()) {
        progress.remaining.state.fanModes.insert(*kept);
    } else {
        // Recorded by the controller alone: forced as far as anyone can tell.
        progress.remaining.state.fanModes[index] = FanMode::cool;
    }
    // Neither back nor, as far as anyone can tell, as it was forced.
    m_options.smc->markFanUnsettled(index, true);
    if (auto identity = m_journal.fanIdentities.find(index); identity != m_journal.fanIdentities.end()) {
        progress.remaining.fanIdentities.insert(*identity);
    } else if (auto hardware = m_options.smc->fanIdentity(index)) {
        progress.remaining.fanIdentities[index] = *hardware;
    }
}

void HelperService::restoreChargeLimit(bool untrusted, RestoreProgress& progress) {
    if (auto error = handBackChargeLimit(progress.notes, untrusted)) {
        progress.failed.push_back("battery care (" + *error + ")");
        progress.remaining.state.batteryCare = m_journal.state.batteryCare;
    }
}

void HelperService::restoreUnkeyedFans(RestoreProgress& progress) {
    // A forced fan past the ten that have keys (chips registered ahead of its own) has no
    // number a command can name, but its hardware is here: it goes back by that.
    std::vector<Platform::SmcFanIdentity> unkeyed;
    auto addUnkeyed = [&](const Platform::SmcFanIdentity& hardware) {
        if (unkeyedPosition(hardware) && std::find(unkeyed.begin(), unkeyed.end(), hardware) == unkeyed.end())
            unkeyed.push_back(hardware);
    };
    for (const auto& fan : m_journal.absentFans) {
        if (fan.identity) addUnkeyed(*fan.identity);
    }
    for (const auto& hardware : m_options.smc->recordedFans()) addUnkeyed(hardware);
    for (const auto& hardware : unkeyed) {
        const std::int64_t position = *unkeyedPosition(hardware);
        auto error = handBackUnkeyedFan(hardware, position, progress.notes);
        if (!error) {
            progress.handedBack.push_back(hardware);
            continue;
        }
        RestoreJournal::AbsentFan absent{position, FanMode::cool, hardware};
        for (const auto& known : m_journal.absentFans) {
            if (known.identity == hardware) absent.mode = known.mode;
        }
        if (*error == SMCError::controlUnreachable) {
            progress.failed.push_back(describeFan(absent, true));
            progress.notes.failed.push_back(unreachableFan(position, hardware));
        } else {
            progress.failed.push_back("fan " + std::to_string(position) + " (" + std::string(name(*error)) + ")");
            progress.notes.failed.push_back({{"code", "fanNotRestored"}, {"fan", position}, {"error", name(*error)}});
        }
        progress.remaining.absentFans.push_back(absent);
    }
}

void HelperService::keepAbsentFansNotReached(RestoreProgress& progress) {
    // A fan whose chip is not here cannot be handed back: it keeps its entry, so that a
    // later restore-all (the chip back, or the user told) can still do it.
    for (const auto& fan : m_journal.absentFans) {
        const auto& handedBack = progress.handedBack;
        if ((fan.identity && std::find(handedBack.begin(), handedBack.end(), *fan.identity) != handedBack.end()) ||
            std::any_of(progress.remaining.absentFans.begin(), progress.remaining.absentFans.end(),
                        [&](const auto& other) { return sameFan(other, fan); })) {
            continue;
        }
        // Its chip is here but not its control, or (numbers that never move) the fan itself
        // is not: out of reach, not gone.
        const bool unreachable = fan.identity ? m_options.smc->fanPosition(*fan.identity).has_value()
                                              : !m_options.smc->fanNumbersMove();
        progress.failed.push_back(describeFan(fan, unreachable));
        if (unreachable) {
            progress.notes.failed.push_back(unreachableFan(fan.index, fan.identity));
        } else {
            progress.notes.failed.push_back(fan.identity ? fanHardware("fanChipAbsent", *fan.identity)
                                                         : nlohmann::json{{"code", "fanChipAbsent"}});
            progress.notes.failed.back()["fan"] = fan.index;
        }
        progress.remaining.absentFans.push_back(fan);
    }
}

HelperService::CommandReply HelperService::finishRestore(const PrivilegedCommand& command, bool untrusted,
                                                         RestoreProgress& progress) {
    m_journal = progress.remaining;
    auto saveError = saveJournal();
    if (untrusted && progress.failed.empty() && !saveError) {
        std::error_code ec;
        fs::remove(m_options.stateDirectory / untrustedMarkerFileName, ec);
        dropUnnamedRecords();
    }
    if (!progress.failed.empty())
        return failure(command, "could not restore " + joined(progress.failed, ", "), progress.notes.failed);
    if (saveError) {
        auto entry = journalNotSaved(*saveError);
        entry["restored"] = true;
        return failure(command, "restored, but the restore journal could not be saved (" + saveError->english() + ")",
                       {entry});
    }
    if (untrusted) {
        log("ZelkorProHelper: restore-all after an unreadable restore journal reset every fan under manual control "
            "and lifted every charge limit");
        progress.notes.words.insert(progress.notes.words.begin(),
                                    "the restore journal was unreadable, so every fan under manual control and "
                                    "every charge limit was reset");
    }
    return success(command, progress.notes);
}

}  // namespace HelperDaemon
