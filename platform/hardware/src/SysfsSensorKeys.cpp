/*
 * Turns hwmon, powercap and power_supply files under a sysfs root into four-character keys whose
 * values are served as 4-byte floats. scan() empties the key map and rebuilds it from the folders
 * as they stand, temperatures first, then power. Each key stores a closure that owns its kept
 * files, and read() just runs that closure, so folders are not walked again while reading. Keys
 * based on energy counters share a meter that remembers the previous read, since power is the
 * difference between two reads. A value that is absent or not finite is reported as readFailed.
 */
#include "Platform/SysfsSensorKeys.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <string_view>

#include "Platform/KeptFile.hpp"
#include "Platform/SensorLabel.hpp"
#include "SysfsRead.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t fltType = smcType("flt ");
// Two decimal digits follow the group letter in a key name, so 00 to 99 is all one group can hold.
constexpr std::size_t maxKeysPerGroup = 100;

// Entries named <prefix><N><suffix> of a folder, in numeric N order.
std::vector<std::pair<unsigned, fs::path>> numberedEntries(const fs::path& dir, std::string_view prefix,
                                                           std::string_view suffix) {
    std::vector<std::pair<unsigned, fs::path>> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The size test demands at least one character between prefix and suffix, which also keeps
        // the unsigned subtraction below from wrapping: "temp_input" has 10 characters, 4 + 6 are
        // fixed, so it is skipped.
        if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
        std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
        // Six digits at most keep std::stoul from throwing on a huge number. The digit test
        // rejects names that merely share both ends, such as a middle part of "1_x".
        if (digits.empty() || digits.size() > 6 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        found.emplace_back(static_cast<unsigned>(std::stoul(std::string(digits))), it->path());
    }
    // Pairs compare by number first, so hwmon2 comes before hwmon10; sorting by path alone would
    // swap them and change which key each sensor gets.
    std::sort(found.begin(), found.end());
    return found;
}

bool startsWithAny(std::string_view name, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return name.starts_with(p); });
}

// The group letter of a hwmon chip, from its driver name and device.
char groupLetter(std::string_view name, const fs::path& chip) {
    if (name == "coretemp" || name == "k10temp" || name == "k8temp" || name == "zenpower" || name == "via_cputemp" ||
        (name.starts_with("cpu") && name.ends_with("_thermal"))) {
        return 'p';
    }
    if (name == "amdgpu" || name == "radeon" || name == "i915" || name == "xe" || name == "nouveau" ||
        (name.starts_with("gpu") && name.ends_with("_thermal"))) {
        return 'g';
    }
    if (name == "nvme" || name == "drivetemp") return 'H';
    if (name.starts_with("BAT")) return 'B';
    if (name == "spd5118" || name == "jc42") return 'm';
    std::error_code ec;
    // The ieee80211 folder marks a wireless device whatever its driver is called; the prefixes
    // catch chips where that folder is not found.
    if (fs::exists(chip / "device/ieee80211", ec) || startsWithAny(name, {"iwlwifi", "ath", "mt7", "rtw", "brcm", "wil"})) {
        return 'W';
    }
    // Chips that match nothing above share this group, including those whose name could not be
    // read.
    return 'A';
}

// Values are read every pass: each key keeps its file (KeptFile), built once here.
using File = std::shared_ptr<KeptFile>;

// Shared ownership lets copies of a key's closure go on using the same kept file.
File keep(const fs::path& path) { return std::make_shared<KeptFile>(path.string()); }

// hwmon gives temperatures in thousandths of a degree and power in millionths of a watt: a raw
// 45500 with divisor 1000 becomes 45.5. A failed read stays absent instead of turning into 0.
std::optional<double> scaled(KeptFile& file, double divisor) {
    auto value = file.readSigned();
    if (!value) return std::nullopt;
    return static_cast<double>(*value) / divisor;
}

// Nuvoton Super I/O chips (the nct6775 driver and its relatives) list their AUXTIN
// inputs whether or not a thermistor is wired to them; an open input reads as the
// register's limits, 127 °C or -55 °C, which are no temperature at all.
bool reportsSentinels(std::string_view name, const fs::path& chip, unsigned channel) {
    // The name is tested first so that other chips cost no label read. A channel without a label
    // is treated as an ordinary input.
    if (!name.starts_with("nct6")) return false;
    const auto label = SysfsRead::text(chip / ("temp" + std::to_string(channel) + "_label"));
    return label && label->starts_with("AUXTIN");
}

// Both limits are inclusive: 127.0 is dropped, 126.5 still counts as a temperature.
bool isSentinel(double celsius) { return celsius >= 127.0 || celsius <= -55.0; }

// Shifting puts the lowest byte first whatever the host's byte order: 1.0 is 0x3F800000 and goes
// out as 00 00 80 3F.
std::vector<std::uint8_t> floatBytes(double value) {
    auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 24)};
}

// Tries a real read, because a file can exist and still be closed to this process, as energy
// counters often are to ordinary users.
bool readable(const fs::path& file) { return SysfsRead::unsignedValue(file).has_value(); }

// The mean power of one or more RAPL energy counters between two reads.
class EnergyMeter {
public:
    struct Counter {
        File energy;
        std::optional<std::uint64_t> range;  ///< max_energy_range_uj: where the counter wraps
        std::uint64_t last = 0;
    };

    // m_values is sized from m_counters, not from the parameter, which has been moved from by
    // then. This relies on m_counters being declared before m_values.
    EnergyMeter(std::vector<Counter> counters, std::function<SysfsSensorKeys::Clock::time_point()> now)
        : m_counters(std::move(counters)), m_values(m_counters.size()), m_now(std::move(now)) {}

    // Gives the first watts() call a baseline. If a counter cannot be read, m_lastTime stays empty
    // and the first watts() call that succeeds in reading becomes the baseline instead.
    void prime() {
        if (!readValues()) return;
        for (std::size_t i = 0; i < m_counters.size(); ++i) m_counters[i].last = m_values[i];
        m_lastTime = m_now();
    }

    std::optional<double> watts() {
        const auto now = m_now();
        // Calls less than 50 ms apart get the previous figure, as so short a span would make a
        // poor mean. The baseline is left alone, so the next real interval covers the whole time.
        // Soon after prime() there is no figure yet and the answer is absent.
        if (m_lastTime && now - *m_lastTime < std::chrono::milliseconds(50)) return m_lastWatts;
        // Nothing is taken over unless every counter read.
        if (!readValues()) return std::nullopt;
        const auto previousTime = m_lastTime;
        m_lastTime = now;
        double joules = 0;
        bool unknown = false;
        for (std::size_t i = 0; i < m_counters.size(); ++i) {
            const std::uint64_t before = m_counters[i].last;
            const std::uint64_t after = m_values[i];
            m_counters[i].last = after;
            if (after >= before) {
                // Counters are in microjoules: going from 5000000 to 8000000 adds 3 J, which over
                // 2 seconds is 1.5 W.
                joules += static_cast<double>(after - before) / 1e6;
            } else if (m_counters[i].range && *m_counters[i].range >= before) {
                // The counter wrapped: with a range of 1000000, 900000 before and 200000 after,
                // 100000 + 200000 gives 0.3 J. The range must not be below the old value, or the
                // unsigned subtraction would itself wrap.
                joules += static_cast<double>(*m_counters[i].range - before + after) / 1e6;
            } else {
                // The counter fell and no usable range explains it. The loop still goes on, so
                // that each counter gets a new baseline for the next call.
                unknown = true;
            }
        }
        // This read only set the baseline; there is no interval to divide by yet.
        if (!previousTime) return std::nullopt;
        if (unknown) {
            // Without this, a call within the next 50 ms would return the figure from before the
            // gap.
            m_lastWatts.reset();
            return std::nullopt;
        }
        // The early return above guarantees at least 0.05 here, so the division cannot be by zero.
        const double seconds = std::chrono::duration<double>(now - *previousTime).count();
        m_lastWatts = joules / seconds;
        return m_lastWatts;
    }

private:
    // Fills m_values only; the counters' own last values stay intact when a later file fails, so
    // the next successful read spans the longer interval correctly.
    bool readValues() {
        for (std::size_t i = 0; i < m_counters.size(); ++i) {
            auto value = m_counters[i].energy->readUnsigned();
            if (!value) return false;
            m_values[i] = *value;
        }
        return true;
    }

    std::vector<Counter> m_counters;
    std::vector<std::uint64_t> m_values;  ///< the read in progress
    std::function<SysfsSensorKeys::Clock::time_point()> m_now;
    std::optional<SysfsSensorKeys::Clock::time_point> m_lastTime;
    std::optional<double> m_lastWatts;
};

struct RaplZone {
    std::string name;
    fs::path path;
};

// Zones whose energy counter this process may read: top-level ones (intel-rapl:N)
// and their subzones (intel-rapl:N:M).
std::vector<RaplZone> readableRaplZones(const fs::path& sys, bool topLevel) {
    std::vector<RaplZone> zones;
    std::error_code ec;
    for (fs::directory_iterator it(sys / "class/powercap", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string id = it->path().filename().string();
        if (!id.starts_with("intel-rapl:")) continue;
        // Colons tell the levels apart: intel-rapl:0 has one, intel-rapl:0:1 has two. Asking for
        // one level at a time keeps a package and its own parts out of the same list.
        const bool isTop = std::count(id.begin(), id.end(), ':') == 1;
        if (isTop != topLevel) continue;
        auto name = SysfsRead::text(it->path() / "name");
        if (!name || !readable(it->path() / "energy_uj")) continue;
        zones.push_back({*name, it->path()});
    }
    // Directory order is unspecified; sorting keeps the joined source text, and the zone a
    // first-match search finds, the same from scan to scan.
    std::sort(zones.begin(), zones.end(), [](const RaplZone& a, const RaplZone& b) { return a.path < b.path; });
    return zones;
}

// An unreadable range is left absent, which makes the meter drop the interval in which this
// counter wraps. The zero is a placeholder until the first read replaces it.
EnergyMeter::Counter counterOf(const RaplZone& zone) {
    return {keep(zone.path / "energy_uj"), SysfsRead::unsignedValue(zone.path / "max_energy_range_uj"), 0};
}

}  // namespace

SysfsSensorKeys::SysfsSensorKeys(fs::path sysRoot, std::function<Clock::time_point()> now)
    : m_sys(std::move(sysRoot)), m_now(std::move(now)) {}

// A name that is not four characters long is silently dropped, and a repeated name replaces the
// earlier key.
void SysfsSensorKeys::add(const std::string& name, Key key) {
    if (auto code = smcCode(name)) m_keys[*code] = std::move(key);
}

void SysfsSensorKeys::scan() {
    // Dropping the old keys also drops their meters and kept files. addPowerKeys depends on the
    // empty map too, since it asks whether PGPR has been added.
    m_keys.clear();
    m_chipCount = 0;
    addTemperatureKeys();
    addPowerKeys();
}

void SysfsSensorKeys::addTemperatureKeys() {
    // Numbering runs per group across chips, not per chip: two nvme chips with one input each
    // become TH00 and TH01. Adding or removing a chip can therefore shift the later keys of its
    // group at the next scan.
    std::map<char, std::size_t> used;
    for (const auto& [n, chip] : numberedEntries(m_sys / "class/hwmon", "hwmon", "")) {
        ++m_chipCount;
        const std::string name = SysfsRead::text(chip / "name").value_or("");
        const char group = groupLetter(name, chip);
        for (const auto& [channel, input] : numberedEntries(chip, "temp", "_input")) {
            std::size_t& count = used[group];
            // Leaves this chip only; chips of other groups further on still get their keys.
            if (count >= maxKeysPerGroup) break;
            const std::array<char, 2> digits{static_cast<char>('0' + count / 10), static_cast<char>('0' + count % 10)};
            ++count;
            const std::string key = std::string("T") + group + digits[0] + digits[1];
            const std::string base = "temp" + std::to_string(channel);
            // Read raw: the label may carry anything the driver put there; the
            // name cleans it, and the chip folder stands in for a missing chip name.
            const std::string readingName = hwmonReadingName(
                name, chip.filename().string(), SysfsRead::text(chip / (base + "_label")).value_or(""), base);
            // The label is checked once per scan but the value at each read, so an open input
            // keeps its key and reports a failed read while it shows a limit.
            if (reportsSentinels(name, chip, channel)) {
                add(key, {[file = keep(input)]() -> std::optional<double> {
                              auto celsius = scaled(*file, 1000.0);
                              if (celsius && isSentinel(*celsius)) return std::nullopt;
                              return celsius;
                          },
                          input.string(), readingName});
                continue;
            }
            add(key, {[file = keep(input)] { return scaled(*file, 1000.0); }, input.string(), readingName});
        }
    }
}

void SysfsSensorKeys::addPowerKeys() {
    auto meterKey = [this](std::vector<EnergyMeter::Counter> counters, std::string source) {
        // The closure holds the meter by shared pointer, so copies of the key advance one common
        // baseline. Priming here lets the first read made at least 50 ms later return a figure.
        auto meter = std::make_shared<EnergyMeter>(std::move(counters), m_now);
        meter->prime();
        return Key{[meter] { return meter->watts(); }, std::move(source), {}};
    };

    std::vector<RaplZone> top = readableRaplZones(m_sys, true);
    std::vector<RaplZone> sub = readableRaplZones(m_sys, false);
    std::map<std::string, fs::path> hwmonByName;
    for (const auto& [n, chip] : numberedEntries(m_sys / "class/hwmon", "hwmon", "")) {
        // emplace keeps the first entry, so of two chips with the same name the lower-numbered
        // hwmon folder is used.
        if (auto name = SysfsRead::text(chip / "name")) hwmonByName.emplace(*name, chip);
    }

    // CPU package.
    std::vector<EnergyMeter::Counter> packages;
    std::string packageSource;
    // A machine with several processor packages gets one key: the meter sums their energy and the
    // source lists their files joined by " + ".
    for (const RaplZone& zone : top) {
        if (!zone.name.starts_with("package")) continue;
        packages.push_back(counterOf(zone));
        packageSource += (packageSource.empty() ? "" : " + ") + (zone.path / "energy_uj").string();
    }
    if (!packages.empty()) {
        add("PCPC", meterKey(std::move(packages), packageSource));
    } else {
        // Tried in order when no package counter is readable; a chip without power inputs passes
        // the turn to the next driver.
        for (const char* driver : {"zenpower", "fam15h_power"}) {
            auto chip = hwmonByName.find(driver);
            if (chip == hwmonByName.end()) continue;
            std::vector<File> inputs;
            for (const auto& [channel, input] : numberedEntries(chip->second, "power", "_input")) inputs.push_back(keep(input));
            if (inputs.empty()) continue;
            add("PCPC", {[inputs]() -> std::optional<double> {
                             double sum = 0;
                             for (const File& input : inputs) {
                                 auto watts = scaled(*input, 1e6);
                                 // One unreadable input voids the sum, since a partial total would
                                 // look like a genuine lower draw.
                                 if (!watts) return std::nullopt;
                                 sum += *watts;
                             }
                             return sum;
                         },
                         chip->second.string(),
                         {}});
            break;
        }
    }

    // GPU.
    if (auto chip = hwmonByName.find("amdgpu"); chip != hwmonByName.end()) {
        std::error_code ec;
        fs::path file = chip->second / "power1_average";
        // If neither file exists, no key is added here and the uncore counter below is tried.
        if (!fs::exists(file, ec)) file = chip->second / "power1_input";
        if (fs::exists(file, ec)) add("PGPR", {[kept = keep(file)] { return scaled(*kept, 1e6); }, file.string(), {}});
    }
    // Dereferencing is fine because a four-character name has a code.
    if (!contains(*smcCode("PGPR"))) {
        auto uncore = std::find_if(sub.begin(), sub.end(), [](const RaplZone& zone) { return zone.name == "uncore"; });
        // Only the first uncore zone in path order is metered; others are not summed in.
        if (uncore != sub.end()) add("PGPR", meterKey({counterOf(*uncore)}, (uncore->path / "energy_uj").string()));
    }

    // Whole system.
    auto psys = std::find_if(top.begin(), top.end(), [](const RaplZone& zone) { return zone.name == "psys"; });
    if (psys != top.end()) {
        add("PSTR", meterKey({counterOf(*psys)}, (psys->path / "energy_uj").string()));
        // With a psys counter the batteries are not looked at, so the key has one source.
        return;
    }
    std::vector<fs::path> batteries;
    std::error_code ec;
    for (fs::directory_iterator it(m_sys / "class/power_supply", ec), end; !ec && it != end; it.increment(ec)) {
        // An unreadable type compares unequal to the text and is skipped as well.
        if (SysfsRead::text(it->path() / "type") != "Battery") continue;
        // Scope "Device" marks the battery of a peripheral, such as a wireless mouse, which says
        // nothing of this machine's draw. A supply without a scope file passes.
        if (SysfsRead::text(it->path() / "scope") == "Device") continue;
        batteries.push_back(it->path());
    }
    std::sort(batteries.begin(), batteries.end());
    if (batteries.empty()) return;
    std::string source;
    struct BatteryFiles {
        File status, power, current, voltage;
    };
    std::vector<BatteryFiles> files;
    for (const fs::path& battery : batteries) {
        source += (source.empty() ? "" : " + ") + battery.string();
        // All four are kept without checking that they exist; the closure finds out at each read
        // which of them answer.
        files.push_back({keep(battery / "status"), keep(battery / "power_now"), keep(battery / "current_now"),
                         keep(battery / "voltage_now")});
    }
    add("PSTR", {[files]() -> std::optional<double> {
                     // Only a discharging battery carries the whole machine; while
                     // charging its figure is the charge rate, not the system's draw.
                     bool any = false;
                     double sum = 0;
                     for (const BatteryFiles& battery : files) {
                         auto status = battery.status->read();
                         if (!status || SysfsRead::trim(*status) != "Discharging") continue;
                         std::optional<double> watts = scaled(*battery.power, 1e6);
                         if (!watts) {
                             // Some batteries report current and voltage instead of power: 1500000
                             // µA and 12000000 µV give 1.5 × 12 = 18 W.
                             auto current = scaled(*battery.current, 1e6);
                             auto voltage = scaled(*battery.voltage, 1e6);
                             if (current && voltage) watts = *current * *voltage;
                         }
                         if (!watts) continue;
                         any = true;
                         // Some drivers give a negative figure while discharging, which would
                         // otherwise cancel out another battery's share.
                         sum += std::fabs(*watts);
                     }
                     // On mains power the draw is unknown, so read() fails instead of claiming 0
                     // W.
                     if (!any) return std::nullopt;
                     return sum;
                 },
                 source,
                 {}});
}

std::vector<std::uint32_t> SysfsSensorKeys::keys() const {
    std::vector<std::uint32_t> codes;
    codes.reserve(m_keys.size());
    for (const auto& [code, key] : m_keys) codes.push_back(code);
    return codes;
}

SmcReply<SmcKeyInfo> SysfsSensorKeys::keyInfo(std::uint32_t key) const {
    if (!contains(key)) return {SmcStatus::keyNotFound, {}};
    // One answer fits each key because read() packs values through floatBytes, which yields four
    // bytes.
    return {SmcStatus::ok, {4, fltType, smcAttributeReadable}};
}

SmcReply<std::vector<std::uint8_t>> SysfsSensorKeys::read(std::uint32_t key) {
    auto it = m_keys.find(key);
    if (it == m_keys.end()) return {SmcStatus::keyNotFound, {}};
    auto value = it->second.read();
    if (!value || !std::isfinite(*value)) return {SmcStatus::readFailed, {}};
    return {SmcStatus::ok, floatBytes(*value)};
}

std::string SysfsSensorKeys::source(std::uint32_t key) const {
    auto it = m_keys.find(key);
    return it == m_keys.end() ? std::string() : it->second.source;
}

std::string SysfsSensorKeys::name(std::uint32_t key) const {
    auto it = m_keys.find(key);
    return it == m_keys.end() ? std::string() : it->second.name;
}

}  // namespace Platform
