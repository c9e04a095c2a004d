// A Secret Service of the test's own on a private session bus (ctest starts it under
// dbus-run-session): one with no default keyring, as gnome-keyring started by D-Bus on a
// machine without a login keyring. It counts every dialog asked of it and every keyring it
// is asked to make; each dialog is dismissed, as a user who cancels it would.
#include <gtest/gtest.h>

#include <BaseKit/WorkerPool.hpp>
#include <Platform/UserDefaults.hpp>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "AccountIdentity.hpp"
#include "AccountSignInSectionModel.hpp"
#include "AuthAPI.hpp"
#include "LoopbackAccountServer.hpp"
#include "WebAuthSession.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace {

using namespace ZelkorPro;
using Paths = QList<QDBusObjectPath>;
using Attributes = QMap<QString, QString>;

struct Counts {
    std::atomic<int> prompts{0};
    std::atomic<int> collectionsAsked{0};
    std::atomic<int> unlocksAsked{0};
    std::atomic<int> aliasReads{0};
};

// One dialog: shown (counted) and at once dismissed.
class FakePrompt : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Prompt")

public:
    // `result` is what the dismissed dialog hands back: an empty value of the type the call
    // that made it would have given.
    FakePrompt(Counts& counts, QDBusVariant result) : m_counts(counts), m_result(std::move(result)) {}

public slots:
    void Prompt(const QString&) {
        ++m_counts.prompts;
        // After the reply, as a dialog closes after it opened.
        QMetaObject::invokeMethod(this, [this] { emit Completed(true, m_result); }, Qt::QueuedConnection);
    }
    void Dismiss() { emit Completed(true, m_result); }

signals:
    void Completed(bool dismissed, const QDBusVariant& result);

private:
    Counts& m_counts;
    QDBusVariant m_result;
};

class FakeSecretService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Service")
    Q_PROPERTY(QList<QDBusObjectPath> Collections READ collections)

public:
    FakeSecretService(Counts& counts, QDBusConnection bus) : m_counts(counts), m_bus(std::move(bus)) {}
    QList<QDBusObjectPath> collections() const { return {}; }

public slots:
    QDBusVariant OpenSession(const QString& algorithm, const QDBusVariant&, QDBusObjectPath& result) {
        // Plain only: libsecret falls back to it when the encrypted kind is not offered.
        if (algorithm != QLatin1String("plain")) {
            sendErrorReply(QDBusError::NotSupported, QStringLiteral("plain sessions only"));
            return {};
        }
        result = QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/session/s%1").arg(++m_sessions));
        return QDBusVariant(QString());
    }
    // Types spelt out: QtDBus matches a slot by the names moc recorded.
    QList<QDBusObjectPath> SearchItems(const QMap<QString, QString>&, QList<QDBusObjectPath>& locked) {
        locked = {};
        return {};
    }
    QList<QDBusObjectPath> Unlock(const QList<QDBusObjectPath>&, QDBusObjectPath& prompt) {
        ++m_counts.unlocksAsked;
        prompt = newPrompt(QDBusVariant(QVariant::fromValue(Paths{})));
        return {};
    }
    QList<QDBusObjectPath> Lock(const QList<QDBusObjectPath>&, QDBusObjectPath& prompt) {
        prompt = QDBusObjectPath(QStringLiteral("/"));
        return {};
    }
    QDBusObjectPath ReadAlias(const QString&) {
        ++m_counts.aliasReads;
        return QDBusObjectPath(QStringLiteral("/"));
    }
    QDBusObjectPath CreateCollection(const QVariantMap&, const QString&, QDBusObjectPath& prompt) {
        ++m_counts.collectionsAsked;
        prompt = newPrompt(QDBusVariant(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))));
        return QDBusObjectPath(QStringLiteral("/"));
    }

private:
    QDBusObjectPath newPrompt(QDBusVariant result) {
        const QString path = QStringLiteral("/org/freedesktop/secrets/prompt/p%1").arg(++m_prompts);
        auto* prompt = new FakePrompt(m_counts, std::move(result));
        prompt->moveToThread(thread());
        prompt->setParent(this);
        m_bus.registerObject(path, prompt, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        return QDBusObjectPath(path);
    }

    Counts& m_counts;
    QDBusConnection m_bus;
    int m_sessions = 0;
    int m_prompts = 0;
};

// The service on the session bus, answering from a thread of its own while the application's
// keyring calls block theirs.
struct ServiceOnBus {
    Counts counts;
    QThread thread;
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                         QStringLiteral("fake-secret-service"));
    std::unique_ptr<FakeSecretService> service;
    bool ready = false;

    ServiceOnBus() {
        qDBusRegisterMetaType<Attributes>();
        if (!bus.isConnected()) return;
        thread.start();
        service = std::make_unique<FakeSecretService>(counts, bus);
        service->moveToThread(&thread);
        ready = bus.registerObject(QStringLiteral("/org/freedesktop/secrets"), service.get(),
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
                bus.registerService(QStringLiteral("org.freedesktop.secrets"));
    }
    ~ServiceOnBus() {
        bus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/secrets"), QDBusConnection::UnregisterTree);
        QMetaObject::invokeMethod(service.get(), [this] { service.reset(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-secret-service"));
    }
};

// With no default keyring, a sign-in may ask the user once to make one; cancelled, the
// session lives in memory, and the keyring retries that follow (ten minutes of them, on the
// retry timer's own clock) never ask again: they only look whether a keyring has appeared.
TEST(KeyringPrompts, NoDefaultKeyringPromptsOnlyForTheSignInNeverForTheRetries) {
    if (std::getenv("ZELKOR_FAKE_SECRET_SERVICE") == nullptr) GTEST_SKIP() << "runs on its own session bus";
    ServiceOnBus fake;
    ASSERT_TRUE(fake.ready) << "the fake service could not take the bus name";
    Testing::LoopbackAccountServer server;
    server.answer("POST /api/auth/logout", 204);
    const QString previousBase = AuthAPI::baseURL();
    AuthAPI::setBaseURL(server.base());
    AuthAPI::resetTokenStoreForTesting();
    {
        QTemporaryDir dir;
        Platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")).toStdString());
        BaseKit::WorkerPool keyring{1};
        BaseKit::WorkerPool network{1};
        AccountIdentity identity(defaults, keyring, network);
        identity.useManualRetryClockForTesting();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !identity.isRestoring(); }, ZelkorTest::hangBoundMs));
        EXPECT_EQ(fake.counts.prompts, 0) << "a start is nobody's request";

        bool done = false;
        identity.completeSignIn({QStringLiteral("T-NO-KEYRING"), {QStringLiteral("u1"), std::nullopt, std::nullopt}, false},
                                [&done](std::optional<AuthAPI::AuthError>) { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(identity.isSignedIn());
        EXPECT_FALSE(identity.sessionIsRemembered());
        const int promptsOfSignIn = fake.counts.prompts;
        const int collectionsOfSignIn = fake.counts.collectionsAsked;
        EXPECT_LE(promptsOfSignIn, 1);
        EXPECT_LE(collectionsOfSignIn, 1);
        EXPECT_EQ(fake.counts.unlocksAsked, 0);
        WebAuthSession session{nullptr};
        EXPECT_EQ(AccountSignInSectionModel(identity, session, network).keepingNote().toStdString(),
                  "No keyring is available: you will stay signed in only until Zelkor Pro quits.");

        // Ten minutes of retries, each run to its end before the clock moves on.
        std::chrono::milliseconds elapsed{0};
        int retries = 0;
        const int readsBefore = fake.counts.aliasReads;
        while (elapsed < std::chrono::minutes(10)) {
            const auto wait = identity.keyringRetryForTesting();
            ASSERT_TRUE(wait) << "a session kept in memory keeps looking for a keyring";
            identity.advanceRetryClockForTesting(*wait);
            elapsed += *wait;
            ++retries;
            std::atomic<bool> drained{false};
            keyring.post([&drained] { drained = true; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return drained.load(); }, ZelkorTest::hangBoundMs));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        EXPECT_GE(retries, 10);
        EXPECT_GT(fake.counts.aliasReads, readsBefore) << "the retries did look at the keyring";
        EXPECT_EQ(fake.counts.prompts, promptsOfSignIn);
        EXPECT_EQ(fake.counts.collectionsAsked, collectionsOfSignIn);
        EXPECT_EQ(fake.counts.unlocksAsked, 0);
        EXPECT_TRUE(identity.isSignedIn());

        identity.signOut();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !identity.signOutUnconfirmed(); }, ZelkorTest::hangBoundMs));
        EXPECT_EQ(fake.counts.prompts, promptsOfSignIn) << "a sign-out asks nothing of a missing keyring";
    }
    AccountIdentity::endForgottenSession(std::chrono::seconds(3));
    AuthAPI::setBaseURL(previousBase);
}

}  // namespace

#include "AccountKeyringPromptTests.moc"
