#pragma once

// A tray controller over sources a test gives: its own settings in a temporary defaults
// store, a monitoring center that posts nothing, and the traffic rows the test names.
#include <memory>
#include <vector>

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include "HealthKit/MonitoringSettings.hpp"
#include "MenuBarController.hpp"
#include "MonitoringCenter.hpp"
#include "Notifier.hpp"
#include "PrivacyMonitor.hpp"
#include "QmlTestSupport.hpp"
#include "TempDefaults.hpp"

namespace ZelkorPro::Testing {

class DroppingNotifier final : public Notifier {
  public:
    void post(const Notification&) override {}
};

/// The tray panel's window over `controller` and `privacy`, made by `engine` (its import
/// path set here); null, with a test failure, when it does not load.
inline std::unique_ptr<QObject> loadPanelWindow(QQmlEngine& engine, MenuBarController& controller,
                                                PrivacyMonitor& privacy) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(moduleUrl + QStringLiteral("MenuBarPanelWindow.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(&controller)},
         {QStringLiteral("privacy"), QVariant::fromValue(&privacy)}}));
    if (!object) ADD_FAILURE() << component.errorString().toStdString();
    return object;
}

struct TrayControllerFixture {
    TempDefaults defaults;
    HealthKit::MonitoringSettings settings{defaults.store};
    DroppingNotifier notifier;
    MonitoringCenter center{settings, notifier, HealthKit::SystemHealthClock::shared(),
                            [](std::optional<double>) { return HealthKit::HealthInput{}; },
                            [](std::function<void()> work, std::function<void()> done) {
                                work();
                                done();
                            }};
    std::unique_ptr<MenuBarController> controller;

    TrayControllerFixture(std::shared_ptr<MonitorKit::SystemMonitorSource> system,
                          std::shared_ptr<MonitorKit::SensorMonitorSource> sensors,
                          std::vector<MonitorKit::ProcessNetworkItem> trafficRows = {}) {
        MenuBarController::Dependencies deps;
        deps.settings = &settings;
        deps.center = &center;
        deps.systemSource = std::move(system);
        deps.sensorSource = std::move(sensors);
        deps.hardwareProviders = false;
        deps.traffic = [trafficRows](std::function<void(MenuBarController::TrafficRows)> done) {
            done(trafficRows);
        };
        deps.facts = [](bool, bool, std::function<void(MonitoringCenter::Facts)> done) { done({}); };
        controller = std::make_unique<MenuBarController>(std::move(deps));
    }

    /// The privacy switch's monitor beside the controller, made when first asked for.
    PrivacyMonitor& privacy() {
        if (!m_privacy)
            m_privacy = std::make_unique<PrivacyMonitor>(
                std::chrono::seconds(3), std::make_shared<DefaultCaptureProbe>(), defaults.defaults, notifier,
                PrivacyMonitor::workerOffload(controller.get()));
        return *m_privacy;
    }

    /// The tray panel's window over this controller and monitor, made by `engine`.
    std::unique_ptr<QObject> loadPanelWindow(QQmlEngine& engine) {
        return Testing::loadPanelWindow(engine, *controller, privacy());
    }

  private:
    std::unique_ptr<PrivacyMonitor> m_privacy;
};

}  // namespace ZelkorPro::Testing
