// The desktop notifier against a small fake org.freedesktop.Notifications server on a
// session bus: the calls it makes, the escaping of bodies and the sound hint. Uses the
// session bus of `dbus-run-session` when there is one, else starts a private daemon.
#include "Notifier.hpp"
#include "Platform/DesktopBus.hpp"
#include "PrivateSessionBus.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <atomic>
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;

namespace {

// Stands in for the desktop's notification service. The class info gives the D-Bus interface name,
// and the slots marked Q_SCRIPTABLE are what ExportScriptableSlots puts on the bus; a slot without
// the mark would not be reachable. Tests read the recorded calls directly, since the object lives
// in the test's own process.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Holds just the arguments the tests look at; the replaced id, icon, actions and timeout are
    // dropped in Notify.
    struct Call {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    std::vector<Call> calls;
    int capabilityQueries = 0;
    // Tests may replace this list while running; "body-markup" is the entry that decides whether
    // bodies arrive escaped.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};

public slots:
    Q_SCRIPTABLE QStringList GetCapabilities() {
        ++capabilityQueries;
        return capabilities;
    }
    Q_SCRIPTABLE uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                             const QStringList&, const QVariantMap& hints, int) {
        calls.push_back({appName, summary, body, hints});
        // The size after the push serves as the id, so the first notification gets 1 and the id is
        // not 0, which the protocol does not allow.
        return static_cast<uint>(calls.size());
    }
    Q_SCRIPTABLE void CloseNotification(uint) {}
    // QtDBus turns the non-const reference parameters into further output values, so the reply
    // carries four strings with the returned name first.
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
};

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::vector<std::pair<QStringList, QString>> calls;

public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId) { calls.emplace_back(uris, startupId); }
};

}  // namespace

TEST(NotificationBus, PostsBodiesEscapedOnlyForMarkupServersWithTheSoundHint) {
    // Declared first so that it is destroyed last, after the connections and clients that use its
    // address.
    Testing::SessionBus bus;
    if (!bus.ready()) GTEST_SKIP() << "no session bus and dbus-daemon could not be started";
    QDBusConnection server = bus.connect(QStringLiteral("notify-server"));
    FakeNotificationServer fake;
    // The object is exported before the name is claimed, so a caller that finds the service also
    // finds the object behind it.
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                      QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

    Platform::DesktopBus client(bus.address().toStdString());
    DesktopNotifier notifier(client);
    notifier.post({QStringLiteral("ABC-1"), QStringLiteral("High CPU load"),
                   QStringLiteral("<b>evil</b> & co is using 250% of a core"), true});
    notifier.post({QStringLiteral("privacy.camera.1.5"), QStringLiteral("Camera in use"),
                   QStringLiteral("An app just started using your camera."), false});
    // The fake's slots run in this thread's event loop, so the wait is what lets the calls come
    // in; a blocking sleep would receive nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == 2; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(fake.capabilityQueries, 2);  // asked anew for every notification

    const auto& alert = fake.calls[0];
    EXPECT_EQ(alert.summary, QStringLiteral("High CPU load"));
    // Each special character is escaped exactly once: "<b>" becomes "&lt;b&gt;" and not
    // "&amp;lt;b&amp;gt;", while the plain "&" becomes "&amp;".
    EXPECT_EQ(alert.body, QStringLiteral("&lt;b&gt;evil&lt;/b&gt; &amp; co is using 250% of a core"));
    EXPECT_TRUE(alert.hints.contains(QStringLiteral("sound-name")));
    EXPECT_FALSE(alert.hints.contains(QStringLiteral("suppress-sound")));
    EXPECT_EQ(alert.hints.value(QStringLiteral("x-zelkor-identifier")).toString(), QStringLiteral("ABC-1"));

    const auto& privacy = fake.calls[1];
    EXPECT_EQ(privacy.body, QStringLiteral("An app just started using your camera."));
    // The last field of the posted notification selects the hint: true gives a sound name, false
    // gives suppress-sound, and the two exclude each other.
    EXPECT_TRUE(privacy.hints.value(QStringLiteral("suppress-sound")).toBool());
    EXPECT_FALSE(privacy.hints.contains(QStringLiteral("sound-name")));

    // Without the service nothing is sent and nothing waits: the answer says so.
    server.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    // Minus one means no answer yet, so the wait can tell a reported failure, 0, from a callback
    // that never ran.
    std::atomic<int> answer{-1};
    client.notify({"Zelkor Pro", "x", "t", "b", false}, [&](bool sent) { answer = sent ? 1 : 0; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer != -1; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(fake.calls.size(), 2u);

    // A server without markup shows the body's characters as they are: entities would
    // reach the user as "&lt;".
    fake.capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
    // The object is still exported, so claiming the name again is enough. The capability list was
    // swapped first, and since the notifier asks for every notification, the next post already
    // sees the list without markup.
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
    notifier.post({QStringLiteral("ABC-2"), QStringLiteral("High CPU load"),
                   QStringLiteral("<svg onload=alert(1)> & co is using 250% of a core"), false});
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == 3; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(fake.calls[2].body, QStringLiteral("<svg onload=alert(1)> & co is using 250% of a core"));
}

// Revealing an item hands the file manager its URI as it was given, byte for byte.
TEST(NotificationBus, TheFileManagerIsShownTheItemOrTheCallerHearsItWasNot) {
    Testing::SessionBus bus;
    if (!bus.ready()) GTEST_SKIP() << "no session bus and dbus-daemon could not be started";
    Platform::DesktopBus client(bus.address().toStdString());
    // The escapes are chosen to expose any decoding on the way: %FF is not valid UTF-8, and %20
    // would turn into a space, so a decoded and re-encoded URI could differ from this one.
    const std::string uri = "file:///tmp/caf%C3%A9%FF/a%20b";
    std::atomic<int> shown{-1};
    client.showItem(uri, [&](bool ok) { shown = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown != -1; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(shown, 0) << "no file manager on this bus";

    QDBusConnection server = bus.connect(QStringLiteral("file-manager"));
    FakeFileManager fake;
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                      QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    // Without this reset the next wait would end at once on the 0 left from the first call.
    shown = -1;
    client.showItem(uri, [&](bool ok) { shown = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown != -1; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(fake.calls.size(), 1u);
    // The item travels as a list with one entry, and the startup id is left empty.
    EXPECT_EQ(fake.calls[0].first, QStringList{QString::fromStdString(uri)});
    EXPECT_TRUE(fake.calls[0].second.isEmpty());
}

TEST(NotificationBus, WithoutASessionBusEveryCallAnswersAtOnce) {
    // No socket exists at this path, so connecting fails; both callbacks must still run, because a
    // caller waiting for an answer would otherwise hang.
    Platform::DesktopBus client("unix:path=/nonexistent/zelkor-i90-no-bus");
    std::atomic<int> notified{-1}, shown{-1};
    client.notify({"Zelkor Pro", "x", "t", "b", false}, [&](bool sent) { notified = sent; });
    client.showItem("file:///tmp", [&](bool ok) { shown = ok; });
    // Either answer may come first, so the wait needs both to have left -1; the bools are stored
    // as 0 or 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notified != -1 && shown != -1; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(shown, 0);
}

#include "NotificationBusTests.moc"
