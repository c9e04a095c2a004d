#pragma once

#include <filesystem>
#include <functional>
#include <map>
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
///   F<i>Mn  fpe2 read/write  fanN_min     (when present)
///   F<i>Mx  fpe2 read/write  fanN_max     (when present)
///   F<i>Md  ui8  read/write  pwmN_enable: 1 manual reads 1, anything else 0.
///           Writing 1 remembers the value the fan had before (the driver's own
///           automatic mode, whatever its number) and then switches to manual;
///           writing 0 puts exactly that value back. A fan the bridge never forced
///           has nothing to hand back: writing 0 leaves it as it is. The remembered
///           values are keyed by the fan's identity (fanIdentity), never by hwmonN,
///           which names another chip after a reboot or a driver load.
///           Every fan write first checks that the chip folder still holds the
///           fan it held at open(); when it does not, the write fails untouched.
///   F<i>Tg  fpe2 read/write  fanN_target in rpm, or else pwmN scaled 0..255 to
///           0..fanN_max rpm (only when fanN_max exists)
///   FNum    ui8  read        number of fans
/// Every key of a fan is named (keyName) by its chip and fanN_label, else by its
/// chip and input ("nct6775 · CPU FAN", "thinkpad · fan1").
/// Battery: CHWA ui8 read/write, the charge limit in percent, mapped to
/// charge_control_end_threshold of every battery that has one. Capping (below 100)
/// first remembers each battery's own limit, then writes every battery and reads it
/// back; when one refuses, every battery is put back to the limit it had and the
/// write fails. Writing 100 (no cap) puts back each battery's remembered limit and
/// leaves a battery the bridge never capped as it is; it too is all or nothing.
/// "#KEY" (ui32) counts the keys; keyAtIndex walks them in code order.
///
/// The key table is built by open(); new sensor families add a builder next to
/// addFanKeys/addChargeLimitKeys. Not thread-safe.
class SysfsSmcBridge final : public SmcTransport {
public:
    struct Options {
        /// The sysfs mount; tests pass a fixture tree.
        std::filesystem::path sysRoot = "/sys";
        /// Where the automatic pwmN_enable values are kept while a fan is forced, so
        /// that a restarted daemon can still hand the fan back. Empty: memory only.
        std::filesystem::path automaticModeStore;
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
    bool fansChanged() const override;
    bool remembersForcedFan(std::int64_t index) const override;
    bool remembersChargeLimits() const override { return !m_previousLimits.empty(); }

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
    };

    struct Battery {
        std::string name;  ///< the power_supply entry ("BAT0"), which the firmware names
        std::filesystem::path threshold;
    };

    void addKey(std::string_view name, std::uint32_t type, std::uint32_t size, Entry entry);
    /// What class/hwmon holds now: each entry, where it links and the chip's name.
    std::string hwmonSignature() const;
    bool chipStillHolds(const Fan& fan) const;
    SmcStatus setChargeLimit(const std::vector<Battery>& batteries, int percent);
    void findFans();
    void addFanKeys();
    void addChargeLimitKeys();
    void addKeyCount();
    SmcStatus setFanMode(const Fan& fan, std::uint8_t mode);
    /// The remembered fan modes and charge limits, kept in one file.
    void loadAutomaticModes();
    bool saveAutomaticModes();

    Options m_options;
    bool m_open = false;
    std::string m_openError;
    std::map<std::uint32_t, Entry> m_keys;
    std::map<std::uint32_t, std::string> m_names;  ///< display names of the fan keys
    std::vector<Fan> m_fans;
    std::map<SmcFanIdentity, std::string> m_automaticModes;  ///< fan -> automatic pwmN_enable value
    std::map<std::string, std::string> m_previousLimits;      ///< battery name -> limit before the cap
    std::string m_signature;                                  ///< hwmonSignature() at open()
    /// Values an older daemon stored by pwmN_enable path that could not be tied to a
    /// chip (stored before this boot): kept in the file, never applied.
    std::map<std::string, std::string> m_unplacedModes;
};

/// True when `file` was last modified after the machine booted, so the hwmonN
/// numbers it may mention still name the same chips (they hold within one boot).
/// False when it cannot be told.
bool writtenDuringThisBoot(const std::filesystem::path& file);

}  // namespace Platform
