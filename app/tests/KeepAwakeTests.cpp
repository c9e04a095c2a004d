/*
 * Checks that the machine is kept awake while runs are in progress, in two layers. The first
 * drives KeepAwakeManager over an in-memory inhibitor: begin() hands out a token, leaving idle
 * asks the inhibitor once, and ending the last token destroys the inhibition, which counts as the
 * release. The second drives DesktopSleepInhibitor over fake D-Bus services on a private bus,
 * where a release shows up as a Close call, a returned cookie or a hung-up pipe. These fakes
 * answer from the test's own thread, so the event loop has to run while a test waits; the bus
 * tests are skipped when no dbus-daemon starts.
 */
#include "KeepAwakeManager.hpp"
#include "SleepInhibitor.hpp"
#include "PrivateSessionBus.hpp"
#include "TempDefaults.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTest>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QProcess>

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;

namespace {

// Stands in for the desktop: it answers inside acquire() by default, with an inhibition or a
// refusal, or keeps the callback until answerPending(). Acquisitions and releases are counted
// separately, so a test can tell one shared inhibition from several.
class FakeInhibitor : public SleepInhibitor {
public:
    class Inhibition : public SleepInhibition {
    public:
        explicit Inhibition(int& released) : m_released(released) {}
        ~Inhibition() override { ++m_released; }

    private:
        // Refers to the fake's own counter, so the fake has to outlive each inhibition it hands
        // out.
        int& m_released;
    };

    // answerLater is looked at before refuse, so with both set the callback is stored and no
    // refusal is given.
    void acquire(const QString& why, Done done) override {
        ++acquired;
        lastReason = why;
        if (answerLater) {
            pending = std::move(done);
        } else if (refuse) {
            done(nullptr, QStringLiteral("no system bus"));
        } else {
            done(std::make_unique<Inhibition>(released), QString());
        }
    }

    // Needs an acquire() made with answerLater set. The exchange empties pending before the
    // callback runs, so a callback that acquires again would not have its new entry wiped. The
    // answer is a granted inhibition even if refuse is set.
    void answerPending() { std::exchange(pending, nullptr)(std::make_unique<Inhibition>(released), QString()); }

    int acquired = 0;
    int released = 0;
    bool refuse = false;
    bool answerLater = false;
    QString lastReason;
    Done pending;
};

class KeepAwakeTest : public ::testing::Test {
protected:
    Testing::TempDefaults temp;
    FakeInhibitor inhibitor;
    // Declared last so that it is destroyed first: a test may finish with a run still open, and
    // the inhibition dropped then still writes to inhibitor.released.
    KeepAwakeManager manager{temp.defaults, inhibitor};
};

}  // namespace

TEST_F(KeepAwakeTest, NestedRequestsHoldOneActivityUntilTheLastEnds) {
    const auto first = manager.begin();
    const auto second = manager.begin();
    EXPECT_NE(first.token, second.token);
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(inhibitor.acquired, 1);
    EXPECT_EQ(inhibitor.lastReason, QStringLiteral("Running a benchmark or speed test"));
    EXPECT_EQ(manager.depth(), 2);

    // Depth goes from 2 to 1 here, so the shared inhibition has to survive; only the second end()
    // brings depth to 0 and released to 1.
    manager.end(first.token);
    EXPECT_TRUE(manager.keepingAwake());
    EXPECT_EQ(inhibitor.released, 0);
    manager.end(second.token);
    EXPECT_FALSE(manager.keepingAwake());
    EXPECT_EQ(inhibitor.released, 1);
    EXPECT_EQ(manager.depth(), 0);

    manager.begin();
    EXPECT_EQ(inhibitor.acquired, 2) << "a new run after idle asks again";
}

TEST_F(KeepAwakeTest, ADoubleEndCannotReleaseAnotherHoldersRequest) {
    const auto benchmark = manager.begin();
    const auto speedtest = manager.begin();
    manager.end(benchmark.token);
    // The repeated token has to be ignored. If end() merely counted down, depth would go 2, 1, 0
    // and the speed test would lose its inhibition while still running.
    manager.end(benchmark.token);
    EXPECT_EQ(manager.depth(), 1);
    EXPECT_TRUE(manager.keepingAwake());
    EXPECT_EQ(inhibitor.released, 0);

    manager.end(speedtest.token);
    manager.end(speedtest.token);
    manager.end(12345);
    EXPECT_EQ(manager.depth(), 0);
    EXPECT_EQ(inhibitor.released, 1);
}

// Depth has to stay at 0 instead of going below it, or a later begin() would not be seen as
// leaving idle.
TEST_F(KeepAwakeTest, EndWithoutBeginDoesNothing) {
    manager.end(1);
    manager.end(0);
    EXPECT_EQ(manager.depth(), 0);
    EXPECT_EQ(inhibitor.acquired, 0);
    EXPECT_EQ(inhibitor.released, 0);
}

TEST_F(KeepAwakeTest, TheSettingIsReadOnlyWhenTheGuardLeavesIdle) {
    EXPECT_TRUE(manager.isEnabled()) << "absent counts as on";
    temp.defaults.setString(QString::fromUtf8(KeepAwakeManager::enabledKey), QStringLiteral("no"));
    EXPECT_TRUE(manager.isEnabled()) << "a value that is not a Boolean counts as on";

    manager.setEnabled(false);
    EXPECT_FALSE(temp.defaults.boolValue(QString::fromUtf8(KeepAwakeManager::enabledKey), true));
    const auto run = manager.begin();
    EXPECT_EQ(manager.depth(), 1);
    manager.setEnabled(true);
    // The setting was off when depth went from 0 to 1, and this begin() goes from 1 to 2, so the
    // inhibitor is not asked. Both runs have to end before the begin() further down starts from
    // idle and reads the new value.
    const auto nested = manager.begin();
    EXPECT_EQ(inhibitor.acquired, 0) << "turning the setting on during a run changes nothing";
    manager.end(run.token);
    manager.end(nested.token);

    manager.begin();
    EXPECT_EQ(inhibitor.acquired, 1);
}

TEST_F(KeepAwakeTest, ARefusalIsReportedAndNothingPretends) {
    inhibitor.refuse = true;
    const auto run = manager.begin();
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.failure, QStringLiteral("no system bus"));
    EXPECT_FALSE(manager.keepingAwake());
    EXPECT_EQ(manager.failure(), QStringLiteral("no system bus"));
    // A refused run still counts as a run, so its token has to be ended like any other.
    EXPECT_EQ(manager.depth(), 1);
    manager.end(run.token);
    EXPECT_EQ(manager.depth(), 0);

    inhibitor.refuse = false;
    EXPECT_FALSE(manager.begin().failed);
    // A successful request clears the failure text left by the earlier refusal.
    EXPECT_TRUE(manager.failure().isEmpty());
}

TEST_F(KeepAwakeTest, ALateAnswerForAFinishedRunIsReleasedAtOnce) {
    inhibitor.answerLater = true;
    const auto run = manager.begin();
    EXPECT_FALSE(manager.keepingAwake());
    manager.end(run.token);
    // The run is already over, so the manager has to drop the inhibition it now receives; keeping
    // it would hold the machine awake with no token left to end it.
    inhibitor.answerPending();
    EXPECT_FALSE(manager.keepingAwake());
    EXPECT_EQ(inhibitor.released, 1);

    // answerLater is still set, so this request waits for its answer too. Of the two releases
    // counted at the end, one is the late answer above and one is this run's.
    const auto next = manager.begin();
    inhibitor.answerPending();
    EXPECT_TRUE(manager.keepingAwake());
    manager.end(next.token);
    EXPECT_EQ(inhibitor.released, 2);
}

namespace {

// Fake services on a private bus, for the desktop side and logind alike.
class FakePortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    int closed = 0;
public slots:
    // Q_SCRIPTABLE is required on the fakes' slots: the objects are registered with
    // ExportScriptableSlots, which leaves unmarked slots off the bus.
    Q_SCRIPTABLE void Close() { ++closed; }
};

class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    explicit FakePortal(QDBusConnection bus) : m_bus(std::move(bus)) {}
    uint flags = 0;
    QString reason;
    FakePortalRequest request;
public slots:
    Q_SCRIPTABLE QDBusObjectPath Inhibit(const QString&, uint flagsIn, const QVariantMap& options) {
        flags = flagsIn;
        reason = options.value(QStringLiteral("reason")).toString();
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t1");
        // Registered before the reply goes out, so the path is already live when the caller learns
        // it and can call Close on it.
        m_bus.registerObject(path, &request, QDBusConnection::ExportScriptableSlots);
        return QDBusObjectPath(path);
    }

private:
    // A copy of a QDBusConnection refers to the same connection, so the request object appears
    // under the connection that owns the portal's name.
    QDBusConnection m_bus;
};

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QList<uint> released;
    int inhibited = 0;
public slots:
    Q_SCRIPTABLE uint Inhibit(const QString&, const QString&) {
        ++inhibited;
        // The test expects exactly this cookie back in UnInhibit.
        return 77;
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie) { released.append(cookie); }
};

// Hands out the write end of a pipe as the lock and keeps the read end, so the test can see when
// the last copy of the lock has been closed.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override {
        if (heldEnd >= 0) ::close(heldEnd);
    }
    QString what;
    QString mode;
    int heldEnd = -1;  // our end of the pipe whose other end logind hands out
    bool handedOutClosed() const {
        // A zero timeout makes this a snapshot. Nothing is written to the pipe, so poll() returns
        // 0 while a write end is open and reports POLLHUP once all are closed. With heldEnd at -1
        // poll() ignores the entry and the result is false.
        pollfd entry{heldEnd, POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLHUP);
    }
public slots:
    Q_SCRIPTABLE QDBusUnixFileDescriptor Inhibit(const QString& whatIn, const QString&, const QString&,
                                                 const QString& modeIn) {
        what = whatIn;
        mode = modeIn;
        int ends[2];
        if (::pipe(ends) != 0) return {};
        heldEnd = ends[0];
        // The local write end has to be closed after this duplication; left open, it would keep
        // the pipe from ever hanging up, whatever the receiver did.
        QDBusUnixFileDescriptor handedOut(ends[1]);  // keeps a duplicate
        ::close(ends[1]);
        return handedOut;
    }
};

// Owns the inhibition that was granted, so resetting that member is how a test releases it.
struct Outcome {
    bool answered = false;
    std::unique_ptr<SleepInhibition> inhibition;
    QString failure;
};

Outcome acquireAndWait(SleepInhibitor& inhibitor) {
    Outcome outcome;
    inhibitor.acquire(QStringLiteral("Running a benchmark or speed test"),
                      [&](std::unique_ptr<SleepInhibition> inhibition, const QString& failure) {
                          outcome.answered = true;
                          outcome.inhibition = std::move(inhibition);
                          outcome.failure = failure;
                      });
    // The answer may need the fakes on this thread to reply first, so the loop processes events
    // instead of blocking. At the time limit it gives up and answered stays false.
    QElapsedTimer timer;
    timer.start();
    while (!outcome.answered && timer.elapsed() < ZelkorTest::hangBoundMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return outcome;
}


}  // namespace

TEST(KeepAwakeDesktop, PortalIdleAndLogindIdleAreHeldAndReleasedButNeverASleepLock) {
    Testing::SessionBus bus(true);
    if (!bus.ready()) GTEST_SKIP() << "dbus-daemon could not be started";
    QDBusConnection services = bus.connect(QStringLiteral("keepawake-services-1"));
    FakePortal portal(services);
    FakeScreenSaver screenSaver;
    FakeLogind logind;
    ASSERT_TRUE(services.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                        QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(services.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver,
                                        QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(services.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                        QDBusConnection::ExportScriptableSlots));
    // Names are claimed after the objects are registered, so a caller that finds a name also finds
    // its object.
    for (const char* name : {"org.freedesktop.portal.Desktop", "org.freedesktop.ScreenSaver", "org.freedesktop.login1"})
        ASSERT_TRUE(services.registerService(QString::fromLatin1(name)));

    // One private bus plays both the session bus and the system bus.
    DesktopSleepInhibitor inhibitor(bus.address().toStdString(), bus.address().toStdString());
    Outcome outcome = acquireAndWait(inhibitor);
    ASSERT_TRUE(outcome.answered);
    ASSERT_NE(outcome.inhibition, nullptr) << outcome.failure.toStdString();
    // Exact comparisons here and on logind.what: an additional flag, or a lock on more than idle,
    // fails the test.
    EXPECT_EQ(portal.flags, 8u);
    EXPECT_EQ(portal.reason, QStringLiteral("Running a benchmark or speed test"));
    EXPECT_EQ(screenSaver.inhibited, 0) << "the screensaver is only the fallback";
    EXPECT_EQ(logind.what, QStringLiteral("idle"));
    EXPECT_EQ(logind.mode, QStringLiteral("block"));
    EXPECT_FALSE(logind.handedOutClosed());

    outcome.inhibition.reset();
    // Released on the buses' threads; the fakes hear of it on this one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal.request.closed == 1; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return logind.handedOutClosed(); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(portal.request.closed, 1);
}

TEST(KeepAwakeDesktop, WithoutAPortalTheScreenSaverIsUsedAndWithNothingItFails) {
    Testing::SessionBus bus(true);
    if (!bus.ready()) GTEST_SKIP() << "dbus-daemon could not be started";
    QDBusConnection services = bus.connect(QStringLiteral("keepawake-services-2"));
    FakeScreenSaver screenSaver;
    ASSERT_TRUE(services.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver,
                                        QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    DesktopSleepInhibitor inhibitor(bus.address().toStdString(), bus.address().toStdString());
    // No logind on this bus: the screensaver's part alone is enough to keep the screen on.
    Outcome outcome = acquireAndWait(inhibitor);
    ASSERT_NE(outcome.inhibition, nullptr) << outcome.failure.toStdString();
    EXPECT_EQ(screenSaver.inhibited, 1);
    outcome.inhibition.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screenSaver.released.isEmpty(); }, ZelkorTest::hangBoundMs));
    // Compares the whole list, so a wrong cookie or a second release already received fails.
    EXPECT_EQ(screenSaver.released, QList<uint>{77});

    // The object stays registered, but without the name nobody can reach it, so the same inhibitor
    // now finds no service at all.
    services.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    Outcome nothing = acquireAndWait(inhibitor);
    ASSERT_TRUE(nothing.answered);
    EXPECT_EQ(nothing.inhibition, nullptr);
    EXPECT_FALSE(nothing.failure.isEmpty());

    // Without any bus at all the answer comes without waiting for a time-out, and names both.
    DesktopSleepInhibitor unreachable("unix:path=/nonexistent/keepawake-i90", "unix:path=/nonexistent/keepawake-i90");
    Outcome none = acquireAndWait(unreachable);
    ASSERT_TRUE(none.answered);
    EXPECT_EQ(none.inhibition, nullptr);
    // Both causes are joined by "; ", the session bus first and the system bus second.
    EXPECT_EQ(none.failure, QStringLiteral("会话总线不可用，无法阻止屏幕关闭; 系统总线不可用，无法阻止休眠"));
}

#include "KeepAwakeTests.moc"
