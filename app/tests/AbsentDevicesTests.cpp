// The open tray panel over two machines that differ only in a neural accelerator: a
// /sys with an accel device and one without (a VM, most desktops). The sensor source
// reads the accelerator through the real sampler over that /sys.
#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "MonitorKit/ANESampler.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"
#include "TrayControllerFixture.hpp"
#include "ZelkorTest/QuietSensorSource.hpp"
#include "ZelkorTest/QuietSystemSource.hpp"
#include "ZelkorTest/TempDir.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

class AcceleratorMachine final : public ZelkorTest::QuietSensorSource {
  public:
    explicit AcceleratorMachine(const std::filesystem::path& sys)
        : m_ane(Platform::SystemRoots{"/proc", sys, "/etc"}) {}
    std::optional<MonitorKit::ANEReading> sampleANE() override { return m_ane.sample(); }

  private:
    MonitorKit::ANESampler m_ane;
};

}  // namespace

// Without an accelerator the panel shows no neural-engine section at all: no 0 %, no
// power line against a rated peak, no "standing by"; with one, the section is there, and
// its power line only with a power figure.
TEST(TrayPanelAbsentDevices, NoNeuralEngineFigureWithoutTheDevice) {
    WarningCollector warnings;
    for (const bool npu : {false, true}) {
        SCOPED_TRACE(npu ? "with an accel device" : "without one");
        ZelkorTest::TempDir sys("zelkor-absent-devices");
        std::filesystem::create_directories(sys.path() / "class");
        if (npu) std::filesystem::create_directories(sys.path() / "class/accel/accel0/device");
        TrayControllerFixture tray(std::make_shared<ZelkorTest::QuietSystemSource>(),
                                   std::make_shared<AcceleratorMachine>(sys.path()));
        QQmlEngine engine;
        std::unique_ptr<QObject> object = tray.loadPanelWindow(engine);
        ASSERT_TRUE(object);
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        ASSERT_TRUE(window);
        window->show();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return tray.controller->sensors()->current().has_value(); }, 10000));
        auto* content = window->property("content").value<QQuickItem*>();
        ASSERT_TRUE(content);
        QObject* model = content->property("model").value<QObject*>();
        ASSERT_TRUE(model);
        // Opened, if it can be: the section's rows are drawn too.
        model->setProperty("selectedDomain", QStringLiteral("ane"));
        tray.controller->tick();
        settle(10);
        EXPECT_EQ(model->property("anePresent").toBool(), npu);
        const auto shown = [&](const char* text) {
            return findShownContaining(window->contentItem(), QString::fromUtf8(text)) != nullptr;
        };
        const std::string texts = shownTexts(window->contentItem()).join(" | ").toStdString();
        EXPECT_EQ(shown("ANE"), npu) << texts;
        // The accelerator's driver reports no power figure: no power line against a rated
        // peak with or without the device, never a 0 W one.
        for (const char* text : {"额定峰值", "实时功耗", "0.00 W"})
            EXPECT_FALSE(shown(text)) << text << "; shown: " << texts;
        EXPECT_TRUE(shown("CPU")) << "the rest of the panel stays";
        object.reset();
        settle();
    }
    EXPECT_EQ(warnings.joined(), QString());
}
