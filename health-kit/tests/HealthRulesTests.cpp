/*
 * Feeds hand-built inputs to HealthRules::evaluate and checks the items that come back. The small
 * builders fill the fields of a single rule and leave the rest at their defaults, which produce no
 * item, so a table row tests one rule in isolation. check() runs each row, while the later tests
 * combine several fields to cover list shortening, security flags and sort order. Items are looked
 * up by id, which joins a category and, where needed, a mount point, device or setting.
 */
#include <gtest/gtest.h>

#include "HealthKit/HealthRules.hpp"

namespace {

using namespace HealthKit;

// 64 bits wide, so that a product such as 20 * GiB does not overflow.
constexpr std::uint64_t GiB = 1ull << 30;

// The pointer refers into the given vector, so that vector must outlive it. An unknown id gives
// nullptr.
const HealthItem* find(const std::vector<HealthItem>& items, const std::string& id) {
    for (const auto& item : items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

// One table row. With a null id, level and action are not looked at, and their values in such rows
// are only fillers.
struct Expect {
    const char* name;
    HealthInput input;
    const char* id;  // nullptr: no item at all
    HealthLevel level;
    // Empty means that the item must offer no action, not that the action is ignored.
    std::optional<HealthAction> action;
};

// A null id demands an entirely empty result, which also catches items from unrelated rules.
// Otherwise only the named item is compared.
void check(const Expect& c) {
    const auto items = HealthRules::evaluate(c.input);
    if (!c.id) {
        EXPECT_TRUE(items.empty()) << c.name;
        return;
    }
    const HealthItem* item = find(items, c.id);
    // A fatal failure leaves only this function, so the remaining table rows still run.
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->level, c.level) << c.name;
    EXPECT_EQ(item->action, c.action) << c.name;
}

// Takes the free bytes first, while the struct stores the total before them. The mount point "/"
// leads to the id "space:/".
HealthInput volume(std::uint64_t freeBytes, std::uint64_t total, bool local = true) {
    HealthInput in;
    in.volumes.push_back({"/", local, total, freeBytes});
    return in;
}

// An attribute left empty stands for one the disk did not report, which differs from a reported 0.
// The hasAttributes flag is separate from the status: "Not Supported" without attributes gives no
// item, with them an ok one.
HealthInput disk(std::string status, bool attributes, std::optional<std::int64_t> wear = {},
                 std::optional<std::int64_t> spare = {}, std::optional<std::int64_t> errors = {}) {
    HealthInput in;
    DiskHealth d;
    d.device = "disk0";
    d.smartStatus = std::move(status);
    d.hasAttributes = attributes;
    d.wearPercent = wear;
    d.sparePercent = spare;
    d.mediaErrors = errors;
    in.disks.push_back(d);
    return in;
}

// The capacity is max in relation to design: 696 of 1000 is 69.6 %. The installed flag comes last
// here but first in the struct.
HealthInput battery(std::int64_t design, std::int64_t max, std::optional<std::string> condition = {},
                    bool installed = true) {
    HealthInput in;
    in.battery = BatteryHealth{installed, design, max, 300, std::move(condition)};
    return in;
}

// Either value may be absent. Without a pressure level there is no item, even with 20 GiB of swap,
// while critical pressure counts without any swap value.
HealthInput memory(std::optional<MemoryPressureLevel> pressure, std::optional<std::uint64_t> swap) {
    HealthInput in;
    in.memoryPressure = pressure;
    in.swapBytes = swap;
    return in;
}

// The load is judged relative to the core count: with 8 cores, 16 is exactly twice and still info,
// while 16.1 is a warning.
HealthInput load(double one, std::int64_t cores) {
    HealthInput in;
    in.loadOneMinute = one;
    in.logicalCores = cores;
    return in;
}

// Converts to seconds, so 14 days become 1,209,600.
HealthInput uptimeDays(double days) {
    HealthInput in;
    in.uptimeSeconds = days * 86400;
    return in;
}

HealthInput thermal(ThermalLevel level) {
    HealthInput in;
    in.thermal = level;
    return in;
}

// Most rows sit on or just beside a threshold, so changing a comparison from "below" to "at most"
// makes a row fail.
TEST(HealthRules, LevelsAndActionsPerRule) {
    using L = HealthLevel;
    using A = HealthAction;
    // Free space of exactly 5 % is a warning and 4.9 % is critical. Wear counts from the limit
    // itself, 75 for a warning and 90 for critical. Swap of exactly 2 GiB is still ok, and one
    // byte more is info. The condition text is matched regardless of case and outweighs the
    // figures, as "Replace Soon" is critical at full capacity.
    const Expect cases[] = {
        {"5 % free", volume(5, 100), "space:/", L::warning, A::openCleaner},
        {"4.9 % free", volume(49, 1000), "space:/", L::critical, A::openCleaner},
        {"10 % free", volume(10, 100), "space:/", L::info, A::openCleaner},
        {"20 % free", volume(20, 100), "space:/", L::ok, std::nullopt},
        {"network volume", volume(1, 100, false), nullptr, L::ok, std::nullopt},
        {"zero total", volume(0, 0), nullptr, L::ok, std::nullopt},
        {"no attributes, not supported", disk("Not Supported", false), nullptr, L::ok, std::nullopt},
        {"no attributes, no status", disk("", false), nullptr, L::ok, std::nullopt},
        {"attributes, not supported", disk("Not Supported", true), "smart:disk0", L::ok, std::nullopt},
        {"healthy disk", disk("Verified", true, 74, 50, 0), "smart:disk0", L::ok, std::nullopt},
        {"wear 75", disk("Verified", true, 75), "smart:disk0", L::warning, std::nullopt},
        {"wear 90", disk("Verified", true, 90), "smart:disk0", L::critical, std::nullopt},
        {"spare 49", disk("Verified", true, {}, 49), "smart:disk0", L::warning, std::nullopt},
        {"spare 19", disk("Verified", true, {}, 19), "smart:disk0", L::critical, std::nullopt},
        {"one media error", disk("Verified", true, {}, {}, 1), "smart:disk0", L::warning, std::nullopt},
        {"failing status", disk("Failing", false, 1, 100, 0), "smart:disk0", L::critical, std::nullopt},
        {"69.6 % capacity", battery(1000, 696), "battery", L::critical, A::openBattery},
        {"90 % capacity", battery(100, 90), "battery", L::ok, std::nullopt},
        {"85 % capacity", battery(100, 85), "battery", L::info, A::openBattery},
        {"design 0", battery(0, 90), "battery", L::ok, std::nullopt},
        {"service condition", battery(0, 90, "SERVICE Recommended"), "battery", L::critical, A::openBattery},
        {"replace condition", battery(100, 100, "Replace Soon"), "battery", L::critical, A::openBattery},
        {"battery not installed", battery(100, 50, {}, false), nullptr, L::ok, std::nullopt},
        {"nominal", thermal(ThermalLevel::nominal), "thermal", L::ok, std::nullopt},
        {"serious", thermal(ThermalLevel::serious), "thermal", L::warning, A::openSensors},
        {"no pressure, lots of swap", memory(std::nullopt, 20 * GiB), nullptr, L::ok, std::nullopt},
        {"normal, 2 GiB", memory(MemoryPressureLevel::normal, 2 * GiB), "memory", L::ok, std::nullopt},
        {"normal, 2 GiB + 1", memory(MemoryPressureLevel::normal, 2 * GiB + 1), "memory", L::info, A::openOptimize},
        {"normal, 9 GiB", memory(MemoryPressureLevel::normal, 9 * GiB), "memory", L::warning, A::openOptimize},
        {"warning, 3 GiB", memory(MemoryPressureLevel::warning, 3 * GiB), "memory", L::warning, A::openOptimize},
        {"critical, no swap", memory(MemoryPressureLevel::critical, std::nullopt), "memory", L::critical,
         A::openOptimize},
        {"load = cores", load(8, 8), "load", L::ok, std::nullopt},
        {"load = 2 × cores", load(16, 8), "load", L::info, std::nullopt},
        {"load above 2 × cores", load(16.1, 8), "load", L::warning, std::nullopt},
        {"13.9 days", uptimeDays(13.9), nullptr, L::ok, std::nullopt},
        {"14 days", uptimeDays(14), "uptime", L::info, std::nullopt},
        {"30 days", uptimeDays(30), "uptime", L::warning, std::nullopt},
    };
    for (const Expect& c : cases) check(c);

    const auto rounded = HealthRules::evaluate(battery(1000, 696));
    // The percentage in the finding is rounded, so 69.6 becomes 70.
    EXPECT_EQ(std::get<Finding::BatteryHealth>(rounded.at(0).finding).capacityPercent, 70);
    // A design capacity of 0 allows no ratio, so the percentage stays empty although the item
    // itself exists.
    EXPECT_FALSE(std::get<Finding::BatteryHealth>(HealthRules::evaluate(battery(0, 90)).at(0).finding).capacityPercent);
}

// The count covers all seven zombies, while the names stop after the first five.
TEST(HealthRules, ZombiesAndSecurity) {
    HealthInput in;
    in.zombieProcessNames = {"a", "b", "c", "d", "e", "f", "g"};
    in.security = SecurityState{};
    // Only the firewall is decided. The other three flags stay undetermined, and just one of them
    // gets a reason, so the loop below also covers flags without one.
    in.security->firewall = false;
    in.security->reasons[SecuritySetting::systemIntegrityProtection] = "no EFI firmware";
    const auto items = HealthRules::evaluate(in);
    const auto& zombies = std::get<Finding::Zombies>(find(items, "zombies")->finding);
    EXPECT_EQ(zombies.count, 7);
    EXPECT_EQ(zombies.names, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(find(items, "zombies")->level, HealthLevel::warning);

    // A firewall that is off ranks no higher than an unknown flag, unlike the other settings,
    // which become warnings when off.
    for (const char* id : {"security:systemIntegrityProtection", "security:fileVault", "security:gatekeeper",
                           "security:firewall"})
        EXPECT_EQ(find(items, id)->level, HealthLevel::info) << id << ": undetermined and firewall off are info";
    EXPECT_EQ(std::get<Finding::Security>(find(items, "security:systemIntegrityProtection")->finding).reason,
              "no EFI firmware");

    // The fourth value is the firewall, now on, and the reasons are empty. The zombies are still
    // in the input but do not affect the lookups by id.
    in.security = SecurityState{false, false, false, true, {}};
    const auto off = HealthRules::evaluate(in);
    EXPECT_EQ(find(off, "security:systemIntegrityProtection")->level, HealthLevel::warning);
    EXPECT_EQ(find(off, "security:fileVault")->level, HealthLevel::warning);
    EXPECT_EQ(find(off, "security:gatekeeper")->level, HealthLevel::warning);
    EXPECT_EQ(find(off, "security:firewall")->level, HealthLevel::ok);
}

TEST(HealthRules, SortsBySeverityThenCategoryThenId) {
    HealthInput in;
    // The figures are total, then free, so the volumes have 4, 3 and 50 % left. The first two are
    // critical and listed in the opposite order to the expected one, so keeping the input order
    // would fail.
    in.volumes = {{"/Volumes/Data", true, 100, 4}, {"/", true, 100, 3}, {"/Volumes/Backup", true, 100, 50}};
    in.battery = BatteryHealth{true, 100, 75, 10, std::nullopt};
    in.loadOneMinute = 100;
    in.logicalCores = 4;
    in.thermal = ThermalLevel::nominal;
    std::vector<std::string> ids;
    for (const auto& item : HealthRules::evaluate(in)) ids.push_back(item.id);
    // The two critical volumes tie on level and category, so the id decides. The volume with 50 %
    // free comes after the load warning although it shares the category of the first two, because
    // severity outranks category.
    EXPECT_EQ(ids, (std::vector<std::string>{"space:/", "space:/Volumes/Data", "battery", "load", "space:/Volumes/Backup",
                                             "thermal"}));
}

}  // namespace
