#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "BaseKit/Sentence.hpp"
#include "HelperDaemon/SMCWriter.hpp"
#include "Platform/SmcTransport.hpp"
#include "PrivilegedHelperKit/CatalogTaskExecutor.hpp"
#include "PrivilegedHelperKit/PrivilegedCommand.hpp"
#include "PrivilegedHelperKit/RestoreJournal.hpp"

namespace HelperDaemon {

/// The daemon's one command service, shared by every connection. It reports its
/// version and the state it has forced, and carries out privileged commands:
/// fan modes and the charge limit go to the SMC, and the journal on disk never
/// misses a forced setting: a change that forces state (a fan to cool or quiet, a
/// charge cap) is journalled and saved before the hardware is written; a change
/// that hands control back (a fan to automatic, no cap) writes the hardware first
/// and only then drops the entry. Fixed maintenance tasks go to the catalogue.
///
/// Thread-safe: one lock covers the journal, its file and the SMC; root tasks run
/// outside it, one at a time. Every call returns its reply; nothing throws.
class HelperService {
public:
    using TaskRunner =
        std::function<std::optional<PrivilegedHelperKit::CatalogTaskExecutor::Failure>(const PrivilegedHelperKit::PrivilegedTask&)>;
    using Logger = std::function<void(const std::string& line)>;

    struct Options {
        /// Holds "restore-journal.json"; created 0700 when missing.
        std::filesystem::path stateDirectory = "/var/lib/zelkor-pro-helper";
        /// The controller; opened by the service, closed when it goes away.
        std::unique_ptr<Platform::SmcTransport> smc;
        /// The daemon's version text as getVersion reports it.
        std::string version = "1.0";
        /// The SHA-256 of the daemon's program as it started; empty when unknown.
        std::string executableDigest;
        /// Runs one catalogue task; defaults to the platform executor with 300 s.
        TaskRunner taskRunner;
        Logger log;
        /// Called between the journal save and the hardware write of a fan or battery
        /// command, in whichever order the command takes them (crash tests).
        std::function<void()> betweenJournalAndHardware;
    };

    explicit HelperService(Options options);
    ~HelperService();
    HelperService(const HelperService&) = delete;
    HelperService& operator=(const HelperService&) = delete;

    struct VersionReply {
        std::string version;
        int protocolVersion = 0;
        std::string executableDigest;
    };
    struct CommandReply {
        bool success = false;
        std::string message;
        /// A setting whose remembered value was lost, so that a success handed it to a
        /// safe default instead: {"fan": <index>} (to the driver's automatic control) or
        /// {"batteries": [<names>]} (the cap lifted to no limit). The message says the
        /// same in words; this is for an application that says it in its own language.
        nlohmann::json lost = nlohmann::json::array();
        /// A setting another program took over since this helper forced it, so that it
        /// was left as it is and its record dropped: {"fan": <index>} or
        /// {"batteries": [<names>]}. The message says the same in words.
        nlohmann::json takenOver = nlohmann::json::array();
        /// After a refused cap, each battery whose undo failed too and which keeps its
        /// record and journal entry: {"battery": <name>, "limit": <percent, or null when
        /// it cannot be read>}. Only here: the message names the refusal alone.
        nlohmann::json staysAt = nlohmann::json::array();
        /// Why a command failed, for an application that says it in its own language: each
        /// entry {"code": <name>, ...its data}. The message says the same in words.
        /// "fanGone" {"driver", "device", "channel"}; "journalNotSaved" {"sentence":
        /// {"source", "args"}} (and "restored": true when the hardware was put back anyway);
        /// "controllerUnavailable"; "fanNotRestored" {"fan", "error"}; "chargeLimitNotRestored"
        /// {"error"}; "fanChipAbsent" {"fan", and "driver", "device", "channel" when known};
        /// "batteriesAbsent" {"batteries", "limits": [{"battery", "limit"}] of the batteries
        /// present, as they read after the command}; "fanRefused" {"fan", "mode", "error"};
        /// "batteryCareRefused" {"level", "error"}; "fanControlUnreachable" {"fan", and
        /// "driver", "device", "channel" when known}. "error" is an SMCError case name.
        nlohmann::json failed = nlohmann::json::array();
        bool operator==(const CommandReply&) const = default;
    };
    /// What a success had to do other than what was asked: in words for the message,
    /// and each lost or taken-over setting as CommandReply has it.
    struct ReplyNotes {
        std::vector<std::string> words;
        nlohmann::json lost = nlohmann::json::array();
        nlohmann::json takenOver = nlohmann::json::array();
        /// What stopped a hand-back, as CommandReply::failed has it.
        nlohmann::json failed = nlohmann::json::array();
    };

    VersionReply getVersion() const;
    /// The journal's state (not a reading of the hardware), its fan numbers those of the
    /// chips there now: a chip that came, went or was renumbered is followed first.
    /// While a command holds the service (Quiet measuring a fan takes minutes) it answers at
    /// once with the journal as last saved, which already names what that command forces;
    /// so do absentFanCount() and batteryStates().
    PrivilegedHelperKit::HelperState state();
    /// Decodes and runs one command; (false, "Malformed command") when it does not decode.
    CommandReply perform(const nlohmann::json& commandJSON);
    /// Runs one command; the reply text is its audit label, and on failure ": "
    /// and the error (an SMCError case name, a task error, or a journal problem).
    CommandReply execute(const PrivilegedHelperKit::PrivilegedCommand& command);

    const std::filesystem::path& journalPath() const { return m_journalPath; }
    /// How many fans this helper forced cannot be reached now (their chip or their
    /// control files are gone); the journal keeps them for a later restore-all.
    std::size_t absentFanCount() const;
    /// The forced fans of the state that a command left neither as the state names them
    /// nor back at their own setting (a force that failed and could not be undone, a
    /// hand-back that did not take): out of reach until restore-all gets them back.
    std::vector<std::int64_t> unsettledFans() const;
    /// One battery's charge limit as the hardware has it now.
    struct BatteryState {
        std::string battery;
        /// The limit it reads (100: none); none when it cannot be read, or for an absent battery.
        std::optional<int> limit;
        /// False for a battery this helper capped that is not present now: the cap stays on
        /// it as far as anyone can tell, until it is back to be handed back.
        bool present = true;
        bool operator==(const BatteryState&) const = default;
    };
    /// Each battery and its limit now, read from the hardware rather than the journal, so
    /// that a change that reached only some of them shows as it is; empty for a controller
    /// that cannot tell batteries apart.
    std::vector<BatteryState> batteryStates();
    /// True from the moment an unreadable journal was set aside until a restore-all
    /// has reset every fan and the charge limit; survives restarts (a marker file).
    bool journalUntrusted() const;

    /// "restore-journal.json".
    static constexpr std::string_view journalFileName = "restore-journal.json";
    /// An undecodable journal is moved beside the journal under this prefix plus the
    /// UTC time and, when that name is taken, a number: each one keeps its own file.
    static constexpr std::string_view corruptJournalPrefix = "restore-journal.json.corrupt-";
    /// Present while the journal is untrusted; names the set-aside copy.
    static constexpr std::string_view untrustedMarkerFileName = "restore-journal.untrusted";
    /// The order in which the charge-limit keys are tried.
    static constexpr std::array<std::string_view, 3> chargeLimitKeys{"CHWA", "CH0C", "CHTE"};

private:
    struct FanOutcome {
        std::optional<SMCError> error;
        bool modeForced = false;  ///< the mode key was set to forced before the error
    };
    /// What forcing a fan writes after its mode key: one value to one key.
    struct FanPlan {
        std::uint32_t modeKey = 0;
        std::uint32_t valueKey = 0;
        std::vector<std::uint8_t> value;
    };

    void loadJournal();
    /// Puts the journal's fans on the controller's numbers as opened now, by their
    /// identity; true when that changed the journal. Nothing for a controller whose
    /// fan numbers are stable, or one that is not open.
    bool placeFans();
    /// Re-opens the controller when the fans or batteries behind its keys changed since
    /// it was opened (or always, with `always`), and puts the journal's fans on the
    /// numbers they have now.
    void followHardwareChanges(bool always = false);
    /// Hands fan `index`, which this helper forced, back to automatic control: to the
    /// setting it had before, or, where the controller lost its record of that, to the
    /// driver's automatic mode with a note saying so.
    std::optional<SMCError> handBackFan(std::int64_t index, ReplyNotes& notes);
    /// Hands back a forced fan by its hardware, for one past the ten that have keys
    /// (`position` is where it is now): as handBackFan, noting a take-over in `notes`.
    std::optional<SMCError> handBackUnkeyedFan(const Platform::SmcFanIdentity& hardware, std::int64_t position,
                                               ReplyNotes& notes);
    /// Where a fan's hardware is now when that is past the ten fans that have keys.
    std::optional<std::int64_t> unkeyedPosition(const Platform::SmcFanIdentity& hardware) const;
    /// A fan command naming hardware that is past the ten fans with keys.
    /// After a force of fan `index` failed with `error` (`written`: after its mode was
    /// forced): the fan goes back to its record, read back; the journal returns to
    /// `previous` without the fan only when that holds, else the entry and record stay.
    CommandReply undoFailedForce(const PrivilegedHelperKit::PrivilegedCommand& requested, std::int64_t index,
                                 const PrivilegedHelperKit::RestoreJournal& previous, SMCError error, bool written);
    CommandReply setUnkeyedFan(const PrivilegedHelperKit::PrivilegedCommand& requested,
                               const Platform::SmcFanIdentity& hardware);
    /// Lifts the charge cap this helper set: each battery back to its own limit, or,
    /// where the record of those limits was lost, to no limit with a note. The error
    /// text when something stays capped.
    /// With `journalLost` the cap is unknown: every limit without a record is lifted.
    std::optional<std::string> handBackChargeLimit(ReplyNotes& notes, bool journalLost = false);
    /// The number the fan with this hardware has on the controller as opened now.
    std::optional<std::int64_t> currentIndexOf(const Platform::SmcFanIdentity& hardware) const;
    /// Notes fan `index` as taken over by another program, in words and as data.
    static void noteFanTakenOver(std::int64_t index, ReplyNotes& notes);
    /// "fan N (...)" for a reply: its chip not found, or with `unreachable` its control.
    static std::string describeFan(const PrivilegedHelperKit::RestoreJournal::AbsentFan& fan,
                                   bool unreachable = false);
    void removeStaleTemporaries();
    /// Drops the controller's records of every setting the journal does not name forced.
    void dropUnnamedRecords();
    void setAsideCorruptJournal(const std::string& reason);
    /// True when the controller is open and has no mode key for fan `index`.
    bool fanMissing(std::int64_t index);
    void faultPoint();
    std::optional<BaseKit::Sentence> saveJournal();
    CommandReply setFan(const PrivilegedHelperKit::PrivilegedCommand& command);
    CommandReply setBatteryCare(const PrivilegedHelperKit::PrivilegedCommand& command);
    CommandReply runRootTask(const PrivilegedHelperKit::PrivilegedCommand& command);
    /// What a restore-all has done so far: the journal that stays (what could not be
    /// handed back), the reply's words and data, and the fans past the tenth handed back.
    struct RestoreProgress {
        PrivilegedHelperKit::RestoreJournal remaining;
        std::vector<std::string> failed;
        ReplyNotes notes;
        std::vector<Platform::SmcFanIdentity> handedBack;
    };
    CommandReply restoreAll(const PrivilegedHelperKit::PrivilegedCommand& command);
    /// With fan numbers that never move: puts a fan of the absent list that is there again
    /// back among the forced ones.
    void bringBackAbsentFansThatAreThere();
    /// The hand-backs of a trusted journal: its own plan, and what the controller recorded.
    std::vector<PrivilegedHelperKit::PrivilegedCommand> planFromJournal();
    /// The hand-backs when the journal was lost: every fan that may be forced, every limit.
    std::vector<PrivilegedHelperKit::PrivilegedCommand> planWithoutJournal();
    /// Hands fan `index` back; what did not go back stays in `progress`, named.
    void restoreKeyedFan(std::int64_t index, bool untrusted, RestoreProgress& progress);
    void restoreChargeLimit(bool untrusted, RestoreProgress& progress);
    /// Hands back the forced fans past the ten that have keys, by their hardware.
    void restoreUnkeyedFans(RestoreProgress& progress);
    /// Keeps, named, every absent fan of the journal that nothing above reached.
    void keepAbsentFansNotReached(RestoreProgress& progress);
    /// Saves what stays and builds the reply: a failure naming each fan or battery not back.
    CommandReply finishRestore(const PrivilegedHelperKit::PrivilegedCommand& command, bool untrusted,
                               RestoreProgress& progress);
    FanOutcome applyFan(std::int64_t index, PrivilegedHelperKit::FanMode mode);
    /// What forcing fan `index` to `mode` (cool or quiet) writes, read from what the
    /// controller says the fan can do; the reason when it is refused. Writes nothing.
    SMCResult<FanPlan> planFan(std::int64_t index, PrivilegedHelperKit::FanMode mode);
    /// Moves fan `index` of `journal` to its absent fans (a fan this helper forced whose
    /// control cannot be reached): kept there, with its hardware, until a hand-back reaches it.
    void keepFanAsAbsent(PrivilegedHelperKit::RestoreJournal& journal, std::int64_t index) const;
    /// The reply's reason for a fan whose control cannot be reached, naming its hardware.
    nlohmann::json unreachableFan(std::int64_t index,
                                  const std::optional<Platform::SmcFanIdentity>& hardware) const;
    std::optional<SMCError> applyBatteryCare(PrivilegedHelperKit::BatteryCareLevel level);
    void log(const std::string& line) const;
    /// Keeps what a query answers while a command runs: the journal as it stands now.
    void publish();
    /// unsettledFans() of the journal in memory; the caller holds the state lock.
    std::vector<std::int64_t> unsettledNow() const;
    /// Marks (or clears) a fan as left neither as forced nor back, and publishes it.
    void markUnsettled(std::int64_t index, bool unsettled);

    Options m_options;
    std::filesystem::path m_journalPath;
    SMCWriter m_smc;
    mutable std::mutex m_stateMutex;
    /// What queries answer while m_stateMutex is held by a command.
    struct Published {
        PrivilegedHelperKit::HelperState state;
        std::size_t absentFans = 0;
        std::vector<std::int64_t> unsettledFans;
        std::vector<BatteryState> batteries;
    };
    mutable std::mutex m_publishedMutex;
    Published m_published;
    std::mutex m_taskMutex;
    PrivilegedHelperKit::RestoreJournal m_journal;
    /// The journal read at start was saved during this boot.
    bool m_numbersOfThisBoot = false;
    /// The controller's record problem last logged, so that each is logged once.
    std::string m_loggedRecordProblem;
};

/// The text of a task error as replies carry it, in the form an error object of
/// domain "helper" prints: Error Domain=helper Code=<code> "<description>"
/// UserInfo={NSLocalizedDescription=<description>}.
std::string helperErrorText(int code, const std::string& description);

}  // namespace HelperDaemon
