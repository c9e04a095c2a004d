/*
 * Checks how the monitoring settings load from, save to and survive damage in a key-value store
 * kept in a JSON file. Each test gets its own store in a temporary directory. A MonitoringSettings
 * object reads the store when constructed, so bad values have to be planted before that. Its
 * setters write back at once, and observers hear only about real changes. reopen() reads the same
 * file through a second store to prove that values reached the disk.
 */
#include <gtest/gtest.h>

#include <Platform/UserDefaults.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "HealthKit/MonitoringSettings.hpp"

namespace {

using namespace HealthKit;
using MonitorKit::MenuBarReadout;
using Field = MonitoringSettings::Field;

// Alerts are stored as raw data, so expected JSON is compared byte by byte, including key order
// and spacing.
std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

class MonitoringSettingsTest : public ::testing::Test {
protected:
    // The process id and test name keep parallel runs apart, and removing the directory first
    // clears leftovers. The table test also calls this again to get an empty store for each row.
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("health-settings-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        store = std::make_unique<Platform::UserDefaults>(m_dir / "defaults.json");
    }
    void TearDown() override {
        // The store is destroyed before its directory is removed.
        store.reset();
        std::filesystem::remove_all(m_dir);
    }
    /// A fresh store over the same file, as the next launch would see it.
    std::unique_ptr<Platform::UserDefaults> reopen() { return std::make_unique<Platform::UserDefaults>(m_dir / "defaults.json"); }

    std::unique_ptr<Platform::UserDefaults> store;

private:
    std::filesystem::path m_dir;
};

TEST_F(MonitoringSettingsTest, EmptyStoreGivesDefaults) {
    MonitoringSettings settings(*store);
    // These defaults are also what a damaged value falls back to in the tests below.
    EXPECT_EQ(settings.profile(), SamplingProfile::standard);
    EXPECT_EQ(settings.alerts(), AlertSettings{});
    EXPECT_TRUE(settings.notificationsEnabled());
    EXPECT_FALSE(settings.soundEnabled());
    EXPECT_EQ(settings.menuBarReadout(), MenuBarReadout::cpu);
    EXPECT_FALSE(store->contains(MonitoringSettings::profileKey)) << "loading writes nothing";
}

TEST_F(MonitoringSettingsTest, EachBadValueFallsBackAlone) {
    struct Case {
        const char* name;
        // Plain function pointers suffice because the lambdas capture nothing, and the pointer
        // type settles their auto parameters.
        void (*store)(Platform::UserDefaults&);
        void (*check)(const MonitoringSettings&);
    };
    // A value is ignored when its type is wrong as well as when its text is unknown. The same
    // alert JSON has no effect as a string but sets the CPU threshold to 50 as data.
    const Case cases[] = {
        {"profile in another case",
         [](auto& d) { d.setString(MonitoringSettings::profileKey, "Diagnostic"); },
         [](const auto& s) { EXPECT_EQ(s.profile(), SamplingProfile::standard); }},
        {"profile stored as a number",
         [](auto& d) { d.setInteger(MonitoringSettings::profileKey, 2); },
         [](const auto& s) { EXPECT_EQ(s.profile(), SamplingProfile::standard); }},
        {"exact profile",
         [](auto& d) { d.setString(MonitoringSettings::profileKey, "diagnostic"); },
         [](const auto& s) { EXPECT_EQ(s.profile(), SamplingProfile::diagnostic); }},
        {"notifications stored as a string",
         [](auto& d) { d.setString(MonitoringSettings::notificationsKey, "false"); },
         [](const auto& s) { EXPECT_TRUE(s.notificationsEnabled()); }},
        {"sound stored as a string",
         [](auto& d) { d.setString(MonitoringSettings::soundKey, "true"); },
         [](const auto& s) { EXPECT_FALSE(s.soundEnabled()); }},
        {"unknown readout",
         [](auto& d) { d.setString(MonitoringSettings::readoutKey, "fans"); },
         [](const auto& s) { EXPECT_EQ(s.menuBarReadout(), MenuBarReadout::cpu); }},
        {"stored readout",
         [](auto& d) { d.setString(MonitoringSettings::readoutKey, "upload"); },
         [](const auto& s) { EXPECT_EQ(s.menuBarReadout(), MenuBarReadout::upload); }},
        {"alerts stored as a string, not data",
         [](auto& d) { d.setString(MonitoringSettings::alertsKey, R"({"enabled":[],"thresholds":["cpu",50]})"); },
         [](const auto& s) { EXPECT_EQ(s.alerts(), AlertSettings{}); }},
        {"stored alerts",
         [](auto& d) { d.setData(MonitoringSettings::alertsKey, bytes(R"({"enabled":[],"thresholds":["cpu",50]})")); },
         [](const auto& s) { EXPECT_EQ(s.alerts().threshold(AlertKind::cpu), 50); }},
    };
    for (const Case& c : cases) {
        // Starts each row with an empty store, or the "diagnostic" profile of one row would still
        // be there in the next.
        SetUp();
        // Sound is off by default, so reading true later proves that the stored value was loaded.
        // It is written before the row's own value so that the sound row can replace it.
        store->setBool(MonitoringSettings::soundKey, true);
        c.store(*store);
        MonitoringSettings settings(*store);
        c.check(settings);
        // Rows are told apart by name: one that contains "sound" skips this check because it
        // damages that very key.
        if (std::string(c.name).find("sound") == std::string::npos) {
            EXPECT_TRUE(settings.soundEnabled()) << c.name << ": other fields load normally";
        }
    }
}

// Loading falls back to the defaults in memory but leaves the unreadable bytes alone. The first
// change to the alerts replaces them.
TEST_F(MonitoringSettingsTest, UndecodableAlertsStayStoredUntilTheNextSave) {
    const auto junk = bytes("{not json");
    store->setData(MonitoringSettings::alertsKey, junk);
    MonitoringSettings settings(*store);
    EXPECT_EQ(settings.alerts(), AlertSettings{});
    EXPECT_EQ(store->dataValue(MonitoringSettings::alertsKey), junk);

    settings.setAlertThreshold(AlertKind::temperature, 85);
    // Thresholds are a flat list in which each kind is followed by its value. Setting a threshold
    // does not enable the alert, so the first list stays empty.
    EXPECT_EQ(store->dataValue(MonitoringSettings::alertsKey),
              bytes(R"({"enabled":[],"thresholds":["temperature",85]})"));
}

TEST_F(MonitoringSettingsTest, EveryAssignmentWritesItsKeyButOnlyChangesNotify) {
    MonitoringSettings settings(*store);
    std::vector<Field> heard;
    settings.addObserver([&](Field f) { heard.push_back(f); });

    // These four calls repeat the default values, so no observer is called, yet each key must
    // appear in the store, where loading alone would not have put it.
    settings.setNotificationsEnabled(true);
    settings.setProfile(SamplingProfile::standard);
    settings.setMenuBarReadout(MenuBarReadout::cpu);
    settings.setAlerts({});
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(store->boolValue(MonitoringSettings::notificationsKey), true);
    EXPECT_EQ(store->stringValue(MonitoringSettings::profileKey), "standard");
    EXPECT_EQ(store->stringValue(MonitoringSettings::readoutKey), "cpu");
    EXPECT_EQ(store->dataValue(MonitoringSettings::alertsKey), bytes(R"({"enabled":[],"thresholds":[]})"));

    settings.setSoundEnabled(true);
    settings.setProfile(SamplingProfile::powerSaver);
    settings.setMenuBarReadout(MenuBarReadout::download);
    settings.setAlertEnabled(AlertKind::processCPU, true);
    // One notification per change, in call order. Enabling a single alert is reported as a change
    // to the alerts as a whole.
    EXPECT_EQ(heard, (std::vector<Field>{Field::soundEnabled, Field::profile, Field::menuBarReadout, Field::alerts}));

    // The first store is still open here, so the values must have been written by the setters and
    // not on destruction.
    const auto next = reopen();
    MonitoringSettings reloaded(*next);
    EXPECT_TRUE(reloaded.soundEnabled());
    EXPECT_EQ(reloaded.profile(), SamplingProfile::powerSaver);
    EXPECT_EQ(reloaded.menuBarReadout(), MenuBarReadout::download);
    EXPECT_TRUE(reloaded.alerts().isEnabled(AlertKind::processCPU));
}

TEST_F(MonitoringSettingsTest, UnencodableThresholdKeepsTheStoredAlerts) {
    MonitoringSettings settings(*store);
    settings.setAlertThreshold(AlertKind::cpu, 80);
    const auto saved = store->dataValue(MonitoringSettings::alertsKey);
    // JSON has no infinity, so these alerts cannot be encoded. The earlier bytes with the CPU
    // threshold must remain instead of being replaced by something empty or partial.
    settings.setAlertThreshold(AlertKind::battery, std::numeric_limits<double>::infinity());
    EXPECT_EQ(store->dataValue(MonitoringSettings::alertsKey), saved);
}

}  // namespace
