#include "Platform/SysfsSmcBridge.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>

#include <sys/stat.h>

#include "Platform/AtomicFile.hpp"
#include "Platform/KeptFile.hpp"
#include "Platform/ProcStat.hpp"
#include "Platform/SensorLabel.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t fpe2 = smcType("fpe2");
constexpr std::uint32_t ui8 = smcType("ui8 ");
constexpr std::uint32_t ui32 = smcType("ui32");

std::optional<std::string> readAttribute(const fs::path& file) {
    auto text = readFile(file);
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
    return text;
}

std::optional<long long> readNumber(const fs::path& file) {
    auto text = readAttribute(file);
    if (!text || text->empty()) return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// sysfs takes one write() of the whole value; a short or failed write is a refusal.
bool writeAttribute(const fs::path& file, const std::string& value) {
    // O_TRUNC as a shell redirection does: sysfs ignores it, a fixture file needs it.
    int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return false;
    ssize_t written;
    do {
        written = ::write(fd, value.data(), value.size());
    } while (written < 0 && errno == EINTR);
    bool ok = written == static_cast<ssize_t>(value.size());
    if (::close(fd) != 0) ok = false;
    return ok;
}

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

// The charge type a supply has selected: the one charge_types shows in brackets (or the
// only one it lists).
std::optional<std::string> selectedChargeType(const fs::path& supply) {
    auto text = readAttribute(supply / "charge_types");
    if (!text) return std::nullopt;
    const auto open = text->find('[');
    const auto close = text->find(']');
    if (open != std::string::npos && close != std::string::npos && open < close)
        return text->substr(open + 1, close - open - 1);
    if (!text->empty() && text->find(' ') == std::string::npos) return text;
    return std::nullopt;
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

}  // namespace

bool writtenDuringThisBoot(const fs::path& file) {
    struct stat info{};
    if (::stat(file.c_str(), &info) != 0) return false;
    auto boot = readBootTime();
    return boot && info.st_mtim.tv_sec >= *boot;
}

SysfsSmcBridge::SysfsSmcBridge(Options options) : m_options(std::move(options)) {}

bool SysfsSmcBridge::put(const fs::path& file, const std::string& value) const {
    if (m_options.failWrite && m_options.failWrite(file, value)) return false;
    return writeAttribute(file, value);
}

SmcStatus SysfsSmcBridge::open() {
    m_keys.clear();
    m_names.clear();
    m_openError.clear();
    std::error_code ec;
    if (!fs::is_directory(m_options.sysRoot / "class", ec)) {
        m_openError = (m_options.sysRoot / "class").string() + " is not readable";
        m_open = false;
        return SmcStatus::notOpen;
    }
    findFans();
    findBatteries();
    m_signature = hardwareSignature();
    loadAutomaticModes();
    addFanKeys();
    addChargeLimitKeys();
    addKeyCount();
    m_open = true;
    return SmcStatus::ok;
}

void SysfsSmcBridge::close() {
    m_open = false;
    m_keys.clear();
    m_names.clear();
    m_fans.clear();
    m_batteries.clear();
}

std::optional<SmcFanIdentity> SysfsSmcBridge::fanIdentity(std::int64_t index) const {
    if (!m_open || index < 0 || index >= 10 || static_cast<std::size_t>(index) >= m_fans.size()) return std::nullopt;
    return m_fans[static_cast<std::size_t>(index)].identity;
}

bool SysfsSmcBridge::remembersForcedFan(std::int64_t index) const {
    auto identity = fanIdentity(index);
    return identity && m_automaticModes.count(*identity);
}

std::string SysfsSmcBridge::hardwareSignature() const {
    std::string signature;
    for (const auto& [folder, attribute] : {std::pair{"class/hwmon", "name"}, std::pair{"class/power_supply", "type"}}) {
        std::vector<std::string> entries;
        std::error_code ec;
        for (fs::directory_iterator it(m_options.sysRoot / folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(it->path(), linkError);
            // A battery's threshold file comes and goes with the battery on some firmware.
            const bool threshold = fs::exists(it->path() / "charge_control_end_threshold", linkError);
            entries.push_back(it->path().filename().string() + "\t" + target.string() + "\t" +
                              readAttribute(it->path() / attribute).value_or("") + (threshold ? "\tlimit" : ""));
        }
        std::sort(entries.begin(), entries.end());
        signature += std::string(folder) + "\n";
        for (const auto& entry : entries) signature += entry + "\n";
    }
    return signature;
}

SmcOlderFanIdentity SysfsSmcBridge::placeOlderFanIdentity(const SmcFanIdentity& identity) const {
    SmcOlderFanIdentity placed;
    // Today's identities are looked up as they are; only one no chip has now can be older.
    for (const Fan& fan : m_fans) {
        if (fan.identity == identity) return placed;
    }
    std::vector<fs::path> chips;
    std::vector<std::int64_t> fans;
    for (std::size_t i = 0; i < m_fans.size(); ++i) {
        const Fan& fan = m_fans[i];
        if (fan.linked || fan.identity.driver != identity.driver ||
            fs::path(fan.identity.device).parent_path() != fs::path(identity.device)) {
            continue;
        }
        if (std::find(chips.begin(), chips.end(), fan.chip) == chips.end()) chips.push_back(fan.chip);
        if (fan.channel == identity.channel && i < 10) fans.push_back(static_cast<std::int64_t>(i));
    }
    if (chips.size() == 1) {
        if (!fans.empty()) placed.fan = fans.front();
    } else {
        placed.mayMean = std::move(fans);
    }
    return placed;
}

bool SysfsSmcBridge::placeOlderRecords() {
    bool changed = false;
    std::vector<std::string> untold;
    for (auto it = m_automaticModes.begin(); it != m_automaticModes.end();) {
        const SmcOlderFanIdentity placed = placeOlderFanIdentity(it->first);
        if (placed.fan) {
            const SmcFanIdentity now = m_fans[static_cast<std::size_t>(*placed.fan)].identity;
            // A record of today's form for that fan is newer than the older helper's.
            if (!m_automaticModes.count(now)) m_automaticModes.emplace(now, it->second);
        } else if (placed.mayMean.empty()) {
            ++it;
            continue;
        } else {
            untold.push_back(it->first.driver + " channel " + std::to_string(it->first.channel));
        }
        it = m_automaticModes.erase(it);
        changed = true;
    }
    if (!untold.empty()) {
        // Applying it to either chip could write one chip's setting onto another.
        m_recordProblem = "the record of " + untold.front() + " was written by an older helper for one of " +
                          "several chips of that driver and cannot be told apart; it was dropped";
    }
    return changed;
}

bool SysfsSmcBridge::hardwareChanged() const { return m_open && hardwareSignature() != m_signature; }

bool SysfsSmcBridge::remembersChargeLimits() const {
    for (const Battery& battery : m_batteries) {
        if (m_previousLimits.count(battery.identity) || m_previousLimits.count(battery.name)) return true;
    }
    return false;
}

std::vector<std::string> SysfsSmcBridge::absentCappedBatteries() const {
    std::vector<std::string> absent;
    for (const auto& [key, limit] : m_previousLimits) {
        const bool present = std::any_of(m_batteries.begin(), m_batteries.end(), [&key](const Battery& battery) {
            return battery.identity == key || battery.name == key;
        });
        if (!present) absent.push_back(fs::path(key).filename().string());
    }
    return absent;
}

SmcStatus SysfsSmcBridge::releaseFanWithoutRecord(std::int64_t index) {
    if (!m_open) return SmcStatus::notOpen;
    if (index < 0 || index >= 10 || static_cast<std::size_t>(index) >= m_fans.size()) return SmcStatus::keyNotFound;
    return releaseWithoutRecord(m_fans[static_cast<std::size_t>(index)]);
}

SmcStatus SysfsSmcBridge::releaseWithoutRecord(const Fan& fan) {
    const fs::path enable = fan.chip / ("pwm" + std::to_string(fan.channel) + "_enable");
    if (!fs::exists(enable)) return SmcStatus::keyNotFound;
    if (!chipStillHolds(fan)) return SmcStatus::writeFailed;
    auto current = readAttribute(enable);
    if (!current) return SmcStatus::readFailed;
    if (*current != "1") return SmcStatus::ok;
    const auto documented = documentedAutomatic(fan.identity.driver);
    if (!documented) return SmcStatus::noAutomaticMode;
    const std::string& automatic = *documented;
    if (!put(enable, automatic) || readAttribute(enable) != automatic) return SmcStatus::writeFailed;
    return SmcStatus::ok;
}

SmcReply<std::vector<std::string>> SysfsSmcBridge::releaseChargeLimitWithoutRecord(int percent) {
    if (!m_open) return {SmcStatus::notOpen, {}};
    if (percent < 0 || percent >= 100) return {SmcStatus::badArgument, {}};
    SmcReply<std::vector<std::string>> lifted;
    for (const Battery& battery : m_batteries) {
        if (m_previousLimits.count(battery.identity) || m_previousLimits.count(battery.name)) continue;
        auto limit = readAttribute(battery.threshold);
        if (!limit) return {SmcStatus::readFailed, lifted.value};
        // A battery at another limit was not capped by this cap: that one is its owner's.
        if (percent == 0 ? *limit == "100" : *limit != std::to_string(percent)) continue;
        if (!put(battery.threshold, "100") || readAttribute(battery.threshold) != "100") {
            return {SmcStatus::writeFailed, lifted.value};
        }
        lifted.value.push_back(battery.name);
    }
    return lifted;
}

namespace {

// sysfs refuses a write to an attribute without a write bit, even for root.
bool writable(const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

}  // namespace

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
    return abilities;
}

bool SysfsSmcBridge::fanControlReachable(std::int64_t index) const {
    if (!m_open || index < 0 || index >= 10 || static_cast<std::size_t>(index) >= m_fans.size()) return true;
    return controlReachable(m_fans[static_cast<std::size_t>(index)]);
}

bool SysfsSmcBridge::controlReachable(const Fan& fan) const {
    const std::string n = std::to_string(fan.channel);
    // A fan never forced has nothing to be handed back through; what it can do now is
    // its abilities' to say.
    auto record = m_automaticModes.find(fan.identity);
    if (record == m_automaticModes.end()) return true;
    std::error_code ec;
    return fs::exists(fan.chip / ("pwm" + n + "_enable"), ec) &&
           (!record->second.duty || fs::exists(fan.chip / ("pwm" + n), ec)) &&
           (!record->second.target || fs::exists(fan.chip / ("fan" + n + "_target"), ec));
}

std::vector<SmcBatteryLimit> SysfsSmcBridge::chargeLimits() const {
    std::vector<SmcBatteryLimit> limits;
    for (const Battery& battery : m_batteries) {
        auto percent = readNumber(battery.threshold);
        limits.push_back({battery.name, percent && *percent >= 0 && *percent <= 100
                                            ? std::optional<int>(static_cast<int>(*percent))
                                            : std::nullopt});
    }
    return limits;
}

bool SysfsSmcBridge::chipStillHolds(const Fan& fan) const {
    // hwmonN is handed to whichever chip registers next: a folder found at open() may
    // belong to another chip by now, and its files would steer that chip's fans.
    return chipDevice(m_options.sysRoot, fan.chip) == fan.identity.device &&
           readAttribute(fan.chip / "name").value_or("") == fan.identity.driver;
}

std::string SysfsSmcBridge::keyName(std::uint32_t key) const {
    if (!m_open) return {};
    auto it = m_names.find(key);
    return it == m_names.end() ? std::string() : it->second;
}

void SysfsSmcBridge::addKey(std::string_view name, std::uint32_t type, std::uint32_t size, Entry entry) {
    auto code = smcCode(name);
    if (!code) return;
    entry.info = {size, type, static_cast<std::uint8_t>(smcAttributeReadable | (entry.write ? smcAttributeWritable : 0))};
    m_keys[*code] = std::move(entry);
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
                if (!chipStillHolds(fan)) return SmcStatus::writeFailed;
                auto rpm = static_cast<long long>(std::lround(decodeFpe2(bytes)));
                return put(file, std::to_string(rpm)) ? SmcStatus::ok : SmcStatus::writeFailed;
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
                        if (!chipStillHolds(fan)) return SmcStatus::writeFailed;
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
                        if (!chipStillHolds(fan)) return SmcStatus::writeFailed;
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
    if (record == m_automaticModes.end()) return put(file, value) ? SmcStatus::ok : SmcStatus::writeFailed;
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
    if (!put(file, value)) return SmcStatus::writeFailed;
    // A driver may keep the duty in coarser steps than 0..255: what it reads back is ours too
    // (where it reads back the setting at all, not the fan's measured speed).
    std::vector<std::string> now{value};
    if (auto back = readsBackMeasuredSpeed(fan.identity.driver) ? std::nullopt : readAttribute(file);
        back && *back != value) {
        now.push_back(*back);
    }
    if (now != own) {
        own = std::move(now);
        (void)saveAutomaticModes();
    }
    return SmcStatus::ok;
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
    if (!chipStillHolds(fan)) return SmcStatus::writeFailed;
    // Remember the fan's own setting before leaving it (drivers number their
    // automatic modes differently: 2, 5, ...), and the duty and target it ran at
    // (a fan its owner runs by hand, pwmN_enable 1, is defined by its duty);
    // without them the fan could not be handed back exactly after a restart.
    // A fan already forced keeps what it had before the first time.
    auto current = readAttribute(enable);
    if (!current) return SmcStatus::writeFailed;
    FanRecord record{*current, std::nullopt, std::nullopt, {}, {}};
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
    const std::string n = std::to_string(fan.channel);
    const FanRecord& record = m_automaticModes.at(fan.identity);
    // Only a setting someone can have made tells: a reading that is no number (a file
    // cut short) is no other program's, and the hand-back puts the record over it.
    auto enable = readAttribute(fan.chip / ("pwm" + n + "_enable"));
    if (!enable || !readNumber(fan.chip / ("pwm" + n + "_enable"))) return false;
    if (*enable != "1") return *enable != record.enable;
    if (readsBackMeasuredSpeed(fan.identity.driver)) return false;
    // Still manual: the duty or target it runs at says whose it is. Ours is what this
    // bridge wrote there, and what the fan had before (a hand-back cut short after the
    // duty went back); anything else was written since by someone else.
    auto setElsewhere = [](const fs::path& file, const std::vector<std::string>& own,
                           const std::optional<std::string>& before) {
        if (own.empty()) return false;
        auto now = readAttribute(file);
        return now && readNumber(file) && std::find(own.begin(), own.end(), *now) == own.end() && now != before;
    };
    return setElsewhere(fan.chip / ("pwm" + n), record.ownDuty, record.duty) ||
           setElsewhere(fan.chip / ("fan" + n + "_target"), record.ownTarget, record.target);
}

std::vector<std::string> SysfsSmcBridge::chargeLimitsTakenOver(int cappedAt) const {
    std::vector<std::string> taken;
    for (const Battery& battery : m_batteries) {
        auto found = m_previousLimits.find(battery.identity);
        if (found == m_previousLimits.end()) found = m_previousLimits.find(battery.name);
        if (found == m_previousLimits.end()) continue;
        // Neither a limit this bridge wrote (the cap now, an earlier cap a crash or the
        // battery's absence left in place) nor back at its own limit (a lift cut short, or
        // a cap undone).
        auto limit = readAttribute(battery.threshold);
        if (limit && readNumber(battery.threshold) && *limit != std::to_string(cappedAt) && !wroteLimit(found->first, *limit) &&
            *limit != found->second) {
            taken.push_back(battery.name);
        }
    }
    return taken;
}

void SysfsSmcBridge::forgetChargeLimitsOf(const std::vector<std::string>& names) {
    bool changed = false;
    for (const Battery& battery : m_batteries) {
        if (std::find(names.begin(), names.end(), battery.name) == names.end()) continue;
        changed = m_previousLimits.erase(battery.identity) + m_previousLimits.erase(battery.name) > 0 || changed;
    }
    if (changed) saveAutomaticModes();
}

void SysfsSmcBridge::forgetFan(std::int64_t index) {
    auto identity = fanIdentity(index);
    if (identity && m_automaticModes.erase(*identity)) saveAutomaticModes();
}

void SysfsSmcBridge::keepOnlyRecordsOf(const std::vector<SmcFanIdentity>& forcedFans, bool chargeCapped) {
    bool changed = false;
    for (auto it = m_automaticModes.begin(); it != m_automaticModes.end();) {
        if (std::find(forcedFans.begin(), forcedFans.end(), it->first) == forcedFans.end()) {
            it = m_automaticModes.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (!chargeCapped && !m_previousLimits.empty()) {
        m_previousLimits.clear();
        changed = true;
    }
    if (changed) saveAutomaticModes();
}

SmcStatus SysfsSmcBridge::setFanMode(const Fan& fan, std::uint8_t mode) {
    const std::string n = std::to_string(fan.channel);
    const fs::path enable = fan.chip / ("pwm" + n + "_enable");
    const fs::path duty = fan.chip / ("pwm" + n);
    const fs::path target = fan.chip / ("fan" + n + "_target");
    const SmcFanIdentity& key = fan.identity;
    if (mode > 1) return SmcStatus::badArgument;
    if (!chipStillHolds(fan)) return SmcStatus::writeFailed;
    std::string wanted;
    bool firstForce = false;
    if (mode == 1) {
        firstForce = !m_automaticModes.count(key);
        if (auto status = rememberFanRecord(fan); status != SmcStatus::ok) return status;
        wanted = "1";
    } else {
        auto remembered = m_automaticModes.find(key);
        // Never forced here: the fan runs as its driver or its owner set it, and
        // "automatic" has nothing to undo.
        if (remembered == m_automaticModes.end()) return SmcStatus::ok;
        // The duty and target first, while the fan is still manual: a driver in an
        // automatic mode may refuse them or take them as a new curve point.
        const FanRecord& record = remembered->second;
        // A file the record puts back that is gone (a driver reloading, a chip half
        // removed) leaves nothing to hand back through: writing the rest would leave
        // the fan neither forced as recorded nor back, and drop its record.
        std::error_code ec;
        if (!fs::exists(enable, ec) || (record.duty && !fs::exists(duty, ec)) ||
            (record.target && !fs::exists(target, ec))) {
            return SmcStatus::keyNotFound;
        }
        const bool dutyBack = !record.duty || put(duty, *record.duty);
        const bool targetBack = !record.target || put(target, *record.target);
        wanted = record.enable;
        if (!put(enable, wanted) || readAttribute(enable) != wanted) return SmcStatus::writeFailed;
        // Back under its driver's automatic control, the fan's duty and target are the
        // driver's; a fan its owner runs by hand is defined by them, so it is not back
        // until they are (the record stays for another try).
        if (wanted == "1" && (!dutyBack || !targetBack)) return SmcStatus::writeFailed;
        if (!m_keepRecordsUntilForgotten) {
            m_automaticModes.erase(key);
            saveAutomaticModes();
        }
        return SmcStatus::ok;
    }
    if (!put(enable, wanted) || readAttribute(enable) != wanted) {
        // A force that did not take leaves nothing to hand back later.
        if (firstForce && !m_keepRecordsUntilForgotten && readAttribute(enable) == m_automaticModes[key].enable) {
            m_automaticModes.erase(key);
            saveAutomaticModes();
        }
        return SmcStatus::writeFailed;
    }
    return SmcStatus::ok;
}

void SysfsSmcBridge::findBatteries() {
    m_batteries.clear();
    std::error_code ec;
    std::vector<fs::path> supplies;
    for (fs::directory_iterator it(m_options.sysRoot / "class/power_supply", ec), end; !ec && it != end; it.increment(ec)) {
        supplies.push_back(it->path());
    }
    std::sort(supplies.begin(), supplies.end());
    const fs::path root = fs::weakly_canonical(m_options.sysRoot, ec);
    for (const fs::path& supply : supplies) {
        if (readAttribute(supply / "type") != "Battery") continue;
        if (!fs::exists(supply / "charge_control_end_threshold")) continue;
        // BATn is the slot's name; the device path below /sys is what stays with it.
        std::error_code pathError;
        fs::path device = fs::canonical(supply, pathError);
        std::string identity = pathError ? supply.lexically_relative(m_options.sysRoot).string()
                                         : device.lexically_relative(root).string();
        m_batteries.push_back({supply.filename().string(), std::move(identity), supply / "charge_control_end_threshold"});
    }
}

void SysfsSmcBridge::addChargeLimitKeys() {
    if (m_batteries.empty()) return;
    addKey("CHWA", ui8, 1,
           {{},
            [this] {
                if (m_batteries.empty()) return SmcReply<std::vector<std::uint8_t>>{SmcStatus::readFailed, {}};
                auto value = readNumber(m_batteries.front().threshold);
                if (!value || *value < 0 || *value > 100) return SmcReply<std::vector<std::uint8_t>>{SmcStatus::readFailed, {}};
                return SmcReply<std::vector<std::uint8_t>>{SmcStatus::ok, {static_cast<std::uint8_t>(*value)}};
            },
            [this](const std::vector<std::uint8_t>& bytes) { return setChargeLimit(bytes.at(0)); }});
}

bool SysfsSmcBridge::wroteLimit(const std::string& recordKey, const std::string& limit) const {
    auto own = m_ownLimits.find(recordKey);
    return own != m_ownLimits.end() && std::find(own->second.begin(), own->second.end(), limit) != own->second.end();
}

std::map<std::string, std::string>::iterator SysfsSmcBridge::rememberedLimit(const Battery& battery) {
    auto found = m_previousLimits.find(battery.identity);
    return found != m_previousLimits.end() ? found : m_previousLimits.find(battery.name);
}

SmcStatus SysfsSmcBridge::rememberChargeLimits(int cappedAt) {
    if (!m_open) return SmcStatus::notOpen;
    const auto kept = m_previousLimits;
    const auto keptOwn = m_ownLimits;
    bool changed = false;
    for (const Battery& battery : m_batteries) {
        auto before = readAttribute(battery.threshold);
        if (!before) {
            m_previousLimits = kept;
            m_ownLimits = keptOwn;
            return SmcStatus::readFailed;
        }
        auto remembered = rememberedLimit(battery);
        if (remembered != m_previousLimits.end()) {
            // Still at the cap this helper set: the record from before it holds. At
            // another limit, someone else set it since: that limit is the one to hand back.
            if (cappedAt <= 0 || *before == std::to_string(cappedAt) || wroteLimit(remembered->first, *before) ||
                *before == remembered->second) {
                continue;
            }
            m_ownLimits.erase(remembered->first);
            m_chargeTypes.erase(remembered->first);
            m_previousLimits.erase(remembered);
        }
        m_previousLimits[battery.identity] = *before;
        if (auto type = selectedChargeType(battery.threshold.parent_path())) m_chargeTypes[battery.identity] = *type;
        changed = true;
    }
    if (changed && !saveAutomaticModes()) {
        m_previousLimits = kept;
        m_ownLimits = keptOwn;
        return SmcStatus::writeFailed;
    }
    return SmcStatus::ok;
}

void SysfsSmcBridge::forgetChargeLimits() {
    bool changed = false;
    for (const Battery& battery : m_batteries) {
        auto remembered = rememberedLimit(battery);
        if (remembered == m_previousLimits.end()) continue;
        m_previousLimits.erase(remembered);
        changed = true;
    }
    if (changed) saveAutomaticModes();
}

SmcStatus SysfsSmcBridge::setChargeLimit(int percent) {
    if (percent < 1 || percent > 100) return SmcStatus::badArgument;
    m_leftChanged.clear();
    const bool lifting = percent == 100;
    struct Change {
        const Battery* battery;
        std::string before;
        std::string wanted;
        std::string recordKey;
    };
    std::vector<Change> changes;
    std::vector<std::string> newlyRemembered;
    for (const Battery& battery : m_batteries) {
        auto before = readAttribute(battery.threshold);
        if (!before) return SmcStatus::readFailed;
        auto remembered = rememberedLimit(battery);
        if (lifting) {
            // A battery this bridge never capped keeps whatever limit its owner chose.
            if (remembered != m_previousLimits.end()) {
                changes.push_back({&battery, *before, remembered->second, remembered->first});
            }
            continue;
        }
        std::string recordKey = battery.identity;
        if (remembered == m_previousLimits.end()) {
            m_previousLimits[battery.identity] = *before;
            if (auto type = selectedChargeType(battery.threshold.parent_path()))
                m_chargeTypes[battery.identity] = *type;
            newlyRemembered.push_back(battery.identity);
        } else {
            recordKey = remembered->first;
        }
        changes.push_back({&battery, *before, std::to_string(percent), recordKey});
    }
    // The limit about to be written is known as this bridge's own before any battery has
    // it: a crash between the writes, or a battery absent now and back later, leaves each
    // battery at a limit that reads as ours, never as another program's.
    const auto ownBefore = m_ownLimits;
    bool ownAdded = false;
    if (!lifting) {
        for (const Change& change : changes) {
            auto& own = m_ownLimits[change.recordKey];
            if (std::find(own.begin(), own.end(), change.wanted) != own.end()) continue;
            own.push_back(change.wanted);
            ownAdded = true;
        }
    }
    if ((!newlyRemembered.empty() || ownAdded) && !saveAutomaticModes()) {
        for (const auto& identity : newlyRemembered) m_previousLimits.erase(identity);
        m_ownLimits = ownBefore;
        return SmcStatus::writeFailed;
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& change = changes[i];
        // A battery already at the wanted limit needs no write (an immutable file at its
        // owner's own limit must not fail a hand-back).
        if (change.before == change.wanted) continue;
        // Firmware may round or ignore the value, or the file may refuse it: only what
        // reads back counts. One refusal undoes the others, so the batteries never
        // end up split between two limits.
        if (put(change.battery->threshold, change.wanted) && readAttribute(change.battery->threshold) == change.wanted) {
            continue;
        }
        // An undo can fail too (a busy controller): only what reads back counts, and a
        // battery left changed keeps its record so that it can still be handed back.
        for (std::size_t j = 0; j <= i; ++j) {
            const Change& undo = changes[j];
            if (readAttribute(undo.battery->threshold) == undo.before) continue;
            if (put(undo.battery->threshold, undo.before) && readAttribute(undo.battery->threshold) == undo.before) {
                continue;
            }
            auto stays = readNumber(undo.battery->threshold);
            m_leftChanged.push_back({undo.battery->name, stays && *stays >= 0 && *stays <= 100
                                                             ? std::optional<int>(static_cast<int>(*stays))
                                                             : std::nullopt});
            newlyRemembered.erase(std::remove(newlyRemembered.begin(), newlyRemembered.end(), undo.battery->identity),
                                  newlyRemembered.end());
        }
        if (!m_keepRecordsUntilForgotten && !newlyRemembered.empty()) {
            for (const auto& identity : newlyRemembered) m_previousLimits.erase(identity);
            saveAutomaticModes();
        }
        return SmcStatus::writeFailed;
    }
    // A driver that switched the battery's charge type on the threshold write (dell-laptop
    // to Custom) has it put back too: the battery is not back until its type is.
    for (const Change& change : lifting ? changes : std::vector<Change>{}) {
        auto type = m_chargeTypes.find(change.recordKey);
        if (type == m_chargeTypes.end()) continue;
        const fs::path supply = change.battery->threshold.parent_path();
        if (selectedChargeType(supply) == type->second) continue;
        if (!put(supply / "charge_types", type->second) || selectedChargeType(supply) != type->second) {
            return SmcStatus::writeFailed;
        }
    }
    if (lifting && !changes.empty() && !m_keepRecordsUntilForgotten) {
        for (const Change& change : changes) m_previousLimits.erase(change.recordKey);
        saveAutomaticModes();
    }
    if (!lifting) {
        // Every battery here has the new cap: the earlier ones are no longer on any of them.
        bool shrunk = false;
        for (const Change& change : changes) {
            auto& own = m_ownLimits[change.recordKey];
            if (own.size() == 1) continue;
            own = {change.wanted};
            shrunk = true;
        }
        if (shrunk) saveAutomaticModes();
    }
    return SmcStatus::ok;
}

void SysfsSmcBridge::addKeyCount() {
    const auto count = static_cast<std::uint32_t>(m_keys.size() + 1);
    addKey("#KEY", ui32, 4,
           {{},
            [count] {
                return SmcReply<std::vector<std::uint8_t>>{
                    SmcStatus::ok,
                    {static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                     static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)}};
            },
            {}});
}

SmcReply<SmcKeyInfo> SysfsSmcBridge::keyInfo(std::uint32_t key) {
    if (!m_open) return {SmcStatus::notOpen, {}};
    auto it = m_keys.find(key);
    if (it == m_keys.end()) return {SmcStatus::keyNotFound, {}};
    return {SmcStatus::ok, it->second.info};
}

SmcReply<std::vector<std::uint8_t>> SysfsSmcBridge::readKey(std::uint32_t key, std::uint32_t dataSize) {
    if (!m_open) return {SmcStatus::notOpen, {}};
    auto it = m_keys.find(key);
    if (it == m_keys.end()) return {SmcStatus::keyNotFound, {}};
    auto reply = it->second.read();
    if (!reply.ok()) return reply;
    reply.value.resize(std::min<std::size_t>(dataSize, smcMaxValueBytes), 0);
    return reply;
}

SmcStatus SysfsSmcBridge::writeKey(std::uint32_t key, std::uint32_t dataSize, std::span<const std::uint8_t> value) {
    if (!m_open) return SmcStatus::notOpen;
    auto it = m_keys.find(key);
    if (it == m_keys.end()) return SmcStatus::keyNotFound;
    if (!it->second.write) return SmcStatus::writeFailed;
    if (dataSize != it->second.info.dataSize) return SmcStatus::badArgument;
    std::vector<std::uint8_t> bytes(dataSize, 0);
    std::copy_n(value.begin(), std::min({value.size(), bytes.size(), smcMaxValueBytes}), bytes.begin());
    return it->second.write(bytes);
}

SmcReply<std::uint32_t> SysfsSmcBridge::keyAtIndex(std::uint32_t index) {
    if (!m_open) return {SmcStatus::notOpen, 0};
    if (index >= m_keys.size()) return {SmcStatus::badArgument, 0};
    auto it = m_keys.begin();
    std::advance(it, index);
    return {SmcStatus::ok, it->first};
}

void SysfsSmcBridge::loadAutomaticModes() {
    m_automaticModes.clear();
    m_unplacedModes.clear();
    m_previousLimits.clear();
    m_ownLimits.clear();
    m_chargeTypes.clear();
    if (m_options.automaticModeStore.empty()) return;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(m_options.automaticModeStore, ec))) return;
    auto text = readFile(m_options.automaticModeStore);
    if (!text) {
        setAsideDamagedStore("it cannot be read");
        return;
    }
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) {
        setAsideDamagedStore(json.is_discarded() ? "it is not JSON" : "it is not a JSON object");
        return;
    }
    auto field = [](const nlohmann::json& object, const char* member) -> std::optional<std::string> {
        auto found = object.find(member);
        if (found == object.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    std::vector<std::string> damage;
    for (const auto& [member, value] : json.items()) {
        if (member == "fans" && value.is_array()) {
            for (const auto& fan : value) {
                auto device = fan.is_object() ? field(fan, "device") : std::nullopt;
                auto driver = fan.is_object() ? field(fan, "driver") : std::nullopt;
                auto automatic = fan.is_object() ? field(fan, "automatic") : std::nullopt;
                auto channel = fan.is_object() ? fan.find("channel") : fan.end();
                const bool hasDuty = fan.is_object() && fan.contains("duty");
                const bool hasTarget = fan.is_object() && fan.contains("target");
                FanRecord record{automatic.value_or(""),
                                 hasDuty ? field(fan, "duty") : std::nullopt,
                                 hasTarget ? field(fan, "target") : std::nullopt,
                                 {},
                                 {}};
                bool ownValuesRead = true;
                for (auto [member, own] :
                     {std::pair{"ownDuty", &record.ownDuty}, std::pair{"ownTarget", &record.ownTarget}}) {
                    auto values = fan.is_object() ? fan.find(member) : fan.end();
                    if (values == fan.end()) continue;
                    if (!values->is_array()) ownValuesRead = false;
                    for (const auto& value : values->is_array() ? *values : nlohmann::json::array()) {
                        if (value.is_string()) {
                            own->push_back(value.get<std::string>());
                        } else {
                            ownValuesRead = false;
                        }
                    }
                }
                if (!device || !driver || !automatic || channel == fan.end() ||
                    !channel->is_number_integer() || (hasDuty && !record.duty) ||
                    (hasTarget && !record.target) || !ownValuesRead) {
                    damage.push_back("a fan entry is incomplete");
                    continue;
                }
                m_automaticModes[{*device, *driver, channel->get<int>()}] = std::move(record);
            }
        } else if (member == "batteries" && value.is_object()) {
            for (const auto& [battery, limit] : value.items()) {
                if (limit.is_string()) {
                    m_previousLimits[battery] = limit.get<std::string>();
                } else {
                    damage.push_back("the limit of " + battery + " is not a text");
                }
            }
        } else if (member == "ownLimits" && value.is_object()) {
            for (const auto& [battery, limits] : value.items()) {
                const bool texts = limits.is_array() && std::all_of(limits.begin(), limits.end(),
                                                                     [](const auto& l) { return l.is_string(); });
                if (!texts) {
                    damage.push_back("the limits written to " + battery + " are not texts");
                    continue;
                }
                for (const auto& limit : limits) m_ownLimits[battery].push_back(limit.get<std::string>());
            }
        } else if (member == "chargeTypes" && value.is_object()) {
            for (const auto& [battery, type] : value.items()) {
                if (type.is_string()) {
                    m_chargeTypes[battery] = type.get<std::string>();
                } else {
                    damage.push_back("the charge type of " + battery + " is not a text");
                }
            }
        } else if (member != "fans" && member != "batteries" && member != "ownLimits" && member != "chargeTypes" &&
                   value.is_string()) {
            // An older daemon's entry, keyed by the pwmN_enable path it wrote.
            m_unplacedModes[member] = value.get<std::string>();
        } else {
            damage.push_back("\"" + member + "\" is not what it should be");
        }
    }
    if (!damage.empty()) {
        // What could be read is kept and written back whole; the damaged file stays
        // for whoever looks into it.
        setAsideDamagedStore(damage.front());
        saveAutomaticModes();
    }
    if (placeOlderRecords()) saveAutomaticModes();
    if (m_unplacedModes.empty() || !writtenDuringThisBoot(m_options.automaticModeStore)) return;
    // Stored during this boot, a hwmonN path still names the chip it named then.
    bool moved = false;
    for (const Fan& fan : m_fans) {
        auto old = m_unplacedModes.find((fan.chip / ("pwm" + std::to_string(fan.channel) + "_enable")).string());
        if (old == m_unplacedModes.end()) continue;
        m_automaticModes.emplace(fan.identity, FanRecord{old->second, std::nullopt, std::nullopt, {}, {}});
        m_unplacedModes.erase(old);
        moved = true;
    }
    if (moved) saveAutomaticModes();
}

void SysfsSmcBridge::setAsideDamagedStore(const std::string& reason) {
    // The settings the fans and batteries had before they were forced are lost with
    // this file: keep it under a name of its own (an earlier copy is never replaced),
    // so that the next save does not overwrite the evidence, and say so.
    char stamp[32] = "unknown-time";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (::gmtime_r(&now, &utc)) std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const fs::path store = m_options.automaticModeStore;
    fs::path aside = store.string() + ".corrupt-" + stamp;
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n) {
        aside = store.string() + ".corrupt-" + stamp + "-" + std::to_string(n);
    }
    fs::rename(store, aside, ec);
    m_recordProblem = store.string() + " was damaged (" + reason + "); " +
                      (ec ? "it could not be moved aside (" + ec.message() + ")" : "moved to " + aside.string());
}

bool SysfsSmcBridge::saveAutomaticModes() {
    if (m_options.automaticModeStore.empty()) return true;
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [path, value] : m_unplacedModes) json[path] = value;
    nlohmann::json fans = nlohmann::json::array();
    for (const auto& [fan, record] : m_automaticModes) {
        nlohmann::json entry{{"device", fan.device}, {"driver", fan.driver}, {"channel", fan.channel}, {"automatic", record.enable}};
        if (record.duty) entry["duty"] = *record.duty;
        if (record.target) entry["target"] = *record.target;
        if (!record.ownDuty.empty()) entry["ownDuty"] = record.ownDuty;
        if (!record.ownTarget.empty()) entry["ownTarget"] = record.ownTarget;
        fans.push_back(std::move(entry));
    }
    json["fans"] = std::move(fans);
    if (!m_previousLimits.empty()) json["batteries"] = m_previousLimits;
    // What this bridge wrote to a battery matters only while the limit from before is kept.
    std::erase_if(m_ownLimits, [this](const auto& entry) { return !m_previousLimits.count(entry.first); });
    if (!m_ownLimits.empty()) json["ownLimits"] = m_ownLimits;
    std::erase_if(m_chargeTypes, [this](const auto& entry) { return !m_previousLimits.count(entry.first); });
    if (!m_chargeTypes.empty()) json["chargeTypes"] = m_chargeTypes;
    return !writeFileAtomically(m_options.automaticModeStore, json.dump(2) + "\n", 0600).has_value();
}

}  // namespace Platform
