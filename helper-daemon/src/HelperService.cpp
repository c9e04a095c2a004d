#include "HelperDaemon/HelperService.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <map>

#include "Platform/AtomicFile.hpp"
#include "Platform/SysfsSmcBridge.hpp"
#include "PrivilegedHelperKit/FanTargetResolver.hpp"
#include "PrivilegedHelperKit/HelperIdentity.hpp"
#include "PrivilegedHelperKit/PrivilegedTaskCatalog.hpp"

namespace HelperDaemon {

using namespace PrivilegedHelperKit;
namespace fs = std::filesystem;

namespace {

std::optional<std::uint32_t> fanKey(const char* format, std::int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, format, static_cast<long long>(index));
    return fourCharCode(name);
}

HelperService::CommandReply failure(const PrivilegedCommand& command, const std::string& error,
                                    nlohmann::json failed = nlohmann::json::array()) {
    HelperService::CommandReply reply{false, command.auditLabel() + ": " + error};
    reply.failed = std::move(failed);
    return reply;
}

// A refused fan or battery command names its reason as data too, so that the interface
// says it in its own language instead of showing the case name.
HelperService::CommandReply fanRefused(const PrivilegedCommand& requested, std::int64_t index,
                                       SMCError error) {
    return failure(requested, std::string(name(error)),
                   {{{"code", "fanRefused"},
                     {"fan", index},
                     {"mode", std::string(rawValue(requested.asSetFan()->mode))},
                     {"error", name(error)}}});
}

HelperService::CommandReply careRefused(const PrivilegedCommand& command, SMCError error) {
    return failure(command, std::string(name(error)),
                   {{{"code", "batteryCareRefused"},
                     {"level", rawValue(command.asSetBatteryCare()->level)},
                     {"error", name(error)}}});
}

nlohmann::json fanHardware(const char* code, const Platform::SmcFanIdentity& fan) {
    return {{"code", code}, {"driver", fan.driver}, {"device", fan.device}, {"channel", fan.channel}};
}

nlohmann::json journalNotSaved(const Platform::Sentence& why) {
    return {{"code", "journalNotSaved"}, {"sentence", {{"source", why.source}, {"args", why.args}}}};
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

// A success that had to do something other than what was asked says so in the reply.
HelperService::CommandReply success(const PrivilegedCommand& command, const HelperService::ReplyNotes& notes) {
    if (notes.words.empty()) return {true, command.auditLabel(), notes.lost, notes.takenOver};
    return {true, command.auditLabel() + " (" + joined(notes.words, "; ") + ")", notes.lost, notes.takenOver};
}

// One fan of the journal's absent list: by its hardware where it is known, else by number.
bool sameFan(const RestoreJournal::AbsentFan& a, const RestoreJournal::AbsentFan& b) {
    return a.identity || b.identity ? a.identity == b.identity : a.index == b.index;
}

SMCError errorOf(Platform::SmcStatus status) {
    switch (status) {
    case Platform::SmcStatus::writeFailed: return SMCError::writeRefused;
    case Platform::SmcStatus::noAutomaticMode: return SMCError::noAutomaticMode;
    case Platform::SmcStatus::keyNotFound:
    case Platform::SmcStatus::notOpen: return SMCError::notFound;
    default: return SMCError::readFailed;
    }
}

}  // namespace

std::string helperErrorText(int code, const std::string& description) {
    return "Error Domain=helper Code=" + std::to_string(code) + " \"" + description +
           "\" UserInfo={NSLocalizedDescription=" + description + "}";
}

HelperService::HelperService(Options options)
    : m_options(std::move(options)),
      m_journalPath(m_options.stateDirectory / journalFileName),
      m_smc(*m_options.smc) {
    if (!m_options.taskRunner) {
        m_options.taskRunner = [](const PrivilegedTask& task) {
            return CatalogTaskExecutor::runOnThisPlatform(task, CatalogTaskExecutor::defaultTimeout);
        };
    }
    std::error_code ec;
    if (!fs::is_directory(m_options.stateDirectory, ec)) {
        fs::create_directories(m_options.stateDirectory, ec);
        ::chmod(m_options.stateDirectory.c_str(), 0700);
    }
    removeStaleTemporaries();
    // A controller that cannot be opened leaves every hardware command failing
    // with its SMC error; version, state and root tasks keep working.
    // The record of what came before a force is written before the journal names the
    // force and dropped only after it no longer does (dropUnnamedRecords), so that a
    // crash between the two files never leaves a forced setting without its record.
    m_options.smc->keepRecordsUntilForgotten();
    (void)m_smc.open();
    loadJournal();
    if (placeFans()) (void)saveJournal();
    followHardwareChanges();
    // A crash after the record was saved and before the journal named the force (or
    // after the journal dropped a hand-back and before the record went) leaves a
    // record of something that is not forced: it would hand back stale values later.
    dropUnnamedRecords();
}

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

HelperService::~HelperService() { m_smc.close(); }

void HelperService::log(const std::string& line) const {
    if (m_options.log) m_options.log(line);
}

void HelperService::faultPoint() {
    if (m_options.betweenJournalAndHardware) m_options.betweenJournalAndHardware();
}

void HelperService::removeStaleTemporaries() {
    // Atomic writes go through ".<name>.tmp-XXXXXX" beside their file; one that is
    // still here at start belongs to a daemon that died mid-write. The folder is
    // the daemon's own, so every such file is ours to remove.
    std::error_code ec;
    for (fs::directory_iterator it(m_options.stateDirectory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 1 && name[0] == '.' && name.find(".tmp-") != std::string::npos &&
            it->is_regular_file(ec)) {
            std::error_code removeError;
            fs::remove(it->path(), removeError);
        }
    }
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
    std::lock_guard lock(m_stateMutex);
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

std::optional<Platform::Sentence> HelperService::saveJournal() {
    // The sentence stays a template with its parts, so that the reply can carry it for the
    // interface to translate.
    if (auto failed = Platform::writeFileAtomically(m_journalPath, m_journal.encoded(), 0600)) return failed;
    // Only once the journal on disk no longer names a setting may its record go.
    dropUnnamedRecords();
    return std::nullopt;
}

HelperService::VersionReply HelperService::getVersion() const {
    return {m_options.version.empty() ? "0" : m_options.version, HelperIdentity::protocolVersion,
            m_options.executableDigest};
}

HelperState HelperService::state() {
    std::lock_guard lock(m_stateMutex);
    // A number means the fan at that place now, as every command takes it.
    followHardwareChanges();
    return m_journal.state;
}

HelperService::CommandReply HelperService::perform(const nlohmann::json& commandJSON) {
    auto command = PrivilegedCommand::decode(commandJSON);
    if (!command.ok()) return {false, "Malformed command"};
    return execute(*command.value);
}

HelperService::CommandReply HelperService::execute(const PrivilegedCommand& command) {
    switch (command.kind()) {
    case PrivilegedCommand::Kind::setFan: return setFan(command);
    case PrivilegedCommand::Kind::setBatteryCare: return setBatteryCare(command);
    case PrivilegedCommand::Kind::runRootTask: return runRootTask(command);
    case PrivilegedCommand::Kind::restoreAll: return restoreAll(command);
    }
    return {false, "Malformed command"};
}

void HelperService::followHardwareChanges(bool always) {
    // A socket-activated daemon lives as long as the machine runs, while chips come
    // and go (a GPU driver loads, a module is reloaded) and take hwmon numbers from
    // one another, and batteries are put in and taken out: a command acts on the
    // hardware there now, never on what was found at start.
    if (always || m_options.smc->hardwareChanged()) {
        m_smc.close();
        (void)m_smc.open();
        if (placeFans()) (void)saveJournal();
    }
    if (const std::string problem = m_options.smc->recordProblem(); problem != m_loggedRecordProblem) {
        m_loggedRecordProblem = problem;
        if (!problem.empty()) {
            log("ZelkorProHelper: " + problem + "; a fan or battery the restore journal names as forced goes back "
                "to its driver's automatic control or to no charge limit");
        }
    }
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
            if (*error != SMCError::controlUnreachable) return fanRefused(requested, fan.index, *error);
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
    if (auto plan = planFan(fan.index, fan.mode); !plan.ok())
        return fanRefused(requested, fan.index, plan.error);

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
    FanOutcome outcome = applyFan(fan.index, fan.mode);
    if (!outcome.error) return {true, requested.auditLabel()};

    bool handedBack = true;
    if (outcome.modeForced) {
        // The mode took but the target did not: hand the fan back to automatic
        // control. Only then does the journal's record of it become untrue.
        auto modeKey = fanKey("F%lldMd", fan.index);
        const std::uint8_t automatic = 0;
        handedBack = modeKey && !m_smc.write(*modeKey, std::span(&automatic, 1));
    }
    if (handedBack) {
        m_journal = previous;
        if (outcome.modeForced) {
            m_journal.state.fanModes.erase(fan.index);
            m_journal.fanIdentities.erase(fan.index);
        }
        (void)saveJournal();
    }
    return fanRefused(requested, fan.index, *outcome.error);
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

HelperService::CommandReply HelperService::runRootTask(const PrivilegedCommand& command) {
    const std::string& id = command.asRunRootTask()->id;
    auto task = PrivilegedTaskCatalog::task(id);
    if (!task) {
        if (auto reason = PrivilegedTaskCatalog::unavailableReason(id)) {
            return failure(command, helperErrorText(1, CatalogTaskExecutor::Failure{id, *reason}.description()));
        }
        return failure(command, helperErrorText(404, "Unknown task id"));
    }
    std::lock_guard lock(m_taskMutex);
    if (auto taskFailure = m_options.taskRunner(*task)) return failure(command, helperErrorText(1, taskFailure->description()));
    return {true, command.auditLabel()};
}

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
