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
///           Writing 1 remembers the driver's automatic value before switching to
///           manual; writing 0 puts that value back (2 when none was remembered).
///           The remembered values are keyed by the fan's identity (fanIdentity),
///           never by hwmonN, which names another chip after a reboot.
///   F<i>Tg  fpe2 read/write  fanN_target in rpm, or else pwmN scaled 0..255 to
///           0..fanN_max rpm (only when fanN_max exists)
///   FNum    ui8  read        number of fans
/// Every key of a fan is named (keyName) by its chip and fanN_label, else by its
/// chip and input ("nct6775 · CPU FAN", "thinkpad · fan1").
/// Battery: CHWA ui8 read/write, the charge limit in percent, mapped to
/// charge_control_end_threshold of every battery that has one; each write is
/// read back and fails unless every battery holds the new value.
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

    void addKey(std::string_view name, std::uint32_t type, std::uint32_t size, Entry entry);
    void findFans();
    void addFanKeys();
    void addChargeLimitKeys();
    void addKeyCount();
    SmcStatus setFanMode(const Fan& fan, std::uint8_t mode);
    void loadAutomaticModes();
    bool saveAutomaticModes();

    Options m_options;
    bool m_open = false;
    std::string m_openError;
    std::map<std::uint32_t, Entry> m_keys;
    std::map<std::uint32_t, std::string> m_names;  ///< display names of the fan keys
    std::vector<Fan> m_fans;
    std::map<SmcFanIdentity, std::string> m_automaticModes;  ///< fan -> automatic pwmN_enable value
    /// Values an older daemon stored by pwmN_enable path that could not be tied to a
    /// chip (stored before this boot): kept in the file, never applied.
    std::map<std::string, std::string> m_unplacedModes;
};

/// True when `file` was last modified after the machine booted, so the hwmonN
/// numbers it may mention still name the same chips (they hold within one boot).
/// False when it cannot be told.
bool writtenDuringThisBoot(const std::filesystem::path& file);

}  // namespace Platform
