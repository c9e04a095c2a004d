// The desktop notifier against a small fake org.freedesktop.Notifications server on a
// session bus: the calls it makes, the escaping of bodies and the sound hint. Uses the
// session bus of `dbus-run-session` when there is one, else starts a private daemon.
#include "Notifier.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace ZelkorPro;

namespace {

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    std::vector<Call> calls;
    int capabilityQueries = 0;
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};

public slots:
    Q_SCRIPTABLE QStringList GetCapabilities() {
        ++capabilityQueries;
        return capabilities;
    }
    Q_SCRIPTABLE uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                             const QStringList&, const QVariantMap& hints, int) {
        calls.push_back({appName, summary, body, hints});
        return static_cast<uint>(calls.size());
    }
    Q_SCRIPTABLE void CloseNotification(uint) {}
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
};

// The session bus of dbus-run-session, or a private daemon started for the test.
class SessionBus {
public:
    SessionBus() {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            m_address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
            return;
        }
        m_daemon.start(QStringLiteral("/usr/bin/dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000)) return;
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~SessionBus() {
        for (const auto& name : m_names) QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    bool ready() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString& name) {
        m_names.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

}  // namespace

TEST(NotificationBus, PostsBodiesEscapedOnlyForMarkupServersWithTheSoundHint) {
    SessionBus bus;
    if (!bus.ready()) GTEST_SKIP() << "no session bus and dbus-daemon could not be started";
    QDBusConnection server = bus.connect(QStringLiteral("notify-server"));
    FakeNotificationServer fake;
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                      QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DesktopNotifier notifier(bus.connect(QStringLiteral("notify-client")));
    notifier.post({QStringLiteral("ABC-1"), QStringLiteral("High CPU load"),
                   QStringLiteral("<b>evil</b> & co is using 250% of a core"), true});
    notifier.post({QStringLiteral("privacy.camera.1.5"), QStringLiteral("Camera in use"),
                   QStringLiteral("An app just started using your camera."), false});
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == 2; }, 5000));
    EXPECT_EQ(fake.capabilityQueries, 2);  // asked anew for every notification

    const auto& alert = fake.calls[0];
    EXPECT_EQ(alert.summary, QStringLiteral("High CPU load"));
    EXPECT_EQ(alert.body, QStringLiteral("&lt;b&gt;evil&lt;/b&gt; &amp; co is using 250% of a core"));
    EXPECT_TRUE(alert.hints.contains(QStringLiteral("sound-name")));
    EXPECT_FALSE(alert.hints.contains(QStringLiteral("suppress-sound")));
    EXPECT_EQ(alert.hints.value(QStringLiteral("x-zelkor-identifier")).toString(), QStringLiteral("ABC-1"));

    const auto& privacy = fake.calls[1];
    EXPECT_EQ(privacy.body, QStringLiteral("An app just started using your camera."));
    EXPECT_TRUE(privacy.hints.value(QStringLiteral("suppress-sound")).toBool());
    EXPECT_FALSE(privacy.hints.contains(QStringLiteral("sound-name")));

    // Without the service nothing is sent and nothing waits.
    server.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    notifier.post({QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("b"), false});
    QTest::qWait(300);
    EXPECT_EQ(fake.calls.size(), 2u);

    // A server without markup shows the body's characters as they are: entities would
    // reach the user as "&lt;".
    fake.capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
    notifier.post({QStringLiteral("ABC-2"), QStringLiteral("High CPU load"),
                   QStringLiteral("<svg onload=alert(1)> & co is using 250% of a core"), false});
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == 3; }, 5000));
    EXPECT_EQ(fake.calls[2].body, QStringLiteral("<svg onload=alert(1)> & co is using 250% of a core"));
}

#include "NotificationBusTests.moc"
