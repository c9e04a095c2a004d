#include <gtest/gtest.h>

#include <Platform/UserDefaults.hpp>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <ZelkorTest/QueueExecutor.hpp>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <sys/wait.h>

#include "AccountIdentity.hpp"
#include "AccountSignInSectionModel.hpp"
#include "WebAuthSession.hpp"
#include "AuthAPI.hpp"
#include "LoopbackAccountServer.hpp"
#include "SignInFlows.hpp"
#include "ZelkorTest/RefusingPort.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace {

using namespace ZelkorPro;
using Kind = AuthAPI::AuthError::Kind;
using AuthAPI::AuthError;
using AuthAPI::User;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The identity over a private defaults file and hand-run keyring and network queues, so
// each test chooses exactly when the keyring and the server answer.
class AccountIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        AuthAPI::useMemoryTokenStoreForTesting();
        m_previousBase = AuthAPI::baseURL();
        AuthAPI::setBaseURL(server.base());
    }
    void TearDown() override {
        identity.reset();
        AuthAPI::useMemoryTokenStoreForTesting();
        AuthAPI::setBaseURL(m_previousBase);
    }

    void seed(std::optional<QString> token, std::optional<std::string> storedUser) {
        if (token) AuthAPI::saveToken(*token);
        if (storedUser) defaults.setData(AccountIdentity::userKey, bytes(*storedUser));
    }
    AccountIdentity& make() {
        identity = std::make_unique<AccountIdentity>(defaults, keyring, network);
        settle();
        return *identity;
    }
    // Runs queued keyring and network work and delivers the results, until nothing is left.
    void settle() {
        for (int round = 0; round < 100; ++round) {
            bool ran = false;
            while (keyring.runOne()) ran = true;
            while (network.runOne()) ran = true;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            if (!ran && keyring.pending() == 0 && network.pending() == 0) return;
        }
    }
    std::optional<std::string> storedUser() const {
        const auto data = defaults.dataValue(AccountIdentity::userKey);
        if (!data) return std::nullopt;
        return std::string(data->begin(), data->end());
    }
    int requests(const std::string& method, const std::string& target) {
        int count = 0;
        for (const auto& seen : server.seen()) count += seen.method == method && seen.target == target;
        return count;
    }

    QTemporaryDir dir;
    Platform::UserDefaults defaults{std::filesystem::path(dir.filePath(QStringLiteral("defaults.json")).toStdString())};
    ZelkorTest::QueueExecutor keyring;
    ZelkorTest::QueueExecutor network;
    Testing::LoopbackAccountServer server;
    std::unique_ptr<AccountIdentity> identity;

private:
    QString m_previousBase;
};

const std::string adaJson = R"({"id":"u1","email":"ada@example.org","display_name":"Ada"})";

// A user record as the identity writes it for the session of `token`.
std::string marked(const std::string& json, const QString& token) {
    QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    record.insert(QLatin1String(AccountIdentity::sessionMarkField), AuthAPI::sha256Base64URL(token));
    return QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString();
}

TEST_F(AccountIdentityTest, RestoreTable) {
    struct Case {
        const char* name;
        std::optional<QString> token;
        std::optional<std::string> stored;
        bool signedIn;
        // Whether refresh() asks the server (whose the token is, when the record is not its).
        bool asks;
    };
    const Case cases[] = {
        {"token and its user", QStringLiteral("T1"), marked(adaJson, QStringLiteral("T1")), true, true},
        {"user of another session", QStringLiteral("T1"), marked(adaJson, QStringLiteral("T0")), false, true},
        {"user record without a session mark", QStringLiteral("T1"), adaJson, false, true},
        {"user without token", std::nullopt, marked(adaJson, QStringLiteral("T1")), false, false},
        {"token without user", QStringLiteral("T1"), std::nullopt, false, false},
        {"user record not JSON", QStringLiteral("T1"), std::string("{nope"), false, false},
        {"user record without id", QStringLiteral("T1"), std::string(R"({"email":"x@y.z"})"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthAPI::useMemoryTokenStoreForTesting();
        defaults.remove(AccountIdentity::userKey);
        defaults.setString(AccountIdentity::staleAppleUserKey, "apple-1");
        defaults.setString(AccountIdentity::staleDisplayNameKey, "Old");
        seed(c.token, c.stored);
        server.answer("GET /api/auth/me", 503);
        server.forget();
        AccountIdentity& account = make();
        EXPECT_FALSE(account.isRestoring());
        EXPECT_EQ(account.isSignedIn(), c.signedIn);
        if (c.signedIn) {
            EXPECT_EQ(account.displayName(), QStringLiteral("Ada"));
        }
        // A stored record is never removed by a restore that cannot use it.
        EXPECT_EQ(storedUser(), c.stored);
        EXPECT_FALSE(defaults.contains(AccountIdentity::staleAppleUserKey));
        EXPECT_FALSE(defaults.contains(AccountIdentity::staleDisplayNameKey));
        account.refresh();
        settle();
        EXPECT_EQ(requests("GET", "/api/auth/me"), c.asks ? 1 : 0);
        identity.reset();
    }
}

TEST_F(AccountIdentityTest, RefreshOutcomeTable) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool offline;
        bool stillSignedIn;
        int notifications;
        QString displayName;
    };
    const Case cases[] = {
        {"same user", 200, R"({"user":)" + adaJson + R"(,"providers":["email"]})", false, true, 0, QStringLiteral("Ada")},
        {"renamed", 200, R"({"user":{"id":"u1","display_name":"Ada L."},"providers":[]})", false, true, 1,
         QStringLiteral("Ada L.")},
        {"401 without body", 401, "", false, false, 1, QString()},
        {"401 invalid token", 401, R"({"error":"invalid_token"})", false, false, 1, QString()},
        {"server error", 500, "", false, true, 0, QStringLiteral("Ada")},
        {"rate limited", 429, R"({"error":"too_soon","retry_after":5})", false, true, 0, QStringLiteral("Ada")},
        {"offline", 200, "", true, true, 0, QStringLiteral("Ada")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthAPI::useMemoryTokenStoreForTesting();
        seed(QStringLiteral("T1"), marked(adaJson, QStringLiteral("T1")));
        server.answer("GET /api/auth/me", c.status, c.body);
        const ZelkorTest::RefusingPort refusing;
        if (c.offline) AuthAPI::setBaseURL(QString::fromStdString(refusing.url()));
        AccountIdentity& account = make();
        ASSERT_TRUE(account.isSignedIn());
        QSignalSpy changed(&account, &AccountIdentity::stateChanged);
        account.refresh();
        settle();
        AuthAPI::setBaseURL(server.base());
        EXPECT_EQ(account.isSignedIn(), c.stillSignedIn);
        EXPECT_EQ(changed.count(), c.notifications);
        EXPECT_EQ(account.displayName(), c.displayName);
        EXPECT_EQ(AuthAPI::loadToken().has_value(), c.stillSignedIn);
        EXPECT_EQ(storedUser().has_value(), c.stillSignedIn);
        identity.reset();
    }
}

TEST_F(AccountIdentityTest, RefreshAnswerForAnEarlierSessionIsDropped) {
    seed(QStringLiteral("T1"), marked(adaJson, QStringLiteral("T1")));
    server.answer("GET /api/auth/me", 401);
    AccountIdentity& account = make();
    account.refresh();  // GET /me with T1 waits in the network queue
    std::optional<std::optional<AuthError>> outcome;
    const User grace{QStringLiteral("u2"), QStringLiteral("grace@example.org"), std::nullopt};
    account.completeSignIn({QStringLiteral("T2"), grace, false}, [&](std::optional<AuthError> e) { outcome = e; });
    // The keyring alone runs (T1's ending, T2's save): the network's answers wait.
    while (!outcome && keyring.runOne()) QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->has_value());
    settle();  // now the stale 401 for T1 arrives
    EXPECT_TRUE(account.isSignedIn());
    EXPECT_EQ(account.userId(), QStringLiteral("u2"));
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("T2"));
}

TEST_F(AccountIdentityTest, SignOutDuringSignInKeepsNothingAndTellsTheServer) {
    server.answer("POST /api/auth/logout", 204);
    AccountIdentity& account = make();
    std::optional<std::optional<AuthError>> outcome;
    account.completeSignIn({QStringLiteral("T9"), User{QStringLiteral("u9"), std::nullopt, std::nullopt}, true},
                           [&](std::optional<AuthError> e) { outcome = e; });
    account.signOut();  // before the keyring saved T9
    settle();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, AuthError(Kind::cancelled));
    EXPECT_FALSE(account.isSignedIn());
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
    EXPECT_FALSE(storedUser().has_value());
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/api/auth/logout");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer T9");
}

TEST_F(AccountIdentityTest, ASessionDroppedBeforeItIsKeptIsLoggedOut) {
    // The server named the user of token A3, but the user signed out meanwhile: the app
    // keeps nothing, and the session the server made does not stay valid there.
    server.answer("GET /api/auth/me", 200, R"({"user":{"id":"apple-3"},"providers":["apple"]})");
    server.answer("POST /api/auth/logout", 204);
    AccountIdentity& account = make();
    std::optional<std::optional<AuthError>> outcome;
    account.completeTokenSignIn(QStringLiteral("A3"), [&](std::optional<AuthError> e) { outcome = e; });
    account.signOut();
    settle();
    EXPECT_EQ(*outcome, AuthError(Kind::cancelled));
    EXPECT_FALSE(account.isSignedIn());
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
    ASSERT_EQ(requests("POST", "/api/auth/logout"), 1);
    EXPECT_EQ(server.seen().back().header("Authorization"), "Bearer A3");
}

TEST_F(AccountIdentityTest, SignOutWithoutTokenSendsNothingAndClearsTheRecord) {
    seed(std::nullopt, adaJson);
    AccountIdentity& account = make();
    QSignalSpy changed(&account, &AccountIdentity::stateChanged);
    account.signOut();
    settle();
    EXPECT_TRUE(server.seen().empty());
    EXPECT_FALSE(storedUser().has_value());
    EXPECT_EQ(changed.count(), 0);  // it was signed out already
}

TEST_F(AccountIdentityTest, DeleteAccountTable) {
    AccountIdentity& noSession = make();
    std::optional<std::optional<AuthError>> outcome;
    noSession.deleteAccount([&](std::optional<AuthError> e) { outcome = e; });
    EXPECT_EQ(*outcome, AuthError(Kind::unauthorized));
    EXPECT_TRUE(server.seen().empty());
    identity.reset();

    seed(QStringLiteral("T1"), marked(adaJson, QStringLiteral("T1")));
    server.answer("DELETE /api/auth/account", 500);
    AccountIdentity& account = make();
    account.deleteAccount([&](std::optional<AuthError> e) { outcome = e; });
    settle();
    EXPECT_EQ(*outcome, AuthError(Kind::server));
    EXPECT_TRUE(account.isSignedIn());
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("T1"));

    server.answer("DELETE /api/auth/account", 204);
    account.deleteAccount([&](std::optional<AuthError> e) { outcome = e; });
    settle();
    EXPECT_FALSE(outcome->has_value());
    EXPECT_FALSE(account.isSignedIn());
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
    EXPECT_FALSE(storedUser().has_value());
}

TEST_F(AccountIdentityTest, TokenSignInSavesTheTokenOnlyAfterTheServerNamesItsUser) {
    AccountIdentity& account = make();
    std::optional<std::optional<AuthError>> outcome;
    server.answer("GET /api/auth/me", 401);
    account.completeTokenSignIn(QStringLiteral("A1"), [&](std::optional<AuthError> e) { outcome = e; });
    settle();
    EXPECT_EQ(*outcome, AuthError(Kind::unauthorized));
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
    EXPECT_FALSE(account.isSignedIn());

    server.answer("GET /api/auth/me", 200, R"({"user":{"id":"apple-7"},"providers":["apple"]})");
    account.completeTokenSignIn(QStringLiteral("A2"), [&](std::optional<AuthError> e) { outcome = e; });
    settle();
    EXPECT_FALSE(outcome->has_value());
    EXPECT_EQ(account.userId(), QStringLiteral("apple-7"));
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("A2"));
    EXPECT_EQ(storedUser(), marked(R"({"id":"apple-7"})", QStringLiteral("A2")));
}

// A token that cannot go into a header as it is could be neither used nor logged out:
// every way a token comes in (a sign-in's server answer, the Apple redirect, the identity's
// own sign-ins, a request about to be sent) refuses it, and nothing is kept or sent.
TEST_F(AccountIdentityTest, ATokenThatCannotBeSentIsRefusedWhereverItComesIn) {
    const std::vector<std::pair<const char*, QString>> cases{
        {"line feed", QStringLiteral("T-nl\nX")},  {"carriage return", QStringLiteral("T-cr\rX")},
        {"nul", QString::fromUtf8("T-nul\0X", 7)}, {"empty", QString()},
        {"tab inside", QStringLiteral("T\tX")},    {"delete", QStringLiteral("T\x7fX")},
        {"leading blank", QStringLiteral(" T")},   {"trailing blank", QStringLiteral("T ")},
    };
    AccountIdentity& account = make();
    server.answer("GET /api/auth/me", 200, R"({"user":{"id":"u1"},"providers":[]})");
    for (const auto& [name, token] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(AuthAPI::isUsableToken(token));
        server.forget();
        const QJsonObject reply{
            {QStringLiteral("token"), token},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("u1")}}},
            {QStringLiteral("is_new"), false}};
        server.answer("POST /api/auth/email/verify", 200, QJsonDocument(reply).toJson().toStdString());
        EXPECT_EQ(AuthAPI::verifyEmailCode(QStringLiteral("a@b.c"), QStringLiteral("1")).error(),
                  AuthError(Kind::server));
        const QUrl redirect(QStringLiteral("x:/cb?state=s&token=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(token)));
        EXPECT_EQ(AppleWebSignInFlow::parseCallback(redirect).error(), AuthError(Kind::invalidToken));
        std::vector<std::optional<AuthError>> outcomes;
        account.completeSignIn({token, User{QStringLiteral("u1"), std::nullopt, std::nullopt}, false},
                               [&](std::optional<AuthError> e) { outcomes.push_back(e); });
        account.completeTokenSignIn(token, [&](std::optional<AuthError> e) { outcomes.push_back(e); });
        settle();
        ASSERT_EQ(outcomes.size(), 2u);
        for (const auto& outcome : outcomes) EXPECT_EQ(outcome, AuthError(Kind::invalidToken));
        EXPECT_EQ(AuthAPI::logout(token).error(), AuthError(Kind::invalidToken));
        EXPECT_FALSE(account.isSignedIn());
        EXPECT_FALSE(AuthAPI::loadToken().has_value());
        // Only the e-mail verification went out: nothing carried the token.
        EXPECT_EQ(server.seen().size(), 1u);
    }
    for (const QString& usable : {QStringLiteral("T-\u00f6k"), QStringLiteral("a b")})
        EXPECT_TRUE(AuthAPI::isUsableToken(usable));
}

// Without a keyring to keep it, a session's token dies with the process: the quit logs it
// out on the server rather than leave it valid there with nobody holding it.
TEST_F(AccountIdentityTest, QuittingLogsOutASessionTheKeyringDoesNotKeep) {
    seed(QStringLiteral("T-MEM"), marked(adaJson, QStringLiteral("T-MEM")));
    server.answer("POST /api/auth/logout", 204);
    AccountIdentity& account = make();
    ASSERT_TRUE(account.isSignedIn());
    ASSERT_EQ(account.sessionKeeping(), AuthAPI::TokenKeeping::memoryNoKeyring);
    server.forget();
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/api/auth/logout");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer T-MEM");

    // Nothing to end when nobody is signed in.
    account.signOut();
    settle();
    server.forget();
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_TRUE(server.seen().empty());
}

}  // namespace

namespace {

std::vector<std::string> logoutsSeen(Testing::LoopbackAccountServer& server) {
    std::vector<std::string> bearers;
    for (const auto& seen : server.seen())
        if (seen.method == "POST" && seen.target == "/api/auth/logout")
            bearers.push_back(seen.header("Authorization"));
    return bearers;
}

}  // namespace

// The session the identity acts with is the one it ends: the store having nothing to give
// (a locked keyring, a Secret Service gone) changes nothing about the logout.
TEST_F(AccountIdentityTest, SignOutEndsTheSessionTheIdentityHolds) {
    seed(QStringLiteral("T1"), marked(adaJson, QStringLiteral("T1")));
    server.answer("POST /api/auth/logout", 204);
    AccountIdentity& account = make();
    ASSERT_TRUE(account.isSignedIn());
    (void)AuthAPI::takeMemoryOnlyToken();  // the store now reads as empty
    ASSERT_FALSE(AuthAPI::loadToken().has_value());
    account.signOut();
    settle();
    EXPECT_FALSE(account.isSignedIn());
    EXPECT_EQ(logoutsSeen(server), std::vector<std::string>{"Bearer T1"});
}

// A sign-in over a session ends that session first, and the record it writes is the new
// session's; the server hears of the old one once.
TEST_F(AccountIdentityTest, ASecondSignInLogsTheFirstSessionOut) {
    server.answer("POST /api/auth/logout", 204);
    AccountIdentity& account = make();
    const User grace{QStringLiteral("u2"), QStringLiteral("grace@example.org"), std::nullopt};
    for (const auto& [token, user] :
         {std::pair{QStringLiteral("T-A"), User{QStringLiteral("u1"), {}, {}}},
          std::pair{QStringLiteral("T-B"), grace}, std::pair{QStringLiteral("T-B"), grace}}) {
        std::optional<std::optional<AuthError>> outcome;
        account.completeSignIn({token, user, false}, [&](std::optional<AuthError> e) { outcome = e; });
        settle();
        ASSERT_TRUE(outcome.has_value() && !outcome->has_value());
    }
    EXPECT_EQ(logoutsSeen(server), std::vector<std::string>{"Bearer T-A"})
        << "the same session again ends nothing";
    EXPECT_EQ(account.userId(), QStringLiteral("u2"));
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("T-B"));
    EXPECT_EQ(storedUser(), marked(R"({"id":"u2","email":"grace@example.org"})", QStringLiteral("T-B")));

    // Signed out while the next sign-in is being kept: each session is logged out once.
    server.forget();
    account.completeSignIn({QStringLiteral("T-C"), grace, false}, [](std::optional<AuthError>) {});
    account.signOut();
    settle();
    std::vector<std::string> seen = logoutsSeen(server);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Bearer T-B", "Bearer T-C"}));
    EXPECT_FALSE(AuthAPI::loadToken().has_value());
}

// A record written for another session never names the kept token's user: the server is
// asked whose the token is, and its answer (or its refusal) decides.
TEST_F(AccountIdentityTest, ARecordOfAnotherSessionIsNotShown) {
    const std::string graceOfT0 = marked(R"({"id":"u2","display_name":"Grace"})", QStringLiteral("T0"));
    struct Case {
        const char* name;
        int status;
        std::string body;
        QString userId;
        bool tokenKept;
    };
    const Case cases[] = {
        {"the server names its user", 200, R"({"user":)" + adaJson + R"(,"providers":[]})",
         QStringLiteral("u1"), true},
        {"the server rejects it", 401, "", QString(), false},
        {"the server is away", 503, "", QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthAPI::useMemoryTokenStoreForTesting();
        seed(QStringLiteral("T1"), graceOfT0);
        server.answer("GET /api/auth/me", c.status, c.body);
        AccountIdentity& account = make();
        EXPECT_FALSE(account.isSignedIn()) << "shown before the server answered";
        // Nor acted on: the account deleted would be one nobody was shown.
        std::optional<std::optional<AuthError>> deleted;
        account.deleteAccount([&](std::optional<AuthError> e) { deleted = e; });
        settle();
        EXPECT_EQ(deleted, std::optional<std::optional<AuthError>>(AuthError(Kind::unauthorized)));
        EXPECT_EQ(requests("DELETE", "/api/auth/account"), 0);
        account.refresh();
        settle();
        EXPECT_EQ(account.userId(), c.userId);
        EXPECT_EQ(AuthAPI::loadToken().has_value(), c.tokenKept);
        if (!c.userId.isEmpty()) {
            EXPECT_EQ(storedUser(), marked(adaJson, QStringLiteral("T1")));
        }
        identity.reset();
    }
}

// A sign-out while the server is down has ended the session here, not at the server: the
// section says so, the logout is sent again on the retry clock, and once the server is back
// exactly one logout arrives and the note goes. No further logout follows.
TEST_F(AccountIdentityTest, ASignOutTheServerDidNotHearIsSaidAndSentAgainUntilItArrives) {
    seed(QStringLiteral("T1"), marked(adaJson, QStringLiteral("T1")));
    server.answer("POST /api/auth/logout", 204);
    AccountIdentity& account = make();
    account.useManualRetryClockForTesting();
    WebAuthSession session{nullptr};
    const AccountSignInSectionModel section(account, session, network);
    const std::string unconfirmed = "Signed out here; the server has not confirmed yet.";
    {
        const ZelkorTest::RefusingPort down;
        AuthAPI::setBaseURL(QString::fromStdString(down.url()));
        account.signOut();
        settle();
        EXPECT_FALSE(account.isSignedIn());
        EXPECT_TRUE(account.signOutUnconfirmed());
        EXPECT_EQ(section.keepingNote().toStdString(), unconfirmed);
        // Held in memory (and by the watcher) only: nothing a later run could end is named.
        EXPECT_FALSE(defaults.contains(AccountIdentity::unconfirmedKey));
        EXPECT_FALSE(AuthAPI::loadToken().has_value()) << "an ended session is not read as one";
        // Tried again and again while it stays down, always unheard.
        for (int step = 0; step < 8; ++step) {
            account.advanceRetryClockForTesting(AccountIdentity::logoutRetryLongest);
            settle();
        }
        EXPECT_TRUE(account.signOutUnconfirmed());
    }
    AuthAPI::setBaseURL(server.base());
    EXPECT_EQ(requests("POST", "/api/auth/logout"), 0);
    account.advanceRetryClockForTesting(AccountIdentity::logoutRetryLongest);
    settle();
    EXPECT_EQ(logoutsSeen(server), std::vector<std::string>{"Bearer T1"});
    EXPECT_FALSE(account.signOutUnconfirmed());
    EXPECT_EQ(section.keepingNote().toStdString(), "");
    EXPECT_FALSE(defaults.contains(AccountIdentity::unconfirmedKey));
    account.advanceRetryClockForTesting(std::chrono::minutes(10));
    settle();
    EXPECT_EQ(requests("POST", "/api/auth/logout"), 1);
}

// An ending (a sign-out, or a session a new sign-in replaces) is confirmed only by an
// answer that says the session is over: done, or a token the server no longer knows. A
// server error, an overloaded server or a rate limit leaves it valid there: it is said to be
// unconfirmed and sent again until the server answers for it, then exactly once more.
TEST_F(AccountIdentityTest, AnEndingIsConfirmedOnlyByAnAnswerThatSaysTheSessionIsOver) {
    const std::string unconfirmed = "Signed out here; the server has not confirmed yet.";
    const User grace{QStringLiteral("u2"), QStringLiteral("grace@example.org"), std::nullopt};
    struct Case {
        int status;
        bool confirmed;
    };
    const Case cases[] = {{503, false}, {502, false}, {429, false}, {500, false}, {204, true}, {401, true}};
    for (const bool replaced : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(replaced ? "replaced by a sign-in, " : "signed out, ") +
                         std::to_string(c.status));
            AuthAPI::useMemoryTokenStoreForTesting();
            seed(QStringLiteral("T1"), marked(adaJson, QStringLiteral("T1")));
            server.forget();
            server.answer("POST /api/auth/logout", c.status, c.status == 429 ? R"({"retry_after":1})" : "");
            AccountIdentity& account = make();
            ASSERT_TRUE(account.isSignedIn());
            account.useManualRetryClockForTesting();
            WebAuthSession session{nullptr};
            const AccountSignInSectionModel section(account, session, network);
            if (replaced) {
                std::optional<std::optional<AuthError>> outcome;
                account.completeSignIn({QStringLiteral("T2"), grace, false},
                                       [&](std::optional<AuthError> e) { outcome = e; });
                settle();
                ASSERT_TRUE(outcome.has_value() && !outcome->has_value());
                EXPECT_EQ(account.userId(), QStringLiteral("u2"));
            } else {
                account.signOut();
                settle();
                EXPECT_FALSE(account.isSignedIn());
            }
            EXPECT_EQ(logoutsSeen(server), std::vector<std::string>{"Bearer T1"});
            EXPECT_EQ(account.signOutUnconfirmed(), !c.confirmed);
            EXPECT_EQ(section.keepingNote().contains(QString::fromStdString(unconfirmed)), !c.confirmed);
            server.answer("POST /api/auth/logout", 204);
            account.advanceRetryClockForTesting(AccountIdentity::logoutRetryLongest);
            settle();
            EXPECT_EQ(logoutsSeen(server).size(), c.confirmed ? 1u : 2u);
            EXPECT_FALSE(account.signOutUnconfirmed());
            EXPECT_FALSE(section.keepingNote().contains(QString::fromStdString(unconfirmed)));
            account.advanceRetryClockForTesting(std::chrono::minutes(10));
            settle();
            EXPECT_EQ(logoutsSeen(server).size(), c.confirmed ? 1u : 2u) << "sent again after it was confirmed";
            EXPECT_EQ(AuthAPI::loadToken(), replaced ? std::optional<QString>(QStringLiteral("T2")) : std::nullopt);
            identity.reset();
        }
    }
}

// A session the keyring does not keep is ended at quit by its watcher. While the watcher
// still tries, the next start says the ending is unconfirmed, and stops saying so once the
// server confirmed it; a watcher killed before that leaves it said for that whole next run.
TEST_F(AccountIdentityTest, AnEndingAtQuitTheServerDidNotConfirmIsSaidAtTheNextStart) {
    const std::string said =
        "The session ended when Zelkor Pro last quit has not been confirmed by the server: it may stay valid there "
        "until it expires.";
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the watcher killed" : "the server back");
        AuthAPI::useMemoryTokenStoreForTesting();
        seed(QStringLiteral("T-QUIT"), marked(adaJson, QStringLiteral("T-QUIT")));
        server.forget();
        server.answer("POST /api/auth/logout", 503);
        ASSERT_TRUE(make().isSignedIn());
        const auto watcher = AuthAPI::watcherPidForTesting();
        ASSERT_TRUE(watcher);
        identity.reset();
        // The quit: the watcher acts and the application does not wait for the server.
        AccountIdentity::endForgottenSession(std::chrono::milliseconds(50));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !logoutsSeen(server).empty(); }, ZelkorTest::hangBoundMs));
        if (killed) {
            ASSERT_EQ(::kill(static_cast<pid_t>(*watcher), SIGKILL), 0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return ::kill(static_cast<pid_t>(*watcher), 0) != 0 || ::waitpid(static_cast<pid_t>(*watcher), nullptr, WNOHANG) > 0; }, ZelkorTest::hangBoundMs));
        }

        AccountIdentity& next = make();
        WebAuthSession session{nullptr};
        const AccountSignInSectionModel section(next, session, network);
        EXPECT_FALSE(next.isSignedIn());
        EXPECT_TRUE(next.earlierEndingUnconfirmed());
        EXPECT_EQ(section.keepingNote().toStdString(), said);
        if (!killed) {
            server.answer("POST /api/auth/logout", 204);
            ASSERT_TRUE(QTest::qWaitFor([&] { return logoutsSeen(server).size() >= 2; }, ZelkorTest::hangBoundMs));
            // The watcher lets its note go as it ends; the next look finds none.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    settle();
                    return !next.earlierEndingUnconfirmed();
                },
                ZelkorTest::hangBoundMs));
            EXPECT_EQ(section.keepingNote().toStdString(), "");
            EXPECT_EQ(logoutsSeen(server).size(), 2u);
        } else {
            next.useManualRetryClockForTesting();
            next.advanceRetryClockForTesting(std::chrono::minutes(10));
            settle();
            EXPECT_EQ(section.keepingNote().toStdString(), said) << "said for the whole run";
            identity.reset();
            // Said by one start: the one after it has nothing to say.
            EXPECT_FALSE(make().earlierEndingUnconfirmed());
        }
        identity.reset();
    }
}

const char* const watcherMissingNote =
    "The session watcher is not installed: if Zelkor Pro is killed or crashes, this session stays valid at the "
    "server until it expires.";

// The relocated run of the test below: signed in with a session the keyring does not keep,
// it says what the section shows.
TEST_F(AccountIdentityTest, RelocatedRunSaysWhatTheSectionShows) {
    if (qEnvironmentVariable("ZELKOR_RELOCATED_RUN") != QLatin1String("1")) GTEST_SKIP() << "started by the test below";
    seed(QStringLiteral("T-ALONE"), marked(adaJson, QStringLiteral("T-ALONE")));
    AccountIdentity& account = make();
    WebAuthSession session{nullptr};
    const AccountSignInSectionModel section(account, session, network);
    std::cout << "watcher " << (account.sessionWatcherMissing() ? "missing" : "found") << "\n"
              << "note " << section.keepingNote().toStdString() << std::endl;
    (void)AuthAPI::takeMemoryOnlyToken();
}

// A copy of the program with no watcher beside it (a relocated install) says in the section
// that nothing ends a memory-only session if it is killed; with the watcher, nothing is said.
TEST_F(AccountIdentityTest, TheSectionSaysWhenTheSessionWatcherIsMissing) {
    if (qEnvironmentVariable("ZELKOR_RELOCATED_RUN") == QLatin1String("1")) GTEST_SKIP() << "the relocated run";
    if (std::filesystem::exists(ZELKOR_SESSION_WATCH_INSTALLED))
        GTEST_SKIP() << "a watcher is installed on this machine, so no run of it is without one";
    seed(QStringLiteral("T-HERE"), marked(adaJson, QStringLiteral("T-HERE")));
    AccountIdentity& account = make();
    WebAuthSession session{nullptr};
    const AccountSignInSectionModel section(account, session, network);
    ASSERT_FALSE(account.sessionWatcherMissing());
    EXPECT_FALSE(section.keepingNote().contains(QLatin1String(watcherMissingNote)));

    // Linked, not copied: the same program, beside no watcher, on the same disk.
    QTemporaryDir relocated(QCoreApplication::applicationDirPath() + QStringLiteral("/relocated-XXXXXX"));
    ASSERT_TRUE(relocated.isValid());
    const QString program = relocated.filePath(QStringLiteral("ZelkorProTests"));
    std::error_code error;
    std::filesystem::create_hard_link(QCoreApplication::applicationFilePath().toStdString(), program.toStdString(),
                                      error);
    if (error) GTEST_SKIP() << "cannot link the program: " << error.message();
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELKOR_RELOCATED_RUN"), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(program, {QStringLiteral("--gtest_filter=AccountIdentityTest.RelocatedRunSaysWhatTheSectionShows")});
    ASSERT_TRUE(run.waitForFinished(ZelkorTest::hangBoundMs));
    const QString said = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_EQ(run.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("watcher missing\n"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("note No keyring is available: you will stay signed in only until Zelkor "
                                            "Pro quits.\n") + QLatin1String(watcherMissingNote)))
        << said.toStdString();
}

// Where the shell could not claim the one-instance socket, the section says that another
// instance may sign in and out beside this one, signed in or not.
TEST_F(AccountIdentityTest, TheSectionSaysWhenAnotherInstanceMayRunBesideThisOne) {
    AccountIdentity& account = make();
    WebAuthSession session{nullptr};
    const AccountSignInSectionModel section(account, session, network);
    QSignalSpy changed(&section, &AccountSignInSectionModel::identityChanged);
    EXPECT_EQ(section.keepingNote().toStdString(), "");
    account.setOtherInstancesPossible(true);
    EXPECT_EQ(section.keepingNote().toStdString(),
              "Another Zelkor Pro may run beside this one (the one-instance socket could not be used): each one "
              "signs in and out on its own.");
    account.setOtherInstancesPossible(true);
    EXPECT_EQ(changed.count(), 1);
}

// Run by ctest in a network namespace of its own (loopback only, no default route): an
// unheard logout goes as soon as a usable default route appears, without waiting for the
// retry clock, which never moves here.
TEST_F(AccountIdentityTest, AnUnheardLogoutGoesWhenADefaultRouteComesBack) {
    if (qEnvironmentVariableIsEmpty("ZELKOR_OWN_NETWORK_NAMESPACE")) GTEST_SKIP() << "runs in its own network namespace";
    seed(QStringLiteral("T-ROUTE"), marked(adaJson, QStringLiteral("T-ROUTE")));
    server.answer("POST /api/auth/logout", 204);
    AccountIdentity& account = make();
    account.useManualRetryClockForTesting();
    {
        const ZelkorTest::RefusingPort down;
        AuthAPI::setBaseURL(QString::fromStdString(down.url()));
        account.signOut();
        settle();
        ASSERT_TRUE(account.signOutUnconfirmed());
    }
    AuthAPI::setBaseURL(server.base());
    // The path as it is now has been seen: no route.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            settle();
            return !account.networkPathUsableForTesting();
        }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(requests("POST", "/api/auth/logout"), 0);
    for (const QStringList& step : {QStringList{"link", "add", "zp0", "type", "veth", "peer", "name", "zp1"},
                                    QStringList{"link", "set", "zp1", "up"}, QStringList{"link", "set", "zp0", "up"},
                                    QStringList{"addr", "add", "10.9.0.1/24", "dev", "zp0"},
                                    QStringList{"route", "add", "default", "via", "10.9.0.2", "dev", "zp0"}}) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/sbin/ip"), step), 0) << step.join(' ').toStdString();
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            settle();
            return !account.signOutUnconfirmed();
        }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(logoutsSeen(server), std::vector<std::string>{"Bearer T-ROUTE"});
}
