// libsecret's GLib headers must come before Qt's keyword macros. Its D-Bus level calls
// unlock the test's keyring without a prompt.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>

#include <BaseKit/Product.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <Platform/UserDefaults.hpp>
#include <Platform/Xdg.hpp>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <ZelkorTest/RefusingPort.hpp>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "AccountIdentity.hpp"
#include "AccountSignInSectionModel.hpp"
#include "AuthAPI.hpp"
#include "LoopbackAccountServer.hpp"
#include "WebAuthSession.hpp"
#include "ZelkorTest/HangBound.hpp"

// These run in their own processes, started by ctest under a private D-Bus session with an
// unlocked keyring daemon ("keyring") or a locked one ("locked"), or with no session bus at
// all ("none"); in the
// ordinary test run they are skipped so that no test touches the keyring of the machine.
namespace {

using namespace ZelkorPro;

std::string storeMode() {
    const char* mode = std::getenv("ZELKOR_TOKEN_STORE_TEST");
    return mode ? mode : "";
}

const SecretSchema* lookupSchema() {
    static const SecretSchema schema = {"any",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

int storedItems(const char* service = AuthAPI::tokenService.c_str()) {
    GHashTable* attributes =
        secret_attributes_build(lookupSchema(), "service", service, "account", AuthAPI::tokenAccount, nullptr);
    // The application may remove an item between the search listing it and the search
    // reading it ("No such secret item"): the search is asked again then, a few times.
    for (int attempt = 0;; ++attempt) {
        GError* error = nullptr;
        GList* items =
            secret_service_search_sync(nullptr, lookupSchema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
        if (!error) {
            g_hash_table_unref(attributes);
            const int count = static_cast<int>(g_list_length(items));
            g_list_free_full(items, g_object_unref);
            return count;
        }
        const bool vanished = std::string_view(error->message).find("No such secret item") != std::string_view::npos;
        if (!vanished || attempt == 4) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            g_hash_table_unref(attributes);
            return -1;
        }
        g_error_free(error);
    }
}

// Removes every session item, whoever made it: a clean keyring for the next case.
void wipeItems() {
    for (const char* service : {AuthAPI::tokenService.c_str(), AuthAPI::legacyTokenService}) {
        GHashTable* attributes =
            secret_attributes_build(lookupSchema(), "service", service, "account", AuthAPI::tokenAccount, nullptr);
        secret_password_clearv_sync(lookupSchema(), attributes, nullptr, nullptr);
        g_hash_table_unref(attributes);
    }
}

// An item as the product stored it under its former name.
void storeLegacyItem(const char* token) {
    GHashTable* attributes = secret_attributes_build(lookupSchema(), "service", AuthAPI::legacyTokenService,
                                                     "account", AuthAPI::tokenAccount, nullptr);
    GError* error = nullptr;
    EXPECT_TRUE(secret_password_storev_sync(lookupSchema(), attributes, SECRET_COLLECTION_DEFAULT, "old session",
                                            token, nullptr, &error));
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    g_hash_table_unref(attributes);
}

// Unlocks the login keyring with its password, as a login or the user's unlock dialog
// would: through the keyring daemon's own interface, as no prompt can be shown here.
bool unlockLoginKeyring() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        ADD_FAILURE() << (error ? error->message : "no secret service");
        if (error) g_error_free(error);
        return false;
    }
    SecretValue* password = secret_value_new("test-keyring", -1, "text/plain");
    GVariant* secret = secret_service_encode_dbus_secret(service, password);
    secret_value_unref(password);
    GVariant* reply = g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(G_DBUS_PROXY(service)), "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
        g_variant_new("(o@(oayays))", "/org/freedesktop/secrets/collection/login", secret), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    g_object_unref(service);
    if (reply) g_variant_unref(reply);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return false;
    }
    return true;
}

// Locks the login keyring again, as a screen lock or the user's "lock" would.
bool lockLoginKeyring() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        ADD_FAILURE() << (error ? error->message : "no session bus");
        if (error) g_error_free(error);
        return false;
    }
    const char* const collections[] = {"/org/freedesktop/secrets/collection/login", nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
        g_variant_new("(^ao)", collections), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    g_object_unref(bus);
    if (reply) g_variant_unref(reply);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return false;
    }
    return true;
}

// The account identity of one run over this run's store, signed in and out as the account
// section does it. Runs given the same defaults file are launches of one installation.
struct KeyringRun {
    QTemporaryDir dir;
    Platform::UserDefaults defaults;
    BaseKit::WorkerPool keyring{1};
    BaseKit::WorkerPool network{1};
    AccountIdentity identity{defaults, keyring, network};
    WebAuthSession session{nullptr};

    explicit KeyringRun(std::optional<std::filesystem::path> defaultsFile = std::nullopt)
        : defaults(defaultsFile.value_or(dir.filePath(QStringLiteral("defaults.json")).toStdString())) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !identity.isRestoring(); }, ZelkorTest::hangBoundMs));
    }
    QString note() {
        const AccountSignInSectionModel section(identity, session, network);
        return section.keepingNote();
    }
    /// The account section's note once signed in with `token`.
    QString signIn(const QString& token, const QString& userId = QStringLiteral("u1")) {
        bool done = false;
        const AuthAPI::User user{userId, std::nullopt, std::nullopt};
        identity.completeSignIn({token, user, false}, [&done](std::optional<AuthAPI::AuthError>) { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(identity.isSignedIn());
        return note();
    }
    void signOut() {
        identity.signOut();
        // The keyring queue runs in order: once this marker has run, the sign-out's delete has.
        std::atomic<bool> drained{false};
        keyring.post([&drained] { drained = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return drained.load(); }, ZelkorTest::hangBoundMs));
    }
};

// A loopback account server of the test's own, counting the logouts it is sent.
struct CountingServer {
    Testing::LoopbackAccountServer server;
    QString previousBase = AuthAPI::baseURL();

    CountingServer() {
        server.answer("POST /api/auth/logout", 204);
        server.answer("GET /api/auth/me", 401);
        AuthAPI::setBaseURL(server.base());
    }
    ~CountingServer() { AuthAPI::setBaseURL(previousBase); }
    int logouts(const std::string& token) {
        int count = 0;
        for (const auto& seen : server.seen())
            count += seen.target == "/api/auth/logout" && seen.header("Authorization") == "Bearer " + token;
        return count;
    }
    /// Waits for the logouts sent without waiting to arrive.
    bool waitForLogouts(const std::string& token, int count) {
        return QTest::qWaitFor([&] { return logouts(token) >= count; }, ZelkorTest::hangBoundMs) && logouts(token) == count;
    }
};

QString noteAfterSignIn() {
    KeyringRun run;
    const QString note = run.signIn(QStringLiteral("T"));
    AuthAPI::deleteToken();
    return note;
}

TEST(SessionTokenStore, KeyringHoldsOneItemUnderTheServiceAndAccount) {
    if (storeMode() != "keyring") GTEST_SKIP() << "runs under its own keyring session";
    CountingServer counting;
    AuthAPI::resetTokenStoreForTesting();
    ASSERT_EQ(AuthAPI::tokenKeeping(), AuthAPI::TokenKeeping::keyring);
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
    EXPECT_EQ(AuthAPI::saveToken(QStringLiteral("first")), AuthAPI::TokenKeeping::keyring);
    EXPECT_EQ(AuthAPI::saveToken(QStringLiteral("second ✓")), AuthAPI::TokenKeeping::keyring);
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("second ✓"));
    EXPECT_EQ(storedItems(), 1);
    // A session replaced here that nobody had ended is ended before its only copy goes.
    EXPECT_EQ(counting.logouts("first"), 1);
    AuthAPI::deleteToken();
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
    EXPECT_EQ(storedItems(), 0);

    // An item whose secret is not UTF-8 is not a token.
    const unsigned char junk[] = {0xff, 0xfe, 0x41};
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(junk), sizeof junk, "application/octet-stream");
    GHashTable* attributes = secret_attributes_build(lookupSchema(), "service", AuthAPI::tokenService.c_str(),
                                                     "account", AuthAPI::tokenAccount, nullptr);
    GError* error = nullptr;
    ASSERT_TRUE(secret_service_store_sync(nullptr, lookupSchema(), attributes, SECRET_COLLECTION_DEFAULT, "junk", value,
                                          nullptr, &error));
    g_hash_table_unref(attributes);
    secret_value_unref(value);
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
    // Nor is one that cannot go into a header: it could not even be logged out.
    for (const char* unusable : {"T-nl\nX", "T-cr\rX", "", " T"}) {
        SCOPED_TRACE(unusable);
        wipeItems();
        GHashTable* item = secret_attributes_build(lookupSchema(), "service", AuthAPI::tokenService.c_str(),
                                                   "account", AuthAPI::tokenAccount, nullptr);
        ASSERT_TRUE(secret_password_storev_sync(lookupSchema(), item, SECRET_COLLECTION_DEFAULT, "odd",
                                                unusable, nullptr, nullptr));
        g_hash_table_unref(item);
        EXPECT_FALSE(AuthAPI::loadToken().has_value());
        EXPECT_FALSE(AuthAPI::heldToken().has_value());
    }
    wipeItems();
    EXPECT_EQ(noteAfterSignIn().toStdString(), "");
}

// A session kept under the product's former name survives the rename: read once, moved to
// the current name, nothing left behind and nothing lost.
TEST(SessionTokenStore, ASessionUnderTheFormerNameIsMovedOnce) {
    if (storeMode() != "keyring") GTEST_SKIP() << "runs under its own keyring session";
    CountingServer counting;
    AuthAPI::resetTokenStoreForTesting();
    wipeItems();
    storeLegacyItem("from the old name");
    ASSERT_EQ(storedItems(AuthAPI::legacyTokenService), 1);
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("from the old name"));
    EXPECT_EQ(storedItems(AuthAPI::legacyTokenService), 0);
    EXPECT_EQ(storedItems(), 1);
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("from the old name"));
    // A sign-out removes this run's own session only: an item it was not handed stays.
    storeLegacyItem("not this run's");
    AuthAPI::deleteToken();
    EXPECT_EQ(storedItems(AuthAPI::legacyTokenService), 1);
    EXPECT_EQ(storedItems(), 0);
    wipeItems();
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
}

TEST(SessionTokenStore, WithoutSecretServiceTheTokenLivesInMemoryOnly) {
    if (storeMode() != "none") GTEST_SKIP() << "runs without a session bus";
    AuthAPI::resetTokenStoreForTesting();
    EXPECT_EQ(AuthAPI::tokenKeeping(), AuthAPI::TokenKeeping::memoryNoKeyring);
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
    EXPECT_EQ(AuthAPI::saveToken(QStringLiteral("kept for this run")), AuthAPI::TokenKeeping::memoryNoKeyring);
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("kept for this run"));
    AuthAPI::deleteToken();
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
    EXPECT_EQ(noteAfterSignIn().toStdString(),
              "No keyring is available: you will stay signed in only until Zelkor Pro quits.");
}

TEST(SessionTokenStore, ALockedKeyringKeepsTheSessionInMemoryUntilItTakesItAgain) {
    if (storeMode() != "locked") GTEST_SKIP() << "runs under its own locked keyring session";
    CountingServer counting;
    AuthAPI::resetTokenStoreForTesting();
    KeyringRun run;
    // The keyring answers but refuses to store: the session lives in memory and says it is
    // not remembered, and why, so the user knows that unlocking the keyring would help.
    EXPECT_EQ(run.signIn(QStringLiteral("kept while locked")).toStdString(),
              "The keyring is locked: you will stay signed in only until Zelkor Pro quits.");
    EXPECT_EQ(AuthAPI::tokenKeeping(), AuthAPI::TokenKeeping::memoryKeyringLocked);
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("kept while locked"));

    // Unlocked meanwhile, in the same run: signed out and in again, the token goes to the
    // keyring and the note says so by saying nothing.
    ASSERT_TRUE(unlockLoginKeyring());
    run.signOut();
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
    EXPECT_EQ(run.signIn(QStringLiteral("kept by the keyring")).toStdString(), "");
    EXPECT_TRUE(run.identity.sessionIsRemembered());
    EXPECT_EQ(storedItems(), 1);
    EXPECT_FALSE(AuthAPI::takeMemoryOnlyToken().has_value()) << "nothing is left for the exit to log out";
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("kept by the keyring"));
    run.signOut();
    // The item goes once the server has heard the logout.
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedItems() == 0; }, ZelkorTest::hangBoundMs));
}

const char* const staleNote =
    "A session that has ended is still stored in the keyring, which is locked or not answering. Zelkor Pro "
    "removes it as soon as the keyring allows.";

// Signed out while the keyring is locked: the server hears of it once, at once, and the
// item goes once the keyring allows it: after an unlock in the same run, or at the next
// launch. Meanwhile the account section says that it is still there.
TEST(SessionTokenStore, SignOutWhileLockedEndsTheSessionAndTheItemGoesAtTheNextChance) {
    if (storeMode() != "locked") GTEST_SKIP() << "runs under its own locked keyring session";
    CountingServer counting;
    QTemporaryDir installation;
    const std::filesystem::path defaults =
        installation.filePath(QStringLiteral("defaults.json")).toStdString();
    for (const bool relaunch : {false, true}) {
        SCOPED_TRACE(relaunch ? "removed at the next launch" : "removed once unlocked");
        AuthAPI::resetTokenStoreForTesting();
        ASSERT_TRUE(unlockLoginKeyring());
        const std::string token = relaunch ? "T-LAUNCH" : "T-UNLOCK";
        {
            KeyringRun run(defaults);
            ASSERT_EQ(run.signIn(QString::fromStdString(token)).toStdString(), "");
            ASSERT_EQ(storedItems(), 1);
            ASSERT_TRUE(lockLoginKeyring());
            run.signOut();
            EXPECT_FALSE(run.identity.isSignedIn());
            EXPECT_TRUE(counting.waitForLogouts(token, 1));
            // gnome-keyring refuses to delete an item of a locked collection.
            EXPECT_EQ(storedItems(), 1);
            EXPECT_TRUE(QTest::qWaitFor([&] { return run.identity.keyringItemLeft(); }, ZelkorTest::hangBoundMs));
            EXPECT_EQ(run.note().toStdString(), staleNote);
            EXPECT_FALSE(AuthAPI::loadToken().has_value()) << "an ended session is never read again";
            if (!relaunch) {
                ASSERT_TRUE(unlockLoginKeyring());
                EXPECT_TRUE(QTest::qWaitFor([&] { return storedItems() == 0; }, ZelkorTest::hangBoundMs));
                EXPECT_TRUE(QTest::qWaitFor([&] { return !run.identity.keyringItemLeft(); }, ZelkorTest::hangBoundMs));
                EXPECT_EQ(run.note().toStdString(), "");
            }
        }
        if (relaunch) {
            // A new process: only the defaults remember what is left to do.
            AuthAPI::resetTokenStoreForTesting();
            ASSERT_TRUE(unlockLoginKeyring());
            KeyringRun next(defaults);
            EXPECT_FALSE(next.identity.isSignedIn());
            EXPECT_EQ(storedItems(), 0);
            EXPECT_FALSE(next.identity.keyringItemLeft());
            EXPECT_EQ(next.note().toStdString(), "");
            // Done once: the session kept next is restored by the launch after.
            EXPECT_EQ(next.signIn(QStringLiteral("T-AFTER")).toStdString(), "");
        }
        if (relaunch) {
            AuthAPI::resetTokenStoreForTesting();
            KeyringRun after(defaults);
            EXPECT_TRUE(after.identity.isSignedIn());
            EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("T-AFTER"));
            after.signOut();
            EXPECT_TRUE(counting.waitForLogouts("T-AFTER", 1));
        }
        EXPECT_EQ(counting.logouts(token), 1);
    }
}

// Signed in as u1, the keyring locked, signed in as u2, unlocked, launched again: the
// launch shows u2 only with u2's own token (else nobody), never u2 over u1's token, and
// u1's session has been logged out.
TEST(SessionTokenStore, ALaunchNeverShowsAUserOverAnotherSessionsToken) {
    if (storeMode() != "locked") GTEST_SKIP() << "runs under its own locked keyring session";
    CountingServer counting;
    QTemporaryDir installation;
    const std::filesystem::path defaults =
        installation.filePath(QStringLiteral("defaults.json")).toStdString();
    AuthAPI::resetTokenStoreForTesting();
    ASSERT_TRUE(unlockLoginKeyring());
    {
        KeyringRun run(defaults);
        ASSERT_EQ(run.signIn(QStringLiteral("T-OLD"), QStringLiteral("u1")).toStdString(), "");
        ASSERT_TRUE(lockLoginKeyring());
        EXPECT_EQ(
            run.signIn(QStringLiteral("T-NEW"), QStringLiteral("u2"))
                .toStdString()
                .rfind("The keyring is locked: you will stay signed in only until Zelkor Pro quits.", 0),
            0u);
        EXPECT_TRUE(counting.waitForLogouts("T-OLD", 1)) << "the replaced session ends first";
        ASSERT_TRUE(unlockLoginKeyring());
        // The run ends as a quit ends it.
        AccountIdentity::endForgottenSession(std::chrono::seconds(3));
    }
    EXPECT_TRUE(counting.waitForLogouts("T-NEW", 1)) << "a session nobody keeps ends with its run";
    AuthAPI::resetTokenStoreForTesting();
    KeyringRun next(defaults);
    next.identity.refresh();
    // The replaced session's item goes once the launch has seen its session ended, which a
    // busy machine may take a while to reach.
    (void)QTest::qWaitFor([] { return AuthAPI::loadToken() != QStringLiteral("T-OLD"); }, ZelkorTest::hangBoundMs);
    const std::optional<QString> kept = AuthAPI::loadToken();
    if (next.identity.isSignedIn()) {
        EXPECT_EQ(next.identity.userId(), QStringLiteral("u2"));
        EXPECT_EQ(kept, QStringLiteral("T-NEW"));
    }
    EXPECT_NE(kept, QStringLiteral("T-OLD"));
    EXPECT_EQ(storedItems(), kept ? 1 : 0);
    EXPECT_EQ(counting.logouts("T-OLD"), 1);
}

// A memory-only session that a second sign-in replaces is logged out, once; the second one
// ends with the sign-out.
TEST(SessionTokenStore, ASecondSignInLogsOutTheFirstMemoryOnlySession) {
    if (storeMode() != "locked") GTEST_SKIP() << "runs under its own locked keyring session";
    CountingServer counting;
    AuthAPI::resetTokenStoreForTesting();
    ASSERT_TRUE(lockLoginKeyring());
    KeyringRun run;
    EXPECT_NE(run.signIn(QStringLiteral("T-A"), QStringLiteral("u1")).toStdString(), "");
    EXPECT_NE(run.signIn(QStringLiteral("T-B"), QStringLiteral("u2")).toStdString(), "");
    EXPECT_TRUE(counting.waitForLogouts("T-A", 1));
    EXPECT_EQ(counting.logouts("T-B"), 0);
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("T-B"));
    run.signOut();
    EXPECT_TRUE(counting.waitForLogouts("T-B", 1));
    EXPECT_EQ(counting.logouts("T-A"), 1);
}

const char* const unreadNote =
    "The keyring is locked, so a stored session cannot be read. Zelkor Pro reads it as soon as the keyring "
    "is "
    "unlocked.";

// A kept session a locked keyring hides at launch is not "no session": the account section
// says it cannot be read, and it is read once the keyring opens; replaced meanwhile by a
// sign-in, its session is logged out before its item goes, whichever run removes it.
TEST(SessionTokenStore, ASessionALockedKeyringHidesIsReadOnceItOpensOrEndedBeforeItGoes) {
    if (storeMode() != "locked") GTEST_SKIP() << "runs under its own locked keyring session";
    CountingServer counting;
    for (const bool signInWhileLocked : {false, true}) {
        SCOPED_TRACE(signInWhileLocked ? "replaced while hidden" : "read once unlocked");
        QTemporaryDir installation;
        const std::filesystem::path defaults = installation.filePath(QStringLiteral("d.json")).toStdString();
        const QString kept = signInWhileLocked ? QStringLiteral("T-HIDDEN-2") : QStringLiteral("T-HIDDEN-1");
        AuthAPI::resetTokenStoreForTesting();
        ASSERT_TRUE(unlockLoginKeyring());
        {
            KeyringRun run(defaults);
            ASSERT_EQ(run.signIn(kept).toStdString(), "");
        }
        ASSERT_TRUE(lockLoginKeyring());
        AuthAPI::resetTokenStoreForTesting();
        {
            KeyringRun run(defaults);
            EXPECT_FALSE(run.identity.isSignedIn());
            EXPECT_TRUE(run.identity.sessionUnread());
            EXPECT_EQ(run.note().toStdString(), unreadNote);
            if (!signInWhileLocked) {
                ASSERT_TRUE(unlockLoginKeyring());
                EXPECT_TRUE(QTest::qWaitFor([&] { return run.identity.isSignedIn(); }, ZelkorTest::hangBoundMs));
                EXPECT_EQ(run.identity.userId(), QStringLiteral("u1"));
                EXPECT_FALSE(run.identity.sessionUnread());
                EXPECT_EQ(run.note().toStdString(), "");
                run.signOut();
                EXPECT_TRUE(counting.waitForLogouts(kept.toStdString(), 1));
                EXPECT_TRUE(QTest::qWaitFor([&] { return storedItems() == 0; }, ZelkorTest::hangBoundMs));
                continue;
            }
            EXPECT_NE(run.signIn(QStringLiteral("T-OVER"), QStringLiteral("u2")).toStdString(), "");
            EXPECT_FALSE(run.identity.sessionUnread());
            EXPECT_TRUE(run.identity.keyringItemLeft());
            AccountIdentity::endForgottenSession(std::chrono::seconds(3));
        }
        EXPECT_TRUE(counting.waitForLogouts("T-OVER", 1));
        EXPECT_EQ(counting.logouts(kept.toStdString()), 0) << "not ended while its item can still be read";
        ASSERT_TRUE(unlockLoginKeyring());
        AuthAPI::resetTokenStoreForTesting();
        KeyringRun next(defaults);
        EXPECT_FALSE(next.identity.isSignedIn());
        EXPECT_EQ(storedItems(), 0);
        EXPECT_FALSE(next.identity.keyringItemLeft());
        EXPECT_EQ(counting.logouts(kept.toStdString()), 1) << "ended before its only copy went";
    }
}

// A save the locked keyring refused is made again once it opens, in the same run: the
// session is then kept, said so, and no longer held by a watcher for a logout at the end.
TEST(SessionTokenStore, ASaveTheLockedKeyringRefusedIsMadeOnceItOpens) {
    if (storeMode() != "locked") GTEST_SKIP() << "runs under its own locked keyring session";
    CountingServer counting;
    QTemporaryDir installation;
    const std::filesystem::path defaults = installation.filePath(QStringLiteral("d.json")).toStdString();
    AuthAPI::resetTokenStoreForTesting();
    ASSERT_TRUE(lockLoginKeyring());
    {
        KeyringRun run(defaults);
        EXPECT_NE(run.signIn(QStringLiteral("T-LATER")).toStdString(), "");
        ASSERT_TRUE(unlockLoginKeyring());
        EXPECT_TRUE(QTest::qWaitFor([&] { return run.identity.sessionIsRemembered(); }, ZelkorTest::hangBoundMs));
        EXPECT_EQ(storedItems(), 1);
        EXPECT_EQ(run.note().toStdString(), "");
        AccountIdentity::endForgottenSession(std::chrono::seconds(3));
    }
    QTest::qWait(300);
    EXPECT_EQ(counting.logouts("T-LATER"), 0) << "a kept session is not ended with its run";
    AuthAPI::resetTokenStoreForTesting();
    KeyringRun next(defaults);
    EXPECT_TRUE(next.identity.isSignedIn());
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("T-LATER"));
    next.signOut();
    EXPECT_TRUE(counting.waitForLogouts("T-LATER", 1));
}

// The watcher of a memory-only session killed while the application runs is replaced by a
// new one holding the session; one that ends on its own (SIGTERM, the desktop session
// ending) has logged the session out, and the application shows it signed out.
TEST(SessionTokenStore, AKilledWatcherIsReplacedAndOneThatEndedTheSessionSignsOut) {
    if (storeMode() != "locked") GTEST_SKIP() << "runs under its own locked keyring session";
    CountingServer counting;
    AuthAPI::resetTokenStoreForTesting();
    ASSERT_TRUE(lockLoginKeyring());
    KeyringRun run;
    // The periodic look never comes: only the notice of the watcher's end can replace it,
    // so a kill of the application right after the watcher's still leaves one behind.
    run.identity.useManualRetryClockForTesting();
    EXPECT_NE(run.signIn(QStringLiteral("T-WATCHED")).toStdString(), "");
    const auto first = AuthAPI::watcherPidForTesting();
    ASSERT_TRUE(first);
    ASSERT_EQ(::kill(static_cast<pid_t>(*first), SIGKILL), 0);
    std::optional<long> second;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            second = AuthAPI::watcherPidForTesting();
            return second && second != first;
        }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(second);
    EXPECT_TRUE(run.identity.isSignedIn());
    EXPECT_EQ(counting.logouts("T-WATCHED"), 0);
    // The new one holds the session: told to end, it logs it out.
    QTest::qWait(200);
    ASSERT_EQ(::kill(static_cast<pid_t>(*second), SIGTERM), 0);
    EXPECT_TRUE(counting.waitForLogouts("T-WATCHED", 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !run.identity.isSignedIn(); }, ZelkorTest::hangBoundMs));
    EXPECT_FALSE(AuthAPI::heldToken().has_value());
    AccountIdentity::endForgottenSession(std::chrono::seconds(3));
    QTest::qWait(300);
    EXPECT_EQ(counting.logouts("T-WATCHED"), 1);
}

const char* const unconfirmedNote = "Signed out here; the server has not confirmed yet.";

// A sign-out the server did not hear (it was down) keeps the session's item, marked ended,
// and says so; the run ends before the server is back (a quit, or a kill). The next start
// ends it: exactly one logout arrives, and the item goes only then.
TEST(SessionTokenStore, ASignOutTheServerDidNotHearIsEndedByTheNextStart) {
    if (storeMode() != "keyring") GTEST_SKIP() << "runs under its own keyring session";
    CountingServer counting;
    AuthAPI::resetTokenStoreForTesting();
    wipeItems();
    QTemporaryDir installation;
    const std::filesystem::path defaults = installation.filePath(QStringLiteral("d.json")).toStdString();
    {
        KeyringRun run(defaults);
        ASSERT_EQ(run.signIn(QStringLiteral("T-UNHEARD")).toStdString(), "");
        const ZelkorTest::RefusingPort down;
        AuthAPI::setBaseURL(QString::fromStdString(down.url()));
        run.identity.useManualRetryClockForTesting();
        run.signOut();
        EXPECT_FALSE(run.identity.isSignedIn());
        EXPECT_TRUE(run.identity.signOutUnconfirmed());
        EXPECT_EQ(run.note().toStdString(), unconfirmedNote);
        EXPECT_EQ(storedItems(), 1) << "the token stays in its item until the server hears";
        EXPECT_FALSE(AuthAPI::loadToken().has_value()) << "an ended session is never read as one";
    }
    AuthAPI::setBaseURL(counting.server.base());
    EXPECT_EQ(counting.logouts("T-UNHEARD"), 0);
    AuthAPI::resetTokenStoreForTesting();
    KeyringRun next(defaults);
    EXPECT_FALSE(next.identity.isSignedIn());
    EXPECT_TRUE(counting.waitForLogouts("T-UNHEARD", 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !next.identity.signOutUnconfirmed(); }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedItems() == 0; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(next.note().toStdString(), "");
    EXPECT_EQ(counting.logouts("T-UNHEARD"), 1);
}

// A server error or a rate limit answering a logout says nothing of the session: the item,
// its only copy, stays (marked ended) and the ending is said and sent again until the
// server confirms, for a sign-out and for a session a new sign-in replaces alike.
TEST(SessionTokenStore, AnEndingTheServerAnswersWithAnErrorKeepsItsItemUntilItIsConfirmed) {
    if (storeMode() != "keyring") GTEST_SKIP() << "runs under its own keyring session";
    CountingServer counting;
    AuthAPI::resetTokenStoreForTesting();
    wipeItems();
    KeyringRun run;
    run.identity.useManualRetryClockForTesting();
    ASSERT_EQ(run.signIn(QStringLiteral("T-OLD")).toStdString(), "");
    const auto confirmAfter = [&](const std::string& token, int status) {
        counting.server.answer("POST /api/auth/logout", 204);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                run.identity.advanceRetryClockForTesting(AccountIdentity::logoutRetryLongest);
                return counting.logouts(token) >= 2;
            },
            ZelkorTest::hangBoundMs))
            << status;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !run.identity.signOutUnconfirmed(); }, ZelkorTest::hangBoundMs));
        EXPECT_EQ(counting.logouts(token), 2);
    };

    counting.server.answer("POST /api/auth/logout", 503);
    ASSERT_EQ(run.signIn(QStringLiteral("T-NEW"), QStringLiteral("u2")).toStdString(), unconfirmedNote);
    EXPECT_TRUE(counting.waitForLogouts("T-OLD", 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedItems() == 2; }, ZelkorTest::hangBoundMs))
        << "the replaced session's item went before the server confirmed";
    EXPECT_EQ(run.note().toStdString(), unconfirmedNote);
    confirmAfter("T-OLD", 503);
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedItems() == 1; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("T-NEW"));

    counting.server.answer("POST /api/auth/logout", 429, R"({"retry_after":1})");
    run.signOut();
    EXPECT_TRUE(counting.waitForLogouts("T-NEW", 1));
    EXPECT_TRUE(run.identity.signOutUnconfirmed());
    EXPECT_EQ(run.note().toStdString(), unconfirmedNote);
    EXPECT_EQ(storedItems(), 1) << "the signed-out session's item went before the server confirmed";
    confirmAfter("T-NEW", 429);
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedItems() == 0; }, ZelkorTest::hangBoundMs));
}

// The second instance of the test below: a process of its own, sharing the home, the
// defaults file and the keyring, driven line by line on its standard input.
TEST(SessionTokenStoreChild, SecondInstance) {
    if (storeMode() != "child") GTEST_SKIP() << "started by the two-instance test";
    // The state folder of the home it shares, not the one the test runner made for it.
    if (qEnvironmentVariableIsSet("ZELKOR_CHILD_STATE_HOME"))
        qputenv("XDG_STATE_HOME", qgetenv("ZELKOR_CHILD_STATE_HOME"));
    AuthAPI::setBaseURL(qEnvironmentVariable("ZELKOR_CHILD_BASE"));
    KeyringRun b(std::filesystem::path(qEnvironmentVariable("ZELKOR_CHILD_DEFAULTS").toStdString()));
    std::cout << "child: started " << (b.identity.isSignedIn() ? "signed-in" : "signed-out") << std::endl;
    const QString token = qEnvironmentVariable("ZELKOR_CHILD_TOKEN", QStringLiteral("T-B"));
    (void)b.signIn(token, QStringLiteral("u2"));
    std::cout << "child: signed-in " << b.identity.userId().toStdString() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "sign-out") {
            b.signOut();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !b.identity.signOutUnconfirmed(); }, ZelkorTest::hangBoundMs));
            std::cout << "child: signed-out" << std::endl;
        } else if (line == "state") {
            std::cout << "child: " << (b.identity.isSignedIn() ? "signed-in" : "signed-out") << std::endl;
        } else if (line == "quit") {
            break;
        }
    }
}

// Two instances in one home (no one-instance socket), signed in as different users: a
// sign-in of one never logs out or removes the other's session, and a 401 in one removes
// only its own item.
TEST(SessionTokenStore, TwoInstancesEachEndOnlyTheirOwnSession) {
    if (storeMode() != "keyring") GTEST_SKIP() << "runs under its own keyring session";
    CountingServer counting;
    AuthAPI::resetTokenStoreForTesting();
    wipeItems();
    QTemporaryDir home;
    const QString defaults = home.filePath(QStringLiteral("defaults.json"));
    KeyringRun a(std::filesystem::path(defaults.toStdString()));
    ASSERT_EQ(a.signIn(QStringLiteral("T-A"), QStringLiteral("u1")).toStdString(), "");

    QProcess b;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELKOR_TOKEN_STORE_TEST"), QStringLiteral("child"));
    environment.insert(QStringLiteral("ZELKOR_CHILD_BASE"), counting.server.base());
    environment.insert(QStringLiteral("ZELKOR_CHILD_DEFAULTS"), defaults);
    b.setProcessEnvironment(environment);
    b.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    b.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SessionTokenStoreChild.*")});
    ASSERT_TRUE(b.waitForStarted(ZelkorTest::hangBoundMs));
    QString said;
    const auto childSays = [&](const QString& line) {
        return QTest::qWaitFor(
            [&] {
                said += QString::fromUtf8(b.readAllStandardOutput());
                return said.contains(QStringLiteral("child: ") + line + QLatin1Char('\n'));
            }, ZelkorTest::hangBoundMs);
    };
    // Another instance's session is not handed to a new one: it starts signed out.
    ASSERT_TRUE(childSays(QStringLiteral("started signed-out"))) << said.toStdString();
    ASSERT_TRUE(childSays(QStringLiteral("signed-in u2"))) << said.toStdString();
    EXPECT_EQ(storedItems(), 2);
    EXPECT_EQ(counting.logouts("T-A"), 0) << "the second instance's sign-in ended the first one's session";
    EXPECT_TRUE(a.identity.isSignedIn());

    // The server rejects the first instance's session: only its own item goes.
    bool refreshed = false;
    QObject::connect(&a.identity, &AccountIdentity::refreshFinished, [&refreshed] { refreshed = true; });
    a.identity.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, ZelkorTest::hangBoundMs));
    EXPECT_FALSE(a.identity.isSignedIn());
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedItems() == 1; }, ZelkorTest::hangBoundMs));
    b.write("state\n");
    ASSERT_TRUE(childSays(QStringLiteral("signed-in"))) << said.toStdString();
    EXPECT_EQ(counting.logouts("T-B"), 0);

    b.write("sign-out\n");
    ASSERT_TRUE(childSays(QStringLiteral("signed-out"))) << said.toStdString();
    EXPECT_EQ(counting.logouts("T-B"), 1);
    EXPECT_EQ(counting.logouts("T-A"), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedItems() == 0; }, ZelkorTest::hangBoundMs));
    b.write("quit\n");
    EXPECT_TRUE(b.waitForFinished(ZelkorTest::hangBoundMs));
    EXPECT_EQ(b.exitCode(), 0) << said.toStdString();
}

// Another run's session is this run's only once that run is known to have quit: a run
// whose held file was cleared away under it (anything emptying the state folder) keeps its
// session and item, and one that quit cleanly on this boot hands its session to the next
// start.
TEST(SessionTokenStore, AnotherRunsSessionIsTakenOnlyOnceThatRunHasQuit) {
    if (storeMode() != "keyring") GTEST_SKIP() << "runs under its own keyring session";
    CountingServer counting;
    AuthAPI::resetTokenStoreForTesting();
    wipeItems();
    QTemporaryDir home;
    const QString defaults = home.filePath(QStringLiteral("defaults.json"));
    const std::filesystem::path runs = Platform::Xdg::stateHome() / BaseKit::productName / "runs";
    struct Child {
        QProcess process;
        QString said;
        bool says(const QString& line) {
            return QTest::qWaitFor(
                [&] {
                    said += QString::fromUtf8(process.readAllStandardOutput());
                    return said.contains(QStringLiteral("child: ") + line + QLatin1Char('\n'));
                }, ZelkorTest::hangBoundMs);
        }
        bool quit() {
            process.write("quit\n");
            return process.waitForFinished(ZelkorTest::hangBoundMs) && process.exitStatus() == QProcess::NormalExit &&
                   process.exitCode() == 0;
        }
    };
    const auto start = [&](Child& child, const QString& token) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZELKOR_TOKEN_STORE_TEST"), QStringLiteral("child"));
        environment.insert(QStringLiteral("ZELKOR_CHILD_BASE"), counting.server.base());
        environment.insert(QStringLiteral("ZELKOR_CHILD_DEFAULTS"), defaults);
        environment.insert(QStringLiteral("ZELKOR_CHILD_TOKEN"), token);
        environment.insert(QStringLiteral("ZELKOR_CHILD_STATE_HOME"), QString::fromStdString(Platform::Xdg::stateHome().string()));
        child.process.setProcessEnvironment(environment);
        child.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.process.start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--gtest_filter=SessionTokenStoreChild.*")});
        return child.process.waitForStarted(ZelkorTest::hangBoundMs) && child.says(QStringLiteral("signed-in u2"));
    };

    {
        Child live;
        ASSERT_TRUE(start(live, QStringLiteral("T-LIVE"))) << live.said.toStdString();
        std::error_code error;
        std::size_t cleared = 0;
        for (std::filesystem::directory_iterator it(runs, error), end; !error && it != end; it.increment(error))
            cleared += std::filesystem::remove(it->path(), error);
        ASSERT_GE(cleared, 1u) << "the live run's file was there to clear";
        AuthAPI::resetTokenStoreForTesting();
        EXPECT_FALSE(AuthAPI::loadToken().has_value()) << "a live run's session was taken";
        EXPECT_EQ(storedItems(), 1);
        EXPECT_EQ(counting.logouts("T-LIVE"), 0);
        live.process.write("state\n");
        ASSERT_TRUE(live.says(QStringLiteral("signed-in"))) << live.said.toStdString();
        EXPECT_TRUE(live.quit()) << live.said.toStdString();
    }
    wipeItems();

    Child quitter;
    ASSERT_TRUE(start(quitter, QStringLiteral("T-QUIT"))) << quitter.said.toStdString();
    ASSERT_TRUE(quitter.quit()) << quitter.said.toStdString();
    AuthAPI::resetTokenStoreForTesting();
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("T-QUIT")) << "the session of a run that quit was not handed on";
    EXPECT_EQ(storedItems(), 1);
    EXPECT_EQ(counting.logouts("T-QUIT"), 0);
    AuthAPI::deleteToken();
}

// The daemon that owns the Secret Service name on this test's own bus.
std::optional<guint32> keyringDaemonPid() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return std::nullopt;
    GVariant* owner = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    g_object_unref(bus);
    if (!owner) return std::nullopt;
    guint32 pid = 0;
    g_variant_get(owner, "(u)", &pid);
    g_variant_unref(owner);
    return pid;
}

// A sign-in's session is held by a watcher while its save waits on a keyring that does not
// answer (a stopped daemon, as behind an unlock prompt nobody answers).
TEST(SessionTokenStore, ASessionIsHeldByTheWatcherWhileItsSaveWaitsOnTheKeyring) {
    if (storeMode() != "keyring") GTEST_SKIP() << "runs under its own keyring session";
    const auto daemon = keyringDaemonPid();
    ASSERT_TRUE(daemon) << "no keyring daemon on the test's bus";
    CountingServer counting;
    AuthAPI::resetTokenStoreForTesting();
    KeyringRun run;
    ASSERT_EQ(::kill(static_cast<pid_t>(*daemon), SIGSTOP), 0);
    bool done = false;
    run.identity.completeSignIn(
        {QStringLiteral("T-SAVING"), {QStringLiteral("u1"), std::nullopt, std::nullopt}, false},
        [&done](std::optional<AuthAPI::AuthError>) { done = true; });
    QTest::qWait(500);
    const auto watcher = AuthAPI::watcherPidForTesting();
    EXPECT_FALSE(done);
    ASSERT_TRUE(watcher) << "nobody holds the session while the keyring hangs";
    ASSERT_EQ(::kill(static_cast<pid_t>(*watcher), SIGTERM), 0);
    EXPECT_TRUE(counting.waitForLogouts("T-SAVING", 1));
    ASSERT_EQ(::kill(static_cast<pid_t>(*daemon), SIGCONT), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, ZelkorTest::hangBoundMs));
    run.signOut();
    AuthAPI::deleteToken();
}

// The keyring daemon goes away under a signed-in run (the bus may start a new one, which
// knows nothing of the session): the sign-out still ends the session at the server, and
// any item left goes once a keyring allows it. Last in this file: it ends the keyring the
// cases above share.
TEST(SessionTokenStore, SignOutAfterTheKeyringDaemonWentAwayStillEndsTheSession) {
    if (storeMode() != "keyring") GTEST_SKIP() << "runs under its own keyring session";
    const auto daemonPid = keyringDaemonPid();
    ASSERT_TRUE(daemonPid) << "no keyring daemon on the test's bus";
    CountingServer counting;
    AuthAPI::resetTokenStoreForTesting();
    KeyringRun run;
    ASSERT_EQ(run.signIn(QStringLiteral("T-GONE")).toStdString(), "");
    ASSERT_EQ(storedItems(), 1);
    const auto pid = static_cast<pid_t>(*daemonPid);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, ZelkorTest::hangBoundMs));
    run.signOut();
    EXPECT_TRUE(counting.waitForLogouts("T-GONE", 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !run.identity.signOutUnconfirmed(); }, ZelkorTest::hangBoundMs));
    EXPECT_FALSE(run.identity.isSignedIn());
    if (run.identity.keyringItemLeft()) {
        EXPECT_EQ(run.note().toStdString(), staleNote);
        ASSERT_TRUE(unlockLoginKeyring());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !run.identity.keyringItemLeft(); }, ZelkorTest::hangBoundMs));
    }
    EXPECT_EQ(storedItems(), 0);
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
    EXPECT_EQ(counting.logouts("T-GONE"), 1);
}

}  // namespace
