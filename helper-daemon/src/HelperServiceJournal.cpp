#include "HelperDaemon/HelperService.hpp"

#include <algorithm>
#include <ctime>
#include <map>

#include "FanKeys.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/SysfsSmcBridge.hpp"

namespace HelperDaemon {

using namespace PrivilegedHelperKit;
namespace fs = std::filesystem;

void HelperService::dropUnnamedRecords() {
    // Without a sound journal the records are all that is known of what was forced.
    if (!m_smc.isOpen() || journalUntrusted()) return;
    std::vector<Platform::SmcFanIdentity> named;
    for (const auto& [index, mode] : m_journal.state.fanModes) {
        auto identity = m_journal.fanIdentities.find(index);
        if (identity != m_journal.fanIdentities.end()) {
            named.push_back(identity->second);
        } else if (auto current = m_options.smc->fanIdentity(index)) {
            named.push_back(*current);
        }
    }
    for (const auto& fan : m_journal.absentFans) {
        if (fan.identity) named.push_back(*fan.identity);
    }
    m_options.smc->keepOnlyRecordsOf(named, capsCharge(m_journal.state.batteryCare));
}

void HelperService::loadJournal() {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(m_journalPath, ec))) return;
    auto data = Platform::readFile(m_journalPath);
    auto decoded = data ? RestoreJournal::decoded(*data) : Decoded<RestoreJournal>::failure("unreadable");
    if (decoded.ok()) {
        m_journal = std::move(*decoded.value);
        // Saved during this boot, an older daemon's fan numbers still mean the fans
        // they meant then: the chips cannot have been renumbered by a reboot since.
        m_numbersOfThisBoot = Platform::writtenDuringThisBoot(m_journalPath);
        return;
    }
    setAsideCorruptJournal(decoded.error);
}

void HelperService::setAsideCorruptJournal(const std::string& reason) {
    // What the daemon forced is unknown now: keep the evidence under a name of its
    // own (an earlier corrupt copy is never overwritten) and let restore-all reset
    // every fan and the charge limit until it has succeeded once.
    char stamp[32] = "unknown-time";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (::gmtime_r(&now, &utc)) std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    fs::path aside = m_options.stateDirectory / (std::string(corruptJournalPrefix) + stamp);
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n) {
        aside = m_options.stateDirectory / (std::string(corruptJournalPrefix) + stamp + "-" + std::to_string(n));
    }
    fs::rename(m_journalPath, aside, ec);
    const std::string kept = ec ? "could not be moved aside (" + ec.message() + ")" : "moved to " + aside.string();
    (void)Platform::writeFileAtomically(m_options.stateDirectory / untrustedMarkerFileName,
                                        aside.filename().string() + "\n", 0600);
    log("ZelkorProHelper: restore journal " + m_journalPath.string() + " is invalid (" + reason + "); " + kept +
        ", restore-all will reset every fan and the charge limit");
}

bool HelperService::journalUntrusted() const {
    std::error_code ec;
    return fs::exists(m_options.stateDirectory / untrustedMarkerFileName, ec);
}

bool HelperService::placeFans() {
    if (!m_options.smc->fanNumbersMove() || !m_smc.isOpen()) return false;
    Platform::SmcTransport& controller = *m_options.smc;
    std::map<Platform::SmcFanIdentity, std::int64_t> present;
    for (std::int64_t index = 0; index < 10; ++index) {
        if (auto identity = controller.fanIdentity(index)) present.emplace(*identity, index);
    }

    RestoreJournal placed;
    placed.state.batteryCare = m_journal.state.batteryCare;
    std::vector<std::pair<FanMode, std::vector<std::int64_t>>> untold;
    auto place = [&](std::int64_t recordedIndex, FanMode mode, const std::optional<Platform::SmcFanIdentity>& identity) {
        if (identity) {
            auto found = present.find(*identity);
            std::optional<std::int64_t> index;
            if (found != present.end()) {
                index = found->second;
            } else {
                // An older helper's name for a chip without a device link.
                const auto older = controller.placeOlderFanIdentity(*identity);
                index = older.fan;
                if (!older.mayMean.empty()) {
                    untold.emplace_back(mode, older.mayMean);
                    return;
                }
            }
            // Its chip is here but its control files are not: it stays absent until they are.
            if (index && !placed.state.fanModes.count(*index) && controller.fanControlReachable(*index)) {
                placed.state.fanModes[*index] = mode;
                placed.fanIdentities[*index] = *controller.fanIdentity(*index);
                return;
            }
        }
        placed.absentFans.push_back({recordedIndex, mode, identity});
    };
    std::vector<std::pair<std::int64_t, FanMode>> unnamed;
    for (const auto& [index, mode] : m_journal.state.fanModes) {
        auto identity = m_journal.fanIdentities.find(index);
        if (identity == m_journal.fanIdentities.end()) {
            unnamed.emplace_back(index, mode);
        } else {
            place(index, mode, identity->second);
        }
    }
    for (const auto& fan : m_journal.absentFans) place(fan.index, fan.mode, fan.identity);
    for (const auto& [index, mode] : unnamed) {
        // An older daemon's entry names a position only. It is tied to the fan there
        // now only when the numbering cannot have moved since and that fan is still
        // forced, as the entry says; anything else would guess, and writing the wrong
        // chip's pwm_enable is worse than reporting the entry.
        std::optional<Platform::SmcFanIdentity> identity;
        if (m_numbersOfThisBoot && !placed.state.fanModes.count(index)) {
            auto modeKey = fanKey("F%lldMd", index);
            auto reading = modeKey ? m_smc.read(*modeKey) : SMCResult<std::vector<std::uint8_t>>::failure(SMCError::notFound);
            if (reading.ok() && !reading.value->empty() && reading.value->front() == 1) identity = controller.fanIdentity(index);
        }
        if (identity) {
            placed.state.fanModes[index] = mode;
            placed.fanIdentities[index] = *identity;
        } else {
            placed.absentFans.push_back({index, mode, std::nullopt});
        }
    }
    for (const auto& [mode, fans] : untold) {
        // Which of several chips an older helper's entry meant cannot be told, and the
        // record of what it had went with it: each of them still under manual control may
        // be the one forced, and goes back to its driver's automatic control (reported as
        // lost) at the next hand-back; one that is not manual now is not forced.
        for (std::int64_t index : fans) {
            auto modeKey = fanKey("F%lldMd", index);
            auto reading = modeKey ? m_smc.read(*modeKey)
                                   : SMCResult<std::vector<std::uint8_t>>::failure(SMCError::notFound);
            if (placed.state.fanModes.count(index) || !reading.ok() || reading.value->empty() ||
                reading.value->front() != 1) {
                continue;
            }
            placed.state.fanModes[index] = mode;
            placed.fanIdentities[index] = *controller.fanIdentity(index);
        }
    }
    if (placed == m_journal) return false;
    if (!untold.empty()) {
        log("ZelkorProHelper: a forced fan of the restore journal was named by an older helper for one "
            "of several chips of its driver; each of them under manual control goes back to its "
            "driver's automatic control");
    }
    for (const auto& fan : placed.absentFans) {
        const bool here = fan.identity && present.count(*fan.identity);
        log("ZelkorProHelper: forced " + describeFan(fan, here) + (here ? "" : " is not on this controller"));
    }
    m_journal = std::move(placed);
    return true;
}

std::string HelperService::describeFan(const RestoreJournal::AbsentFan& fan, bool unreachable) {
    if (unreachable) {
        const std::string chip = fan.identity
                                     ? fan.identity->driver + " at " + fan.identity->device + ", channel " +
                                           std::to_string(fan.identity->channel) + ": "
                                     : std::string();
        return "fan " + std::to_string(fan.index) + " (" + chip + "its control cannot be reached)";
    }
    if (!fan.identity) return "fan " + std::to_string(fan.index) + " (recorded by an older helper by position only; its chip cannot be told)";
    return "fan " + std::to_string(fan.index) + " (" + fan.identity->driver + " at " + fan.identity->device + ", channel " +
           std::to_string(fan.identity->channel) + ": chip not found)";
}

std::size_t HelperService::absentFanCount() const {
    std::unique_lock lock(m_stateMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        std::lock_guard published(m_publishedMutex);
        return m_published.absentFans;
    }
    return m_journal.absentFans.size();
}

void HelperService::keepFanAsAbsent(RestoreJournal& journal, std::int64_t index) const {
    std::optional<Platform::SmcFanIdentity> identity = m_options.smc->fanIdentity(index);
    if (auto named = journal.fanIdentities.find(index); named != journal.fanIdentities.end())
        identity = named->second;
    // The controller remembers forcing it while the journal does not name it: its mode is
    // not known, and any forcing mode keeps it (and its record) for the hand-back.
    FanMode mode = FanMode::cool;
    if (auto forced = journal.state.fanModes.find(index); forced != journal.state.fanModes.end())
        mode = forced->second;
    journal.state.fanModes.erase(index);
    journal.fanIdentities.erase(index);
    const bool known =
        std::any_of(journal.absentFans.begin(), journal.absentFans.end(), [&](const auto& fan) {
            return identity ? fan.identity == identity : (!fan.identity && fan.index == index);
        });
    if (!known) journal.absentFans.push_back({index, mode, identity});
}

std::optional<BaseKit::Sentence> HelperService::saveJournal() {
    publish();
    // The sentence stays a template with its parts, so that the reply can carry it for the
    // interface to translate.
    if (auto failed = Platform::writeFileAtomically(m_journalPath, m_journal.encoded(), 0600)) return failed;
    // Only once the journal on disk no longer names a setting may its record go.
    dropUnnamedRecords();
    return std::nullopt;
}

}  // namespace HelperDaemon
