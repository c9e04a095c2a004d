#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

/// Outcome of one exchange with the system management controller.
enum class SmcStatus {
    ok,
    notOpen,      ///< the transport is closed (open() failed or was never called)
    keyNotFound,  ///< no such key, or its key info cannot be read
    readFailed,   ///< the key exists but its value cannot be read
    writeFailed,  ///< the key exists but refused the value (read-only, locked, rejected by the driver)
    badArgument,  ///< data size or index that does not fit the key
    noAutomaticMode,  ///< the fan's driver documents no automatic control to hand it to
    /// The write was accepted but the file reads back another value: the setting did not
    /// take, and the driver may have changed something else instead (a mode write of 1 that
    /// reads back 0, full speed, or 2, another automatic mode).
    notTaken,
    /// The fan's tachometer reads no speed at full duty: how slowly it may turn cannot be measured.
    noTachometer,
    /// A temperature rose past its bound while a fan was slowed to measure it: it went back to full duty.
    temperatureRose,
    /// A battery's start threshold is above the cap and could not be lowered below it.
    startThresholdStuck,
    /// The folder written no longer holds the chip or battery recorded (renumbered, removed
    /// or replaced since): nothing was written there.
    deviceChanged,
    /// A temperature watched while a fan was slowed to measure it could no longer be read:
    /// the measurement ended and the fan went back to full duty.
    temperatureLost,
};

/// What key info reports about one key.
struct SmcKeyInfo {
    std::uint32_t dataSize = 0;  ///< bytes of the value; reads return at most 32 of them
    std::uint32_t dataType = 0;  ///< a four-character type code, e.g. smcType("fpe2")
    std::uint8_t attributes = 0; ///< smcAttributeReadable | smcAttributeWritable
    bool operator==(const SmcKeyInfo&) const = default;
};

inline constexpr std::uint8_t smcAttributeReadable = 0x80;
inline constexpr std::uint8_t smcAttributeWritable = 0x40;
/// The largest value one exchange carries.
inline constexpr std::size_t smcMaxValueBytes = 32;

/// A status and, when it is ok, the value.
template <typename T>
struct SmcReply {
    SmcStatus status = SmcStatus::ok;
    T value{};
    bool ok() const { return status == SmcStatus::ok; }
};

/// The code of a four-character key or type name ("F0Md" gives 0x46304D64):
/// the first character ends in the most significant byte. No value unless the
/// text is exactly four bytes.
std::optional<std::uint32_t> smcCode(std::string_view fourChars);
/// The four characters of a code (inverse of smcCode).
std::string smcName(std::uint32_t code);
/// smcCode for names known at compile time to have four characters.
constexpr std::uint32_t smcType(const char (&name)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[3]));
}

/// The hardware behind one fan, in terms that stay the same when the kernel numbers
/// its chips differently (hwmonN is handed out in probe order at each boot):
/// the chip's device path below the sysfs root ("devices/platform/nct6775.656"; for
/// a chip without a device, the folder that holds its hwmonN), the driver's `name`
/// and the fan's channel (N of fanN_input).
struct SmcFanIdentity {
    std::string device;
    std::string driver;
    int channel = 0;
    auto operator<=>(const SmcFanIdentity&) const = default;
    bool operator==(const SmcFanIdentity&) const = default;
};

/// A battery and the charge limit it reads now, in percent; none when it cannot be read.
struct SmcBatteryLimit {
    std::string battery;
    std::optional<int> percent;
    bool operator==(const SmcBatteryLimit&) const = default;
};

/// How a fan handed back by its hardware came out (SmcTransport::handBackFan).
struct SmcFanHandBack {
    /// keyNotFound: a control file its record puts back through is not there.
    SmcStatus status = SmcStatus::keyNotFound;
    bool takenOver = false;   ///< another program set it since the force: left as it is
    bool recordLost = false;  ///< no record of it: handed to its driver's automatic control
};

/// What a fan's driver says it can be driven to, read from its files as they are now.
/// Only what a driver documents counts: in the hwmon ABI fanN_min and fanN_max are
/// alarm limits, not speeds the fan is safe at, unless the driver says otherwise.
struct SmcFanAbilities {
    /// A duty the controller takes: pwmN and pwmN_enable both writable ("F<i>Dc").
    bool duty = false;
    /// An rpm target the controller takes: fanN_target writable ("F<i>Tg").
    bool target = false;
    /// The controller's own range for the target, where the driver documents fanN_min
    /// and fanN_max as that range (amdgpu: the limits its firmware enforces).
    std::optional<int> targetMin;
    std::optional<int> targetMax;
    /// The lowest duty the fan is run at safely, above 0: what the driver says (the nct6775
    /// family's pwmN_floor, else its pwmN_start), else what was measured on this very fan
    /// (measureLowestDuty); none where neither says.
    std::optional<int> safeDuty;
    /// No file vouches for a low duty, but the fan has a duty and a tachometer, so the lowest
    /// duty that keeps it turning can be measured (measureLowestDuty).
    bool measurable = false;
    bool operator==(const SmcFanAbilities&) const = default;
};

/// The largest duty of the hwmon ABI's pwmN (full speed).
inline constexpr int smcFullDuty = 255;

/// What a fan identity written by an older helper means now. That helper named a chip
/// without a device link (a virtual driver's) by the folder that holds every such chip
/// ("devices/virtual/hwmon"), so two chips of one driver there shared one name.
struct SmcOlderFanIdentity {
    /// The fan it names, when exactly one chip of its driver sits there without a device
    /// link (and has its channel).
    std::optional<std::int64_t> fan;
    /// When several chips of its driver sit there: each fan of its channel it may name.
    std::vector<std::int64_t> mayMean;
};

/// A connection to the system management controller at the level of its keys,
/// the Linux counterpart of the AppleSMC user client. Keys are four-character
/// codes; every key has key info (size, type, attributes), a value of `dataSize`
/// bytes (multi-byte numbers big-endian as the controller stores them), and a
/// position in the controller's key list.
///
/// Keys every transport answers when it has the hardware:
///   "#KEY" ui32  number of keys            "FNum" ui8   number of fans
///   "F<i>Ac" fpe2 actual fan speed (rpm)   "F<i>Mn"/"F<i>Mx" fpe2 minimum/maximum speed
///   "F<i>Md" ui8 fan mode, 0 automatic, 1 forced   "F<i>Tg" fpe2 target speed
///   "F<i>Dc" ui8 duty, 0 to 255 (where the fan is driven by duty)
///   "CHWA" ui8  battery charge limit in percent (100 = no limit)
/// (fpe2: unsigned 16-bit big-endian fixed point with two fraction bits.)
///
/// Implementations: SysfsSmcBridge (hwmon and power_supply) and SimulatedSmc
/// (tests). Not thread-safe: one owner, or the owner's lock, per instance.
class SmcTransport {
public:
    virtual ~SmcTransport() = default;

    /// Connects. Every other call fails with notOpen until this succeeds.
    virtual SmcStatus open() = 0;
    /// Disconnects; harmless when closed.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    /// The key's size, type and attributes; keyNotFound for an unknown key.
    virtual SmcReply<SmcKeyInfo> keyInfo(std::uint32_t key) = 0;
    /// The first min(dataSize, 32) bytes of the key's value. `dataSize` is the
    /// size key info reported; the reply is zero-padded when it asks for more than the key holds.
    virtual SmcReply<std::vector<std::uint8_t>> readKey(std::uint32_t key, std::uint32_t dataSize) = 0;
    /// Writes `dataSize` bytes: `value` (at most 32 bytes) followed by zeros.
    /// badArgument when `dataSize` is not the key's size.
    virtual SmcStatus writeKey(std::uint32_t key, std::uint32_t dataSize, std::span<const std::uint8_t> value) = 0;
    /// The key at `index` of the controller's key list (0 to "#KEY" - 1), in ascending code order.
    virtual SmcReply<std::uint32_t> keyAtIndex(std::uint32_t index) = 0;

    /// A human-readable reason for the last failed open(); empty otherwise.
    virtual std::string lastOpenError() const { return {}; }

    /// The name of the sensor behind a key as the hardware reports it, one line of
    /// plain text ("coretemp · Package id 0"); empty when the transport knows none.
    /// A name is for display only: the key stays the sensor's identity. The names
    /// are fixed by open() and hold until the transport is closed.
    virtual std::string keyName(std::uint32_t /*key*/) const { return {}; }

    /// True when fan numbers can change between opens (the kernel renumbers the
    /// chips behind them) and fanIdentity() says which fan a number means now.
    /// False when the numbers themselves are stable (the simulation).
    virtual bool fanNumbersMove() const { return false; }
    /// The hardware behind fan `index` as opened now; absent when there is no such
    /// fan or the numbers are stable.
    virtual std::optional<SmcFanIdentity> fanIdentity(std::int64_t /*index*/) const { return std::nullopt; }
    /// An identity as an older helper wrote it (SmcOlderFanIdentity), placed on the fans
    /// as opened now; nothing for an identity of today's form or a transport whose
    /// numbers are stable. The transport's own records are placed the same way when it opens.
    virtual SmcOlderFanIdentity placeOlderFanIdentity(const SmcFanIdentity& /*identity*/) const { return {}; }
    /// What the driver of fan `index` says the fan can be driven to; absent when the
    /// controller's own minimum and maximum keys are the fan's safe range (an SMC), or
    /// when there is no such fan.
    virtual std::optional<SmcFanAbilities> fanAbilities(std::int64_t /*index*/) const { return std::nullopt; }
    /// False when fan `index` is there, this transport recorded forcing it, and a file its
    /// hand-back goes through (its mode, or a duty or target its record puts back) cannot
    /// be reached now: nothing can force it again or hand it back until the file returns.
    /// True for a transport without files.
    virtual bool fanControlReachable(std::int64_t /*index*/) const { return true; }
    /// Each battery present now with the charge limit it reads (none when unreadable);
    /// empty for a transport that cannot tell batteries apart.
    virtual std::vector<SmcBatteryLimit> chargeLimits() const { return {}; }
    /// True when the hardware behind the keys may differ from what open() found (a fan
    /// chip or a battery came, went or was renumbered since): the owner re-opens before
    /// it acts on the hardware. Always false for a transport whose hardware is fixed.
    virtual bool hardwareChanged() const { return false; }
    /// True when the transport keeps its own record of what it changed (the settings a
    /// fan and a battery had before it forced them), so that handing them back restores
    /// exactly that, and the owner can ask whether such a record exists.
    virtual bool keepsRecords() const { return false; }
    /// True when the transport itself recorded that it took fan `index` away from the
    /// driver's own control, with the setting it had then, so that handing it back
    /// restores exactly that. A transport that keeps no such record says false.
    virtual bool remembersForcedFan(std::int64_t /*index*/) const { return false; }
    /// True when the transport recorded the charge limit of a battery present now from
    /// before it was capped, so that lifting the cap puts that limit back.
    virtual bool remembersChargeLimits() const { return false; }
    /// Batteries whose limit before the cap is recorded but which are not present now
    /// (their names, for a reply): lifting cannot reach them until they are back.
    virtual std::vector<std::string> absentCappedBatteries() const { return {}; }
    /// For a fan the owner knows it forced but whose earlier setting the transport has
    /// no record of (the record was lost): hands it to the driver's own automatic
    /// control. ok, changing nothing, when the fan is not under manual control now.
    virtual SmcStatus releaseFanWithoutRecord(std::int64_t /*index*/) { return SmcStatus::keyNotFound; }
    /// For a cap the owner knows it set while the transport has no record of any
    /// battery's earlier limit (the record was lost): lifts every battery whose limit
    /// is `percent` now to no limit, or with `percent` 0 every battery with a limit
    /// below 100 that has no record. The names of the batteries lifted.
    virtual SmcReply<std::vector<std::string>> releaseChargeLimitWithoutRecord(int /*percent*/) {
        return {SmcStatus::keyNotFound, {}};
    }
    /// What went wrong with the transport's own record when open() read it (damaged and
    /// set aside); empty when it was sound or absent.
    virtual std::string recordProblem() const { return {}; }

    // The owner's journal and the transport's record are two files: a crash can land
    // between any two writes. An owner that journals calls these so that the record is
    // durable before the journal names a setting forced and before the hardware
    // changes, and is dropped only once the journal no longer names it.

    /// From now on, handing a fan or the charge limit back keeps its record until
    /// forgetFan()/forgetChargeLimits(); without this call the record goes with the hand-back.
    virtual void keepRecordsUntilForgotten() {}
    /// Reads fan `index` now and durably records what it has, unless a record exists
    /// (with `afresh`, replacing it).
    virtual SmcStatus rememberFan(std::int64_t /*index*/, bool /*afresh*/ = false) { return SmcStatus::ok; }
    /// Reads every battery present now and durably records the limit of each that has
    /// none, or (with `cappedAt` above 0) whose limit is no longer `cappedAt`.
    virtual SmcStatus rememberChargeLimits(int /*cappedAt*/ = 0) { return SmcStatus::ok; }
    /// True when fan `index` has a record but no longer runs as the force left it (read
    /// fresh): another mode than manual, or, still manual, a duty or target other than
    /// the one written by the force: another program took it over since.
    virtual bool fanTakenOver(std::int64_t /*index*/) const { return false; }
    /// Where the fan with `identity` is now among every fan, also past the ten that have
    /// keys (another chip registered ahead of its own); none when it is not here.
    virtual std::optional<std::int64_t> fanPosition(const SmcFanIdentity& /*identity*/) const {
        return std::nullopt;
    }
    /// Every fan with a record, present or not.
    virtual std::vector<SmcFanIdentity> recordedFans() const { return {}; }
    /// Hands the fan with `identity` back wherever it is now, keyed or not, as writing 0
    /// to a keyed fan's mode does (to its record, or without one to its driver's automatic
    /// control), unless another program took it over since.
    virtual SmcFanHandBack handBackFan(const SmcFanIdentity& /*identity*/) { return {}; }
    /// The present batteries with a record whose limit is no longer `cappedAt`.
    virtual std::vector<std::string> chargeLimitsTakenOver(int /*cappedAt*/) const { return {}; }
    /// Drops the records of the present batteries named.
    virtual void forgetChargeLimitsOf(const std::vector<std::string>& /*names*/) {}
    /// Drops the record of fan `index`.
    virtual void forgetFan(std::int64_t /*index*/) {}
    /// Drops the records of the batteries present now (absent ones keep theirs).
    virtual void forgetChargeLimits() {}
    /// Drops every fan record whose fan is not in `forcedFans`, and every battery record
    /// unless `chargeCapped`: what the owner's journal does not name was never changed.
    virtual void keepOnlyRecordsOf(const std::vector<SmcFanIdentity>& /*forcedFans*/, bool /*chargeCapped*/) {}
    /// Measures, on fan `index` (which the owner has recorded and journalled as forced), the
    /// lowest duty that keeps it turning: under manual control from full duty, the duty is
    /// lowered step by step while its tachometer is watched, back to full duty at once when
    /// it stalls or any temperature rises past its bound. The duty kept is a margin above the
    /// lowest one that turned it, recorded for this fan and chip and reported by fanAbilities
    /// from then on. The fan is left at full duty. The duty kept, or: noTachometer (no speed at
    /// full duty), temperatureRose, notTaken/writeFailed (a write that did not read back).
    /// Blocks for the time the fan takes to follow each step.
    virtual SmcReply<int> measureLowestDuty(std::int64_t /*index*/) { return {SmcStatus::keyNotFound, 0}; }
    /// After a failed charge-limit write: each battery whose undo also failed, with the
    /// limit it reads now; such a battery keeps its record. Empty otherwise.
    virtual std::vector<SmcBatteryLimit> chargeLimitsLeftChanged() const { return {}; }
    /// Marks the forced fan at `index` as left by a command neither as it was asked to be
    /// nor back at its own setting (a force that failed and could not be undone, a
    /// hand-back that did not take), or clears the mark. The mark is kept with the fan's
    /// record, across restarts, and goes with it; a transport that keeps no records keeps none.
    virtual void markFanUnsettled(std::int64_t /*index*/, bool /*unsettled*/) {}
    /// True when the fan at `index` carries that mark.
    virtual bool fanUnsettled(std::int64_t /*index*/) const { return false; }
};

}  // namespace Platform
