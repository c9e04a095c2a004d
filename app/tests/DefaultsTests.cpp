/*
 * Tests the Qt wrapper over the platform's defaults store, using a JSON file in a temporary
 * directory. Values written through the wrapper are read back through it and through a second
 * store on the same file. Further tests write to the store directly and check on which thread the
 * wrapper signals the change, and that a destroyed wrapper signals nothing.
 */
#include "Defaults.hpp"

#include <Platform/UserDefaults.hpp>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;

namespace {

// The member order matters: the store needs the directory's path and the wrapper needs the store,
// and they are destroyed in reverse.
class DefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Platform::UserDefaults store{std::filesystem::path(dir.filePath(QStringLiteral("defaults.json")).toStdString())};
    Defaults defaults{store};
};

}  // namespace

TEST_F(DefaultsTest, TypedValuesRoundTripAndAbsentKeysGiveTheFallback) {
    // The fallback is the opposite of the value stored later, so neither check can pass by
    // returning the wrong one.
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("zelkor_launch_at_login"), true));
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("zelkor_telemetry_interval"), 2.0), 2.0);
    EXPECT_FALSE(defaults.dateValue(QStringLiteral("reviewPrompt.lastPrompt")).isValid());

    defaults.setBool(QStringLiteral("zelkor_launch_at_login"), false);
    defaults.setInteger(QStringLiteral("zelkor_menu_bar_style"), 2);
    defaults.setDouble(QStringLiteral("zelkor_telemetry_interval"), 0.5);
    defaults.setString(QStringLiteral("zelkor_appearance_theme"), QStringLiteral("dark"));
    defaults.setStringArray(QStringLiteral("AppleLanguages"), {QStringLiteral("zh-Hans"), QStringLiteral("en")});
    // The explicit length keeps the leading zero byte, which would otherwise end the literal and
    // leave an empty array.
    defaults.setData(QStringLiteral("bookmark"), QByteArray("\x00\xff\x10", 3));
    // The odd 123 milliseconds show that dates are not rounded to whole seconds.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
    defaults.setDate(QStringLiteral("reviewPrompt.lastPrompt"), when);

    EXPECT_FALSE(defaults.boolValue(QStringLiteral("zelkor_launch_at_login"), true));
    EXPECT_EQ(defaults.integerValue(QStringLiteral("zelkor_menu_bar_style"), 0), 2);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("zelkor_telemetry_interval"), 2.0), 0.5);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("zelkor_appearance_theme"), QString()), QStringLiteral("dark"));
    EXPECT_EQ(defaults.stringArrayValue(QStringLiteral("AppleLanguages"), {}),
              (QStringList{QStringLiteral("zh-Hans"), QStringLiteral("en")}));
    EXPECT_EQ(defaults.dataValue(QStringLiteral("bookmark")), QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(defaults.dateValue(QStringLiteral("reviewPrompt.lastPrompt")), when);

    // A key of another type reads as absent.
    EXPECT_EQ(defaults.integerValue(QStringLiteral("zelkor_appearance_theme"), 7), 7);

    // What was written is on disk: a second store over the same file sees it.
    Platform::UserDefaults reread(store.file());
    EXPECT_EQ(reread.integerOr("zelkor_menu_bar_style", 0), 2);

    defaults.remove(QStringLiteral("zelkor_menu_bar_style"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("zelkor_menu_bar_style")));
}

TEST_F(DefaultsTest, ChangesFromAnyThreadArriveOnTheGuiThread) {
    QSignalSpy spy(&defaults, &Defaults::valueChanged);
    Qt::HANDLE receivedOn = nullptr;
    // A direct connection runs the lambda on whichever thread emits, so it records the emitting
    // thread. A queued one would hide a wrong thread.
    QObject::connect(&defaults, &Defaults::valueChanged, &defaults,
                     [&](const QString&) { receivedOn = QThread::currentThreadId(); }, Qt::DirectConnection);

    std::thread writer([this] { store.setInteger("zelkor_menu_bar_style", 1); });
    writer.join();
    // The writer has already ended, so the signal must come from the event loop that this wait
    // runs. One emitted on the writer's thread would have come too early and the wait would time
    // out.
    ASSERT_TRUE(spy.wait(ZelkorTest::hangBoundMs));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.first().first().toString(), QStringLiteral("zelkor_menu_bar_style"));
    EXPECT_EQ(receivedOn, QThread::currentThreadId());
}

TEST(Defaults, ANotificationQueuedForADestroyedWrapperIsDropped) {
    QTemporaryDir dir;
    Platform::UserDefaults store(std::filesystem::path(dir.filePath(QStringLiteral("d.json")).toStdString()));
    auto wrapper = std::make_unique<Defaults>(store);
    int delivered = 0;
    QObject::connect(wrapper.get(), &Defaults::valueChanged, [&] { ++delivered; });
    store.setBool("k", true);  // queues a notification
    // Destroyed while the notification is still queued. Running the event loop first would deliver
    // it and miss the case.
    wrapper.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}
