// libsecret's GLib headers must come before Qt's keyword macros. Its D-Bus level calls
// unlock the test's keyring without a prompt.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include "AccountIdentity.hpp"
#include "AccountSignInSectionModel.hpp"
#include "AuthAPI.hpp"
#include "WebAuthSession.hpp"

#include <Platform/UserDefaults.hpp>
#include <Platform/WorkerPool.hpp>

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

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
    GError* error = nullptr;
    GList* items = secret_service_search_sync(nullptr, lookupSchema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return -1;
    }
    const int count = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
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

// The account identity of one run over this run's store, signed in and out as the account
// section does it.
struct KeyringRun {
    QTemporaryDir dir;
    Platform::UserDefaults defaults{std::filesystem::path(dir.filePath(QStringLiteral("defaults.json")).toStdString())};
    Platform::WorkerPool keyring{1};
    Platform::WorkerPool network{1};
    AccountIdentity identity{defaults, keyring, network};
    WebAuthSession session{nullptr};

    KeyringRun() { EXPECT_TRUE(QTest::qWaitFor([&] { return !identity.isRestoring(); }, 10000)); }
    /// The account section's note once signed in with `token`.
    QString signIn(const QString& token) {
        bool done = false;
        const AuthAPI::User user{QStringLiteral("u1"), std::nullopt, std::nullopt};
        identity.completeSignIn({token, user, false}, [&done](std::optional<AuthAPI::AuthError>) { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        EXPECT_TRUE(identity.isSignedIn());
        const AccountSignInSectionModel section(identity, session, network);
        return section.keepingNote();
    }
    void signOut() {
        identity.signOut();
        // The keyring queue runs in order: once this marker has run, the sign-out's delete has.
        std::atomic<bool> drained{false};
        keyring.post([&drained] { drained = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return drained.load(); }, 10000));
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
    AuthAPI::resetTokenStoreForTesting();
    ASSERT_EQ(AuthAPI::tokenKeeping(), AuthAPI::TokenKeeping::keyring);
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
    EXPECT_EQ(AuthAPI::saveToken(QStringLiteral("first")), AuthAPI::TokenKeeping::keyring);
    EXPECT_EQ(AuthAPI::saveToken(QStringLiteral("second ✓")), AuthAPI::TokenKeeping::keyring);
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("second ✓"));
    EXPECT_EQ(storedItems(), 1);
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
    AuthAPI::deleteToken();
    EXPECT_EQ(noteAfterSignIn().toStdString(), "");
}

// A session kept under the product's former name survives the rename: read once, moved to
// the current name, nothing left behind and nothing lost.
TEST(SessionTokenStore, ASessionUnderTheFormerNameIsMovedOnce) {
    if (storeMode() != "keyring") GTEST_SKIP() << "runs under its own keyring session";
    AuthAPI::resetTokenStoreForTesting();
    AuthAPI::deleteToken();
    storeLegacyItem("from the old name");
    ASSERT_EQ(storedItems(AuthAPI::legacyTokenService), 1);
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("from the old name"));
    EXPECT_EQ(storedItems(AuthAPI::legacyTokenService), 0);
    EXPECT_EQ(storedItems(), 1);
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("from the old name"));
    // A sign-out removes a session under either name.
    storeLegacyItem("stale");
    AuthAPI::deleteToken();
    EXPECT_EQ(storedItems(AuthAPI::legacyTokenService), 0);
    EXPECT_EQ(storedItems(), 0);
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
    EXPECT_EQ(storedItems(), 0);
}

}  // namespace
