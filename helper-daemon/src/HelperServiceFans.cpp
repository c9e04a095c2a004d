#include "HelperDaemon/HelperService.hpp"

#include <algorithm>

#include "FanKeys.hpp"
#include "PrivilegedHelperKit/FanTargetResolver.hpp"
#include "ServiceReplies.hpp"

namespace HelperDaemon {

using namespace PrivilegedHelperKit;

namespace {

using Replies::errorOf;
using Replies::failure;
using Replies::fanHardware;
using Replies::fanRefused;
using Replies::journalNotSaved;
using Replies::success;

}  // namespace

nlohmann::json HelperService::unreachableFan(std::int64_t index,
                                             const std::optional<Platform::SmcFanIdentity>& hardware) const {
    nlohmann::json entry = hardware ? fanHardware("fanControlUnreachable", *hardware)
                                    : nlohmann::json{{"code", "fanControlUnreachable"}};
    entry["fan"] = index;
    return entry;
}

bool HelperService::fanMissing(std::int64_t index) {
    if (!m_smc.isOpen()) return false;
    auto modeKey = fanKey("F%lldMd", index);
    return !modeKey || !m_smc.keyInfo(*modeKey).ok();
}

std::optional<SMCError> HelperService::handBackFan(std::int64_t index, ReplyNotes& notes) {
    Platform::SmcTransport& controller = *m_options.smc;
    // A fan without its mode key, or whose record puts a value back through a file that
    // is gone, cannot be handed back: it stays forced as far as anyone can tell.
    if (!fanKey("F%lldMd", index)) return SMCError::notFound;
    if (fanMissing(index) || (m_smc.isOpen() && !controller.fanControlReachable(index))) {
        return SMCError::controlUnreachable;
    }
    if (!controller.keepsRecords() || !m_smc.isOpen() || controller.remembersForcedFan(index)) {
        return applyFan(index, FanMode::auto_).error;
    }
    // This helper forced the fan, but the record of what the fan had before is gone
    // (its file damaged or deleted): "automatic" would find nothing to put back and
    // leave the fan forced. The driver's own automatic control is the safe setting.
    const Platform::SmcStatus status = controller.releaseFanWithoutRecord(index);
    if (status == Platform::SmcStatus::keyNotFound) return SMCError::controlUnreachable;
    if (status != Platform::SmcStatus::ok) return errorOf(status);
    notes.words.push_back("the setting fan " + std::to_string(index) +
                          " had before it was forced was lost, so it was handed to its driver's automatic control");
    notes.lost.push_back({{"fan", index}});
    return std::nullopt;
}

std::optional<std::int64_t> HelperService::unkeyedPosition(const Platform::SmcFanIdentity& hardware) const {
    auto position = m_options.smc->fanPosition(hardware);
    if (!position || fanKey("F%lldMd", *position)) return std::nullopt;
    return position;
}

std::optional<SMCError> HelperService::handBackUnkeyedFan(const Platform::SmcFanIdentity& hardware,
                                                          std::int64_t position, ReplyNotes& notes) {
    const Platform::SmcFanHandBack result = m_options.smc->handBackFan(hardware);
    if (result.status == Platform::SmcStatus::keyNotFound) return SMCError::controlUnreachable;
    if (result.status != Platform::SmcStatus::ok) return errorOf(result.status);
    if (result.takenOver) {
        noteFanTakenOver(position, notes);
    } else if (result.recordLost) {
        notes.words.push_back("the setting fan " + std::to_string(position) +
                              " had before it was forced was lost, so it was handed to its driver's automatic "
                              "control");
        notes.lost.push_back({{"fan", position}});
    }
    return std::nullopt;
}

void HelperService::noteFanTakenOver(std::int64_t index, ReplyNotes& notes) {
    notes.words.push_back("fan " + std::to_string(index) +
                          " was set by another program since it was forced, so it was left as it is");
    notes.takenOver.push_back({{"fan", index}});
}

std::optional<std::int64_t> HelperService::currentIndexOf(const Platform::SmcFanIdentity& hardware) const {
    for (std::int64_t index = 0; index < 10; ++index) {
        if (m_options.smc->fanIdentity(index) == hardware) return index;
    }
    return std::nullopt;
}

HelperService::CommandReply HelperService::setFan(const PrivilegedCommand& requested) {
    std::lock_guard lock(m_stateMutex);
    followHardwareChanges();
    // A command that names the fan's hardware means that fan, whatever number it has
    // now; when it is gone, nothing else is touched in its place.
    std::int64_t index = requested.asSetFan()->index;
    if (const auto& hardware = requested.asSetFan()->fan; hardware && m_options.smc->fanNumbersMove()) {
        auto found = currentIndexOf(*hardware);
        if (!found && unkeyedPosition(*hardware)) return setUnkeyedFan(requested, *hardware);
        if (!found) {
            return failure(requested,
                           "the fan is no longer there (" + hardware->driver + " at " + hardware->device +
                               ", channel " + std::to_string(hardware->channel) + ")",
                           {fanHardware("fanGone", *hardware)});
        }
        index = *found;
    }
    const PrivilegedCommand command = PrivilegedCommand::setFan(index, requested.asSetFan()->mode);
    const auto& fan = *command.asSetFan();
    if (!forcesFan(fan.mode) && !m_journal.state.fanModes.count(fan.index) &&
        !m_options.smc->remembersForcedFan(fan.index)) {
        // Never forced by this helper: the fan runs as its driver set it, and
        // "automatic" has nothing to undo. A fan that does not exist still fails.
        auto modeKey = fanKey("F%lldMd", fan.index);
        if (!modeKey) return fanRefused(requested, fan.index, SMCError::notFound);
        // A fan that is there without a mode of its own to set runs as its driver runs it.
        if (!m_smc.keyInfo(*modeKey).ok() && !m_options.smc->fanAbilities(fan.index)) {
            return fanRefused(requested, fan.index, SMCError::writeRefusedUnreadable);
        }
        return {true, requested.auditLabel()};
    }
    if (!forcesFan(fan.mode)) {
        // Handing back: the hardware first. A crash before the save leaves an entry
        // for a fan that is automatic already, which restore-all simply repeats.
        ReplyNotes notes;
        if (m_journal.state.fanModes.count(fan.index) && m_options.smc->fanTakenOver(fan.index)) {
            noteFanTakenOver(fan.index, notes);
        } else if (auto error = handBackFan(fan.index, notes)) {
            if (*error != SMCError::controlUnreachable) {
                // Neither back nor, as far as anyone can tell, as it was forced.
                if (m_journal.state.fanModes.count(fan.index)) markUnsettled(fan.index, true);
                return fanRefused(requested, fan.index, *error);
            }
            // As restore-all does: the fan stays forced as far as anyone can tell, so its
            // entry and record stay (as an absent fan) for a hand-back once it is reachable.
            auto hardware = m_journal.fanIdentities.count(fan.index)
                                ? std::optional(m_journal.fanIdentities.at(fan.index))
                                : m_options.smc->fanIdentity(fan.index);
            keepFanAsAbsent(m_journal, fan.index);
            (void)saveJournal();
            return failure(requested,
                           "could not restore " + describeFan({fan.index, FanMode::cool, hardware}, true),
                           {unreachableFan(fan.index, hardware)});
        }
        faultPoint();
        m_journal.record(command, m_options.smc->fanIdentity(fan.index));
        (void)saveJournal();
        return success(requested, notes);
    }

    // Refused before anything is remembered or written: a fan whose control is partly
    // gone could not be handed back, and a speed no driver file vouches for is not forced.
    if (m_smc.isOpen() && !m_options.smc->fanControlReachable(fan.index)) {
        return fanRefused(requested, fan.index, SMCError::controlUnreachable);
    }
    // Quiet on a fan no driver file vouches a low duty for is measured on the fan itself,
    // once its setting is recorded and journalled like any force.
    bool measure = false;
    if (auto plan = planFan(fan.index, fan.mode); !plan.ok()) {
        const auto abilities = m_options.smc->fanAbilities(fan.index);
        measure = plan.error == SMCError::noSafeLowSpeed && abilities && abilities->measurable;
        if (!measure) return fanRefused(requested, fan.index, plan.error);
    }

    // What the fan has now is remembered durably before the journal names it forced
    // and before anything is written: a crash at any point then leaves either no
    // force at all or a force with its record.
    if (auto modeKey = fanKey("F%lldMd", fan.index); modeKey && m_smc.keyInfo(*modeKey).ok()) {
        // A fan another program took over since this helper forced it is that program's
        // now: what it has is what a later hand-back puts back.
        const bool afresh = m_journal.state.fanModes.count(fan.index) && m_options.smc->fanTakenOver(fan.index);
        if (auto status = m_options.smc->rememberFan(fan.index, afresh); status != Platform::SmcStatus::ok) {
            return fanRefused(requested, fan.index, errorOf(status));
        }
    }
    const RestoreJournal previous = m_journal;
    m_journal.record(command, m_options.smc->fanIdentity(fan.index));
    if (auto error = saveJournal()) {
        // Without a record on disk a crash would leave a forced fan nobody can undo.
        m_journal = previous;
        dropUnnamedRecords();
        return failure(requested, "the restore journal could not be saved (" + error->english() + ")",
                       {journalNotSaved(*error)});
    }
    faultPoint();
    FanOutcome outcome;
    if (measure) {
        const auto measured = m_options.smc->measureLowestDuty(fan.index);
        outcome = measured.ok() ? applyFan(fan.index, fan.mode) : FanOutcome{errorOf(measured.status), true};
    } else {
        outcome = applyFan(fan.index, fan.mode);
    }
    if (!outcome.error) {
        markUnsettled(fan.index, false);
        return {true, requested.auditLabel()};
    }
    return undoFailedForce(requested, fan.index, previous, *outcome.error, outcome.modeForced);
}

HelperService::CommandReply HelperService::undoFailedForce(const PrivilegedCommand& requested, std::int64_t index,
                                                           const RestoreJournal& previous, SMCError error,
                                                           bool written) {
    // A force that failed after a write may have changed the fan all the same: a mode
    // write that reads back 0 (full speed) or 2 (another automatic mode), a duty that took
    // before the mode did not. It goes back to what it had before, read back; only then is
    // the journal's entry untrue. A write refused with the fan as it was changes nothing.
    std::optional<SMCError> notBack;
    if (written || error == SMCError::didNotTake || m_options.smc->keepsRecords()) {
        ReplyNotes notes;
        notBack = handBackFan(index, notes);
    }
    if (!notBack) {
        m_journal = previous;
        m_journal.state.fanModes.erase(index);
        m_journal.fanIdentities.erase(index);
        (void)saveJournal();
        return fanRefused(requested, index, error);
    }
    // Neither forced as asked nor back: the entry and the record stay, so that restore-all
    // tries again and fails naming the fan until it holds, and the state says the fan is
    // out of reach rather than at the mode asked for.
    markUnsettled(index, true);
    CommandReply reply = fanRefused(requested, index, error);
    reply.message += "; could not restore fan " + std::to_string(index) + " (" + std::string(name(*notBack)) + ")";
    reply.failed.push_back({{"code", "fanNotRestored"}, {"fan", index}, {"error", name(*notBack)}});
    return reply;
}

HelperService::CommandReply HelperService::setUnkeyedFan(const PrivilegedCommand& requested,
                                                         const Platform::SmcFanIdentity& hardware) {
    const std::int64_t position = *unkeyedPosition(hardware);
    // No key reaches it, so nothing can force it; a force this helper made while it was
    // among the first ten can still be handed back, by its hardware.
    if (forcesFan(requested.asSetFan()->mode))
        return fanRefused(requested, requested.asSetFan()->index, SMCError::controlUnreachable);
    const auto recorded = m_options.smc->recordedFans();
    const bool journalled = std::any_of(m_journal.absentFans.begin(), m_journal.absentFans.end(),
                                        [&](const auto& fan) { return fan.identity == hardware; });
    if (!journalled && std::find(recorded.begin(), recorded.end(), hardware) == recorded.end()) {
        return {true, requested.auditLabel()};
    }
    ReplyNotes notes;
    if (auto error = handBackUnkeyedFan(hardware, position, notes)) {
        if (*error != SMCError::controlUnreachable) return fanRefused(requested, requested.asSetFan()->index, *error);
        return failure(requested, "could not restore " + describeFan({position, FanMode::cool, hardware}, true),
                       {unreachableFan(position, hardware)});
    }
    faultPoint();
    std::erase_if(m_journal.absentFans, [&](const auto& fan) { return fan.identity == hardware; });
    (void)saveJournal();
    return success(requested, notes);
}

SMCResult<HelperService::FanPlan> HelperService::planFan(std::int64_t index, FanMode mode) {
    using Result = SMCResult<FanPlan>;
    auto modeKey = fanKey("F%lldMd", index);
    auto minKey = fanKey("F%lldMn", index);
    auto maxKey = fanKey("F%lldMx", index);
    auto targetKey = fanKey("F%lldTg", index);
    auto dutyKey = fanKey("F%lldDc", index);
    // A fan index outside 0-9 names no four-character key: no such fan.
    if (!modeKey || !minKey || !maxKey || !targetKey || !dutyKey || !forcesFan(mode))
        return Result::failure(SMCError::notFound);

    if (auto abilities = m_options.smc->fanAbilities(index)) {
        // Driven only as its driver says it can be: Max cooling is the full duty (or the
        // top of the target's documented range); Quiet the lowest speed a driver file
        // says is safe, never a guess and never a stopped fan.
        const bool anyControl = abilities->duty || abilities->target;
        if (mode == FanMode::cool) {
            if (abilities->duty)
                return Result::success(
                    {*modeKey, *dutyKey, {static_cast<std::uint8_t>(Platform::smcFullDuty)}});
            if (abilities->target && abilities->targetMax) {
                return Result::success({*modeKey, *targetKey, encodeFPE2(*abilities->targetMax)});
            }
            return Result::failure(SMCError::noSpeedControl);
        }
        if (abilities->target && abilities->targetMin && *abilities->targetMin > 0) {
            return Result::success({*modeKey, *targetKey, encodeFPE2(*abilities->targetMin)});
        }
        if (abilities->duty && abilities->safeDuty && *abilities->safeDuty > 0) {
            return Result::success({*modeKey, *dutyKey, {static_cast<std::uint8_t>(*abilities->safeDuty)}});
        }
        return Result::failure(anyControl ? SMCError::noSafeLowSpeed : SMCError::noSpeedControl);
    }

    // A controller whose minimum and maximum keys are the fan's own safe range.
    auto minimum = m_smc.read(*minKey);
    if (!minimum.ok()) return Result::failure(minimum.error);
    auto maximum = m_smc.read(*maxKey);
    if (!maximum.ok()) return Result::failure(maximum.error);
    auto target = FanTargetResolver::targetRPM(mode, decodeFPE2(*minimum.value), decodeFPE2(*maximum.value));
    if (!target) return Result::failure(SMCError::outOfRange);
    // A minimum of 0 lets the fan stop: that is no speed to hold it at.
    if (!(*target > 0)) return Result::failure(SMCError::noSafeLowSpeed);
    return Result::success({*modeKey, *targetKey, encodeFPE2(*target)});
}

HelperService::FanOutcome HelperService::applyFan(std::int64_t index, FanMode mode) {
    if (mode == FanMode::auto_) {
        auto modeKey = fanKey("F%lldMd", index);
        if (!modeKey) return {SMCError::notFound, false};
        const std::uint8_t automatic = 0;
        return {m_smc.write(*modeKey, std::span(&automatic, 1)), false};
    }
    auto plan = planFan(index, mode);
    if (!plan.ok()) return {plan.error, false};
    const std::uint8_t forced = 1;
    if (auto error = m_smc.write(plan.value->modeKey, std::span(&forced, 1))) return {error, false};
    if (auto error = m_smc.write(plan.value->valueKey, plan.value->value)) return {error, true};
    return {std::nullopt, true};
}

}  // namespace HelperDaemon
