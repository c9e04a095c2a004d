#include "HelperDaemon/HelperService.hpp"

#include "ServiceReplies.hpp"

namespace HelperDaemon {

using namespace PrivilegedHelperKit;

namespace {

using Replies::careRefused;
using Replies::errorOf;
using Replies::failure;
using Replies::joined;
using Replies::journalNotSaved;
using Replies::success;

}  // namespace

std::optional<std::string> HelperService::handBackChargeLimit(ReplyNotes& notes, bool journalLost) {
    Platform::SmcTransport& controller = *m_options.smc;
    const BatteryCareLevel capped = m_journal.state.batteryCare;
    const bool recordLost =
        controller.keepsRecords() && m_smc.isOpen() &&
        (journalLost || (capsCharge(capped) && !controller.remembersChargeLimits() &&
                         controller.absentCappedBatteries().empty()));
    if (!journalLost && capsCharge(capped) && m_smc.isOpen()) {
        // A battery whose limit is no longer this helper's cap was set by someone else
        // since: that limit stays, and the record from before the cap goes.
        const auto taken = controller.chargeLimitsTakenOver(static_cast<int>(rawValue(capped)));
        if (!taken.empty()) {
            controller.forgetChargeLimitsOf(taken);
            notes.words.push_back(joined(taken, ", ") + (taken.size() == 1 ? " was" : " were") +
                                  " given another limit by another program since the cap, so it was left as it is");
            notes.takenOver.push_back({{"batteries", taken}});
        }
    }
    const auto error = applyBatteryCare(BatteryCareLevel::off);
    const auto absent = controller.absentCappedBatteries();
    if (error && (*error != SMCError::notFound || absent.empty())) {
        notes.failed.push_back({{"code", "chargeLimitNotRestored"}, {"error", name(*error)}});
        return std::string(name(*error));
    }
    if (recordLost) {
        // The cap is this helper's, the limits the batteries had before it are lost:
        // a battery still at the cap gets no limit, one at another limit is its owner's.
        // With the journal lost the cap itself is unknown: every limit without a record goes.
        auto lifted = controller.releaseChargeLimitWithoutRecord(journalLost ? 0 : static_cast<int>(rawValue(capped)));
        if (!lifted.ok()) {
            notes.failed.push_back(
                {{"code", "chargeLimitNotRestored"}, {"error", name(errorOf(lifted.status))}});
            return std::string(name(errorOf(lifted.status)));
        }
        if (!lifted.value.empty()) {
            notes.words.push_back("the limit " + joined(lifted.value, ", ") +
                                  " had before the cap was lost, so the cap was lifted to no limit");
            notes.lost.push_back({{"batteries", lifted.value}});
        }
    }
    if (!absent.empty()) {
        // The batteries here were handed back: the screen shows the limits they have
        // now beside the cap that stays on the absent ones.
        nlohmann::json limits = nlohmann::json::array();
        for (const auto& battery : controller.chargeLimits()) {
            limits.push_back(
                {{"battery", battery.battery},
                 {"limit", battery.percent ? nlohmann::json(*battery.percent) : nlohmann::json()}});
        }
        notes.failed.push_back({{"code", "batteriesAbsent"}, {"batteries", absent}, {"limits", limits}});
        return joined(absent, ", ") + (absent.size() == 1 ? " is" : " are") +
               " not present: the limit it had before the cap goes back when it returns";
    }
    return std::nullopt;
}

std::vector<HelperService::BatteryState> HelperService::batteryStates() {
    std::unique_lock lock(m_stateMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        std::lock_guard published(m_publishedMutex);
        return m_published.batteries;
    }
    followHardwareChanges();
    std::vector<BatteryState> states;
    if (m_smc.isOpen()) {
        for (const auto& battery : m_options.smc->chargeLimits())
            states.push_back({battery.battery, battery.percent, true});
        for (const auto& battery : m_options.smc->absentCappedBatteries())
            states.push_back({battery, std::nullopt, false});
    }
    std::lock_guard published(m_publishedMutex);
    m_published.batteries = states;
    return states;
}

HelperService::CommandReply HelperService::setBatteryCare(const PrivilegedCommand& command) {
    const BatteryCareLevel level = command.asSetBatteryCare()->level;
    std::lock_guard lock(m_stateMutex);
    followHardwareChanges();
    if (!capsCharge(level)) {
        // Lifting the cap: the hardware first, then the journal (as for a fan to automatic).
        ReplyNotes notes;
        if (auto error = handBackChargeLimit(notes)) return failure(command, *error, notes.failed);
        faultPoint();
        m_journal.record(command);
        (void)saveJournal();
        return success(command, notes);
    }

    // Each battery's own limit is remembered durably before the journal names the cap
    // and before any battery is written (as for a fan).
    if (m_smc.isOpen()) {
        const BatteryCareLevel capped = m_journal.state.batteryCare;
        const int cappedAt = capsCharge(capped) ? static_cast<int>(rawValue(capped)) : 0;
        if (auto status = m_options.smc->rememberChargeLimits(cappedAt); status != Platform::SmcStatus::ok) {
            return careRefused(command, errorOf(status));
        }
    }
    const RestoreJournal previous = m_journal;
    m_journal.record(command);
    if (auto error = saveJournal()) {
        m_journal = previous;
        dropUnnamedRecords();
        return failure(command, "the restore journal could not be saved (" + error->english() + ")",
                       {journalNotSaved(*error)});
    }
    faultPoint();
    if (auto error = applyBatteryCare(level)) {
        const auto leftChanged = m_options.smc->chargeLimitsLeftChanged();
        if (!leftChanged.empty()) {
            // The cap was refused and a battery could not be put back: it is still
            // capped, so the journal keeps naming the cap and its record stays (a
            // restore-all puts back the limit it had before).
            CommandReply reply = careRefused(command, *error);
            for (const auto& battery : leftChanged) {
                reply.staysAt.push_back(
                    {{"battery", battery.battery},
                     {"limit", battery.percent ? nlohmann::json(*battery.percent) : nlohmann::json()}});
            }
            return reply;
        }
        m_journal = previous;
        (void)saveJournal();
        return careRefused(command, *error);
    }
    return {true, command.auditLabel()};
}

std::optional<SMCError> HelperService::applyBatteryCare(BatteryCareLevel level) {
    // The limit itself goes to the controller (80, 90, or 100 for no limit), so
    // the two capped levels really differ.
    const auto percent = static_cast<std::uint8_t>(rawValue(level));
    SMCError last = SMCError::notFound;
    bool found = false;
    for (std::string_view keyName : chargeLimitKeys) {
        const std::uint32_t key = *fourCharCode(keyName);
        auto current = m_smc.read(key);
        if (!current.ok()) {
            // A key that is there and cannot be read says more than the keys that are not.
            if (!found && last == SMCError::notFound) last = current.error;
            continue;
        }
        auto error = m_smc.write(key, std::span(&percent, 1));
        if (!error) return std::nullopt;
        // The key exists and refused the value: that is the answer, not the absence
        // of the keys tried after it.
        last = *error;
        found = true;
    }
    return last;
}

}  // namespace HelperDaemon
