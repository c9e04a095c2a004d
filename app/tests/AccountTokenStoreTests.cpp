// libsecret's GLib headers must come before Qt's keyword macros.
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
    static const SecretSchema schema = {"com.ostrival.vexlan.Session",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

int storedItems() {
    GHashTable* attributes = secret_attributes_build(lookupSchema(), "service", AuthAPI::tokenService, "account",
                                                     AuthAPI::tokenAccount, nullptr);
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

// The account section's note once a session is signed in under this run's store.
QString noteAfterSignIn() {
    QTemporaryDir dir;
    Platform::UserDefaults defaults{std::filesystem::path(dir.filePath(QStringLiteral("defaults.json")).toStdString())};
    Platform::WorkerPool keyring{1};
    Platform::WorkerPool network{1};
    AccountIdentity identity(defaults, keyring, network);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !identity.isRestoring(); }, 10000));
    bool done = false;
    const AuthAPI::User user{QStringLiteral("u1"), std::nullopt, std::nullopt};
    identity.completeSignIn({QStringLiteral("T"), user, false}, [&done](std::optional<AuthAPI::AuthError>) { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_TRUE(identity.isSignedIn());
    WebAuthSession session{nullptr};
    const AccountSignInSectionModel section(identity, session, network);
    AuthAPI::deleteToken();
    return section.keepingNote();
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
    GHashTable* attributes = secret_attributes_build(lookupSchema(), "service", AuthAPI::tokenService, "account",
                                                     AuthAPI::tokenAccount, nullptr);
    GError* error = nullptr;
    ASSERT_TRUE(secret_service_store_sync(nullptr, lookupSchema(), attributes, SECRET_COLLECTION_DEFAULT, "junk", value,
                                          nullptr, &error));
    g_hash_table_unref(attributes);
    secret_value_unref(value);
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
    AuthAPI::deleteToken();
    EXPECT_EQ(noteAfterSignIn().toStdString(), "");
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

TEST(SessionTokenStore, ALockedKeyringKeepsTheSessionInMemoryForThisRun) {
    if (storeMode() != "locked") GTEST_SKIP() << "runs under its own locked keyring session";
    AuthAPI::resetTokenStoreForTesting();
    // The keyring answers but refuses to store; trying again cannot help, so the session
    // lives in memory and says it is not remembered.
    EXPECT_EQ(AuthAPI::saveToken(QStringLiteral("kept while locked")), AuthAPI::TokenKeeping::memoryKeyringLocked);
    EXPECT_EQ(AuthAPI::tokenKeeping(), AuthAPI::TokenKeeping::memoryKeyringLocked);
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("kept while locked"));
    AuthAPI::deleteToken();
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
    // The note says why, so the user knows that unlocking the keyring would help.
    AuthAPI::resetTokenStoreForTesting();
    EXPECT_EQ(noteAfterSignIn().toStdString(),
              "The keyring is locked: you will stay signed in only until Zelkor Pro quits.");
}

}  // namespace
