// The health screen: the texts and order of the check-up findings, the view model over
// a fixture center and a temporary settings store (check-up start, field enablement,
// thresholds, alerts, export), the screen over a real monitoring center fed by hand
// (alerts, clearing, thresholds, export, check-up), and the QML screen over fixture
// findings of every level and category and over the live monitoring of this machine.
// With $ZELKOR_SCREENSHOT_DIR set each state is saved there as a PNG.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <BaseKit/ByteFormat.hpp>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>

#include "DesktopSaveChooser.hpp"
#include "HealthCenter.hpp"
#include "HealthFormat.hpp"
#include "HealthKit/HealthProbes.hpp"
#include "HealthKit/HealthRules.hpp"
#include "HealthKit/HistoryCSV.hpp"
#include "HealthViewModel.hpp"
#include "MenuBarController.hpp"
#include "MonitorKit/SystemFacts.hpp"
#include "MonitoringCenter.hpp"
#include "MonitoringFakes.hpp"
#include "OverviewFormat.hpp"
#include "Platform/DesktopBus.hpp"
#include "PrivateSessionBus.hpp"
#include "QmlTestSupport.hpp"
#include "TempDefaults.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace HealthKit;
using namespace std::chrono_literals;

namespace {

// Leaving out `action` gives a finding that offers no button. Inside the HealthScreen fixture the
// member `item(const char*)` hides this helper, so the tests there take their findings from
// fixtureFindings().
HealthItem item(std::string id, HealthCategory category, HealthLevel level, HealthFinding finding,
                std::optional<HealthAction> action = std::nullopt) {
    return {std::move(id), category, level, std::move(finding), action};
}

// Findings of every level and category, as the rules deliver them.
std::vector<HealthItem> fixtureFindings() {
    // Twelve findings over six categories, and several tests count on them: storage has three
    // rows, and five findings above ok name an action (the critical volume, battery, thermal,
    // memory and uptime). "/home" names one too but is ok, so it must show no button. Adding or
    // changing an entry here changes those numbers.
    return {
        item("space:/", HealthCategory::storage, HealthLevel::critical, Finding::VolumeSpace{"/", 4'200'000'000, 256'000'000'000},
             HealthAction::openCleaner),
        item("space:/home", HealthCategory::storage, HealthLevel::ok, Finding::VolumeSpace{"/home", 0, 0}, HealthAction::openDiskAnalyzer),
        item("smart:nvme0n1", HealthCategory::storage, HealthLevel::warning,
             Finding::DiskSMART{"/dev/nvme0n1", "", 91, 12, 3, 48.0, "FAILING"}),
        item("battery", HealthCategory::battery, HealthLevel::info, Finding::BatteryHealth{78, 612, std::string("Service recommended")},
             HealthAction::openBattery),
        item("thermal", HealthCategory::thermal, HealthLevel::warning, Finding::ThermalState{ThermalLevel::serious, 91.4},
             HealthAction::openSensors),
        item("memory", HealthCategory::memory, HealthLevel::info, Finding::Memory{MemoryPressureLevel::warning, 3'400'000'000},
             HealthAction::openOptimize),
        item("load", HealthCategory::system, HealthLevel::ok, Finding::Load{1.37, 8}),
        item("zombies", HealthCategory::system, HealthLevel::info, Finding::Zombies{2, {"PID 812 (parent 1)", "PID 990 (parent 812)"}}),
        item("uptime", HealthCategory::system, HealthLevel::info, Finding::Uptime{41.6}, HealthAction::openOptimize),
        item("security:firewall", HealthCategory::security, HealthLevel::warning, Finding::Security{SecuritySetting::firewall, false, ""}),
        item("security:fileVault", HealthCategory::security, HealthLevel::info,
             Finding::Security{SecuritySetting::fileVault, std::nullopt, "no dm-crypt mapping"}),
        item("security:systemIntegrityProtection", HealthCategory::security, HealthLevel::ok,
             Finding::Security{SecuritySetting::systemIntegrityProtection, true, ""}),
    };
}

// The samples of the health library's golden CSV.
std::vector<HistorySample> goldenSamples() {
    auto at = [](long long ms) { return WallTime(std::chrono::milliseconds(ms)); };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<HistorySample> s(5);
    s[0].time = at(1741064767089);
    s[0].cpuFraction = 0.5;
    // The extra 999 µs put the time between two milliseconds, so the sample covers the part of a
    // time finer than the milliseconds the other samples use.
    s[1] = {at(1741064768089) + std::chrono::microseconds(999), 0.123456, 0.999999, 71.255, 12.5, 1234.5, 1235.5};
    // Infinities and NaN stand among ordinary numbers here, so the encoder's answer to values that
    // are not finite is part of the comparison with the golden file.
    s[2] = {at(1741064769000), 0.0, 1.0, inf, nan, -inf, 1e10};
    // One millisecond before the epoch, with values below zero: a conversion that assumes positive
    // times or fractions would show here.
    s[3] = {at(-1), -0.001, 0.62345, -5.0, 0.005, 0.5, 2.5};
    s[4] = {at(1709251199999), 0.33333333, std::nullopt, 100.0, std::nullopt, 999999.4999, std::nullopt};
    return s;
}

QByteArray goldenCsv() {
    // Finds the golden file relative to this source file, two folders up and into health-kit, so
    // the source tree has to be there when the tests run and not just when they are built.
    QFile file(QString::fromStdString(
        (std::filesystem::path(__FILE__).parent_path() / "../../health-kit/tests/fixtures/history-golden.csv").string()));
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. A missing file is reported here and the empty result then fails the
    // caller's comparison as well.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "golden CSV missing";
    return file.readAll();
}

// `n` counts minutes back from a fixed time, so event 0 is the newest. Tests that append events
// with rising `n` fill the log newest first.
AlertEvent event(int n, AlertKind kind, HealthLevel level, bool resolved, std::optional<double> value, double threshold,
                 std::optional<std::string> subject = std::nullopt) {
    AlertEvent e;
    e.id = EventId::random();
    e.time = WallTime(std::chrono::seconds(1'765'000'000 - n * 60));
    e.kind = kind;
    e.level = level;
    e.resolved = resolved;
    e.value = value;
    e.threshold = threshold;
    e.subject = std::move(subject);
    return e;
}

// A center that holds what a test puts in and counts check-up requests.
class FixtureCenter final : public HealthCenter {
public:
    explicit FixtureCenter(MonitoringSettings& settings) : m_settings(settings) {}
    const std::vector<HealthItem>& healthItems() const override { return items; }
    std::optional<WallTime> healthUpdatedAt() const override { return updatedAt; }
    bool isRefreshingHealth() const override { return refreshing; }
    const std::vector<AlertEvent>& alertLog() const override { return alerts; }
    const std::deque<HistorySample>& historySamples() const override { return samples; }
    MonitoringSettings& settings() const override { return m_settings; }
    void refreshHealth() override {
        // Counted before the check for a running check-up, so a test sees the request even when it
        // starts nothing. The state then stays at refreshing until the test calls finish().
        ++refreshRequests;
        if (refreshing) return;
        refreshing = true;
        emit changed();
    }
    void clearAlerts() override {
        alerts.clear();
        emit changed();
    }
    // Ends a running check-up with `found`.
    void finish(std::vector<HealthItem> found) {
        // Findings, time and flag are in place before changed() goes out, because a listener reads
        // them back from the center while it handles the signal.
        items = std::move(found);
        updatedAt = WallTime(std::chrono::seconds(1'765'000'000));
        refreshing = false;
        emit changed();
    }

    // Tests write these fields directly. That sends no signal, so a test that wants the model to
    // notice has to emit changed() itself afterwards.
    std::vector<HealthItem> items;
    std::optional<WallTime> updatedAt;
    bool refreshing = false;
    std::vector<AlertEvent> alerts;
    std::deque<HistorySample> samples;
    int refreshRequests = 0;

private:
    MonitoringSettings& m_settings;
};

// Exports through the screen to `file` and returns what was written (empty when
// nothing was).
QByteArray exported(HealthViewModel& model, const QString& file) {
    // For exports that should succeed: the message is checked here, before the file is read.
    // Failure cases call exportTo themselves and look at the message.
    model.exportTo(QUrl::fromLocalFile(file));
    EXPECT_EQ(model.exportMessage(), "Exported.");
    QFile written(file);
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

// Collects one field from each row of a category card, in row order. A row without that field
// gives an empty string rather than being left out, so positions still match the findings: "/home"
// without a button appears as "".
QStringList rowsOf(const QVariantMap& card, const char* field) {
    QStringList list;
    for (const QVariant& row : card.value("rows").toList()) list << row.toMap().value(field).toString();
    return list;
}

}  // namespace

// The battery's health line from each layout the kernel's battery drivers publish, read
// by the real readers and judged by the rules: whatever the battery leaves out, the
// line says what it knows and never reads "0 charge cycles" or nothing at all.
TEST(HealthFormat, TheBatteryLineSaysWhatEachDriverLayoutTells) {
    struct Layout {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        QString detail;
    };
    const QString unknown =
        QStringLiteral("Health unknown: the battery reports neither its capacity nor its charge cycles");
    // The percentage is the full capacity over the design capacity: 51000000 / 57000000 is 89 %,
    // and 3000000 / 4000000 is 75 %. The kernel's `capacity` file is the present charge, so 87, 50
    // or 64 there must not be shown as health. With no design figure the cycle count stands alone,
    // and with neither the line says the health is unknown.
    const std::vector<Layout> layouts{
        {"energy counters with a cycle count",
         {{"capacity", "87"},
          {"energy_full_design", "57000000"},
          {"energy_full", "51000000"},
          {"cycle_count", "412"}},
         QStringLiteral("89% of original capacity · 412 charge cycles")},
        {"energy counters only",
         {{"energy_now", "30000000"}, {"energy_full", "51000000"}, {"energy_full_design", "57000000"}},
         QStringLiteral("89% of original capacity")},
        {"charge counters only",
         {{"charge_now", "2000000"}, {"charge_full", "3000000"}, {"charge_full_design", "4000000"}},
         QStringLiteral("75% of original capacity")},
        {"a cycle count of its own and no design figure",
         {{"capacity", "50"}, {"cycle_count", "7"}},
         QStringLiteral("7 charge cycles")},
        {"only the charge in percent", {{"capacity", "64"}}, unknown},
        {"nothing but its status", {}, unknown},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // A fresh tree for each layout, so that no file written for one battery is still there for
        // the next.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const std::filesystem::path battery =
            std::filesystem::path(root.path().toStdString()) / "sys/class/power_supply/BAT0";
        std::filesystem::create_directories(battery);
        auto write = [&](const std::string& file, const std::string& text) {
            std::ofstream(battery / file) << text << "\n";
        };
        // These three files are written for every layout; `type` is what sets a battery apart from
        // a mains adapter in the kernel's power supply folder. The layouts differ just in the
        // counters added after them.
        write("type", "Battery");
        write("present", "1");
        write("status", "Discharging");
        for (const auto& [file, text] : layout.files) write(file, text);
        const Platform::SystemRoots roots{std::filesystem::path(root.path().toStdString()) / "proc",
                                          std::filesystem::path(root.path().toStdString()) / "sys",
                                          std::filesystem::path(root.path().toStdString()) / "etc"};
        const auto facts = MonitorKit::SystemFacts::battery(roots);
        ASSERT_TRUE(facts.isInstalled);
        HealthInput input;
        // Passes on what the reader found, with no condition text. The detail can then contain
        // nothing but capacity and cycles, or the sentence for unknown health.
        input.battery = BatteryHealth{facts.isInstalled, facts.designCapacity, facts.maxCapacity,
                                      facts.cycleCount, std::nullopt};
        QString detail;
        // The rules may return findings of other kinds too, so the battery's is picked by its
        // type. If there is none, `detail` stays empty and the comparison below fails.
        for (const HealthItem& item : HealthRules::evaluate(input))
            if (std::holds_alternative<Finding::BatteryHealth>(item.finding))
                detail = HealthFormat::findingDetail(item.finding);
        EXPECT_EQ(detail, layout.detail);
    }
}

TEST(HealthFormat, FindingTextsAndCategoryOrder) {
    // The sentences are English; so are the byte counts in them here, whatever the
    // interface language of the test process.
    const BaseKit::ByteFormat::CountWords interfaceWords = BaseKit::ByteFormat::countWords();
    BaseKit::ByteFormat::setCountWords({});
    struct Case {
        HealthFinding finding;
        QString title;
        QString detail;
    };
    // Numbers to trace: 50 GB of 200 GB is 25 %; a volume of size 0 gives 0 % instead of a
    // division by zero; 41.6 °C is written as 42, 99.5 as 100 and 30.4 days as 30. "/" is called
    // the startup disk and other volumes go by their path; a disk without a model name goes by its
    // device. An empty battery condition counts the same as none, and a security flag without a
    // value can't be determined.
    const std::vector<Case> cases{
        {Finding::VolumeSpace{"/", 50'000'000'000, 200'000'000'000}, "Startup disk",
         "50.0 GB free of 200.0 GB (25%)"},
        {Finding::VolumeSpace{"/srv/data", 10, 0}, "/srv/data", "10 bytes free of 0 bytes (0%)"},
        {Finding::DiskSMART{"/dev/sda", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            "Verified"},
         "/dev/sda", "SMART reports no problems"},
        {Finding::DiskSMART{"/dev/nvme0n1", "Samsung 990", 3, 100, 0, 41.6, "FAILING"}, "Samsung 990",
         "Wear 3% · Spare blocks 100% · Media errors 0 · 42 °C · SMART status: FAILING"},
        {Finding::BatteryHealth{std::nullopt, 12, std::nullopt}, "Battery health", "12 charge cycles"},
        {Finding::BatteryHealth{88, 300, std::string("Normal")}, "Battery health",
         "88% of original capacity · 300 charge cycles · Normal"},
        {Finding::BatteryHealth{88, std::nullopt, std::nullopt}, "Battery health",
         "88% of original capacity"},
        {Finding::BatteryHealth{std::nullopt, std::nullopt, std::nullopt}, "Battery health",
         "Health unknown: the battery reports neither its capacity nor its charge cycles"},
        {Finding::BatteryHealth{std::nullopt, std::nullopt, std::string()}, "Battery health",
         "Health unknown: the battery reports neither its capacity nor its charge cycles"},
        {Finding::ThermalState{ThermalLevel::fair, std::nullopt}, "Thermal state", "Slightly elevated"},
        {Finding::ThermalState{ThermalLevel::critical, 99.5}, "Thermal state",
         "Critical — the system is throttling hard · hottest sensor 100 °C"},
        {Finding::Memory{MemoryPressureLevel::critical, 2'500'000}, "Memory",
         "Pressure: Critical · Swap in use: 2.50 MB"},
        {Finding::Memory{MemoryPressureLevel::normal, std::nullopt}, "Memory", "Pressure: Normal"},
        {Finding::Load{3.14159, 16}, "System load", "3.14 on 16 logical cores"},
        {Finding::Zombies{1, {"PID 7 (parent 1)"}}, "Zombie processes", "1: \u2068PID 7 (parent 1)\u2069"},
        {Finding::Uptime{30.4}, "Long uptime", "30 days since the last restart"},
        {Finding::Security{SecuritySetting::gatekeeper, std::nullopt, "no LSM"},
         "Application control (AppArmor or SELinux)", "Couldn't be determined"},
        {Finding::Security{SecuritySetting::firewall, true, ""}, "Firewall", "On"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HealthFormat::findingTitle(c.finding), c.title);
        EXPECT_EQ(HealthFormat::findingDetail(c.finding), c.detail);
    }
    // The largest unsigned value is about 18.4 EB, twice what a signed 64-bit count can hold, so
    // the text stops at that type's maximum of 9.22 EB.
    EXPECT_EQ(HealthFormat::fileBytes(std::numeric_limits<std::uint64_t>::max()), "9.22 EB") << "clamped to the signed range";
    // The count words are shared by the whole process and have to be put back for later tests. The
    // checks above are EXPECTs, which do not leave the test on failure, so this line is still
    // reached.
    BaseKit::ByteFormat::setCountWords(interfaceWords);

    // Worst level first; equal worst levels keep the category order.
    std::vector<HealthCategory> order;
    for (const auto& [category, members] : HealthFormat::categories(fixtureFindings())) order.push_back(category);
    // Storage leads with its critical volume. Thermal and security both have a warning as their
    // worst finding and keep their category order; battery, memory and system reach no more than
    // info and follow in theirs.
    EXPECT_EQ(order, (std::vector<HealthCategory>{HealthCategory::storage, HealthCategory::thermal, HealthCategory::security,
                                                  HealthCategory::battery, HealthCategory::memory, HealthCategory::system}));
    EXPECT_EQ(HealthFormat::overallLevel({}), HealthLevel::ok);

    // Hardware sensors are never read faster than every 2 s, whatever the profile says.
    EXPECT_EQ(HealthFormat::samplingText(SamplingProfile::standard),
              "Samples every 1 s while a window is open and every 5 s otherwise. Hardware sensors are read every 2 s at most.");
    // At 3 s this profile already samples more slowly than the 2 s sensor limit, so the sentence
    // about hardware sensors is left out.
    EXPECT_EQ(HealthFormat::samplingText(SamplingProfile::powerSaver), "Samples every 3 s while a window is open and every 10 s otherwise.");
    EXPECT_EQ(HealthFormat::samplingText(SamplingProfile::diagnostic),
              "Samples every 0.5 s while a window is open and every 2 s otherwise. Hardware sensors are read every 2 s at most.");
}

// The members build on one another: the settings use the store, and the center refers to the
// settings. Keep this order. GoogleTest makes a new fixture for each test, so no setting carries
// over.
class HealthModel : public ::testing::Test {
protected:
    Testing::TempDefaults store;
    MonitoringSettings settings{store.store};
    FixtureCenter center{settings};
};

// On a German desktop one disk's free space once read "50.8 GB" on the overview and
// "49,4 GB" here: both screens now write the same figure with a decimal point.
TEST(HealthFormat, DiskFiguresMatchTheOverviewUnderAGermanLocale) {
    const QLocale previousLocale;
    // With a null locale setlocale just reports the current one. The answer is copied into a
    // string because later setlocale calls may overwrite the buffer it points to.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Null means this locale is not installed and the C locale stays as it was. The checks still
    // run with Qt's German default, and the test reports itself as skipped at the end to show that
    // half the condition was absent.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const std::uint64_t freeBytes = 49'400'000'000;
    EXPECT_EQ(HealthFormat::fileBytes(freeBytes), QStringLiteral("49.4 GB"));
    EXPECT_EQ(HealthFormat::fileBytes(freeBytes), OverviewFormat::fileBytes(freeBytes));
    // Both locales belong to the whole process. They are restored before the skip below, because
    // GTEST_SKIP returns from the test at once.
    QLocale::setDefault(previousLocale);
    std::setlocale(LC_ALL, previousC.c_str());
    if (!german) GTEST_SKIP() << "de_DE.UTF-8 is not generated (scripts/deps); only Qt's locale was German";
}

TEST_F(HealthModel, CheckUpStartsOnlyWithoutFindingsAndTheButtonWaitsForIt) {
    HealthViewModel model(center);
    // Without findings the overall level is ok, so the title is already the healthy one; the
    // subtitle is what tells the user that nothing has been checked yet.
    EXPECT_EQ(model.summary().value("title"), "Everything looks healthy");
    EXPECT_EQ(model.summary().value("subtitle"), "Checking…");
    model.appeared();
    EXPECT_EQ(center.refreshRequests, 1);
    EXPECT_TRUE(model.refreshing());
    center.finish(fixtureFindings());
    EXPECT_FALSE(model.refreshing());
    EXPECT_EQ(model.summary().value("title"), "Something needs attention now");
    EXPECT_EQ(model.summary().value("symbol"), "xmark.octagon.fill");
    EXPECT_TRUE(model.summary().value("subtitle").toString().startsWith("Checked "));

    model.appeared();
    EXPECT_EQ(center.refreshRequests, 1) << "findings present: showing the screen again runs nothing";
    model.checkAgain();
    EXPECT_EQ(center.refreshRequests, 2);

    const QVariantList cards = model.categories();
    ASSERT_EQ(cards.size(), 6);
    const QVariantMap storage = cards[0].toMap();
    EXPECT_EQ(storage.value("title"), "Storage");
    EXPECT_EQ(rowsOf(storage, "action"), (QStringList{"Open Deep Clean", "", ""}))
        << "an ok finding that names an action shows no button; a finding without one neither";
    EXPECT_EQ(rowsOf(storage, "tab"), (QStringList{"proCleaner", "", ""}));
    // Rows keep the order in which the findings came: critical, ok, warning. Just the categories
    // are sorted by level, not the findings inside a card.
    EXPECT_EQ(rowsOf(storage, "spoken"), (QStringList{"Critical", "OK", "Warning"}));
    EXPECT_EQ(rowsOf(cards[1].toMap(), "tab"), QStringList{"sensors"});
}

TEST_F(HealthModel, SwitchesFieldsAndThresholdsEditTheSharedSettings) {
    HealthViewModel model(center);
    // Asks the model for its list afresh on every call, so each check sees the row as it is after
    // the last edit. An unknown kind gives an empty map.
    auto row = [&](const char* kind) {
        for (const QVariant& r : model.thresholds()) {
            if (r.toMap().value("kind") == kind) return r.toMap();
        }
        return QVariantMap{};
    };
    ASSERT_EQ(model.thresholds().size(), 7);
    EXPECT_FALSE(row("memoryPressure").value("hasField").toBool()) << "memory pressure has a switch only";
    EXPECT_EQ(row("cpu").value("unit"), "% busy");
    EXPECT_FALSE(row("processCPU").value("enabled").toBool()) << "off unless switched on";

    // Off disables the field and keeps the number; on again shows the same number.
    const QString before = row("cpu").value("value").toString();
    QSignalSpy changed(&model, &HealthViewModel::settingsChanged);
    model.setAlertEnabled("cpu", false);
    EXPECT_FALSE(row("cpu").value("enabled").toBool());
    EXPECT_FALSE(settings.alerts().isEnabled(AlertKind::cpu));
    EXPECT_EQ(row("cpu").value("value"), before);
    model.setAlertEnabled("cpu", true);
    EXPECT_TRUE(row("cpu").value("enabled").toBool());
    // At least one signal for switching off and one for switching on; more are allowed.
    EXPECT_GE(changed.count(), 2);

    struct Case {
        const char* kind;
        const char* typed;
        bool stored;
        double threshold;
        const char* shown;
    };
    // The rows run in order on one model and build on each other: "hot" and "inf" are refused, so
    // 92.5 from the first row has to be still there. A number outside its range is stored at the
    // nearest limit and counts as accepted, so "0" for cpu returns true and leaves 5. The
    // processCPU limit may pass 100, as 350 shows.
    const std::vector<Case> cases{
        {"temperature", "92.5", true, 92.5, "92.5"},   // the stored precision stays
        {"cpu", "0", true, 5, "5"},                     // 0 % busy would fire for good
        {"cpu", "-20", true, 5, "5"},
        {"diskSpace", "100", true, 50, "50"},           // 100 % free would always hold
        {"battery", "100", true, 90, "90"},
        {"swap", "0", true, 0.1, "0.1"},
        {"processCPU", "350", true, 350, "350"},
        {"temperature", "hot", false, 92.5, "92.5"},    // not a number: nothing stored
        {"temperature", "inf", false, 92.5, "92.5"},
        {"memoryPressure", "3", false, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model.commitThreshold(c.kind, c.typed), c.stored) << c.kind << " " << c.typed;
        const auto kind = *alertKindFromRawValue(c.kind);
        // Memory pressure has no number to compare. Its commit has to be refused and its shown
        // value has to stay empty.
        if (kind != AlertKind::memoryPressure) {
            EXPECT_DOUBLE_EQ(settings.alerts().threshold(kind), c.threshold) << c.kind << " " << c.typed;
        }
        EXPECT_EQ(row(c.kind).value("value"), c.shown) << c.kind << " " << c.typed;
    }
    // Stored for the next reader of the same store.
    MonitoringSettings reread(store.store);
    // Reads through a second settings object on the same store, so the value must have left the
    // model's own object to be found here.
    EXPECT_DOUBLE_EQ(reread.alerts().threshold(AlertKind::temperature), 92.5);

    model.setNotificationsEnabled(false);
    model.setSoundEnabled(true);
    EXPECT_FALSE(model.notificationsEnabled());
    EXPECT_TRUE(model.soundEnabled()) << "the sound choice stays while notifications are off";
    model.setProfileIndex(2);
    EXPECT_EQ(settings.profile(), SamplingProfile::diagnostic);
    EXPECT_TRUE(model.samplingText().startsWith("Samples every 0.5 s"));
    model.setReadoutIndex(6);
    EXPECT_EQ(settings.menuBarReadout(), MonitorKit::MenuBarReadout::power);
    model.setProfileIndex(7);
    EXPECT_EQ(settings.profile(), SamplingProfile::diagnostic) << "an index out of range changes nothing";
}

TEST_F(HealthModel, RecentAlertsShowTheTwelveNewestAndClear) {
    // Values fall by one with each step back in time, from 97 down to 68, so an alert's message
    // tells which event it came from.
    for (int n = 0; n < 30; ++n) center.alerts.push_back(event(n, AlertKind::cpu, HealthLevel::warning, false, 97.0 - n, 90));
    center.alerts[0] = event(0, AlertKind::temperature, HealthLevel::ok, true, 70, 90);
    HealthViewModel model(center);
    const QVariantList alerts = model.alerts();
    // The newest twelve of thirty. Row 1 is event 1 with 97 - 1 = 96 %, and the last row is event
    // 11 with 97 - 11 = 86 %, so the cut falls at the old end of the log.
    ASSERT_EQ(alerts.size(), 12);
    const QVariantMap resolved = alerts[0].toMap();
    EXPECT_EQ(resolved.value("title"), "High temperature — back to normal");
    EXPECT_EQ(resolved.value("symbol"), "checkmark.circle");
    EXPECT_EQ(resolved.value("color"), "green");
    EXPECT_EQ(resolved.value("message"), "");
    EXPECT_EQ(alerts[1].toMap().value("title"), "High CPU load");
    EXPECT_EQ(alerts[1].toMap().value("message"), "CPU at 96% (limit 90%)");
    EXPECT_EQ(alerts[11].toMap().value("message"), "CPU at 86% (limit 90%)");
    model.clearAlerts();
    EXPECT_TRUE(model.alerts().isEmpty());
}

TEST_F(HealthModel, ExportWritesTheGoldenCsvOrSaysWhyNot) {
    HealthViewModel model(center);
    EXPECT_EQ(model.historyCount(), 0);
    for (const HistorySample& sample : goldenSamples()) center.samples.push_back(sample);
    // Appending to the samples sends no signal, so the test announces the change itself, as a real
    // center would after a tick.
    emit center.changed();
    EXPECT_EQ(model.historyCount(), 5);

    QTemporaryDir dir;
    const QString file = dir.filePath("Zelkor-history.csv");
    EXPECT_EQ(exported(model, file), goldenCsv());

    // A folder that refuses the file: the failure text, and nothing left behind. With
    // rights that ignore folder modes (root), /proc stands in: it refuses every new file.
    QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_EQ(::chmod(locked.toLocal8Bit().constData(), 0555), 0);
    // access() returns 0 when writing is possible in spite of mode 0555, which is the case for
    // root. The failure case then needs a folder that refuses new files for another reason.
    if (::access(locked.toLocal8Bit().constData(), W_OK) == 0) locked = QStringLiteral("/proc");
    // What the export may have left: the file or its temporary sibling.
    auto leftovers = [&] {
        // The wildcards on both sides also match a temporary name made from the target's, and the
        // Hidden flag brings in names that start with a dot.
        return QDir(locked).entryList({QStringLiteral("*Zelkor-history*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    };
    model.exportTo(QUrl::fromLocalFile(QDir(locked).filePath("Zelkor-history.csv")));
    EXPECT_TRUE(model.exportMessage().startsWith("Export failed: ")) << model.exportMessage().toStdString();
    EXPECT_GT(model.exportMessage().size(), QStringLiteral("Export failed: ").size()) << "the reason follows";
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    // A later success replaces the failure.
    model.exportTo(QUrl::fromLocalFile(file));
    EXPECT_EQ(model.exportMessage(), "Exported.");
    ::chmod(dir.filePath("locked").toLocal8Bit().constData(), 0755);
}

namespace {

// The screen over a real monitoring center, fed one tick at a time on a fake clock;
// the check-up waits until the test finishes it.
class HealthOverMonitoring : public ::testing::Test {
protected:
    // One tick with the whole machine's CPU at `cpu` and memory at `memory`.
    void tick(double cpu, double memory = 0.5) {
        // Builds a snapshot with just CPU and memory. The memory share is turned into bytes of a
        // 16 GB machine: 0.5 becomes 8 GB used.
        MonitorKit::SystemSnapshot system;
        MonitorKit::CPUSnapshot load;
        load.overallUsage = cpu;
        system.cpu = load;
        MonitorKit::MemorySnapshot ram;
        ram.total = 16'000'000'000;
        ram.used = static_cast<std::uint64_t>(memory * 16'000'000'000);
        system.memory = ram;
        // Evaluates at the fake clock's present time and then moves it on by one second.
        // Successive ticks are thus one second apart for the alert rules, however fast the test
        // runs.
        monitoring.evaluate(system, std::nullopt, clock.now(), {});
        clock.advance(1s);
    }

    Testing::TempDefaults store;
    MonitoringSettings settings{store.store};
    Testing::FakeClock clock;
    Testing::FakeNotifier notifier;
    int checkups = 0;
    std::function<void()> finishCheckup;
    // The two callbacks stand in for the probes and the worker threads. The first counts check-ups
    // and reports one volume with 2 GB of 100 GB free. The second does the work at once but keeps
    // the completion step, so the center stays in its refreshing state until a test calls
    // finishCheckup.
    MonitoringCenter monitoring{settings, notifier, clock,
                                [this](std::optional<double>) {
                                    ++checkups;
                                    HealthInput input;
                                    input.volumes = {{"/", true, 100'000'000'000, 2'000'000'000}};
                                    return input;
                                },
                                [this](std::function<void()> work, std::function<void()> done) {
                                    work();
                                    finishCheckup = std::move(done);
                                }};
    MonitoringHealthCenter center{monitoring};
};

}  // namespace

TEST_F(HealthOverMonitoring, AlertsFromTicksReachTheScreenUnderTheThresholdSetThere) {
    HealthViewModel model(center);
    QSignalSpy alertsChanged(&model, &HealthViewModel::alertsChanged);
    for (int n = 0; n < 8; ++n) tick(0.7);
    EXPECT_TRUE(model.alerts().isEmpty()) << "70 % stays under the stored 90 %";
    EXPECT_EQ(model.historyCount(), 8);

    // Lowered on the screen: the center's next ticks compare against it.
    ASSERT_TRUE(model.commitThreshold("cpu", "60"));
    EXPECT_DOUBLE_EQ(monitoring.settings().alerts().threshold(AlertKind::cpu), 60);
    // With the limit at 60 % these seven ticks, one second apart, are enough to raise the alert.
    // The list must then hold exactly one: a load that stays high does not add another entry with
    // each tick.
    for (int n = 0; n < 7; ++n) tick(0.7);
    ASSERT_EQ(model.alerts().size(), 1);
    EXPECT_GE(alertsChanged.count(), 1);
    const QVariantMap raised = model.alerts()[0].toMap();
    EXPECT_EQ(raised.value("title"), "High CPU load");
    EXPECT_EQ(raised.value("message"), "CPU at 70% (limit 60%)");
    EXPECT_EQ(raised.value("id").toString().toStdString(), monitoring.alertLog().front().id.text());
    // The notification and the screen say the same.
    ASSERT_EQ(notifier.posted.size(), 1u);
    EXPECT_EQ(notifier.posted[0].title, raised.value("title"));
    EXPECT_EQ(notifier.posted[0].body, raised.value("message"));

    // A single tick at 20 % ends the alert. The recovery is a new entry placed ahead of the raised
    // one, which keeps its id.
    tick(0.2);
    ASSERT_EQ(model.alerts().size(), 2);
    EXPECT_EQ(model.alerts()[0].toMap().value("title"), "High CPU load — back to normal");
    EXPECT_EQ(model.alerts()[1].toMap().value("id"), raised.value("id"));

    // Switched off on the screen: the center raises nothing more.
    model.setAlertEnabled("cpu", false);
    // One tick more than was enough to raise the alert before, and at a higher load, so the quiet
    // has to come from the switch and not from too short a time.
    for (int n = 0; n < 8; ++n) tick(0.95);
    EXPECT_EQ(model.alerts().size(), 2);

    model.clearAlerts();
    EXPECT_TRUE(monitoring.alertLog().empty());
    EXPECT_TRUE(model.alerts().isEmpty());
    EXPECT_EQ(model.historyCount(), monitoring.historyCount()) << "clearing keeps the history";
}

TEST_F(HealthOverMonitoring, ExportWritesTheCentersHistory) {
    HealthViewModel model(center);
    EXPECT_EQ(model.historyCount(), 0);
    const double loads[] = {0.05, 0.333333, 0.5, 0.987654, 0.0};
    // Memory is the complement of the load, so the two columns hold different numbers in four of
    // the five ticks and a mix-up of the columns would show.
    for (double load : loads) tick(load, 1 - load);
    ASSERT_EQ(model.historyCount(), 5);

    QTemporaryDir dir;
    const QByteArray text = exported(model, dir.filePath("Zelkor-history.csv"));
    // Compares with the encoder's own output for the center's samples. This checks that the export
    // passes on the right samples unchanged; the format itself is covered by the golden file.
    EXPECT_EQ(text.toStdString(), HistoryCSV::encode(monitoring.history().samples()));
    EXPECT_EQ(text.count('\n'), 6) << "a header and one line per tick";
}

TEST_F(HealthOverMonitoring, CheckUpRunsOnTheCenterOnce) {
    HealthViewModel model(center);
    model.appeared();
    EXPECT_TRUE(monitoring.isRefreshingHealth());
    EXPECT_TRUE(model.refreshing());
    // The first check-up is still waiting for its completion step, so this request must not call
    // the collector a second time.
    model.checkAgain();
    EXPECT_EQ(checkups, 1) << "a check-up already runs";
    ASSERT_TRUE(finishCheckup);
    // Runs the completion step that the fixture kept. From here the findings are in the center and
    // the screen stops showing a running check-up.
    finishCheckup();
    EXPECT_FALSE(model.refreshing());
    EXPECT_TRUE(model.summary().value("subtitle").toString().startsWith("Checked "));
    ASSERT_FALSE(model.categories().isEmpty());
    const QVariantMap storage = model.categories()[0].toMap();
    EXPECT_EQ(storage.value("title"), "Storage");
    EXPECT_EQ(rowsOf(storage, "title"), QStringList{"Startup disk"});
    model.appeared();
    EXPECT_EQ(checkups, 1) << "findings present: showing the screen again runs nothing";
}

namespace {

// The bus every save chooser asks while it exists, the session's again after.
struct ChooserBus {
    // Written as a guard so that the bus is also reset when a failed ASSERT leaves the test early.
    // Declare it after the bus it is given: it is then destroyed first, and the chooser is not
    // left with a pointer to a bus that is gone.
    explicit ChooserBus(Platform::DesktopBus* bus) { DesktopSaveChooser::useBus(bus); }
    ~ChooserBus() { DesktopSaveChooser::useBus(nullptr); }
};

class HealthScreen : public ::testing::Test {
protected:
    void TearDown() override {
        // The screen goes before the window whose content item it is shown in. Settling then lets
        // pending events run, so that QML warnings raised while the screen is taken down are
        // collected before the list is checked.
        screen.reset();
        window.reset();
        Testing::settle();
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
    }
    void show(HealthViewModel* model, int height = 2200) {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("HealthView.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        QVariantMap initial{{"appModel", QVariant::fromValue<QObject*>(nullptr)}};
        if (model) initial["model"] = QVariant::fromValue<QObject*>(model);
        // The initial properties are set before the component is completed, so bindings see the
        // model from the start. The cast gives null when creation fails or the root is not an
        // item, and the next line reports it.
        screen.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(initial)));
        ASSERT_NE(screen, nullptr) << component.errorString().toStdString();
        window = std::make_unique<QQuickWindow>();
        window->resize(900, height);
        // Sets the visual parent, which makes the screen appear in the window. Ownership stays
        // with `screen`.
        screen->setParentItem(window->contentItem());
        screen->setSize(QSizeF(900, height));
        window->show();
        Testing::settle();
    }
    // Walks the visual tree depth first, parents before children, and goes on below a match. The
    // result follows the order of child items and contains each item of that name, visible or not.
    static void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& found) {
        if (root->objectName() == name) found << root;
        for (QQuickItem* child : root->childItems()) collect(child, name, found);
    }
    QList<QQuickItem*> items(const char* name) const {
        QList<QQuickItem*> found;
        collect(screen.get(), QString::fromUtf8(name), found);
        return found;
    }
    QQuickItem* item(const char* name) const {
        const auto found = items(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    // An item of a popup, which lives in the window's overlay rather than in the screen.
    QQuickItem* sheetItem(const char* name) const {
        QList<QQuickItem*> found;
        // Starts one level above the content item when there is one, so the search covers an
        // overlay beside the content item as well as one inside it.
        QQuickItem* root =
            window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        collect(root, QString::fromUtf8(name), found);
        return found.isEmpty() ? nullptr : found.first();
    }
    int visibleCount(const char* name) const {
        int n = 0;
        // QQuickItem::isVisible() is false also when an ancestor is hidden, so this counts what is
        // really shown, not just what has its own flag set.
        for (QQuickItem* i : items(name)) n += i->isVisible() ? 1 : 0;
        return n;
    }
    void save(const QString& name) {
        const QString folder = qEnvironmentVariable("ZELKOR_SCREENSHOT_DIR");
        // Without the environment variable nothing is grabbed or written, so an ordinary test run
        // leaves no pictures behind.
        if (folder.isEmpty()) return;
        Testing::settle(10);
        QDir().mkpath(folder);
        EXPECT_TRUE(window->grabWindow().save(QDir(folder).filePath(name)));
    }

    Testing::WarningCollector warnings;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> screen;
};

}  // namespace

TEST_F(HealthScreen, FixtureFindingsAlertsAndSettings) {
    Testing::TempDefaults store;
    MonitoringSettings settings(store.store);
    FixtureCenter center(settings);
    HealthViewModel model(center);
    show(&model);
    EXPECT_EQ(center.refreshRequests, 1) << "the first showing starts the check-up";
    EXPECT_TRUE(item("checkupSpinner")->isVisible());
    EXPECT_FALSE(item("checkAgain")->isEnabled());
    EXPECT_EQ(visibleCount("categoryCard"), 0);
    save("health-checking.png");

    center.finish(fixtureFindings());
    // Fourteen events run twice through the seven alert kinds, two more than the twelve rows the
    // screen shows. Event 2 is a recovery, and every third one is critical, so the rows differ in
    // look as well as in kind.
    for (int n = 0; n < 14; ++n) {
        const AlertKind kind = allAlertKinds[std::size_t(n % 7)];
        center.alerts.push_back(event(n, kind, n % 3 == 0 ? HealthLevel::critical : HealthLevel::warning, n == 2,
                                      kind == AlertKind::processCPU ? 180.0 : 93.0, 90,
                                      kind == AlertKind::processCPU ? std::optional<std::string>("ffmpeg") : std::nullopt));
    }
    for (const HistorySample& sample : goldenSamples()) center.samples.push_back(sample);
    emit center.changed();
    Testing::settle();
    EXPECT_FALSE(item("checkupSpinner")->isVisible());
    EXPECT_TRUE(item("checkAgain")->isEnabled());
    EXPECT_EQ(visibleCount("categoryCard"), 6);
    EXPECT_EQ(visibleCount("findingAction"), 5) << "every finding above ok that names an action";
    QStringList reasons;
    for (QQuickItem* reason : items("findingReason")) {
        if (reason->isVisible()) reasons << reason->property("text").toString();
    }
    EXPECT_EQ(reasons, QStringList{"no dm-crypt mapping"}) << "an undetermined flag says why, a determined one nothing";
    EXPECT_EQ(visibleCount("alertRow"), 12);
    EXPECT_TRUE(item("exportButton")->isEnabled());
    // The memory-pressure row has a switch and no field; a switched-off kind's field is disabled.
    for (QQuickItem* row : items("threshold-memoryPressure")) {
        QList<QQuickItem*> fields;
        collect(row, "thresholdField", fields);
        ASSERT_EQ(fields.size(), 1);
        EXPECT_FALSE(fields.first()->isVisible());
    }
    QList<QQuickItem*> processFields;
    collect(items("threshold-processCPU").first(), "thresholdField", processFields);
    // The process alert is off in a fresh settings store, so its field is there but takes no
    // input.
    EXPECT_FALSE(processFields.first()->isEnabled());
    save("health-findings.png");

    // "Export as CSV…" without a desktop chooser opens the screen's own save sheet,
    // whose button says so.
    Platform::DesktopBus noBus("unix:path=/nonexistent/zelkor-w96b-bus");
    const ChooserBus chooserBus(&noBus);
    // Emits the button's signal directly, which works even on a disabled button. That is why the
    // enabled state is checked separately above.
    QMetaObject::invokeMethod(item("exportButton"), "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return sheetItem("saveSheetAccept") && sheetItem("saveSheetAccept")->isVisible();
    }, ZelkorTest::hangBoundMs)) << "the save sheet did not open";
    EXPECT_EQ(sheetItem("saveSheetAccept")->property("text").toString(), "Save");
    EXPECT_EQ(sheetItem("saveSheetName")->property("text").toString(), "Zelkor-history.csv");
    save("health-export-dialog.png");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !sheetItem("saveSheetAccept") || !sheetItem("saveSheetAccept")->isVisible(); }, ZelkorTest::hangBoundMs));

    model.setNotificationsEnabled(false);
    Testing::settle();
    EXPECT_FALSE(item("soundSwitch")->isEnabled());
    QMetaObject::invokeMethod(item("clearAlerts"), "clicked");
    Testing::settle();
    EXPECT_EQ(visibleCount("alertRow"), 0);
    // Once the log is empty the whole section disappears, not just its rows.
    EXPECT_FALSE(item("recentAlerts")->isVisible());
    model.setProfileIndex(2);
    Testing::settle();
    EXPECT_TRUE(item("samplingText")->property("text").toString().contains("0.5 s"));
    save("health-settings.png");
    // The model, the center and the settings are locals and are destroyed when this body ends,
    // while TearDown runs after that. Dropping the screen here keeps its bindings from reading a
    // model that no longer exists.
    screen.reset();
}


namespace {

// The free share of "/" in percent, as statvfs reports it.
std::optional<double> rootFreePercent() {
    struct statvfs fs {};
    // Besides a failed call, a file system that reports no blocks gives no answer, because the
    // share would need a division by zero.
    if (::statvfs("/", &fs) != 0 || fs.f_blocks == 0) return std::nullopt;
    // f_bavail counts the blocks an ordinary user may still take, without those reserved for root.
    // With f_bfree the share would come out higher on a file system that reserves some.
    return 100.0 * double(fs.f_bavail) / double(fs.f_blocks);
}

}  // namespace

// The whole chain on this machine: the tray controller samples the real monitors and
// ticks the center, the check-up runs the real probes, and the screen shows both.
TEST_F(HealthScreen, LiveMonitoringOnThisMachine) {
    Testing::TempDefaults store;
    MonitoringSettings settings(store.store);
    settings.setProfile(SamplingProfile::diagnostic);  // a tick every 2 s
    Testing::FakeNotifier notifier;
    // Uses the real clock, the real probes and the worker pool; just the notifier is a fake, so a
    // run puts no notifications on the desktop.
    MonitoringCenter monitoring(settings, notifier, SystemHealthClock::shared(),
                                [](std::optional<double> hottest) { return collectHealthInput(hottest); },
                                MonitoringCenter::poolOffload());
    MenuBarController::Dependencies deps;
    deps.settings = &settings;
    deps.center = &monitoring;
    MenuBarController controller(std::move(deps));
    MonitoringHealthCenter center(monitoring);
    HealthViewModel model(center);
    show(&model);

    // A free-space limit above what "/" has now makes the low-space alert fire after
    // its hold time; its figure must be the one statvfs gives.
    const auto freePercent = rootFreePercent();
    // The limit can't be set above 50 %, so the alert can be provoked just on a machine with less
    // free space than that. The one point in between keeps small changes during the test from
    // lifting the value over the limit. Elsewhere the alert checks are left out.
    const bool lowSpace = freePercent && *freePercent < 49;
    if (lowSpace) {
        ASSERT_TRUE(model.commitThreshold("diskSpace", "50"));
    }

    // Both conditions are needed: a center that has not begun also reports that it is not
    // refreshing, and the time of the last check-up shows that one has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitoring.isRefreshingHealth() && monitoring.healthUpdatedAt(); }, ZelkorTest::hangBoundMs))
        << "the check-up did not finish";
    // The low-space alert as the center raised it.
    auto lowSpaceAlert = [&]() -> const AlertEvent* {
        // Skips recoveries and returns the first raised low-space alert, or null. The pointer
        // leads into the center's log, which may grow with the next tick, so use it at once and do
        // not keep it while events run.
        for (const AlertEvent& event : monitoring.alertLog()) {
            if (event.kind == AlertKind::diskSpace && !event.resolved) return &event;
        }
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.historyCount() >= 3 && (!lowSpace || lowSpaceAlert()); }, ZelkorTest::hangBoundMs))
        << "ticks: " << model.historyCount() << ", alerts: " << model.alerts().size();
    Testing::settle();
    EXPECT_FALSE(monitoring.healthItems().empty()) << "a check-up always reports load and the volumes";
    EXPECT_TRUE(item("exportButton")->isEnabled());
    std::cout << "live check-up: " << model.summary().value("title").toString().toStdString() << "\n";
    for (const auto& [category, members] : HealthFormat::categories(monitoring.healthItems())) {
        for (const HealthItem& i : members) {
            std::cout << "  [" << HealthFormat::look(i.level).spoken.toStdString() << "] "
                      << HealthFormat::findingTitle(i.finding).toStdString() << ": "
                      << HealthFormat::findingDetail(i.finding).toStdString() << "\n";
        }
    }
    for (const QVariant& alert : model.alerts()) {
        std::cout << "  alert: " << alert.toMap().value("title").toString().toStdString() << " — "
                  << alert.toMap().value("message").toString().toStdString() << "\n";
    }
    if (lowSpace) {
        const AlertEvent& raised = *lowSpaceAlert();
        ASSERT_TRUE(raised.value);
        // The disk is in use while the test runs, so its free share may move a little between the
        // two readings; one percentage point is allowed for that.
        EXPECT_NEAR(*raised.value, *freePercent, 1.0);
        QString shown;
        for (const QVariant& alert : model.alerts()) {
            // Matches by id because this machine may have raised alerts of other kinds, and then
            // the low-space one need not be the first row.
            if (alert.toMap().value("id").toString().toStdString() == raised.id.text())
                shown = alert.toMap().value("message").toString();
        }
        EXPECT_EQ(shown, QStringLiteral("The system volume has %1% free (limit 50%)").arg(std::lround(*raised.value)));
    }
    save("health-live.png");
    screen.reset();
}

namespace {

// The desktop portal's file chooser as a test needs it: it answers SaveFile at once with
// the request path the caller's token names, then sends the Response it was told to.
class FakeFileChooser : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
  public:
    // A test sets `code` and `uri` before the call; the other three fields record what the caller
    // sent. In the portal's protocol 0 means the user chose a file, 1 that they cancelled, and 2
    // that the dialog ended some other way.
    uint code = 0;
    QString uri;
    int calls = 0;
    QString parentWindow;
    QVariantMap options;

  public slots:
    Q_SCRIPTABLE QDBusObjectPath SaveFile(const QString& parent, const QString&, const QVariantMap& given) {
        ++calls;
        parentWindow = parent;
        options = given;
        // The portal builds the request path from the caller's unique bus name without its colon
        // and with underscores for dots: ":1.42" becomes "1_42". With the caller's token added,
        // the client can know the path before the reply arrives.
        const QString sender = message().service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, given.value(QStringLiteral("handle_token")).toString());
        QVariantMap results;
        if (!uri.isEmpty()) results[QStringLiteral("uris")] = QStringList{uri};
        QDBusMessage response = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        // Sent from a zero timer, so the method's reply with the request path goes out first. The
        // connection is copied into the lambda now because the D-Bus context holds just for the
        // duration of this call.
        QTimer::singleShot(0, this, [bus = connection(), response] { bus.send(response); });
        return QDBusObjectPath(path);
    }
};

// HOME and the XDG configuration pointed at a temporary home whose documents folder
// has the name a Chinese desktop gives it.
class TemporaryHome {
  public:
    // The old values are read in the initialiser list, before the body overwrites the variables.
    // The folders and user-dirs.dirs are written before HOME points at them, so no reader sees a
    // home that is half made.
    TemporaryHome() : m_home(qEnvironmentVariable("HOME")), m_config(qgetenv("XDG_CONFIG_HOME")) {
        QDir(dir.path()).mkpath(QStringLiteral("文档"));
        QDir(dir.path()).mkpath(QStringLiteral(".config"));
        QFile dirs(dir.filePath(QStringLiteral(".config/user-dirs.dirs")));
        if (dirs.open(QIODevice::WriteOnly)) dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n");
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral(".config")).toUtf8());
    }
    ~TemporaryHome() {
        qputenv("HOME", m_home.toUtf8());
        // A null value means the variable was not set at all, which differs from set but empty, so
        // it is removed again rather than set to nothing.
        if (m_config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_config);
    }
    QString documents() const { return dir.filePath(QStringLiteral("文档")); }
    QTemporaryDir dir;

  private:
    QString m_home;
    QByteArray m_config;
};

QByteArray contentOf(const QString& path) {
    QFile file(path);
    // A file that is missing or can't be read gives empty content, so a wait can poll with this
    // until the export appears; the golden text it is compared with is not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The export asks the desktop's file chooser on the session bus and writes where it
// says; cancelling there changes nothing; without a chooser, or when it fails, the
// screen's own sheet asks for a name and one of the user's folders, and says Replace
// before it writes over a file. Both paths write the same CSV.
TEST_F(HealthScreen, ExportsWhereTheDesktopChooserOrTheOwnSheetSays) {
    Testing::SessionBus bus(true);
    if (!bus.ready()) GTEST_SKIP() << "dbus-daemon could not be started";
    TemporaryHome home;
    Testing::TempDefaults store;
    MonitoringSettings settings(store.store);
    FixtureCenter center(settings);
    center.finish(fixtureFindings());
    for (const HistorySample& sample : goldenSamples()) center.samples.push_back(sample);
    emit center.changed();
    HealthViewModel model(center);
    show(&model, 900);
    Platform::DesktopBus client(bus.address().toStdString());
    // Comes after `client`, so it is destroyed before it and the chooser stops using that bus
    // while the bus still exists.
    const ChooserBus chooserBus(&client);
    auto exportNow = [&] { QMetaObject::invokeMethod(item("exportButton"), "clicked"); };
    auto sheetOpen = [&] {
        // Looks the button up again on each call, because the popup's items may not be there
        // before the sheet is first opened.
        return sheetItem("saveSheetAccept") && sheetItem("saveSheetAccept")->isVisible();
    };

    // No chooser on the bus: the own sheet, in the documents folder of the user's dirs.
    exportNow();
    ASSERT_TRUE(QTest::qWaitFor(sheetOpen, ZelkorTest::hangBoundMs)) << "no chooser answers: the own sheet opens";
    QQuickItem* name = sheetItem("saveSheetName");
    EXPECT_EQ(sheetItem("saveSheetFolder")->property("displayText").toString(), QStringLiteral("~/文档"));
    // Waits for the focus because the Return key further down goes to whichever item has it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasActiveFocus(); }, ZelkorTest::hangBoundMs));
    // Hostile names leave the sheet unable to save.
    for (const QString& bad : {QString(), QStringLiteral("   "), QStringLiteral("../up"),
                               QStringLiteral("a/b"), QStringLiteral(".."), QString(300, QLatin1Char('x'))}) {
        // The list covers an empty and a blank name, path separators, the parent folder and 300
        // characters, more than the 255 bytes that common Linux file systems allow for a name.
        name->setProperty("text", bad);
        EXPECT_FALSE(sheetItem("saveSheetAccept")->isEnabled()) << bad.toStdString();
    }
    name->setProperty("text", QStringLiteral("report"));
    EXPECT_EQ(sheetItem("saveSheetAccept")->property("text").toString(), "Save");
    save("health-export-sheet.png");
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.exportMessage() == "Exported."; }, ZelkorTest::hangBoundMs));
    const QString report = QDir(home.documents()).filePath(QStringLiteral("report.csv"));
    EXPECT_EQ(contentOf(report), goldenCsv()) << "the suffix is added to a name without one";
    EXPECT_FALSE(sheetOpen());

    // The same name again: the sheet says the file is there and replaces it only on "Replace".
    QFile::resize(report, 0);
    // The report has just been cut to zero bytes. If its content later equals the golden text, the
    // sheet must have written it anew; the copy from the first export can't pass for it.
    exportNow();
    ASSERT_TRUE(QTest::qWaitFor(sheetOpen, ZelkorTest::hangBoundMs));
    sheetItem("saveSheetName")->setProperty("text", QStringLiteral("report.csv"));
    EXPECT_EQ(sheetItem("saveSheetAccept")->property("text").toString(), "Replace");
    EXPECT_TRUE(sheetItem("saveSheetNote")->isVisible());
    save("health-export-sheet-replace.png");
    QMetaObject::invokeMethod(sheetItem("saveSheetAccept"), "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return contentOf(report) == goldenCsv(); }, ZelkorTest::hangBoundMs));

    // A chooser on the bus: its answer decides, the own sheet stays closed unless it fails.
    QDBusConnection server = bus.connect(QStringLiteral("portal-w96b"));
    FakeFileChooser chooser;
    // The object is registered before the service name is taken, so a caller that finds the name
    // also finds something behind it. Just the scriptable slots are exported, which here is
    // SaveFile.
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &chooser,
                                      QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    // The space and the "#" make this a test of URI decoding: unencoded, "#" would begin a
    // fragment and cut the file name short. The fully encoded form carries it as %23.
    const QString chosen = home.dir.filePath(QStringLiteral("chosen by the desktop #1.csv"));
    struct Case {
        uint code;
        QString uri;
        bool written;
        bool sheet;
    };
    // A chosen file is written, and a cancelled dialog leaves everything alone. A failed dialog
    // opens the screen's own sheet, and so does an answer that is not a local file, even though
    // its code reports success.
    const std::vector<Case> cases{
        {0, QUrl::fromLocalFile(chosen).toString(QUrl::FullyEncoded), true, false},
        {1, QString(), false, false},
        {2, QString(), false, true},
        {0, QStringLiteral("https://example.invalid/x.csv"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Removes the file from the case before, so that its existence at the end of the loop
        // speaks for this case alone.
        QFile::remove(chosen);
        chooser.code = c.code;
        chooser.uri = c.uri;
        const int before = chooser.calls;
        exportNow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return chooser.calls == before + 1; }, ZelkorTest::hangBoundMs));
        EXPECT_EQ(chooser.options.value("current_name").toString(), "Zelkor-history.csv");
        // The portal takes the folder as raw bytes with a closing zero byte, not as text, so the
        // expected value has the local file name encoding and that zero at the end.
        EXPECT_EQ(chooser.options.value("current_folder").toByteArray(),
                  QFile::encodeName(home.documents()) + '\0');
        EXPECT_TRUE(chooser.parentWindow.isEmpty()) << "no X11 window offscreen";
        if (c.written) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return contentOf(chosen) == goldenCsv(); }, ZelkorTest::hangBoundMs));
        }
        if (c.sheet) {
            ASSERT_TRUE(QTest::qWaitFor(sheetOpen, ZelkorTest::hangBoundMs));
            // Closes the sheet so the next case begins from a closed one; otherwise its own check
            // for an open sheet would pass at once.
            QTest::keyClick(window.get(), Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetOpen(); }, ZelkorTest::hangBoundMs));
        } else {
            // The chooser's answer has come once the screen stops asking.
            QObject* desktop = screen->findChild<QObject*>(QStringLiteral("exportChooser"))
                                   ->property("desktop")
                                   .value<QObject*>();
            // After a cancelled dialog nothing appears that could be waited for. The end of the
            // request is the sign that the answer was handled, and just then do a closed sheet and
            // a missing file prove anything.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->property("asking").toBool(); }, ZelkorTest::hangBoundMs));
            EXPECT_FALSE(sheetOpen());
        }
        EXPECT_EQ(QFileInfo::exists(chosen), c.written);
    }
    // As in the fixture test above, the model and the other locals end with this body, so the
    // screen has to go first.
    screen.reset();
}

#include "HealthScreenTests.moc"
