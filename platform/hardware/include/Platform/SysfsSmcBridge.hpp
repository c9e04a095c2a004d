#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SmcTransport.hpp"

namespace Platform {

/// Answers SMC keys from the kernel's hwmon and power_supply classes.
///
/// Fans: every hwmon chip (in hwmonN order) contributes its fans (fanN_input, in
/// N order); fan i of the controller is the i-th fan found, so on a machine with
/// one fan chip fan i is hwmon fan i+1. Per fan (only for i < 10, the keys that
/// four characters can name):
///   F<i>Ac  fpe2 read        fanN_input
///   F<i>Mn  fpe2 read/write  fanN_min     (when present; for most drivers an alarm limit)
///   F<i>Mx  fpe2 read/write  fanN_max     (when present; likewise)
///   F<i>Md  ui8  read/write  pwmN_enable: 1 manual reads 1, anything else 0.
///           Writing 1 remembers what the fan had before (pwmN_enable, whatever
///           number the driver gives its automatic mode, and the duty pwmN and target
///           fanN_target it ran at) and then switches to manual; writing 0 puts
///           exactly those back, the duty and target first, and refuses, writing
///           nothing, while one of those files is missing. A fan the bridge never
///           forced has nothing to hand back: writing 0 leaves it as it is. The
///           remembered values are keyed by the fan's identity (fanIdentity), never
///           by hwmonN, which names another chip after a reboot or a driver load.
///           Every fan write first checks that the chip folder still holds the
///           fan it held at open(); when it does not, the write fails untouched.
///   F<i>Tg  fpe2 read/write  fanN_target in rpm (when present)
///   F<i>Dc  ui8  read/write  pwmN, the duty 0..255 (when present)
///           For a forced fan the duty or target written is kept with its record, so
///           that one set since by another program is told from the force's own
///           (fanTakenOver).
/// What a fan can safely be driven to is not in those keys: fanAbilities() reads it
/// from the files its driver documents (duty control, an rpm target with amdgpu's
/// controller range, the nct6775 family's pwmN_floor/pwmN_start).
///   FNum    ui8  read        number of fans
/// Every key of a fan is named (keyName) by its chip and fanN_label, else by its
/// chip and input ("nct6775 · CPU FAN", "thinkpad · fan1").
/// Battery: CHWA ui8 read/write, the charge limit in percent, mapped to
/// charge_control_end_threshold of every battery present now. Capping (below 100)
/// first remembers each battery's own limit, then writes every battery and reads it
/// back; when one refuses, every battery is put back to the limit it had and the
/// write fails. Writing 100 (no cap) puts back each present battery's remembered
/// limit and leaves a battery the bridge never capped as it is; it too is all or
/// nothing. A battery's limit is remembered under its device path below the sysfs
/// root, so a battery that is taken out keeps its record until it is back.
/// The records live in one file (automaticModeStore); a damaged one is moved aside
/// under "<name>.corrupt-<UTC time>", its sound entries are kept, and
/// recordProblem() says what happened.
/// "#KEY" (ui32) counts the keys; keyAtIndex walks them in code order.
///
/// The key table is built by open(); new sensor families add a builder next to
/// addFanKeys/addChargeLimitKeys. Not thread-safe.
class SysfsSmcBridge final : public SmcTransport {
public:
    struct Options {
        /// The sysfs mount; tests pass a fixture tree.
        std::filesystem::path sysRoot = "/sys";
        /// Where the settings before a force are kept while a fan or battery is forced,
        /// so that a restarted daemon can still hand them back. Empty: memory only.
        std::filesystem::path automaticModeStore;
        /// Tests: returns true to make the write of `value` to `file` fail as a busy
        /// controller's EIO does.
        std::function<bool(const std::filesystem::path& file, const std::string& value)> failWrite = {};
        /// Tests: called after each accepted write of `value` to `file`, so that a fixture
        /// behaves as a driver does (a mode that reads back another value, a fan whose
        /// speed follows its duty).
        std::function<void(const std::filesystem::path& file, const std::string& value)> afterWrite = {};
        /// Waits while a fan follows a new duty during measureLowestDuty; by default sleeps
        /// `step`. Tests whose fixture fan follows at once pass one that returns.
        std::function<void(std::chrono::milliseconds step)> wait = {};
        /// How far above the reading it had when a measurement began any temperature may
        /// rise before the fan goes back to full duty, in millidegrees Celsius.
        long long measureTemperatureRise = 10'000;
        /// How long after a write its value is read back a second time (through `wait`): a
        /// controller that hands a value back to its own control does so within it.
        std::chrono::milliseconds settleTime{250};
    };

    explicit SysfsSmcBridge(Options options);
    SysfsSmcBridge(const SysfsSmcBridge&) = delete;
    SysfsSmcBridge& operator=(const SysfsSmcBridge&) = delete;

    SmcStatus open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    SmcReply<SmcKeyInfo> keyInfo(std::uint32_t key) override;
    SmcReply<std::vector<std::uint8_t>> readKey(std::uint32_t key, std::uint32_t dataSize) override;
    SmcStatus writeKey(std::uint32_t key, std::uint32_t dataSize, std::span<const std::uint8_t> value) override;
    SmcReply<std::uint32_t> keyAtIndex(std::uint32_t index) override;
    std::string lastOpenError() const override { return m_openError; }
    std::string keyName(std::uint32_t key) const override;
    bool fanNumbersMove() const override { return true; }
    std::optional<SmcFanIdentity> fanIdentity(std::int64_t index) const override;
    SmcOlderFanIdentity placeOlderFanIdentity(const SmcFanIdentity& identity) const override;
    std::optional<SmcFanAbilities> fanAbilities(std::int64_t index) const override;
    bool fanControlReachable(std::int64_t index) const override;
    std::vector<SmcBatteryLimit> chargeLimits() const override;
    bool hardwareChanged() const override;
    bool keepsRecords() const override { return true; }
    bool remembersForcedFan(std::int64_t index) const override;
    bool remembersChargeLimits() const override;
    std::vector<std::string> absentCappedBatteries() const override;
    SmcStatus releaseFanWithoutRecord(std::int64_t index) override;
    SmcReply<std::vector<std::string>> releaseChargeLimitWithoutRecord(int percent) override;
    std::string recordProblem() const override { return m_recordProblem; }
    void keepRecordsUntilForgotten() override { m_keepRecordsUntilForgotten = true; }
    SmcStatus rememberFan(std::int64_t index, bool afresh = false) override;
    SmcStatus rememberChargeLimits(int cappedAt = 0) override;
    bool fanTakenOver(std::int64_t index) const override;
    std::optional<std::int64_t> fanPosition(const SmcFanIdentity& identity) const override;
    std::vector<SmcFanIdentity> recordedFans() const override;
    SmcFanHandBack handBackFan(const SmcFanIdentity& identity) override;
    std::vector<std::string> chargeLimitsTakenOver(int cappedAt) const override;
    void forgetChargeLimitsOf(const std::vector<std::string>& names) override;
    void forgetFan(std::int64_t index) override;
    void forgetChargeLimits() override;
    void keepOnlyRecordsOf(const std::vector<SmcFanIdentity>& forcedFans, bool chargeCapped) override;
    std::vector<SmcBatteryLimit> chargeLimitsLeftChanged() const override { return m_leftChanged; }
    SmcReply<int> measureLowestDuty(std::int64_t index) override;
    void markFanUnsettled(std::int64_t index, bool unsettled) override;
    bool fanUnsettled(std::int64_t index) const override;

  private:
    struct Entry {
        SmcKeyInfo info;
        std::function<SmcReply<std::vector<std::uint8_t>>()> read;
        std::function<SmcStatus(const std::vector<std::uint8_t>&)> write;  ///< empty for read-only keys
    };
    struct Fan {
        std::filesystem::path chip;
        int channel = 0;
        SmcFanIdentity identity;
        bool linked = true;  ///< the chip has a device link
    };

    struct Battery {
        std::string name;      ///< the power_supply entry ("BAT0"), which the firmware names
        std::string identity;  ///< its device path below the sysfs root
        std::filesystem::path threshold;
        /// charge_control_start_threshold, where the battery has one: charging starts again
        /// below it, and drivers refuse (thinkpad_acpi) or mishandle a start above the end.
        std::optional<std::filesystem::path> start;
    };
    /// What a fan had before the bridge first forced it.
    struct FanRecord {
        std::string enable;                ///< pwmN_enable
        std::optional<std::string> duty;   ///< pwmN, where the fan has one
        std::optional<std::string> target; ///< fanN_target, where the fan has one
        /// The values of pwmN and fanN_target that are this bridge's own since the force
        /// (what it wrote, and what the driver reads back for it): any other value with
        /// pwmN_enable still manual was set by another program. Empty: nothing written
        /// there yet (or a record from before they were kept), so nothing to compare.
        std::vector<std::string> ownDuty;
        std::vector<std::string> ownTarget;
        /// Values of pwmN_enable that this bridge's own writes left (a driver that read back
        /// another mode than the one written): never another program's setting.
        std::vector<std::string> ownEnable;
        /// A write of pwmN_enable was under way: whatever it reads may be that write's doing.
        bool enableInFlight = false;
        /// Left neither as forced nor back (markFanUnsettled).
        bool unsettled = false;
        bool operator==(const FanRecord&) const = default;
    };
    /// The duty measured on a fan (measureLowestDuty): the lowest that kept it turning and
    /// the one Quiet runs it at.
    struct MeasuredDuty {
        int lowest = 0;
        int quiet = 0;
    };

    void addKey(std::string_view name, std::uint32_t type, std::uint32_t size, Entry entry);
    /// What class/hwmon and class/power_supply hold now: each entry, where it links
    /// and the chip's name or the supply's type.
    std::string hardwareSignature() const;
    bool chipStillHolds(const Fan& fan) const;
    bool takenOver(const Fan& fan) const;
    /// The files a hand-back of `fan` to `record` writes: its mode, and the duty and target
    /// the record puts back. One rule for whether it can be handed back and for doing so.
    std::vector<std::filesystem::path> handBackFiles(const Fan& fan, const FanRecord& record) const;
    bool controlReachable(const Fan& fan) const;
    /// Writes `value` to the fan's pwmN_enable and reads it back: notTaken when it reads
    /// another value, which is kept as this bridge's own (FanRecord::ownEnable), and marked
    /// durably as under way before the write, so that no crash makes it another program's.
    SmcStatus writeMode(const Fan& fan, const std::string& value);
    /// Puts `fan` back to `record`, each write read back; the record stays when it does not hold.
    SmcStatus restoreRecord(const Fan& fan, const FanRecord& record);
    /// One write read back: writeFailed when refused, notTaken when it reads another value
    /// than `value` (a duty: than the driver's own step next to it).
    SmcStatus putChecked(const Fan& fan, const std::filesystem::path& file, const std::string& value,
                         bool duty = false) const;
    /// True when `reading` of the fan's duty is what the driver reads back for `value`: the
    /// value itself, or its own step next to it.
    bool ownDutyReading(const Fan& fan, const std::string& reading, const std::string& value) const;
    SmcStatus releaseWithoutRecord(const Fan& fan);
    SmcStatus setChargeLimit(int percent);
    /// One threshold write read back: writeFailed when refused, notTaken when it reads another value.
    SmcStatus putLimit(const Battery& battery, const std::filesystem::path& file, const std::string& value) const;
    /// Puts back the charge type `battery` had selected before the cap (recorded under
    /// `recordKey`), read back; ok where none is recorded or it has it already.
    SmcStatus restoreChargeType(const Battery& battery, const std::string& recordKey) const;
    /// Sets the battery's end threshold and, where given and the battery has one, its start,
    /// in the order the kernel accepts; startThresholdStuck when the start refuses.
    SmcStatus setThresholds(const Battery& battery, const std::string& end,
                            const std::optional<std::string>& start) const;
    /// The remembered limit of `battery`: by its device path, or by the name an older
    /// daemon keyed it with.
    std::map<std::string, std::string>::iterator rememberedLimit(const Battery& battery);
    /// True when this bridge wrote `limit` to the battery whose record is keyed `recordKey`.
    bool wroteLimit(const std::string& recordKey, const std::string& limit) const;
    void findFans();
    void findBatteries();
    void addFanKeys();
    void addChargeLimitKeys();
    void addKeyCount();
    SmcStatus setFanMode(const Fan& fan, std::uint8_t mode);
    /// Records what `fan` has now unless a record exists; writeFailed when it cannot be read or saved.
    SmcStatus rememberFanRecord(const Fan& fan, bool afresh = false);
    /// Writes the duty or target of a forced fan, keeping durably which values are this
    /// bridge's own (FanRecord::ownDuty, ownTarget); a plain write for a fan it never forced.
    SmcStatus putForcedValue(const Fan& fan, const std::filesystem::path& file, const std::string& value,
                             bool duty);
    /// Writes `value` to `name` in `folder` once `sameDevice` (given the folder as held open)
    /// says the folder still holds the device recorded, else deviceChanged and nothing
    /// written. With `holds`, the value read back at once and again after the settle time
    /// must hold, else notTaken. Every fan and battery write of the bridge goes through here.
    SmcStatus putVerified(const std::filesystem::path& folder,
                          const std::function<bool(const std::filesystem::path&)>& sameDevice,
                          const std::string& name, const std::string& value,
                          const std::function<bool(const std::optional<std::string>&)>& holds) const;
    /// Waits `step` through Options::wait.
    void pause(std::chrono::milliseconds step) const;
    /// True when `folder` (a chip's hwmon folder, possibly as held open) is the chip `fan` names.
    bool holdsChip(const Fan& fan, const std::filesystem::path& folder) const;
    /// True when `folder` (a supply's folder, possibly as held open) is `battery`.
    bool holdsBattery(const Battery& battery, const std::filesystem::path& folder) const;
    /// The remembered fan settings and charge limits, kept in one file.
    void loadAutomaticModes();
    void setAsideDamagedStore(const std::string& reason);
    /// Moves records an older helper keyed by the shared folder of unlinked chips onto
    /// the fan they name; drops those that cannot be told apart (their fans then count as
    /// having lost their record). True when a record moved or went.
    bool placeOlderRecords();
    bool saveAutomaticModes();

    Options m_options;
    bool m_open = false;
    std::string m_openError;
    std::map<std::uint32_t, Entry> m_keys;
    std::map<std::uint32_t, std::string> m_names;  ///< display names of the fan keys
    std::vector<Fan> m_fans;
    std::vector<Battery> m_batteries;
    std::map<SmcFanIdentity, FanRecord> m_automaticModes;  ///< fan -> its settings before the force
    std::map<SmcFanIdentity, MeasuredDuty> m_measuredDuties;  ///< fan -> what measureLowestDuty found
    std::map<std::string, std::string> m_previousLimits;    ///< battery identity -> limit before the cap
    /// Battery (keyed as in m_previousLimits) -> its start threshold before the cap lowered it.
    std::map<std::string, std::string> m_previousStarts;
    /// Battery (keyed as in m_previousLimits) -> the limits this bridge wrote there since
    /// the cap, saved before each write: any of them read back later is this bridge's own,
    /// however a crash or an absent battery left the others.
    std::map<std::string, std::vector<std::string>> m_ownLimits;
    /// Battery (keyed as in m_previousLimits) -> the charge type it had selected before the
    /// cap, where it has charge_types: dell-laptop switches to Custom on a threshold write.
    std::map<std::string, std::string> m_chargeTypes;
    std::string m_signature;                                ///< hardwareSignature() at open()
    std::string m_recordProblem;
    bool m_keepRecordsUntilForgotten = false;
    std::vector<SmcBatteryLimit> m_leftChanged;  ///< see chargeLimitsLeftChanged()
    /// Values an older daemon stored by pwmN_enable path that could not be tied to a
    /// chip (stored before this boot): kept in the file, never applied.
    std::map<std::string, std::string> m_unplacedModes;
};

/// True when `file` was last modified after the machine booted, so the hwmonN
/// numbers it may mention still name the same chips (they hold within one boot).
/// False when it cannot be told.
bool writtenDuringThisBoot(const std::filesystem::path& file);

}  // namespace Platform
