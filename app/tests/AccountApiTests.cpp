/*
 * Checks the account API from both ends: what each call puts on the wire, and what it makes of the
 * answer. The endpoint tests run against a loopback server that returns prepared answers and
 * records the requests it saw, so a test prepares the answers, makes the calls, then reads the
 * record. The transport test uses a port that refuses connections and base URLs that must be
 * turned down. The remaining tests call the error mapping, the user record coding and the one-time
 * value helpers directly, without a server. The base URL is shared by the whole process, so every
 * test that changes it puts the earlier one back.
 */
#include "AuthAPI.hpp"
#include "LoopbackAccountServer.hpp"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include "ZelkorTest/RefusingPort.hpp"

#include <optional>
#include <regex>
#include <set>

namespace {

using namespace ZelkorPro;
using Kind = AuthAPI::AuthError::Kind;
using AuthAPI::AuthError;

// Points the API at a server of the test's own. GoogleTest builds a new fixture object for each
// test, so prepared answers and recorded requests never carry over from one test to the next.
class AccountApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before the base is replaced; the other way round, TearDown would restore the
        // address of a server that is about to be destroyed.
        m_previousBase = AuthAPI::baseURL();
        AuthAPI::setBaseURL(server.base());
    }
    void TearDown() override { AuthAPI::setBaseURL(m_previousBase); }

    // A member, so it is already constructed when SetUp asks for its base and still alive when
    // TearDown runs.
    Testing::LoopbackAccountServer server;

private:
    QString m_previousBase;
};

// Parses a body so that it can be compared whatever the order of its keys. Text that is not a JSON
// object gives an empty object, which cannot equal an expected body that has fields.
QJsonObject jsonOf(const std::string& body) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

// Answer shared by the two calls that return a session. Its null display_name must decode as an
// absent value, not as an empty name.
const char* sessionJson = R"({"token":"S1","user":{"id":"u7","email":"a@b.c","display_name":null},"is_new":true})";

// The calls below are made in the same order as the rows of the expected table, because the
// recorded requests are matched to them by index. A call added here needs its row at the same
// position.
TEST_F(AccountApiTest, EveryEndpointSendsItsMethodPathHeadersAndBody) {
    server.answer("GET /api/auth/me", 200, R"({"user":{"id":"u1","display_name":"Ada"},"providers":["email","google"]})");
    server.answer("POST /api/auth/email/send", 200, R"({"ok":true})");
    server.answer("POST /api/auth/email/verify", 200, sessionJson);
    server.answer("POST /api/auth/google", 200, sessionJson);
    // Registered by path alone: the call adds a nonce query, and the recorded target in the table
    // below includes it.
    server.answer("GET /api/auth/apple/web/start", 200, R"({"authorize_url":"https://appleid.apple.com/auth?x=1"})");
    server.answer("POST /api/auth/logout", 204);
    // The body is deliberately not JSON: deleting an account has no result to decode, so the call
    // must still succeed.
    server.answer("DELETE /api/auth/account", 200, "<html>gone</html>");

    const auto me = AuthAPI::me(QStringLiteral("tok-1"));
    ASSERT_TRUE(me.ok());
    EXPECT_EQ(me.value().user.id, QStringLiteral("u1"));
    EXPECT_EQ(me.value().user.displayName, QStringLiteral("Ada"));
    // The answer leaves the email out altogether, which is no error: only the field stays unset.
    EXPECT_FALSE(me.value().user.email.has_value());
    EXPECT_EQ(me.value().providers, (QStringList{QStringLiteral("email"), QStringLiteral("google")}));
    EXPECT_TRUE(AuthAPI::sendEmailCode(QStringLiteral("a@b.c"), QStringLiteral("zh-Hans")).ok());
    const auto verified = AuthAPI::verifyEmailCode(QStringLiteral("a@b.c"), QStringLiteral("123456"));
    ASSERT_TRUE(verified.ok());
    EXPECT_EQ(verified.value().token, QStringLiteral("S1"));
    EXPECT_TRUE(verified.value().isNew);
    EXPECT_EQ(verified.value().user.email, QStringLiteral("a@b.c"));
    EXPECT_FALSE(verified.value().user.displayName.has_value());
    EXPECT_TRUE(AuthAPI::signInWithGoogle(QStringLiteral("id.tok"), QStringLiteral("n-1")).ok());
    const auto apple = AuthAPI::appleWebStart(QStringLiteral("abc-_DEF"));
    ASSERT_TRUE(apple.ok());
    EXPECT_EQ(apple.value().authorizeURL, QStringLiteral("https://appleid.apple.com/auth?x=1"));
    EXPECT_TRUE(AuthAPI::logout(QStringLiteral("tok-2")).ok());
    EXPECT_TRUE(AuthAPI::deleteAccount(QStringLiteral("tok-3")).ok());

    // An empty authorization means the header must be missing, and a body of nullopt means that
    // neither a body nor a Content-Type may be sent.
    struct Expected {
        std::string method, target, authorization;
        std::optional<QJsonObject> body;
    };
    const std::vector<Expected> expected = {
        {"GET", "/api/auth/me", "Bearer tok-1", std::nullopt},
        {"POST", "/api/auth/email/send", "", QJsonObject{{"email", "a@b.c"}, {"lang", "zh-Hans"}}},
        {"POST", "/api/auth/email/verify", "", QJsonObject{{"email", "a@b.c"}, {"code", "123456"}}},
        {"POST", "/api/auth/google", "", QJsonObject{{"id_token", "id.tok"}, {"nonce", "n-1"}}},
        {"GET", "/api/auth/apple/web/start?nonce=abc-_DEF", "", std::nullopt},
        {"POST", "/api/auth/logout", "Bearer tok-2", std::nullopt},
        {"DELETE", "/api/auth/account", "Bearer tok-3", std::nullopt},
    };
    const auto seen = server.seen();
    // Fatal on purpose, since the loop indexes the recorded requests by the size of the expected
    // table.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].target);
        EXPECT_EQ(seen[i].method, expected[i].method);
        EXPECT_EQ(seen[i].target, expected[i].target);
        // Presence is checked apart from the value, because a header sent with an empty value
        // would pass the comparison below.
        EXPECT_EQ(seen[i].has("Authorization"), !expected[i].authorization.empty());
        EXPECT_EQ(seen[i].header("Authorization"), expected[i].authorization);
        EXPECT_EQ(seen[i].has("Content-Type"), expected[i].body.has_value());
        if (expected[i].body) {
            EXPECT_EQ(seen[i].header("Content-Type"), "application/json");
            EXPECT_EQ(jsonOf(seen[i].body), *expected[i].body);
            // Compact form: no pretty printing.
            EXPECT_EQ(seen[i].body.find('\n'), std::string::npos);
        } else {
            EXPECT_TRUE(seen[i].body.empty());
        }
    }
}

// A 2xx status is not enough for calls that return a record. The first answer lacks is_new, the
// second has a number as the user's id, which is not converted to text, and the fourth lacks
// authorize_url.
TEST_F(AccountApiTest, AnswersThatAreNotTheRecordFailAsServerErrors) {
    server.answer("POST /api/auth/email/verify", 200, R"({"token":"S1","user":{"id":"u7"}})");
    EXPECT_EQ(AuthAPI::verifyEmailCode(QStringLiteral("a@b.c"), QStringLiteral("1")).error(), AuthError(Kind::server));
    server.answer("GET /api/auth/me", 200, R"({"user":{"id":7},"providers":[]})");
    EXPECT_EQ(AuthAPI::me(QStringLiteral("t")).error(), AuthError(Kind::server));
    server.answer("GET /api/auth/me", 200, "not json");
    EXPECT_EQ(AuthAPI::me(QStringLiteral("t")).error(), AuthError(Kind::server));
    server.answer("GET /api/auth/apple/web/start", 200, R"({"authorize":"x"})");
    EXPECT_EQ(AuthAPI::appleWebStart(QStringLiteral("n")).error(), AuthError(Kind::server));
    // Operations without a result take any 2xx, whatever it carries.
    server.answer("POST /api/auth/logout", 200, "<<<");
    EXPECT_TRUE(AuthAPI::logout(QStringLiteral("t")).ok());
    // A failure status goes through the error mapping.
    server.answer("GET /api/auth/me", 401, R"({"error":"invalid_token"})");
    EXPECT_EQ(AuthAPI::me(QStringLiteral("t")).error(), AuthError(Kind::invalidToken));
}

// Works without the fixture, so it saves and restores the base URL itself. The checks are
// non-fatal, so a failing one still reaches the restore at the end.
TEST(AccountApiTransport, UnreachableServerIsNetworkAndPlainHttpElsewhereIsNeverSent) {
    const QString previous = AuthAPI::baseURL();
    const ZelkorTest::RefusingPort refusing;
    AuthAPI::setBaseURL(QString::fromStdString(refusing.url()));
    EXPECT_EQ(AuthAPI::me(QStringLiteral("t")).error(), AuthError(Kind::network));
    // A session token never travels in the clear to a remote host.
    for (const char* base : {"http://example.com", "ftp://127.0.0.1", "not a url", ""}) {
        AuthAPI::setBaseURL(QString::fromLatin1(base));
        // The kind tells the two cases apart: a connection that was tried and refused gives
        // network, while a base URL that is not accepted gives server. The ftp row shows that a
        // loopback host does not excuse a wrong scheme.
        EXPECT_EQ(AuthAPI::me(QStringLiteral("t")).error(), AuthError(Kind::server)) << base;
    }
    AuthAPI::setBaseURL(previous);
}

TEST(AuthErrorMapping, StatusAndBodyTable) {
    struct Case {
        long status;
        const char* body;
        AuthError expected;
    };
    // A known error name usually outranks the status: invalid_code gives the same kind with 400
    // and 429. The exception is 503, which stays notConfigured even with mail_failed, whereas 502
    // with that name becomes mailFailed. Unknown names and bodies that are not objects leave the
    // status to decide. For 429 the wait is a whole number held between 1 and 86400 seconds: 42
    // stays 42, -5 becomes 1, 99999999999 becomes 86400, and a missing, quoted or fractional value
    // becomes 60.
    const Case cases[] = {
        {429, R"({"error":"too_soon","retry_after":42})", AuthError(Kind::tooSoon, 42)},
        {429, "", AuthError(Kind::rateLimited, 60)},
        {429, R"({"error":"too_soon"})", AuthError(Kind::tooSoon, 60)},
        {429, R"({"error":"too_soon","retry_after":"12"})", AuthError(Kind::tooSoon, 60)},
        {429, R"({"error":"too_soon","retry_after":12.5})", AuthError(Kind::tooSoon, 60)},
        {429, R"({"error":"too_soon","retry_after":-5})", AuthError(Kind::tooSoon, 1)},
        {429, R"({"error":"slow_down","retry_after":99999999999})", AuthError(Kind::rateLimited, 86400)},
        {401, R"({"error":"invalid_email"})", AuthError(Kind::invalidEmail)},
        {429, R"({"error":"invalid_code"})", AuthError(Kind::invalidCode)},
        {400, R"({"error":"invalid_code"})", AuthError(Kind::invalidCode)},
        {401, R"({"error":"invalid_token"})", AuthError(Kind::invalidToken)},
        {401, R"({"error":"expired"})", AuthError(Kind::unauthorized)},
        {401, "", AuthError(Kind::unauthorized)},
        {401, R"(["invalid_token"])", AuthError(Kind::unauthorized)},
        {502, "", AuthError(Kind::server)},
        {502, R"({"error":"mail_failed"})", AuthError(Kind::mailFailed)},
        {503, R"({"error":"mail_failed"})", AuthError(Kind::notConfigured)},
        {500, "", AuthError(Kind::server)},
        {404, "<html><body>Not Found</body></html>", AuthError(Kind::server)},
    };
    for (const Case& c : cases) {
        const AuthError actual = AuthAPI::mapError(c.status, QByteArray(c.body));
        EXPECT_EQ(actual, c.expected) << c.status << " " << c.body << " -> kind " << static_cast<int>(actual.kind())
                                      << " retry " << actual.retryAfter();
    }
}

// Only the tooSoon text shows the seconds; rateLimited carries them without showing them, and
// cancelled has no text at all. Equality covers both kind and wait, which the mapping table relies
// on to check the two in one comparison.
TEST(AuthErrorMapping, TextsAndEquality) {
    EXPECT_EQ(AuthError(Kind::tooSoon, 42).errorDescription(),
              QStringLiteral("Please wait 42s before requesting another code."));
    EXPECT_EQ(AuthError(Kind::rateLimited, 42).errorDescription(), QStringLiteral("Too many attempts. Try again later."));
    EXPECT_EQ(AuthError(Kind::network).errorDescription(), QStringLiteral("Can't reach the server. Check your connection."));
    EXPECT_FALSE(AuthError(Kind::cancelled).errorDescription().has_value());
    EXPECT_NE(AuthError(Kind::tooSoon, 1), AuthError(Kind::tooSoon, 2));
    EXPECT_NE(AuthError(Kind::tooSoon, 5), AuthError(Kind::rateLimited, 5));
}

// An unset field is left out of the object rather than written as null, and reads back as unset.
// The id is the one required field: a record without it decodes to nothing.
TEST(AuthUserRecord, OnlyPresentFieldsAreWrittenAndReadBack) {
    const AuthAPI::User bare{QStringLiteral("u1"), std::nullopt, std::nullopt};
    EXPECT_EQ(AuthAPI::encodeUser(bare).keys(), QStringList{QStringLiteral("id")});
    const AuthAPI::User full{QStringLiteral("u1"), QStringLiteral("a@b.c"), QStringLiteral("Ada")};
    const QJsonObject encoded = AuthAPI::encodeUser(full);
    EXPECT_EQ(encoded.value(QStringLiteral("display_name")).toString(), QStringLiteral("Ada"));
    EXPECT_EQ(AuthAPI::decodeUser(encoded), full);
    EXPECT_EQ(AuthAPI::decodeUser(AuthAPI::encodeUser(bare)), bare);
    EXPECT_FALSE(AuthAPI::decodeUser(QJsonObject{{"email", "a@b.c"}}).has_value());
}

TEST(AuthOneTimeValues, Base64urlRandomTextAndS256) {
    const std::regex alphabet("^[A-Za-z0-9_-]*$");
    // Unpadded base64 turns 3 bytes into 4 characters, and a remainder of 1 or 2 bytes into 2 or
    // 3. So 32 bytes give 10 * 4 + 3 = 43 characters, 48 give 64, and 1 gives 2.
    for (const auto& [bytes, length] : std::vector<std::pair<int, int>>{{32, 43}, {48, 64}, {0, 0}, {1, 2}}) {
        const std::string value = AuthAPI::randomBase64URL(bytes).toStdString();
        EXPECT_EQ(static_cast<int>(value.size()), length) << bytes;
        EXPECT_TRUE(std::regex_match(value, alphabet)) << value;
    }
    // With 32 random bytes per draw a repeat is practically impossible, so a set smaller than 16
    // means the values are not random.
    std::set<QString> drawn;
    for (int i = 0; i < 16; ++i) drawn.insert(AuthAPI::randomBase64URL(32));
    EXPECT_EQ(drawn.size(), 16u);
    // Expected values from `openssl dgst -sha256 -binary | base64` with the URL alphabet.
    EXPECT_EQ(AuthAPI::sha256Base64URL(QStringLiteral("dBjftJeZ4CVP-mJ92K9qzTE9tgBzsYNTmvyXP4-IoEw")),
              QStringLiteral("jUxg8ePUmtT7kYsAQa-eQVkl-Qd6DpAG0gfTiOdeXfY"));
    EXPECT_EQ(AuthAPI::sha256Base64URL(QString()), QStringLiteral("47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU"));
}

}  // namespace
