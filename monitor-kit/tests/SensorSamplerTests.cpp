/*
 * Tests how sensor keys are classified and how one sampling pass turns controller readings into a
 * snapshot, with a reason for each source that gives none. The fixture fills a simulated
 * controller and opens one client over it; its tests then change keys between calls of sample(),
 * so the readings move while the client stays the same. The other tests call the key rules
 * directly, sample without a client, or build statuses and snapshots by hand. Many expected values
 * sit on either side of a limit, so a shifted limit shows up as a failure.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "MonitorKit/SMCSensorRules.hpp"
#include "MonitorKit/SensorSampler.hpp"
#include "MonitorKit/SensorSnapshot.hpp"
#include "SmcTestSupport.hpp"

using namespace MonitorKit;
using Reason = SensorUnavailableReason;

namespace {

// The rules are case-sensitive: Tp09 is a performance core, while tp00 matches no group and ends
// up under other.
TEST(SMCSensorRules, GroupsAndLabels) {
    // A well-known key keeps its fixed label; any other key takes the platform's
    // name of the sensor, and the group and key only when there is none.
    struct Case {
        const char* key;
        TemperatureGroup group;
        const char* label;
        const char* sensorName;
        // Label expected once sensorName is passed as well. Empty means the plain label is
        // expected again, as for Te05, whose sensor name is empty too.
        const char* named;
    };
    for (const Case& c : {
             Case{"TB0T", TemperatureGroup::battery, "Battery", "BAT0 \u00B7 temp1", "Battery"},
             Case{"TC0P", TemperatureGroup::other, "CPU", "", "CPU"},
             Case{"Ts0P", TemperatureGroup::other, "Enclosure", "", "Enclosure"},
             Case{"Tp09", TemperatureGroup::cpuPerformance, "CPU performance core", "coretemp \u00B7 Core 8",
                  "CPU performance core"},
             Case{"Tm0P", TemperatureGroup::memory, "Memory \u00B7 Tm0P", "", "Memory \u00B7 Tm0P"},
             Case{"TH0x", TemperatureGroup::storage, "Storage \u00B7 TH0x", "nvme \u00B7 Composite",
                  "nvme \u00B7 Composite"},
             Case{"TG1D", TemperatureGroup::gpu, "GPU \u00B7 TG1D", "", "GPU \u00B7 TG1D"},
             Case{"Te05", TemperatureGroup::cpuEfficiency, "CPU efficiency cores \u00B7 Te05", "", ""},
             Case{"TW00", TemperatureGroup::wireless, "Wi-Fi \u00B7 TW00", "iwlwifi_1 \u00B7 temp1",
                  "iwlwifi_1 \u00B7 temp1"},
             Case{"tp00", TemperatureGroup::other, "Other sensors \u00B7 tp00", "", ""},
         }) {
        EXPECT_EQ(SMCSensorRules::group(c.key), c.group) << c.key;
        EXPECT_EQ(SMCSensorRules::label(c.key), c.label) << c.key;
        EXPECT_EQ(SMCSensorRules::label(c.key, c.sensorName), *c.named ? c.named : c.label) << c.key;
    }
    // The fallback joins the group's title and the key, so two unknown sensors of one group can
    // still be told apart.
    EXPECT_EQ(SMCSensorRules::fallbackLabel("TA01"), "Other sensors \u00B7 TA01");
}

TEST(SMCSensorRules, CandidatesAndRanges) {
    EXPECT_TRUE(SMCSensorRules::isTemperatureCandidate("TC0P", "sp78"));
    EXPECT_TRUE(SMCSensorRules::isTemperatureCandidate("Tg05", "flt "));
    // Tg05 passes with the same type, so it is the key that is refused here, not "flt ".
    EXPECT_FALSE(SMCSensorRules::isTemperatureCandidate("TCSP", "flt "));
    // TC0P is accepted as "sp78" above, so the type alone decides this one.
    EXPECT_FALSE(SMCSensorRules::isTemperatureCandidate("TC0P", "ui8 "));
    EXPECT_FALSE(SMCSensorRules::isTemperatureCandidate("FC0P", "sp78"));
    // A key must be exactly four characters; a valid beginning is not enough.
    EXPECT_FALSE(SMCSensorRules::isTemperatureCandidate("TC0PX", "sp78"));
    // Adoption takes a tighter range than reporting. A sensor at 125.1 is not taken on, but one
    // already adopted may climb to 130.0 and still be shown.
    EXPECT_TRUE(SMCSensorRules::isAdoptable(10.0));
    EXPECT_FALSE(SMCSensorRules::isAdoptable(125.1));
    EXPECT_TRUE(SMCSensorRules::isReportable(130.0));
    EXPECT_FALSE(SMCSensorRules::isReportable(130.1));
    EXPECT_FALSE(SMCSensorRules::isReportable(4.9));
    // NaN compares false with every number, so a check written as "below the minimum or above the
    // maximum" would let it through.
    EXPECT_FALSE(SMCSensorRules::isReportable(std::nan("")));
}

TEST(TemperatureGroup, RawValuesAndOrder) {
    EXPECT_EQ(temperatureGroup("wifi"), std::nullopt);
    EXPECT_EQ(temperatureGroup("wireless"), TemperatureGroup::wireless);
    EXPECT_EQ(rawValue(TemperatureGroup::cpuPerformance), "cpuPerformance");
    // The comparison follows the order of the enumerators, so moving one changes how groups sort.
    EXPECT_LT(TemperatureGroup::storage, TemperatureGroup::battery);
    // The catch-all group closes the list; a new group has to go in front of it.
    EXPECT_EQ(allTemperatureGroups.back(), TemperatureGroup::other);
}

// Fan 0 has a speed and both limits, fan 1 only a speed, and no power key exists, so tests can
// tell a partial reading from an absent one.
class SensorSamplerTest : public ::testing::Test {
protected:
    void SetUp() override {
        smc.setKey("FNum", "ui8 ", {2});
        smc.setKey("F0Ac", "fpe2", TestSupport::fpe2(1200));
        smc.setKey("F0Mn", "fpe2", TestSupport::fpe2(1000));
        smc.setKey("F0Mx", "fpe2", TestSupport::fpe2(6000));
        smc.setKey("F1Ac", "fpe2", TestSupport::fpe2(1500));
        // 0x2D00 is 11520, and 11520 / 256 = 45.0 °C.
        smc.setKey("TC0P", "sp78", {0x2D, 0x00});
        client = TestSupport::clientOver(smc);
    }
    // Reads afresh on each call but through the same client, so keys adopted by an earlier call
    // still apply. The false means not sandboxed.
    SensorSnapshot sample() { return SensorSampler::sample(client.get(), false); }

    // Must be declared before client: members are destroyed in reverse order, and the client's
    // transport holds a reference to this object.
    Platform::SimulatedSmc smc;
    std::unique_ptr<SMCClient> client;
};

TEST_F(SensorSamplerTest, ReadsFansTemperaturesAndStatus) {
    auto snapshot = sample();
    ASSERT_EQ(snapshot.fans.size(), 2u);
    EXPECT_EQ(snapshot.fans[0], (FanReading{0, 1200, 1000, 6000}));
    EXPECT_EQ(snapshot.fans[1], (FanReading{1, 1500, std::nullopt, std::nullopt})) << "missing limits do not drop a fan";
    ASSERT_EQ(snapshot.temperatures.size(), 1u);
    EXPECT_EQ(snapshot.temperatures[0], (TemperatureReading{"TC0P", "CPU", 45.0, TemperatureGroup::other}));
    EXPECT_EQ(snapshot.power, std::nullopt);
    // An empty entry means the source works. Only the two power entries carry a reason, since the
    // fixture sets no power key.
    EXPECT_EQ(snapshot.status, (SensorStatus{std::nullopt, std::nullopt, Reason::notExposedByThisMac,
                                             Reason::notExposedByThisMac, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_FALSE(snapshot.gpu);
    EXPECT_TRUE(snapshot.topProcesses.empty());
}

TEST_F(SensorSamplerTest, FanCountAndSpeedBounds) {
    // The upper speed limit is exclusive: 20000 drops the fan, 19999.5 keeps it.
    smc.setKey("F1Ac", "flt ", TestSupport::floatBytes(20000.0f));
    EXPECT_EQ(sample().fans.size(), 1u);
    smc.setKey("F1Ac", "flt ", TestSupport::floatBytes(19999.5f));
    EXPECT_EQ(sample().fans.size(), 2u);
    smc.setKey("F1Ac", "flt ", TestSupport::floatBytes(-1.0f));
    EXPECT_EQ(sample().fans.size(), 1u);
    smc.setFault("F1Ac", Platform::SimulatedSmc::Fault::read);
    // 900 lies below fan 0's own minimum of 1000, and the fan is still reported: the limits are
    // passed on, not used as a filter.
    smc.setKey("F0Ac", "fpe2", TestSupport::fpe2(900));
    auto gaps = sample();
    ASSERT_EQ(gaps.fans.size(), 1u);
    // A fan keeps the index of its keys, whichever other fans are left out.
    EXPECT_EQ(gaps.fans[0].index, 0);

    smc.setKey("FNum", "ui8 ", {10});
    // All ten fans are given speeds from 1000 to 1009, well inside the range, so the 8 comes from
    // the cap on the number of fans.
    for (int i = 0; i < 10; ++i) smc.setKey("F" + std::to_string(i) + "Ac", "fpe2", TestSupport::fpe2(1000 + i));
    EXPECT_EQ(sample().fans.size(), 8u);
    smc.setKey("FNum", "ui8 ", {0});
    auto none = sample();
    EXPECT_TRUE(none.fans.empty());
    // A count of zero is an answer in itself: the speed keys are still there, but no fan is read
    // and the reason is "not present" rather than "not exposed".
    EXPECT_EQ(none.status.fans, Reason::notPresentOnThisMac);
    smc.setKey("FNum", "flt ", TestSupport::floatBytes(1e30f));  // absurd count: still at most 8, no overflow
    EXPECT_EQ(sample().fans.size(), 8u);
}

TEST_F(SensorSamplerTest, PowerBoundsAndStatus) {
    struct Case {
        float pcpc, pgpr, pstr;
        // Expected watts, empty where the reading must be refused.
        std::optional<double> cpu, total;
    };
    // Both upper limits are exclusive: 999.9 passes and 1000 fails for the CPU, 1999 passes and
    // 2000 fails for the total. The last row shows that a refused CPU value leaves the total of
    // 12.5 standing.
    for (const Case& c : {Case{999.9f, -1, 1999, 999.9f, 1999.0}, Case{1000.0f, -1, 2000, std::nullopt, std::nullopt},
                          Case{-0.5f, -1, 12.5f, std::nullopt, 12.5}}) {
        smc.setKey("PCPC", "flt ", TestSupport::floatBytes(c.pcpc));
        smc.setKey("PGPR", "flt ", TestSupport::floatBytes(c.pgpr));
        smc.setKey("PSTR", "flt ", TestSupport::floatBytes(c.pstr));
        auto snapshot = sample();
        // With no usable value the whole power reading is absent, so the checks further down,
        // which dereference it, have to be skipped.
        if (!c.cpu && !c.total) {
            EXPECT_EQ(snapshot.power, std::nullopt);
            EXPECT_EQ(snapshot.status.systemPower, Reason::notExposedByThisMac);
            continue;
        }
        ASSERT_TRUE(snapshot.power) << c.pcpc;
        EXPECT_EQ(snapshot.power->cpuWatts.has_value(), c.cpu.has_value());
        if (c.cpu) {
            EXPECT_NEAR(*snapshot.power->cpuWatts, *c.cpu, 1e-3);
        }
        // 1999 and 12.5 are exact in a float, so equality is enough here.
        EXPECT_EQ(snapshot.power->totalWatts, c.total);
        EXPECT_EQ(snapshot.power->gpuWatts, std::nullopt);
        EXPECT_EQ(snapshot.status.systemPower, std::nullopt);
        // System and component power are judged apart: in the last row the total is there while
        // the component entry still needs a reason.
        EXPECT_EQ(snapshot.status.componentPower, c.cpu ? std::nullopt : std::optional(Reason::notExposedByThisMac));
    }
}

TEST_F(SensorSamplerTest, AdoptedKeysComeAndGoWithTheirReadings) {
    ASSERT_EQ(sample().temperatures.size(), 1u);  // discovery adopted TC0P at 45 °C
    // 0x04E6 is 1254, and 1254 / 256 is about 4.9, just under the reportable minimum.
    smc.setKey("TC0P", "sp78", {0x04, 0xE6});  // 4.9 °C
    auto cold = sample();
    EXPECT_TRUE(cold.temperatures.empty());
    EXPECT_EQ(cold.status.temperatures, Reason::notExposedByThisMac);
    // 0x0500 is 5.0 °C, reportable but too low for adoption at 10. It can appear only because TC0P
    // stayed adopted while its reading was hidden.
    smc.setKey("TC0P", "sp78", {0x05, 0x00});
    EXPECT_EQ(sample().temperatures.size(), 1u);
}

TEST(SensorSampler, WithoutTheControllerEverySourceGivesOneReason) {
    auto unavailable = SensorSampler::sample(nullptr, false);
    EXPECT_EQ(unavailable.status, SensorStatus::make(true, false, false, 0, 0, std::nullopt));
    EXPECT_EQ(unavailable.status.coreFrequency, Reason::smcUnavailable);
    EXPECT_FALSE(unavailable.hasAnyReading());
    // The sandbox outranks the missing controller when both apply.
    EXPECT_EQ(SensorSampler::sample(nullptr, true).status.gpu, Reason::sandboxed);
}

TEST(SensorStatus, Make) {
    // The single wattage given, 1.5, counts neither as system nor as component power, so both
    // entries keep their reason. No fans means "not present", while twelve temperatures need no
    // reason.
    auto aneOnly = SensorStatus::make(true, false, true, 0, 12, PowerReading{std::nullopt, std::nullopt, 1.5, std::nullopt});
    EXPECT_EQ(aneOnly, (SensorStatus{Reason::notPresentOnThisMac, std::nullopt, Reason::notExposedByThisMac,
                                     Reason::notExposedByThisMac, std::nullopt, std::nullopt, std::nullopt}));
    // Being sandboxed overrides the counts: three fans and three temperatures change nothing.
    auto closed = SensorStatus::make(true, true, false, 3, 3, std::nullopt);
    EXPECT_EQ(closed, (SensorStatus{Reason::sandboxed, Reason::sandboxed, Reason::sandboxed, Reason::sandboxed,
                                    Reason::sandboxed, Reason::sandboxed, Reason::sandboxed}));
    EXPECT_EQ(SensorStatus::make(false, false, true, 1, 1, std::nullopt).ane, Reason::unsupportedPlatform);
}

TEST(SensorStatus, SandboxFromEnvironmentOrFlatpakMarker) {
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");
    EXPECT_FALSE(SensorStatus::isSandboxed("/nonexistent/.flatpak-info"));
    // Any existing file can act as the marker. If __FILE__ is a relative path, the test must run
    // from a directory where it resolves.
    EXPECT_TRUE(SensorStatus::isSandboxed(std::string(__FILE__)));
    ::setenv("APP_SANDBOX_CONTAINER_ID", "", 1);
    // The marker path does not exist here, so the variable alone decides. It is removed afterwards
    // because later tests in the process share the environment.
    EXPECT_TRUE(SensorStatus::isSandboxed("/nonexistent/.flatpak-info"));
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");
}

TEST(SensorSnapshot, SummariesHottestAndFreshness) {
    SensorSnapshot snapshot;
    snapshot.processGroups.push_back({});
    EXPECT_FALSE(snapshot.hasAnyReading()) << "groups alone are no reading";

    snapshot.temperatures = {{"Tp01", "a", 50, TemperatureGroup::cpuPerformance},
                             {"Tp02", "b", 60, TemperatureGroup::cpuPerformance},
                             {"TZ00", "c", 40, TemperatureGroup::other}};
    auto summaries = snapshot.temperatureSummaries();
    ASSERT_EQ(summaries.size(), 2u);
    // Two sensors at 50 and 60: count 2, lowest 50, mean 55, highest 60.
    EXPECT_EQ(summaries[0], (TemperatureGroupSummary{TemperatureGroup::cpuPerformance, 2, 50, 55, 60}));
    EXPECT_EQ(summaries[1], (TemperatureGroupSummary{TemperatureGroup::other, 1, 40, 40, 40}));

    snapshot.temperatures = {{"T1", "", 71.0, TemperatureGroup::other},
                             {"T2", "", 83.5, TemperatureGroup::other},
                             {"T3", "", 83.5, TemperatureGroup::other}};
    // T2 and T3 tie at 83.5 and the earlier one wins, so the choice does not flip between equal
    // sensors.
    EXPECT_EQ(snapshot.hottest()->key, "T2");
    EXPECT_FALSE(SensorSnapshot{}.hottest());

    const auto taken = std::chrono::steady_clock::now();
    snapshot.monotonicTime = taken;
    // Exactly six seconds still counts as fresh; one microsecond more does not.
    EXPECT_FALSE(snapshot.isStale(taken + std::chrono::seconds(6)));
    EXPECT_TRUE(snapshot.isStale(taken + std::chrono::seconds(6) + std::chrono::microseconds(1)));
    // A wall clock set back by an hour changes nothing: freshness is monotonic.
    snapshot.timestamp = std::chrono::system_clock::now() + std::chrono::hours(1);
    EXPECT_FALSE(snapshot.isStale(taken + std::chrono::seconds(1)));
}

}  // namespace
