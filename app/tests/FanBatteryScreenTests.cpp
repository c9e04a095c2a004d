// The fan and battery screen and its onboarding card, offscreen: the card's look per
// install state, the screen's sections per state, fans from a sensor monitor on a
// fixture sysfs tree, and commands through the real daemon. With ZELKOR_SCREENSHOT_DIR
// set, the three install states are saved there as PNGs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>

#include "FanBatteryModel.hpp"
#include "HelperClient.hpp"
#include "HelperOnboardingModel.hpp"
#include "HelperTestSupport.hpp"
#include "InterfaceLanguageScope.hpp"
#include "MonitorKit/SMCClient.hpp"
#include "MonitorKit/SensorSampler.hpp"
#include "Platform/SensorSmcBridge.hpp"
#include "Platform/SysfsSmcBridge.hpp"
#include "QmlTestSupport.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;
using PrivilegedHelperKit::BatteryCareLevel;
using PrivilegedHelperKit::FanMode;
using PrivilegedHelperKit::HelperInstallState;
using PrivilegedHelperKit::HelperState;
using PrivilegedHelperKit::PrivilegedCommand;
namespace fs = std::filesystem;

namespace {

TEST(FanBatteryFormatting, FanTitlesSpeedsAndPickerPositions) {
    EXPECT_EQ(fanTitle(0), "风扇 1");
    EXPECT_EQ(fanTitle(1), "风扇 2");
    EXPECT_EQ(fanSpeedText(1234.9), "1234 RPM");
    EXPECT_EQ(fanSpeedText(0), "0 RPM");

    const QVariantMap forced{{"0", "cool"}, {"1", "quiet"}, {"2", "auto"}, {"3", "turbo"}};
    EXPECT_EQ(fanModeIndex(forced, 0), 1);
    EXPECT_EQ(fanModeIndex(forced, 1), 2);
    EXPECT_EQ(fanModeIndex(forced, 2), 0);
    EXPECT_EQ(fanModeIndex(forced, 3), 0) << "an unknown mode shows as automatic";
    EXPECT_EQ(fanModeIndex(forced, 4), 0) << "a fan without an entry is automatic";
    EXPECT_EQ(batteryCareIndex(100), 0);
    EXPECT_EQ(batteryCareIndex(80), 1);
    EXPECT_EQ(batteryCareIndex(90), 2);
    EXPECT_EQ(batteryCareIndex(50), 0);
}

// "Running" is said only of a daemon that answered: enablement alone gives "已启用" with
// the check still under way, and a daemon that gave no reply is enabled, not running.
TEST(HelperOnboardingLookTest, EachInstallStateHasItsBadgeColoursAndBody) {
    using Answer = HelperClient::DaemonAnswer;
    struct Row {
        HelperInstallState state;
        Answer answer;
        HelperOnboardingLook look;
    };
    const Row rows[] = {
        {HelperInstallState::notRegistered, Answer::none, {"未安装", "secondary", "pink", "install", ""}},
        {HelperInstallState::requiresApproval, Answer::none, {"待批准", "yellow", "pink", "approval", ""}},
        {HelperInstallState::enabled, Answer::answering,
         {"已启用", "green", "green", "running", "守护进程已启用并运行，下方的风扇与电池控制现在可用。"}},
        {HelperInstallState::enabled, Answer::checking,
         {"已启用", "green", "pink", "running", "守护进程已启用，正在确认它是否应答…"}},
        {HelperInstallState::enabled, Answer::none,
         {"已启用", "green", "pink", "running", "守护进程已启用，正在确认它是否应答…"}},
        {HelperInstallState::enabled, Answer::silent,
         {"已启用，未运行", "yellow", "pink", "running",
          "守护进程已启用，但没有应答（未在运行或无法连接）：下方的风扇与电池控制暂时无法使用。"}},
        {HelperInstallState::requiresUpdate, Answer::answering, {"需更新", "yellow", "pink", "reinstall", ""}},
        {HelperInstallState::failed, Answer::silent, {"安装失败", "red", "pink", "install", ""}},
    };
    for (const Row& row : rows) {
        const HelperOnboardingLook look = helperOnboardingLook(row.state, row.answer);
        EXPECT_EQ(look, row.look) << look.badgeText.toStdString() << " / " << look.runningNote.toStdString();
    }
}

// A machine's /sys with fans on one hwmon chip and, optionally, an internal battery.
class FixtureSys {
  public:
    FixtureSys(const fs::path& root, std::vector<int> fanSpeeds, bool battery) : m_root(root) {
        write("sys/class/hwmon/hwmon0/name", "thinkpad");
        write("sys/class/hwmon/hwmon0/temp1_input", "48000");
        for (std::size_t i = 0; i < fanSpeeds.size(); ++i) {
            const std::string fan = "sys/class/hwmon/hwmon0/fan" + std::to_string(i + 1);
            write(fan + "_input", std::to_string(fanSpeeds[i]));
            write(fan + "_min", "1200");
            write(fan + "_max", "6000");
        }
        if (battery) {
            write("sys/class/power_supply/BAT0/type", "Battery");
            write("sys/class/power_supply/BAT0/present", "1");
            write("sys/class/power_supply/BAT0/capacity", "87");
            write("sys/class/power_supply/BAT0/status", "Discharging");
            write("sys/class/power_supply/BAT0/energy_full_design", "57000000");
            write("sys/class/power_supply/BAT0/energy_full", "51000000");
        }
        fs::create_directories(m_root / "proc");
    }
    Platform::SystemRoots roots() const { return {m_root / "proc", m_root / "sys", m_root / "etc"}; }

  private:
    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((m_root / relative).parent_path());
        std::ofstream(m_root / relative) << text << "\n";
    }
    fs::path m_root;
};

// The controller of a fixture tree as the sensor monitor reads it; nothing else.
class FixtureSensorSource final : public MonitorKit::SensorMonitorSource {
  public:
    explicit FixtureSensorSource(const fs::path& sys) {
        auto bridge = std::make_unique<Platform::SensorSmcBridge>(
            std::make_unique<Platform::SysfsSmcBridge>(Platform::SysfsSmcBridge::Options{sys, {}}), sys);
        m_client = MonitorKit::SMCClient::open(std::move(bridge));
    }
    MonitorKit::SensorSnapshot sampleSMC() override {
        return MonitorKit::SensorSampler::sample(m_client.get(), false);
    }
    std::vector<MonitorKit::ProcessReading> sampleProcesses() override { return {}; }
    std::optional<MonitorKit::GPUReading> sampleGPU() override { return std::nullopt; }
    std::optional<MonitorKit::ANEReading> sampleANE() override { return std::nullopt; }
    bool isSandboxed() override { return false; }

  private:
    std::unique_ptr<MonitorKit::SMCClient> m_client;
};

class FanBatteryScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sandbox = std::make_unique<HelperSandbox>(
            std::string("screen-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    void TearDown() override {
        screen.reset();
        window.reset();
        helper.reset();
        settle();
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
    }

    // A helper client over the sandbox whose first refresh has been published.
    HelperClient& makeHelper(HelperClient::Config config) {
        helper = std::make_unique<HelperClient>(std::move(config));
        EXPECT_TRUE(refreshAndWait(*helper));
        return *helper;
    }

    // Shows FanBatteryView over `helper` and a model of `fans` (and a battery or not).
    void show(std::vector<int> fans, bool battery) {
        sys = std::make_unique<FixtureSys>(sandbox->dir() / "machine", std::move(fans), battery);
        model = new FanBatteryModel(std::make_shared<FixtureSensorSource>(sys->roots().sys), sys->roots());
        QQmlComponent component(&engine, QUrl(moduleUrl + QStringLiteral("FanBatteryView.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        screen.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"helper", QVariant::fromValue<QObject*>(helper.get())},
                                                   {"model", QVariant::fromValue<QObject*>(model)}})));
        ASSERT_NE(screen, nullptr) << component.errorString().toStdString();
        model->setParent(screen.get());
        window = std::make_unique<QQuickWindow>();
        window->resize(900, 860);
        screen->setParentItem(window->contentItem());
        screen->setSize(QSizeF(900, 860));
        window->show();
        // Until the first snapshot no fan text claims anything.
        if (QQuickItem* noFans = item("noFanText"); noFans && !model->fansKnown()) {
            EXPECT_FALSE(noFans->isVisible());
        }
        ASSERT_TRUE(waitUntil([&] { return model->batteryKnown() && model->running() && model->fansKnown(); }));
        settle();
    }

    // Searches the visual tree: delegates of a Repeater are not QObject children of the screen.
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) return root;
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = findItem(child, name)) return found;
        }
        return nullptr;
    }
    QQuickItem* item(const char* name) const { return findItem(screen.get(), QString::fromUtf8(name)); }
    bool shown(const char* name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    QString textOf(const char* name) const {
        return item(name) ? item(name)->property("text").toString() : QString();
    }

    // The screen afresh in the interface language `lang` (held by `language` until the
    // next call), over a new client that has read a forced state from the daemon.
    void showForcedIn(std::optional<InterfaceLanguageScope>& language, const char* lang,
                      std::vector<int> fans) {
        screen.reset();
        window.reset();
        language.reset();
        language.emplace(lang);
        ASSERT_TRUE(language->installed());
        makeHelper(sandbox->config());
        ASSERT_TRUE(waitUntil([&] { return helper->hasForcedState(); }))
            << helper->lastErrorText().toStdString();
        ASSERT_NO_FATAL_FAILURE(show(std::move(fans), true));
    }

    void saveScreenshot(const QString& name) {
        const QString folder = qEnvironmentVariable("ZELKOR_SCREENSHOT_DIR");
        if (folder.isEmpty()) return;
        settle(10);
        QDir().mkpath(folder);
        EXPECT_TRUE(window->grabWindow().save(QDir(folder).filePath(name)));
    }

    WarningCollector warnings;
    std::unique_ptr<HelperSandbox> sandbox;
    std::unique_ptr<HelperClient> helper;
    std::unique_ptr<FixtureSys> sys;
    QQmlEngine engine;
    FanBatteryModel* model = nullptr;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> screen;
};

TEST_F(FanBatteryScreenTest, NotRegisteredShowsOnlyTheInstallCard) {
    sandbox->setSystemctl("is-enabled", "disabled\n", 1);
    makeHelper(sandbox->config());
    ASSERT_NO_FATAL_FAILURE(show({2400, 1900}, true));
    ASSERT_TRUE(waitUntil([&] { return model->hasFans(); }));

    EXPECT_TRUE(shown("installButton"));
    EXPECT_FALSE(shown("problemBox"));
    EXPECT_FALSE(shown("fanSection")) << "fans are listed although the daemon is not enabled";
    EXPECT_FALSE(shown("batterySection"));
    EXPECT_FALSE(shown("resetSection"));
    saveScreenshot(QStringLiteral("fan-battery-1-not-registered.png"));

    // A command refused for that reason lands in the card's problem box.
    helper->setFanMode(0, QStringLiteral("cool"));
    settle();
    EXPECT_TRUE(shown("problemBox"));
    EXPECT_EQ(textOf("problemText"), "Helper not installed");
}

TEST_F(FanBatteryScreenTest, RequiresApprovalHidesTheProblemAndExplainsWhatIsMissing) {
    auto access = std::make_shared<HelperGroupAccess>(HelperGroupAccess{true, false, true, "alice"});
    HelperClient::Config config = sandbox->config();
    config.probe.groupAccess = [access](const std::string&) { return *access; };
    makeHelper(config);
    ASSERT_EQ(helper->state(), HelperInstallState::requiresApproval);
    helper->setFanMode(0, QStringLiteral("cool"));  // a leftover error
    ASSERT_NO_FATAL_FAILURE(show({2400}, true));

    EXPECT_TRUE(helper->hasLastError());
    EXPECT_FALSE(shown("problemBox"));
    EXPECT_TRUE(shown("recheckButton"));
    EXPECT_FALSE(shown("approvalNote"));
    EXPECT_FALSE(shown("fanSection"));
    QMetaObject::invokeMethod(item("approvalHelpButton"), "clicked");
    settle();
    EXPECT_TRUE(shown("approvalNote"));
    EXPECT_TRUE(textOf("approvalNote").contains("alice"));
    saveScreenshot(QStringLiteral("fan-battery-2-requires-approval.png"));

    // The re-check button moves on once the account can reach the daemon (after a new
    // login, here simply granted), and the leftover error then shows again.
    access->sessionHasGroup = true;
    QMetaObject::invokeMethod(item("recheckButton"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return shown("removeButton"); }));
    EXPECT_EQ(helper->state(), HelperInstallState::enabled);
    EXPECT_TRUE(shown("problemBox"));
}

TEST_F(FanBatteryScreenTest, EnabledListsFansAndFollowsTheDaemon) {
    std::string why;
    if (!sandbox->startDaemon(why)) GTEST_SKIP() << why;
    makeHelper(sandbox->config());
    ASSERT_TRUE(waitUntil([&] { return !helper->daemonVersion().isEmpty(); }));
    // Three fans on the machine, two on the daemon's controller: fan 3 is refused.
    ASSERT_NO_FATAL_FAILURE(show({2412, 1987, 1500}, true));
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 3; }));
    settle();

    EXPECT_TRUE(shown("fanSection"));
    EXPECT_FALSE(shown("noFanText"));
    EXPECT_TRUE(shown("chargeLimit"));
    EXPECT_FALSE(shown("noBatteryNote"));
    EXPECT_FALSE(item("restoreButton")->isEnabled()) << "nothing is forced yet";
    EXPECT_EQ(model->data(model->index(0), FanBatteryModel::TitleRole).toString(), "风扇 1");
    EXPECT_EQ(model->data(model->index(1), FanBatteryModel::SpeedRole).toString(), "1987 RPM");

    QQuickItem* fan0 = item("fanPicker0");
    ASSERT_NE(fan0, nullptr);
    EXPECT_EQ(fan0->property("currentIndex").toInt(), 0);
    QMetaObject::invokeMethod(fan0, "activated", Q_ARG(int, 1));  // "Max cooling"
    ASSERT_TRUE(waitUntil([&] { return fan0->property("currentIndex").toInt() == 1; }));
    EXPECT_TRUE(item("restoreButton")->isEnabled());
    // A click on the segment already chosen chooses nothing, so nothing goes to the
    // daemon (an "Automatic" sent again would overwrite a driver's own mode).
    {
        QSignalSpy chosen(fan0, SIGNAL(activated(int)));
        QQuickItem* selected = nullptr;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
            for (QQuickItem* child : at->childItems()) {
                if (child->property("selected").toBool()) selected = child;
                visit(child);
            }
        };
        visit(fan0);
        ASSERT_NE(selected, nullptr);
        QMetaObject::invokeMethod(selected, "clicked");
        EXPECT_EQ(chosen.count(), 0);
    }
    QMetaObject::invokeMethod(item("carePicker"), "activated", Q_ARG(int, 1));  // "Hold at 80%"
    ASSERT_TRUE(waitUntil([&] { return item("carePicker")->property("currentIndex").toInt() == 1; }));

    QQuickItem* fan2 = item("fanPicker2");
    ASSERT_NE(fan2, nullptr);
    QMetaObject::invokeMethod(fan2, "activated", Q_ARG(int, 1));
    ASSERT_TRUE(waitUntil([&] { return shown("problemBox"); }));
    // The daemon's reason in the screen's words (the mode as the picker names it), not its case name.
    EXPECT_EQ(textOf("problemText"),
              QStringLiteral("无法将风扇 3 设为“%1”：控制器中没有它。").arg(item("fanPicker2")->property("options").toStringList().value(1)))
        << textOf("problemText").toStdString();
    EXPECT_EQ(fan2->property("currentIndex").toInt(), 0) << "a refused choice must not show as chosen";
    EXPECT_TRUE(shown("removeButton"));
    saveScreenshot(QStringLiteral("fan-battery-3-enabled.png"));

    QMetaObject::invokeMethod(item("restoreButton"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return !item("restoreButton")->isEnabled(); }));
    EXPECT_EQ(fan0->property("currentIndex").toInt(), 0);
}

TEST_F(FanBatteryScreenTest, AnUntrustedJournalOffersResetEverything) {
    // A journal the daemon cannot read: nothing is known to be forced, yet the restore
    // button must stay available, since only it can hand every fan back.
    std::filesystem::create_directories(sandbox->dir() / "state");
    std::ofstream(sandbox->dir() / "state/restore-journal.json") << R"({"state":{"fanModes":{"18446744073709551617":"cool"}}})";
    std::string why;
    if (!sandbox->startDaemon(why)) GTEST_SKIP() << why;
    makeHelper(sandbox->config());
    ASSERT_TRUE(waitUntil([&] { return helper->journalUntrusted(); }));
    ASSERT_NO_FATAL_FAILURE(show({2412, 1987}, true));
    EXPECT_FALSE(helper->hasForcedState());
    EXPECT_TRUE(item("restoreButton")->isEnabled());
    EXPECT_TRUE(shown("untrustedJournalNote"));
    saveScreenshot(QStringLiteral("fan-battery-4-untrusted-journal.png"));

    QMetaObject::invokeMethod(item("restoreButton"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return !helper->journalUntrusted(); }));
    settle();
    EXPECT_FALSE(item("restoreButton")->isEnabled());
    EXPECT_FALSE(shown("untrustedJournalNote"));
}

// A fan the daemon forced is not on its controller any more: restore-all fails and says
// so in the interface's language, and the fan, out of the state now, keeps the restore
// button offered for when it is back.
TEST_F(FanBatteryScreenTest, AFanOutOfReachKeepsRestoreOfferedAndIsNamed) {
    std::filesystem::create_directories(sandbox->dir() / "state");
    std::ofstream(sandbox->dir() / "state/restore-journal.json")
        << R"({"state":{"fanModes":{"7":"quiet"},"batteryCare":100}})";
    std::string why;
    if (!sandbox->startDaemon(why)) GTEST_SKIP() << why;
    makeHelper(sandbox->config());
    ASSERT_TRUE(waitUntil([&] { return helper->hasForcedState(); }));
    ASSERT_NO_FATAL_FAILURE(show({2412, 1987}, true));
    QMetaObject::invokeMethod(item("restoreButton"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return shown("problemBox"); }));
    EXPECT_EQ(textOf("problemText"),
              QStringLiteral(
                  "无法恢复风扇 "
                  "8：无法访问它的控制文件。文件恢复后，“恢复所有风扇与电池至系统托管”会把它交还系统。"));
    helper->refreshState();
    ASSERT_TRUE(waitUntil([&] { return helper->liveState().fanModes.empty(); }));
    settle();
    EXPECT_TRUE(helper->hasForcedState());
    EXPECT_TRUE(item("restoreButton")->isEnabled());
    saveScreenshot(QStringLiteral("fan-battery-out-of-reach.png"));
}

// The daemon's record of what fan 2 and the batteries had before it forced them was lost
// (damaged while it was down): restore-all hands them to safe defaults and its reply
// lists them. The screen that asked tells the user, in the interface's language, until
// a command that lost nothing comes back.
TEST_F(FanBatteryScreenTest, SettingsTheDaemonLostAreToldInTheInterfaceLanguage) {
    if (::geteuid() != 0) GTEST_SKIP() << "the client trusts only a daemon run by root";
    auto forced = std::make_shared<std::atomic<bool>>(true);
    FakeDaemon daemon(sandbox->socketPath(), [forced](const nlohmann::json& request) -> std::optional<nlohmann::json> {
        const std::string method = request.value("method", "");
        if (method == "getVersion") {
            return nlohmann::json{{"version", "1.0"}, {"protocolVersion", 1}, {"executableDigest", std::string(64, '0')}};
        }
        if (method == "readState") {
            const HelperState state = *forced ? HelperState{{{1, FanMode::cool}}, BatteryCareLevel::care80} : HelperState{};
            return nlohmann::json{{"state", state.toJson()}, {"journalUntrusted", false}};
        }
        if (method != "perform") return std::nullopt;
        if (!request["command"].contains("restoreAll")) {
            *forced = true;
            return nlohmann::json{{"success", true}, {"message", "Set battery care to Hold at 80%"}};
        }
        *forced = false;
        return nlohmann::json{{"success", true},
                              {"message", "Restore all system control (the settings were lost)"},
                              {"lost", {{{"fan", 1}}, {{"batteries", {"BAT0", "BAT1"}}}, {{"unknown", 3}}}}};
    });
    ASSERT_TRUE(daemon.listening());

    struct Case {
        const char* lang;
        const char* notice;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", "风扇 2 被强制前的设置已丢失，已交由其驱动程序自动控制。\n"
                        "BAT0, BAT1 在设置充电上限前的充电限制已丢失，已取消充电上限。"},
        {"en_US.UTF-8", "The setting fan 2 had before it was forced was lost, so it was handed to its driver's "
                        "automatic control.\nThe charge limit BAT0, BAT1 had before the cap was lost, so the cap "
                        "was lifted to no limit."},
    };
    std::optional<InterfaceLanguageScope> language;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        *forced = true;
        ASSERT_NO_FATAL_FAILURE(showForcedIn(language, c.lang, {2412, 1987}));
        EXPECT_FALSE(shown("lostSettingsNote"));

        QMetaObject::invokeMethod(item("restoreButton"), "clicked");
        ASSERT_TRUE(waitUntil([&] { return shown("lostSettingsNote"); }));
        EXPECT_EQ(textOf("lostSettingsText"), QString::fromUtf8(c.notice));
        EXPECT_FALSE(helper->hasLastError()) << helper->lastErrorText().toStdString();
        ASSERT_TRUE(waitUntil([&] { return !item("restoreButton")->isEnabled(); }));

        QMetaObject::invokeMethod(item("carePicker"), "activated", Q_ARG(int, 1));
        ASSERT_TRUE(waitUntil([&] { return !shown("lostSettingsNote"); })) << helper->lastErrorText().toStdString();
        EXPECT_TRUE(helper->lastNotice().isEmpty());
    }
}

// A daemon as this build ships it that reads as `state` and answers each command with `perform`.
FakeDaemon::Answer daemonInState(HelperState state,
                                 std::function<nlohmann::json(const nlohmann::json&)> perform) {
    return [state, perform](const nlohmann::json& request) -> std::optional<nlohmann::json> {
        const std::string method = request.value("method", "");
        if (method == "getVersion") {
            return nlohmann::json{
                {"version", "1.0"}, {"protocolVersion", 1}, {"executableDigest", std::string(64, '0')}};
        }
        if (method == "readState")
            return nlohmann::json{{"state", state.toJson()}, {"journalUntrusted", false}};
        if (method != "perform") return std::nullopt;
        return perform(request);
    };
}

// After "Off" reached one battery and not the other (absent), the daemon's level still
// caps; the picker chooses none and each battery says what it has.
TEST_F(FanBatteryScreenTest, APartialChangeShowsEachBatteryAsItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "the client trusts only a daemon run by root";
    const HelperState capped{{}, BatteryCareLevel::care80};
    FakeDaemon daemon(sandbox->socketPath(), [&capped](const nlohmann::json& request) -> std::optional<nlohmann::json> {
        const std::string method = request.value("method", "");
        if (method == "getVersion") {
            return nlohmann::json{
                {"version", "1.0"}, {"protocolVersion", 1}, {"executableDigest", std::string(64, '0')}};
        }
        if (method != "readState") return std::nullopt;
        return nlohmann::json{{"state", capped.toJson()},
                              {"journalUntrusted", false},
                              {"batteries",
                               {{{"battery", "BAT0"}, {"limit", 95}, {"present", true}},
                                {{"battery", "BAT1"}, {"limit", nullptr}, {"present", false}}}}};
    });
    ASSERT_TRUE(daemon.listening());
    std::optional<InterfaceLanguageScope> language;
    ASSERT_NO_FATAL_FAILURE(showForcedIn(language, "zh_CN.UTF-8", {2412}));
    ASSERT_TRUE(waitUntil([&] { return shown("batteryState1"); }));
    EXPECT_EQ(item("carePicker")->property("currentIndex").toInt(), -1);
    EXPECT_EQ(textOf("batteryState0"), QStringLiteral("BAT0 现在的充电上限为 95%。"));
    EXPECT_EQ(textOf("batteryState1"), QStringLiteral("BAT1 不在：它仍受设置的充电上限限制，装回后恢复之前的限制。"));
    EXPECT_TRUE(item("restoreButton")->isEnabled());
}

// A force the driver did not take and that could not be undone leaves the fan neither in
// the mode asked for nor back under system control: the daemon's state says so, and the
// picker chooses no mode for that fan and says why, while restore-all stays offered.
TEST_F(FanBatteryScreenTest, AFanLeftNeitherForcedNorBackShowsNoMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "the client trusts only a daemon run by root";
    const HelperState forced{{{0, FanMode::cool}}, BatteryCareLevel::off};
    FakeDaemon daemon(sandbox->socketPath(), [&forced](const nlohmann::json& request) -> std::optional<nlohmann::json> {
        const std::string method = request.value("method", "");
        if (method == "getVersion") {
            return nlohmann::json{
                {"version", "1.0"}, {"protocolVersion", 1}, {"executableDigest", std::string(64, '0')}};
        }
        if (method != "readState") return std::nullopt;
        return nlohmann::json{{"state", forced.toJson()}, {"journalUntrusted", false}, {"unsettledFans", {0}}};
    });
    ASSERT_TRUE(daemon.listening());
    std::optional<InterfaceLanguageScope> language;
    ASSERT_NO_FATAL_FAILURE(showForcedIn(language, "zh_CN.UTF-8", {2412, 1987}));
    ASSERT_TRUE(waitUntil([&] { return shown("fanUnsettled0"); }));
    EXPECT_EQ(item("fanPicker0")->property("currentIndex").toInt(), -1);
    EXPECT_EQ(textOf("fanUnsettled0"),
              QStringLiteral("此风扇目前无法控制：它既没有按所选模式运行，也没有交还系统。"
                             "“恢复所有风扇与电池至系统托管”会再次尝试交还。"));
    EXPECT_FALSE(shown("fanUnsettled1"));
    EXPECT_EQ(item("fanPicker1")->property("currentIndex").toInt(), 0);
    EXPECT_TRUE(item("restoreButton")->isEnabled());
}

// Another program set fan 1 and the batteries since the daemon forced them: restore-all
// leaves them and its reply names them. Then a cap is refused and one battery cannot be
// put back: the reply names where each stays. The daemon sends both as data; the screen
// says them in the interface's language.
TEST_F(FanBatteryScreenTest, TakenOverAndStillCappedAreToldInTheInterfaceLanguage) {
    if (::geteuid() != 0) GTEST_SKIP() << "the client trusts only a daemon run by root";
    FakeDaemon daemon(
        sandbox->socketPath(),
        daemonInState(HelperState{{{0, FanMode::cool}}, BatteryCareLevel::off}, [](const nlohmann::json&
                                                                                       request) {
            if (request["command"].contains("restoreAll")) {
                return nlohmann::json{
                    {"success", true},
                    {"message", "Restore all system control (fan 0 was set by another program)"},
                    // Entries of no known form are left out: the message says it all in words.
                    {"takenOver",
                     {{{"fan", 0}}, {{"fan", "1"}}, {{"batteries", {"BAT0"}}}, {{"batteries", {"BAT0", "BAT1"}}}, 7}}};
            }
            return nlohmann::json{
                {"success", false},
                {"message", "Battery care: Hold at 80%: writeRefused"},
                {"staysAt",
                 {{{"battery", "BAT0"}, {"limit", 80}}, {{"battery", 3}, {"limit", 80}},
                  {{"battery", "BAT1"}, {"limit", 250}}}}};
        }));
    ASSERT_TRUE(daemon.listening());

    struct Case {
        const char* lang;
        const char* notice;
        const char* problem;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8",
         "风扇 1 在被强制后已由其他程序重新设置，因此保持原样。\n"
         "BAT0 在设置充电上限后已由其他程序设为其他上限，因此保持原样。\n"
         "BAT0, BAT1 在设置充电上限后已由其他程序设为其他上限，因此保持原样。",
         "Battery care: Hold at 80%: 写入被拒绝（文件只读、被锁定或位于只读挂载上）\n"
         "BAT0 仍停在 80% 的充电上限；“恢复所有风扇与电池至系统托管”会恢复之前的上限。\n"
         "BAT1 仍停在无法读取的充电上限；“恢复所有风扇与电池至系统托管”会恢复之前的上限。"},
        {"en_US.UTF-8",
         "Fan 1 was set by another program after it was forced, so it was left as it is.\n"
         "BAT0 was given another charge limit by another program after the cap, so it was left as it is.\n"
         "BAT0, BAT1 were given another charge limit by another program after the cap, so they were left as "
         "they are.",
         "Battery care: Hold at 80%: the write was refused: the file is read-only, locked or on a read-only "
         "mount\n"
         "BAT0 stays capped at 80%; “Return all fans and the battery to system control” puts back "
         "the limit it had before.\n"
         "BAT1 stays capped at a limit that cannot be read; “Return all fans and the battery to system "
         "control” puts back the limit it had before."},
    };
    std::optional<InterfaceLanguageScope> language;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        ASSERT_NO_FATAL_FAILURE(showForcedIn(language, c.lang, {2412}));

        QMetaObject::invokeMethod(item("restoreButton"), "clicked");
        ASSERT_TRUE(waitUntil([&] { return shown("lostSettingsNote"); }));
        EXPECT_EQ(textOf("lostSettingsText"), QString::fromUtf8(c.notice));
        const QString lang = QString::fromUtf8(c.lang).left(5);
        saveScreenshot(QStringLiteral("fan-battery-taken-over-%1.png").arg(lang));

        QMetaObject::invokeMethod(item("carePicker"), "activated", Q_ARG(int, 1));
        ASSERT_TRUE(waitUntil([&] { return shown("problemBox") && !shown("lostSettingsNote"); }));
        EXPECT_EQ(textOf("problemText"), QString::fromUtf8(c.problem));
        saveScreenshot(QStringLiteral("fan-battery-still-capped-%1.png").arg(lang));
    }
}

// A refused command's reply gives each reason as a code with its data; the screen words
// those it knows in the interface's language in place of the daemon's English text, and
// leaves out any entry of a form it does not know.
TEST_F(FanBatteryScreenTest, RefusalReasonsAreToldInTheInterfaceLanguage) {
    if (::geteuid() != 0) GTEST_SKIP() << "the client trusts only a daemon run by root";
    nlohmann::json failed;
    std::mutex failedMutex;
    FakeDaemon daemon(sandbox->socketPath(),
                      daemonInState(HelperState{{{0, FanMode::cool}}, BatteryCareLevel::care80},
                                    [&](const nlohmann::json&) {
                                        std::lock_guard lock(failedMutex);
                                        return nlohmann::json{
                                            {"success", false},
                                            {"message", "Restore all system control: in English"},
                                            {"failed", failed}};
                                    }));
    ASSERT_TRUE(daemon.listening());

    const std::string chip = "/sys/devices/platform/nct6775.656";
    struct Case {
        nlohmann::json failed;
        const char* zh;
        const char* en;
    };
    const Case cases[] = {
        {{{{"code", "fanGone"}, {"driver", "nct6775"}, {"device", chip}, {"channel", 1}},
          {{"code", "aReasonOfALaterDaemon"}, {"fan", 1}},
          {{"fan", 1}},
          {{"code", "fanGone"}, {"driver", "nct6775"}}},
         "该风扇已不在（nct6775 驱动的 /sys/devices/platform/nct6775.656，通道 1）。",
         "The fan is no longer there (nct6775 at /sys/devices/platform/nct6775.656, channel 1)."},
        {{{{"code", "fanNotRestored"}, {"fan", 0}, {"error", "writeRefused"}},
          {{"code", "chargeLimitNotRestored"}, {"error", "notFound"}},
          {{"code", "fanChipAbsent"}, {"fan", 2}, {"driver", "nct6775"}, {"device", chip}, {"channel", 3}},
          {{"code", "fanChipAbsent"}, {"fan", 3}}},
         "无法恢复风扇 1（写入被拒绝（文件只读、被锁定或位于只读挂载上））。\n"
         "无法恢复充电上限（控制器中没有它）。\n"
         "无法恢复风扇 3：找不到它的芯片（nct6775 驱动的 /sys/devices/platform/nct6775.656，通道 3）。\n"
         "无法恢复风扇 4：旧版特权助手只按位置记录了它，无法确定是哪块芯片。",
         "Could not restore fan 1 (the write was refused: the file is read-only, locked or on a read-only "
         "mount).\n"
         "Could not restore the charge limit (the controller does not have it).\n"
         "Could not restore fan 3: its chip was not found (nct6775 at /sys/devices/platform/nct6775.656, "
         "channel 3).\n"
         "Could not restore fan 4: an older helper recorded it by position only, so its chip cannot be "
         "told."},
        {{{{"code", "batteriesAbsent"}, {"batteries", {"BAT1"}}},
          {{"code", "batteriesAbsent"}, {"batteries", {"BAT0", "BAT1"}}},
          {{"code", "controllerUnavailable"}}},
         "BAT1 不在：设置充电上限前的限制会在电池装回时恢复。\n"
         "BAT0, BAT1 不在：设置充电上限前的限制会在电池装回时恢复。\n"
         "无法恢复：控制器不可用。",
         "BAT1 is not present: the limit it had before the cap goes back when it returns.\n"
         "BAT0, BAT1 are not present: the limits they had before the cap go back when they return.\n"
         "Could not restore: the controller is not available."},
        {{{{"code", "journalNotSaved"},
           {"sentence",
            {{"source", "Could not replace %1: %2"},
             {"args", {"/state/restore-journal.json", "No space left on device"}}}}},
          {{"code", "journalNotSaved"},
           {"restored", true},
           {"sentence",
            {{"source", "Could not replace %1: %2"},
             {"args", {"/state/restore-journal.json", "No space left on device"}}}}}},
         "无法保存恢复记录，因此没有做任何更改：无法替换 \u2068/state/restore-journal.json\u2069："
         "\u2068No space left on device\u2069\n"
         "风扇与电池已交还系统托管，但无法保存恢复记录：无法替换 \u2068/state/restore-journal.json\u2069："
         "\u2068No space left on device\u2069",
         "The restore journal could not be saved, so nothing was changed: Could not replace "
         "\u2068/state/restore-journal.json\u2069: \u2068No space left on device\u2069\n"
         "The fans and the battery were returned to system control, but the restore journal could not be "
         "saved: "
         "Could not replace \u2068/state/restore-journal.json\u2069: \u2068No space left on device\u2069"},
    };
    std::optional<InterfaceLanguageScope> language;
    for (const char* lang : {"zh_CN.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(lang);
        ASSERT_NO_FATAL_FAILURE(showForcedIn(language, lang, {2412}));
        for (const Case& c : cases) {
            const QString expected = QString::fromUtf8(lang[0] == 'z' ? c.zh : c.en);
            {
                std::lock_guard lock(failedMutex);
                failed = c.failed;
            }
            QMetaObject::invokeMethod(item("restoreButton"), "clicked");
            ASSERT_TRUE(waitUntil([&] { return shown("problemBox") && textOf("problemText") == expected; }))
                << textOf("problemText").toStdString();
        }
        saveScreenshot(
            QStringLiteral("fan-battery-refusal-reasons-%1.png").arg(QString::fromUtf8(lang).left(5)));
    }
}

TEST_F(FanBatteryScreenTest, DesktopWithoutFansOrBattery) {
    makeHelper(sandbox->config());
    ASSERT_EQ(helper->state(), HelperInstallState::enabled);
    ASSERT_NO_FATAL_FAILURE(show({}, false));
    EXPECT_TRUE(shown("fanSection"));
    EXPECT_TRUE(shown("noFanText"));
    EXPECT_FALSE(shown("chargeLimit"));
    EXPECT_TRUE(shown("noBatteryNote"));
    // Nothing answers on the socket here: the state read's failure shows beside the running note,
    // which says the daemon is enabled, not that it runs.
    ASSERT_TRUE(waitUntil([&] { return shown("problemBox"); }));
    EXPECT_TRUE(shown("removeButton"));
    ASSERT_TRUE(waitUntil([&] { return helper->daemonAnswer() == HelperClient::DaemonAnswer::silent; }));
    EXPECT_EQ(textOf("runningNote"),
              QStringLiteral("守护进程已启用，但没有应答（未在运行或无法连接）：下方的风扇与电池控制暂时无法使用。"));
    EXPECT_EQ(textOf("stateBadge"), QStringLiteral("已启用，未运行"));
    saveScreenshot(QStringLiteral("fan-battery-enabled-not-running.png"));
}

}  // namespace
