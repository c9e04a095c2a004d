#include "Platform/SysfsSmcBridge.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <regex>

#include "Platform/KeptFile.hpp"
#include "Platform/SensorLabel.hpp"
#include "SysfsSmcAttributes.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

using SysfsSmcAttributes::readAttribute;
using SysfsSmcAttributes::parseNumber;
using SysfsSmcAttributes::readNumber;

constexpr std::uint32_t fpe2 = smcType("fpe2");
constexpr std::uint32_t ui8 = smcType("ui8 ");

std::vector<std::uint8_t> encodeFpe2(double rpm) {
    if (!(rpm > 0)) rpm = 0;
    double scaled = std::min(std::round(rpm * 4.0), 65535.0);
    auto raw = static_cast<std::uint16_t>(scaled);
    return {static_cast<std::uint8_t>(raw >> 8), static_cast<std::uint8_t>(raw & 0xFF)};
}

double decodeFpe2(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 2) return 0;
    return static_cast<double>((bytes[0] << 8) | bytes[1]) * 0.25;
}

// Numbered entries (hwmon3, fan12_input) in numeric, not lexical, order.
std::vector<std::pair<int, fs::path>> numbered(const fs::path& dir, const std::regex& pattern) {
    std::vector<std::pair<int, fs::path>> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::smatch match;
        std::string name = it->path().filename().string();
        if (std::regex_match(name, match, pattern)) found.emplace_back(std::stoi(match[1].str()), it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

SmcReply<std::vector<std::uint8_t>> rpmReply(const fs::path& file) {
    auto value = readNumber(file);
    if (!value) return {SmcStatus::readFailed, {}};
    return {SmcStatus::ok, encodeFpe2(static_cast<double>(*value))};
}

// The speeds a monitor reads every pass come from a file kept since open(), read by
// readNumber's rules: trailing newlines and blanks only, then one whole number.
SmcReply<std::vector<std::uint8_t>> rpmReply(KeptFile& file) {
    auto text = file.read();
    if (!text) return {SmcStatus::readFailed, {}};
    std::string_view value = *text;
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
    long long rpm = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), rpm);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size()) return {SmcStatus::readFailed, {}};
    return {SmcStatus::ok, encodeFpe2(static_cast<double>(rpm))};
}

auto keptRpm(const fs::path& file) {
    return [kept = std::make_shared<KeptFile>(file.string())] { return rpmReply(*kept); };
}

// The Super I/O chips of the nct6775 driver, whose pwmN_floor is the lowest duty their
// own fan control runs a fan at, and pwmN_start the duty a stopped fan is started with.
bool nct6775Family(const std::string& driver) {
    static const std::regex names("nct6(106|116|775|776|779|79[1-9])");
    return std::regex_match(driver, names);
}

// The pwmN_enable value of a driver's own automatic control, where its documentation
// names one. The hwmon ABI calls 2 and up automatic, but drivers differ: pwm-fan's 2 only
// chooses how a zero duty stops the fan, and the nct6775 family's 2 is Thermal Cruise,
// not the Smart Fan IV (5) that boards set up.
std::optional<std::string> documentedAutomatic(const std::string& driver) {
    static const std::regex itePattern("it87|it8[0-9]{3}");
    if (nct6775Family(driver)) return "5";
    if (driver == "thinkpad" || driver == "amdgpu" || driver == "dell_smm" || driver == "asus" ||
        std::regex_match(driver, itePattern)) {
        return "2";
    }
    return std::nullopt;
}

// amdgpu gives fanN_min and fanN_max as the range its firmware holds a target to.
bool documentsTargetRange(const std::string& driver) {
    return driver == "amdgpu";
}

// amdgpu's pwmN and fanN_target report what the fan runs at now (its firmware's reading),
// not the value last written: they cannot tell whose setting the fan has. Only pwmN_enable,
// which reads back the mode, can.
bool readsBackMeasuredSpeed(const std::string& driver) {
    return driver == "amdgpu";
}

// How far a duty the driver took may read back from the one written: drivers that keep
// fewer levels than 0..255 read back their own level. thinkpad_acpi keeps eight (level =
// duty * 7 / 255, read back as level * 255 / 7); it87 chips without 8-bit duty drop the
// lowest bit. Any other driver reads back what it took.
int dutyStep(const std::string& driver) {
    static const std::regex itePattern("it87|it8[0-9]{3}");
    if (driver == "thinkpad") return 36;
    if (std::regex_match(driver, itePattern)) return 1;
    return 0;
}

// The chip's device as a path below the sysfs root: where the hwmon's "device" link
// points, or for a chip without one (virtual drivers) its own hwmonN folder: every
// such chip sits in the one folder devices/virtual/hwmon, and two chips of one driver
// there would otherwise share one identity and one record.
std::string chipDevice(const fs::path& sysRoot, const fs::path& chip) {
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(sysRoot, ec);
    fs::path device = fs::canonical(chip / "device", ec);
    if (ec) {
        device = fs::canonical(chip, ec);
        if (ec) return chip.lexically_relative(sysRoot).string();
    }
    fs::path relative = device.lexically_relative(root);
    return (relative.empty() || *relative.begin() == "..") ? device.string() : relative.string();
}

// sysfs refuses a write to an attribute without a write bit, even for root.
bool writable(const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

}  // namespace

std::optional<SmcFanIdentity> SysfsSmcBridge::fanIdentity(std::int64_t index) const {
    if (!m_open || index < 0 || index >= 10 || static_cast<std::size_t>(index) >= m_fans.size()) return std::nullopt;
    return m_fans[static_cast<std::size_t>(index)].identity;
}

bool SysfsSmcBridge::remembersForcedFan(std::int64_t index) const {
    auto identity = fanIdentity(index);
    return identity && m_automaticModes.count(*identity);
}

SmcStatus SysfsSmcBridge::releaseFanWithoutRecord(std::int64_t index) {
    if (!m_open) return SmcStatus::notOpen;
    if (index < 0 || index >= 10 || static_cast<std::size_t>(index) >= m_fans.size()) return SmcStatus::keyNotFound;
    return releaseWithoutRecord(m_fans[static_cast<std::size_t>(index)]);
}

SmcStatus SysfsSmcBridge::releaseWithoutRecord(const Fan& fan) {
    const fs::path enable = fan.chip / ("pwm" + std::to_string(fan.channel) + "_enable");
    if (!fs::exists(enable)) return SmcStatus::keyNotFound;
    if (!chipStillHolds(fan)) return SmcStatus::deviceChanged;
    auto current = readAttribute(enable);
    if (!current) return SmcStatus::readFailed;
    if (*current != "1") return SmcStatus::ok;
    const auto documented = documentedAutomatic(fan.identity.driver);
    if (!documented) return SmcStatus::noAutomaticMode;
    return writeMode(fan, *documented);
}

bool SysfsSmcBridge::holdsChip(const Fan& fan, const fs::path& folder) const {
    return chipDevice(m_options.sysRoot, folder) == fan.identity.device &&
           readAttribute(folder / "name").value_or("") == fan.identity.driver;
}

bool SysfsSmcBridge::ownDutyReading(const Fan& fan, const std::string& reading, const std::string& value) const {
    if (reading == value) return true;
    auto wanted = parseNumber(value);
    auto read = parseNumber(reading);
    return wanted && read && std::llabs(*read - *wanted) <= dutyStep(fan.identity.driver);
}

SmcStatus SysfsSmcBridge::putChecked(const Fan& fan, const fs::path& file, const std::string& value, bool duty) const {
    // Only what reads back counts. amdgpu's duty and target read back the fan's measured
    // speed, never the value written, so there nothing can tell; its mode still does.
    const bool readsSetting = !readsBackMeasuredSpeed(fan.identity.driver) ||
                              file.filename() == "pwm" + std::to_string(fan.channel) + "_enable";
    auto holds = [&](const std::optional<std::string>& back) {
        return back && (duty ? ownDutyReading(fan, *back, value) : *back == value);
    };
    // The folder named at open(); what it holds is checked at the write itself.
    return putVerified(
        file.parent_path(), [&](const fs::path& folder) { return holdsChip(fan, folder); },
        file.filename().string(), value,
        readsSetting ? std::function<bool(const std::optional<std::string>&)>(holds) : nullptr);
}

SmcStatus SysfsSmcBridge::writeMode(const Fan& fan, const std::string& value) {
    const fs::path enable = fan.chip / ("pwm" + std::to_string(fan.channel) + "_enable");
    auto record = m_automaticModes.find(fan.identity);
    if (record != m_automaticModes.end()) {
        // Marked before the write: a crash before its read-back is saved leaves a value that
        // may be this write's doing, and none such is ever taken for another program's.
        record->second.enableInFlight = true;
        if (!saveAutomaticModes()) {
            record->second.enableInFlight = false;
            return SmcStatus::writeFailed;
        }
    }
    const SmcStatus status = putChecked(fan, enable, value);
    if (record != m_automaticModes.end()) {
        FanRecord& kept = record->second;
        kept.enableInFlight = false;
        // A mode the driver chose instead of the one written (nct6775 reading back 0, full
        // speed, or 2, Thermal Cruise, for a 1) is this bridge's leftover, not a setting.
        if (auto back = chipStillHolds(fan) ? readAttribute(enable) : std::nullopt;
            back && *back != value && *back != "1" && *back != kept.enable &&
                                               std::find(kept.ownEnable.begin(), kept.ownEnable.end(), *back) ==
                                                   kept.ownEnable.end()) {
            kept.ownEnable.push_back(*back);
        }
        (void)saveAutomaticModes();
    }
    return status;
}

std::optional<SmcFanAbilities> SysfsSmcBridge::fanAbilities(std::int64_t index) const {
    if (!m_open || index < 0 || index >= 10 || static_cast<std::size_t>(index) >= m_fans.size())
        return std::nullopt;
    const Fan& fan = m_fans[static_cast<std::size_t>(index)];
    const std::string n = std::to_string(fan.channel);
    const fs::path enable = fan.chip / ("pwm" + n + "_enable");
    SmcFanAbilities abilities;
    // Forcing a fan means pwmN_enable 1 (manual): without it neither duty nor target takes.
    abilities.duty = writable(fan.chip / ("pwm" + n)) && writable(enable);
    abilities.target = writable(fan.chip / ("fan" + n + "_target")) && writable(enable);
    if (abilities.target && documentsTargetRange(fan.identity.driver)) {
        auto low = readNumber(fan.chip / ("fan" + n + "_min"));
        auto high = readNumber(fan.chip / ("fan" + n + "_max"));
        if (low && high && *low > 0 && *low < *high && *high <= 65535) {
            abilities.targetMin = static_cast<int>(*low);
            abilities.targetMax = static_cast<int>(*high);
        }
    }
    if (abilities.duty && nct6775Family(fan.identity.driver)) {
        for (const char* file : {"_floor", "_start"}) {
            auto duty = readNumber(fan.chip / ("pwm" + n + file));
            // 0 lets the fan stop: that says nothing about a speed it is safe at.
            if (duty && *duty > 0 && *duty <= smcFullDuty) {
                abilities.safeDuty = static_cast<int>(*duty);
                break;
            }
        }
    }
    if (abilities.duty && !abilities.safeDuty) {
        // A duty measured on this very fan, where no driver file vouches for one.
        // Measuring needs a duty that reads back, so that each step is known to have taken.
        if (auto measured = m_measuredDuties.find(fan.identity); measured != m_measuredDuties.end()) {
            abilities.safeDuty = measured->second.quiet;
        } else {
            abilities.measurable = !readsBackMeasuredSpeed(fan.identity.driver);
        }
    }
    return abilities;
}

bool SysfsSmcBridge::fanControlReachable(std::int64_t index) const {
    if (!m_open || index < 0 || index >= 10 || static_cast<std::size_t>(index) >= m_fans.size()) return true;
    return controlReachable(m_fans[static_cast<std::size_t>(index)]);
}

std::vector<fs::path> SysfsSmcBridge::handBackFiles(const Fan& fan, const FanRecord& record) const {
    const std::string n = std::to_string(fan.channel);
    std::vector<fs::path> files{fan.chip / ("pwm" + n + "_enable")};
    if (record.duty) files.push_back(fan.chip / ("pwm" + n));
    if (record.target) files.push_back(fan.chip / ("fan" + n + "_target"));
    return files;
}

bool SysfsSmcBridge::controlReachable(const Fan& fan) const {
    // A fan never forced has nothing to be handed back through; what it can do now is
    // its abilities' to say.
    auto record = m_automaticModes.find(fan.identity);
    if (record == m_automaticModes.end()) return true;
    // A file the record puts back that is gone (a driver reloading, a chip half removed)
    // leaves nothing to hand back through: writing the rest would leave the fan neither
    // forced as recorded nor back.
    const auto files = handBackFiles(fan, record->second);
    return std::all_of(files.begin(), files.end(), [](const fs::path& file) {
        std::error_code ec;
        return fs::exists(file, ec);
    });
}

bool SysfsSmcBridge::chipStillHolds(const Fan& fan) const {
    // hwmonN is handed to whichever chip registers next: a folder found at open() may
    // belong to another chip by now, and its files would steer that chip's fans.
    return holdsChip(fan, fan.chip);
}

void SysfsSmcBridge::findFans() {
    static const std::regex hwmonPattern("hwmon([0-9]+)");
    static const std::regex fanPattern("fan([0-9]+)_input");
    m_fans.clear();
    for (const auto& [n, chip] : numbered(m_options.sysRoot / "class/hwmon", hwmonPattern)) {
        const std::string device = chipDevice(m_options.sysRoot, chip);
        const std::string driver = readAttribute(chip / "name").value_or("");
        std::error_code ec;
        (void)fs::canonical(chip / "device", ec);
        const bool linked = !ec;
        for (const auto& [channel, input] : numbered(chip, fanPattern)) {
            m_fans.push_back({chip, channel, {device, driver, channel}, linked});
        }
    }
}

void SysfsSmcBridge::addFanKeys() {
    const std::vector<Fan>& fans = m_fans;

    const std::size_t count = std::min<std::size_t>(fans.size(), 255);
    addKey("FNum", ui8, 1, {{}, [count] { return SmcReply<std::vector<std::uint8_t>>{SmcStatus::ok, {static_cast<std::uint8_t>(count)}}; }, {}});

    for (std::size_t i = 0; i < fans.size() && i < 10; ++i) {
        const Fan fan = fans[i];
        const std::string n = std::to_string(fan.channel);
        const std::string prefix = "F" + std::to_string(i);
        const fs::path input = fan.chip / ("fan" + n + "_input");
        const fs::path min = fan.chip / ("fan" + n + "_min");
        const fs::path max = fan.chip / ("fan" + n + "_max");
        const fs::path target = fan.chip / ("fan" + n + "_target");
        const fs::path pwm = fan.chip / ("pwm" + n);
        const fs::path enable = fan.chip / ("pwm" + n + "_enable");

        addKey(prefix + "Ac", fpe2, 2, {{}, keptRpm(input), {}});

        auto rpmWriter = [this, fan](fs::path file) {
            return [this, fan, file](const std::vector<std::uint8_t>& bytes) {
                if (!chipStillHolds(fan)) return SmcStatus::deviceChanged;
                auto rpm = static_cast<long long>(std::lround(decodeFpe2(bytes)));
                return putChecked(fan, file, std::to_string(rpm));
            };
        };
        if (fs::exists(min)) addKey(prefix + "Mn", fpe2, 2, {{}, keptRpm(min), rpmWriter(min)});
        if (fs::exists(max)) addKey(prefix + "Mx", fpe2, 2, {{}, keptRpm(max), rpmWriter(max)});

        if (fs::exists(enable)) {
            addKey(prefix + "Md", ui8, 1,
                   {{},
                    [enable] {
                        auto value = readNumber(enable);
                        if (!value) return SmcReply<std::vector<std::uint8_t>>{SmcStatus::readFailed, {}};
                        return SmcReply<std::vector<std::uint8_t>>{SmcStatus::ok, {static_cast<std::uint8_t>(*value == 1)}};
                    },
                    [this, fan](const std::vector<std::uint8_t>& bytes) { return setFanMode(fan, bytes.at(0)); }});
        }

        if (fs::exists(target)) {
            addKey(prefix + "Tg", fpe2, 2,
                   {{},
                    [target] { return rpmReply(target); },
                    [this, fan, target](const std::vector<std::uint8_t>& bytes) {
                        if (!chipStillHolds(fan)) return SmcStatus::deviceChanged;
                        auto rpm = static_cast<long long>(std::lround(decodeFpe2(bytes)));
                        return putForcedValue(fan, target, std::to_string(rpm), false);
                    }});
        }
        // The duty as the driver keeps it; a duty is never derived from fanN_max, which
        // most drivers give as an alarm limit rather than the fan's top speed.
        if (fs::exists(pwm)) {
            addKey(prefix + "Dc", ui8, 1,
                   {{},
                    [pwm] {
                        auto duty = readNumber(pwm);
                        if (!duty || *duty < 0 || *duty > smcFullDuty) {
                            return SmcReply<std::vector<std::uint8_t>>{SmcStatus::readFailed, {}};
                        }
                        return SmcReply<std::vector<std::uint8_t>>{SmcStatus::ok,
                                                                   {static_cast<std::uint8_t>(*duty)}};
                    },
                    [this, fan, pwm](const std::vector<std::uint8_t>& bytes) {
                        if (!chipStillHolds(fan)) return SmcStatus::deviceChanged;
                        return putForcedValue(fan, pwm, std::to_string(bytes.at(0)), true);
                    }});
        }

        const std::string name =
            hwmonReadingName(readAttribute(fan.chip / "name").value_or(""), fan.chip.filename().string(),
                             readAttribute(fan.chip / ("fan" + n + "_label")).value_or(""), "fan" + n);
        for (const char* suffix : {"Ac", "Mn", "Mx", "Md", "Tg", "Dc"}) {
            auto code = smcCode(prefix + suffix);
            if (code && m_keys.count(*code)) m_names[*code] = name;
        }
    }
}

SmcStatus SysfsSmcBridge::putForcedValue(const Fan& fan, const fs::path& file, const std::string& value,
                                         bool duty) {
    auto record = m_automaticModes.find(fan.identity);
    if (record == m_automaticModes.end()) return putChecked(fan, file, value, duty);
    std::vector<std::string>& own = duty ? record->second.ownDuty : record->second.ownTarget;
    // The new value joins the old ones durably before the write, and the old ones leave
    // only after it: a crash at any point finds the fan at a value known to be ours, never
    // one that would read as another program's and be left forced.
    if (std::find(own.begin(), own.end(), value) == own.end()) {
        own.push_back(value);
        if (!saveAutomaticModes()) {
            own.pop_back();
            return SmcStatus::writeFailed;
        }
    }
    const SmcStatus status = putChecked(fan, file, value, duty);
    // What it reads back is ours too, taken (a driver's coarser step) or not (a value the
    // driver kept instead): either is this bridge's doing, never another program's setting
    // (where it reads back the setting at all, not the fan's measured speed, and only from
    // the chip recorded).
    std::vector<std::string> now{value};
    if (auto back = readsBackMeasuredSpeed(fan.identity.driver) || !chipStillHolds(fan) ? std::nullopt
                                                                                          : readAttribute(file);
        back && *back != value) {
        now.push_back(*back);
    }
    if (status == SmcStatus::writeFailed || status == SmcStatus::deviceChanged) now = own;
    if (now != own) {
        // A value that did not take joins the old ones rather than replacing them.
        if (status != SmcStatus::ok) {
            for (const auto& value : own) {
                if (std::find(now.begin(), now.end(), value) == now.end()) now.push_back(value);
            }
        }
        own = std::move(now);
        (void)saveAutomaticModes();
    }
    return status;
}

SmcStatus SysfsSmcBridge::rememberFanRecord(const Fan& fan, bool afresh) {
    const auto earlier = m_automaticModes.find(fan.identity);
    if (earlier != m_automaticModes.end() && !afresh) return SmcStatus::ok;
    const std::optional<FanRecord> kept =
        earlier != m_automaticModes.end() ? std::optional<FanRecord>(earlier->second) : std::nullopt;
    const std::string n = std::to_string(fan.channel);
    const fs::path enable = fan.chip / ("pwm" + n + "_enable");
    const fs::path duty = fan.chip / ("pwm" + n);
    const fs::path target = fan.chip / ("fan" + n + "_target");
    if (!chipStillHolds(fan)) return SmcStatus::deviceChanged;
    // Remember the fan's own setting before leaving it (drivers number their
    // automatic modes differently: 2, 5, ...), and the duty and target it ran at
    // (a fan its owner runs by hand, pwmN_enable 1, is defined by its duty);
    // without them the fan could not be handed back exactly after a restart.
    // A fan already forced keeps what it had before the first time.
    auto current = readAttribute(enable);
    if (!current) return SmcStatus::writeFailed;
    FanRecord record{*current, std::nullopt, std::nullopt, {}, {}, {}, false, false};
    if (fs::exists(duty)) {
        record.duty = readAttribute(duty);
        if (!record.duty) return SmcStatus::writeFailed;
    }
    if (fs::exists(target)) {
        record.target = readAttribute(target);
        if (!record.target) return SmcStatus::writeFailed;
    }
    m_automaticModes[fan.identity] = std::move(record);
    if (!saveAutomaticModes()) {
        if (kept) {
            m_automaticModes[fan.identity] = *kept;
        } else {
            m_automaticModes.erase(fan.identity);
        }
        return SmcStatus::writeFailed;
    }
    return SmcStatus::ok;
}

SmcStatus SysfsSmcBridge::rememberFan(std::int64_t index, bool afresh) {
    if (!m_open) return SmcStatus::notOpen;
    if (index < 0 || index >= 10 || static_cast<std::size_t>(index) >= m_fans.size()) return SmcStatus::keyNotFound;
    return rememberFanRecord(m_fans[static_cast<std::size_t>(index)], afresh);
}

bool SysfsSmcBridge::fanTakenOver(std::int64_t index) const {
    if (!remembersForcedFan(index)) return false;
    return takenOver(m_fans[static_cast<std::size_t>(index)]);
}

std::optional<std::int64_t> SysfsSmcBridge::fanPosition(const SmcFanIdentity& identity) const {
    if (!m_open) return std::nullopt;
    for (std::size_t i = 0; i < m_fans.size(); ++i) {
        if (m_fans[i].identity == identity) return static_cast<std::int64_t>(i);
    }
    return std::nullopt;
}

std::vector<SmcFanIdentity> SysfsSmcBridge::recordedFans() const {
    std::vector<SmcFanIdentity> fans;
    for (const auto& [identity, record] : m_automaticModes) fans.push_back(identity);
    return fans;
}

SmcFanHandBack SysfsSmcBridge::handBackFan(const SmcFanIdentity& identity) {
    if (!m_open) return {SmcStatus::notOpen};
    const auto position = fanPosition(identity);
    if (!position) return {SmcStatus::keyNotFound};
    const Fan fan = m_fans[static_cast<std::size_t>(*position)];
    if (!m_automaticModes.count(identity)) {
        const SmcStatus status = releaseWithoutRecord(fan);
        return {status, false, status == SmcStatus::ok};
    }
    if (takenOver(fan)) return {SmcStatus::ok, true};
    if (!controlReachable(fan)) return {SmcStatus::keyNotFound};
    return {setFanMode(fan, 0)};
}

bool SysfsSmcBridge::takenOver(const Fan& fan) const {
    if (!m_automaticModes.count(fan.identity)) return false;
    // A force always leaves pwmN_enable at 1 (manual), and a hand-back cut short leaves
    // the recorded value: any other value was set since by someone else, whose setting
    // it now is.
    // A folder that holds another chip by now says nothing about this one's fan.
    if (!chipStillHolds(fan)) return false;
    const std::string n = std::to_string(fan.channel);
    const FanRecord& record = m_automaticModes.at(fan.identity);
    // Only a setting someone can have made tells: a reading that is no number (a file
    // cut short) is no other program's, and the hand-back puts the record over it.
    auto enable = readAttribute(fan.chip / ("pwm" + n + "_enable"));
    if (!enable || !readNumber(fan.chip / ("pwm" + n + "_enable"))) return false;
    // A mode this bridge's own write left (a force or hand-back that did not take, or one
    // cut short by a crash) is no other program's either: the record goes back over it.
    if (record.enableInFlight ||
        std::find(record.ownEnable.begin(), record.ownEnable.end(), *enable) != record.ownEnable.end())
        return false;
    if (*enable != "1") return *enable != record.enable;
    if (readsBackMeasuredSpeed(fan.identity.driver)) return false;
    // Still manual: the duty or target it runs at says whose it is. Ours is what this
    // bridge wrote there, and what the fan had before (a hand-back cut short after the
    // duty went back); anything else was written since by someone else.
    // A duty reads back as the driver's own step of what was written (thinkpad_acpi: 72
    // written reads 36), and a crash can come between the write and the saving of what it
    // read back: any duty within that step of one of ours is ours.
    auto setElsewhere = [&](const fs::path& file, const std::vector<std::string>& own,
                            const std::optional<std::string>& before, bool duty) {
        if (own.empty()) return false;
        auto now = readAttribute(file);
        if (!now || !readNumber(file)) return false;
        auto ours = [&](const std::string& value) { return duty ? ownDutyReading(fan, *now, value) : *now == value; };
        return std::none_of(own.begin(), own.end(), ours) && !(before && ours(*before));
    };
    return setElsewhere(fan.chip / ("pwm" + n), record.ownDuty, record.duty, true) ||
           setElsewhere(fan.chip / ("fan" + n + "_target"), record.ownTarget, record.target, false);
}

void SysfsSmcBridge::markFanUnsettled(std::int64_t index, bool unsettled) {
    auto identity = fanIdentity(index);
    auto record = identity ? m_automaticModes.find(*identity) : m_automaticModes.end();
    if (record == m_automaticModes.end() || record->second.unsettled == unsettled) return;
    record->second.unsettled = unsettled;
    (void)saveAutomaticModes();
}

bool SysfsSmcBridge::fanUnsettled(std::int64_t index) const {
    auto identity = fanIdentity(index);
    auto record = identity ? m_automaticModes.find(*identity) : m_automaticModes.end();
    return record != m_automaticModes.end() && record->second.unsettled;
}

void SysfsSmcBridge::forgetFan(std::int64_t index) {
    auto identity = fanIdentity(index);
    if (identity && m_automaticModes.erase(*identity)) saveAutomaticModes();
}

SmcStatus SysfsSmcBridge::setFanMode(const Fan& fan, std::uint8_t mode) {
    if (mode > 1) return SmcStatus::badArgument;
    if (!chipStillHolds(fan)) return SmcStatus::deviceChanged;
    if (mode == 1) {
        const bool firstForce = !m_automaticModes.count(fan.identity);
        if (auto status = rememberFanRecord(fan); status != SmcStatus::ok) return status;
        const SmcStatus status = writeMode(fan, "1");
        // A force refused with the fan still as it was leaves nothing to hand back later; one
        // that read back another mode changed the fan, and its record is what puts it back.
        const fs::path enable = fan.chip / ("pwm" + std::to_string(fan.channel) + "_enable");
        if (status == SmcStatus::writeFailed && firstForce && !m_keepRecordsUntilForgotten && chipStillHolds(fan) &&
            readAttribute(enable) == m_automaticModes[fan.identity].enable) {
            m_automaticModes.erase(fan.identity);
            saveAutomaticModes();
        }
        return status;
    }
    auto remembered = m_automaticModes.find(fan.identity);
    // Never forced here: the fan runs as its driver or its owner set it, and
    // "automatic" has nothing to undo.
    if (remembered == m_automaticModes.end()) return SmcStatus::ok;
    const FanRecord record = remembered->second;
    if (!controlReachable(fan)) return SmcStatus::keyNotFound;
    if (auto status = restoreRecord(fan, record); status != SmcStatus::ok) return status;
    if (!m_keepRecordsUntilForgotten) {
        m_automaticModes.erase(fan.identity);
        saveAutomaticModes();
    }
    return SmcStatus::ok;
}

SmcStatus SysfsSmcBridge::restoreRecord(const Fan& fan, const FanRecord& record) {
    const std::string n = std::to_string(fan.channel);
    const fs::path enable = fan.chip / ("pwm" + n + "_enable");
    const fs::path duty = fan.chip / ("pwm" + n);
    const fs::path target = fan.chip / ("fan" + n + "_target");
    if (record.enable != "1") {
        // Back under its driver's automatic control, the fan's duty and target are the
        // driver's: they are put back first, while the fan is still manual (a driver in an
        // automatic mode may refuse them or take them as a new curve point), and only the
        // mode has to hold.
        // A fan found at its own mode already (a force refused before it changed anything)
        // needs no write.
        // Every write goes through the chip check at the write itself, and what is read to
        // decide on one is read only from the chip recorded: a chip renumbered between two
        // steps refuses the rest, and the record stays.
        if (!chipStillHolds(fan)) return SmcStatus::deviceChanged;
        const auto now = readAttribute(enable);
        if (now == record.enable) return SmcStatus::ok;
        if (now == "1") {
            // Kept as this bridge's own like any value it writes, so that a hand-back cut short
            // here (the driver reading back its own step of it) is never another program's.
            if (record.duty) {
                if (auto status = putForcedValue(fan, duty, *record.duty, true); status == SmcStatus::deviceChanged)
                    return status;
            }
            if (record.target) {
                if (auto status = putForcedValue(fan, target, *record.target, false);
                    status == SmcStatus::deviceChanged)
                    return status;
            }
        }
        return writeMode(fan, record.enable);
    }
    // A fan its owner runs by hand is defined by its duty and target: it is not back until
    // each of them reads back, and they take only under manual control.
    if (!chipStillHolds(fan)) return SmcStatus::deviceChanged;
    if (readAttribute(enable) != "1") {
        if (auto status = writeMode(fan, "1"); status != SmcStatus::ok) return status;
    }
    if (!chipStillHolds(fan)) return SmcStatus::deviceChanged;
    if (record.duty && readAttribute(duty) != record.duty) {
        if (auto status = putForcedValue(fan, duty, *record.duty, true); status != SmcStatus::ok) return status;
    }
    if (!chipStillHolds(fan)) return SmcStatus::deviceChanged;
    if (record.target && (readsBackMeasuredSpeed(fan.identity.driver) || readAttribute(target) != record.target)) {
        if (auto status = putForcedValue(fan, target, *record.target, false); status != SmcStatus::ok) return status;
    }
    return SmcStatus::ok;
}

}  // namespace Platform
