#pragma once

// A tray controller over sources a test gives: its own settings in a temporary defaults
// store, a monitoring center that posts nothing, and the traffic rows the test names.
#include <memory>
#include <vector>

#include "HealthKit/MonitoringSettings.hpp"
#include "MenuBarController.hpp"
#include "MonitoringCenter.hpp"
#include "Notifier.hpp"
#include "TempDefaults.hpp"

namespace ZelkorPro::Testing {

class DroppingNotifier final : public Notifier {
  public:
    void post(const Notification&) override {}
};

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
};

}  // namespace ZelkorPro::Testing
