/*
 * Tests account sign-in at three levels: the separate parts of the Google and Apple flows, whole
 * sign-ins against a loopback server, and the account section's model with its QML faces. In a
 * whole sign-in the page goes from the identity through the session's opener to a scripted
 * browser, and the redirect comes back over the one-instance socket into the waiting session. The
 * base URL and the token store belong to AuthAPI and are shared by the tests of this process, so
 * each fixture sets both before it builds an identity and puts the base URL back afterwards.
 * Answers and redirects arrive on the GUI thread, so a test that waits must keep that thread's
 * events running.
 */
#include <gtest/gtest.h>

#include <BaseKit/ManualExecutor.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <Platform/UserDefaults.hpp>
#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <ZelkorTest/RefusingPort.hpp>
#include <filesystem>
#include <future>

#include "AccountIdentity.hpp"
#include "AccountSignInSectionModel.hpp"
#include "AuthAPI.hpp"
#include "GuiGate.hpp"
#include "LoopbackAccountServer.hpp"
#include "QmlTestSupport.hpp"
#include "SignInFlows.hpp"
#include "SingleInstance.hpp"
#include "WebAuthSession.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace {

using namespace ZelkorPro;
using Kind = AuthAPI::AuthError::Kind;
using AuthAPI::AuthError;

// Shared by several tests, hence const: a test that needs another client id or endpoint changes
// its own copy.
const GoogleSignInFlow::Settings googleSettings{QStringLiteral("1234-abcd.apps.googleusercontent.com"),
                                                QStringLiteral(".apps.googleusercontent.com"),
                                                QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"),
                                                QStringLiteral("https://oauth2.googleapis.com/token")};

TEST(GoogleSignInSettings, ConfiguredOnlyWithTheSuffixAndRedirectSchemeReversed) {
    struct Case {
        const char* clientId;
        bool configured;
    };
    // The second row is the suffix alone: it ends correctly but has nothing before the suffix, so
    // an ends-with check by itself would not be enough.
    for (const Case& c : {Case{"", false}, Case{".apps.googleusercontent.com", false},
                          Case{"1234-abcd.apps.example.com", false}, Case{"1234-abcd.apps.googleusercontent.com", true}}) {
        GoogleSignInFlow::Settings settings = googleSettings;
        settings.clientId = QString::fromLatin1(c.clientId);
        EXPECT_EQ(settings.isConfigured(), c.configured) << c.clientId;
    }
    // The suffix moves to the front with its labels reversed and the rest follows unchanged:
    // "1234-abcd" + ".apps.googleusercontent.com" becomes "com.googleusercontent.apps." +
    // "1234-abcd". The redirect scheme is built on this value.
    EXPECT_EQ(googleSettings.reversedClientId(), QStringLiteral("com.googleusercontent.apps.1234-abcd"));
    EXPECT_EQ(googleSettings.redirectUri(), QStringLiteral("com.googleusercontent.apps.1234-abcd:/oauth2redirect"));
}

TEST(GoogleSignInFlowParts, AuthorizationAddressRedirectCheckAndTokenRequest) {
    WebAuthSession session([](const QUrl&) { return true; });
    BaseKit::WorkerPool pool(1);
    QObject owner;
    GoogleSignInFlow flow(googleSettings, session, pool, GuiGate::make(&owner));
    const auto url = flow.authorizationURL(QStringLiteral("CH-_1"), QStringLiteral("ST"), QStringLiteral("NO"));
    ASSERT_TRUE(url.has_value());
    // Compared fully encoded, as it would go over the wire: the spaces of the scope must be %20,
    // while the ":/" of the redirect address stays as it is.
    EXPECT_EQ(url->toString(QUrl::FullyEncoded),
              QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth?client_id=1234-abcd.apps.googleusercontent.com"
                             "&redirect_uri=com.googleusercontent.apps.1234-abcd:/oauth2redirect&response_type=code"
                             "&scope=openid%20email%20profile&code_challenge=CH-_1&code_challenge_method=S256"
                             "&state=ST&nonce=NO"));

    struct Case {
        const char* redirect;
        std::optional<Kind> error;
    };
    // The expected state is "ST" throughout. A denial wins over a code in the same redirect, an
    // "error" without a value counts as no error, the state is compared with its case ("st"
    // fails), and of two states the first counts.
    const Case cases[] = {
        {"r:/oauth2redirect?state=ST&code=C1", std::nullopt},
        {"r:/oauth2redirect?error=access_denied&state=ST&code=C1", Kind::cancelled},
        {"r:/oauth2redirect?error=server_error&state=ST", Kind::invalidToken},
        {"r:/oauth2redirect?error&state=ST&code=C1", std::nullopt},
        {"r:/oauth2redirect?state=st&code=C1", Kind::invalidToken},
        {"r:/oauth2redirect?code=C1", Kind::invalidToken},
        {"r:/oauth2redirect?state=ST&code=", Kind::invalidToken},
        {"r:/oauth2redirect?state=ST&state=XX&code=C1", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto code = GoogleSignInFlow::authorizationCode(QUrl(QString::fromLatin1(c.redirect)), QStringLiteral("ST"));
        if (c.error) {
            // A success where an error is expected is turned into Kind::server, which no row asks
            // for, so the comparison fails without error() being read from a result that holds a
            // value.
            EXPECT_EQ(code.ok() ? AuthError(Kind::server) : code.error(), AuthError(*c.error)) << c.redirect;
        } else {
            EXPECT_TRUE(code.ok() && code.value() == QStringLiteral("C1")) << c.redirect;
        }
    }

    // The code "4/0A b" shows the form encoding: the slash stays and the space becomes %20, not
    // "+".
    const Platform::HttpRequest request = flow.tokenRequest(QStringLiteral("4/0A b"), QStringLiteral("VER"));
    EXPECT_EQ(request.method, "POST");
    ASSERT_EQ(request.headers.size(), 1u);
    EXPECT_EQ(request.headers.at(0).second, "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body, "client_id=1234-abcd.apps.googleusercontent.com&code=4/0A%20b&code_verifier=VER"
                            "&redirect_uri=com.googleusercontent.apps.1234-abcd:/oauth2redirect"
                            "&grant_type=authorization_code");
}

TEST(AppleWebSignInCallback, FragmentParameters) {
    struct Case {
        const char* callback;
        std::optional<Kind> error;
        const char* state;
        const char* token;
    };
    // The parameters count only in the fragment; the same ones in the query are refused. Unlike in
    // the Google check, the last of two states wins and access_denied is invalidToken, not a
    // cancellation. The token "a%252Bb==" is decoded twice, %252B to %2B to "+", and keeps its
    // trailing "==". Stray "=" and "&" before a name are skipped.
    const Case cases[] = {
        {"com.ostrival.zelkor.pro://auth#state=S1&token=T1", std::nullopt, "S1", "T1"},
        {"com.ostrival.zelkor.pro://auth?state=S1&token=T1", Kind::invalidToken, "", ""},
        {"com.ostrival.zelkor.pro://auth#error=cancelled&state=S1&token=T1", Kind::cancelled, "", ""},
        {"com.ostrival.zelkor.pro://auth#error=access_denied&state=S1&token=T1", Kind::invalidToken, "", ""},
        {"com.ostrival.zelkor.pro://auth#state=S1&token=", Kind::invalidToken, "", ""},
        {"com.ostrival.zelkor.pro://auth#token=T1", Kind::invalidToken, "", ""},
        {"com.ostrival.zelkor.pro://auth#state=S1&state=S2&token=T1", std::nullopt, "S2", "T1"},
        {"com.ostrival.zelkor.pro://auth#state=S1&token=a%252Bb==", std::nullopt, "S1", "a+b=="},
        {"com.ostrival.zelkor.pro://auth#==state=S1&&token=T1", std::nullopt, "S1", "T1"},
    };
    for (const Case& c : cases) {
        const auto parsed = AppleWebSignInFlow::parseCallback(QUrl(QString::fromLatin1(c.callback)));
        if (c.error) {
            // As in the Google check, Kind::server stands for an unexpected success, since no row
            // expects it.
            EXPECT_EQ(parsed.ok() ? AuthError(Kind::server) : parsed.error(), AuthError(*c.error)) << c.callback;
        } else {
            ASSERT_TRUE(parsed.ok()) << c.callback;
            EXPECT_EQ(parsed.value().first, QString::fromLatin1(c.state)) << c.callback;
            EXPECT_EQ(parsed.value().second, QString::fromLatin1(c.token)) << c.callback;
        }
    }
}

// A flow's answer reaches the object it reports to only while that object exists: the
// start request of an Apple sign-in whose owner went away meanwhile calls nobody.
TEST(SignInFlowHandOff, AnAnswerForAnOwnerThatIsGoneIsDropped) {
    const QString previousBase = AuthAPI::baseURL();
    // Nothing answers at this address, so the start request ends in a network error without any
    // server.
    const ZelkorTest::RefusingPort refusing;
    AuthAPI::setBaseURL(QString::fromStdString(refusing.url()));
    WebAuthSession session{[](const QUrl&) { return true; }};
    // The round in which the owner stays is the control: it shows that the request does produce an
    // answer, so the silence of the other round comes from the missing owner.
    for (const bool ownerStays : {true, false}) {
        // Holds the request until runOne() is called, which lets the owner go away after signIn()
        // but before the request runs.
        BaseKit::ManualExecutor network;
        auto owner = std::make_unique<QObject>();
        std::optional<AuthAPI::Result<QString>> answer;
        // The flow is a temporary and is gone at the end of this statement, before the request
        // runs, so the queued work must carry what it needs and not refer back to the flow.
        AppleWebSignInFlow(session, network, GuiGate::make(owner.get())).signIn([&](auto result) { answer = result; });
        if (!ownerStays) owner.reset();
        while (network.runOne()) {
        }
        // An answer posted to this thread is delivered here; without these two calls it could
        // still be waiting in the queue when it is checked.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(answer.has_value(), ownerStays);
        if (answer) {
            EXPECT_EQ(answer->error(), AuthError(Kind::network));
        }
    }
    // The checks above are EXPECTs, which do not leave the test, so the shared base URL is put
    // back after a failed one too.
    AuthAPI::setBaseURL(previousBase);
}

// The whole sign-in on loopback: account server and Google's token service are fakes, and
// the "browser" hands its redirect to a second launch of the program, which passes it over
// the one-instance socket to the running instance's session.
class SignInEndToEndTest : public ::testing::Test {
protected:
    // What openInBrowser() does with the next page: redirect properly, redirect with an altered
    // state, redirect with a refusal, open the page but never redirect, or fail to open it.
    enum class Browser { follow, wrongState, deny, ignore, noLaunchHandler };

    void SetUp() override {
        // Must come before the identity is built, as that begins by restoring a stored session.
        AuthAPI::useMemoryTokenStoreForTesting();
        m_previousBase = AuthAPI::baseURL();
        AuthAPI::setBaseURL(server.base());
        socketPath = std::filesystem::path(dir.filePath(QStringLiteral("instance.socket")).toStdString());
        // The fixture plays the running instance, on a socket in its own temporary folder. If the
        // claim fails, the ASSERT leaves SetUp, the test body is skipped and TearDown still runs,
        // with both pointers null.
        auto claim = SingleInstance::claim(socketPath);
        ASSERT_EQ(claim.outcome, SingleInstance::Outcome::primary);
        instance = std::make_unique<InstanceServer>(std::move(claim));
        // With the session as context object the slot runs on the session's thread. deliver()
        // tells whether somebody was waiting for the redirect, and each answer is kept for the
        // tests to check.
        QObject::connect(instance.get(), &InstanceServer::openUrlRequested, &session,
                         [this](const QString& url) { delivered.push_back(session.deliver(QUrl(url))); });
        identity = std::make_unique<AccountIdentity>(defaults, keyringQueue, network);
        identity->setSignInSession(session);
        // Only the token endpoint moves to the loopback server. The authorization address keeps
        // its real host, which is never contacted: openInBrowser() uses it to tell Google's page
        // from Apple's.
        GoogleSignInFlow::Settings settings = googleSettings;
        settings.tokenEndpoint = server.base() + QStringLiteral("/token");
        identity->setGoogleSettings(settings);
        session.setOpener([this](const QUrl& page) { return openInBrowser(page); });
        waitFor([this] { return !identity->isRestoring(); });
    }
    void TearDown() override {
        // The identity refers to the session, the defaults and the pools, so it goes first, while
        // they still exist.
        identity.reset();
        instance.reset();
        // A session left in memory would be logged out by its watcher at this process's end,
        // at whatever server then listens on this one's port.
        AuthAPI::useMemoryTokenStoreForTesting();
        AuthAPI::setBaseURL(m_previousBase);
    }

    // What the browser does with the page: the provider answers and redirects to the app.
    bool openInBrowser(const QUrl& page) {
        // Recorded before the browser's behaviour is looked at, so pages that are ignored or fail
        // to open are counted too.
        opened.push_back(page);
        if (browser == Browser::ignore) return true;
        if (browser == Browser::noLaunchHandler) return false;
        const QUrlQuery query(page);
        // Read in the default form, which leaves %2B as written, so a state goes back into the
        // redirect still encoded.
        QString state = query.queryItemValue(QStringLiteral("state"));
        if (browser == Browser::wrongState) state += QStringLiteral("x");
        QString redirect;
        if (page.host() == QLatin1String("accounts.google.com")) {
            // Decoded fully because it becomes the start of the redirect address itself. The code
            // is sent as 4%2F0Acode and must reach the token service as 4/0Acode.
            redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded) +
                       (browser == Browser::deny ? QStringLiteral("?error=access_denied&state=") + state
                                                 : QStringLiteral("?code=4%2F0Acode&state=") + state);
        } else {
            // The refusal carries no state here, unlike Google's, and must still be understood as
            // a cancellation.
            redirect = browser == Browser::deny
                           ? QStringLiteral("com.ostrival.zelkor.pro://auth#error=cancelled")
                           : QStringLiteral("com.ostrival.zelkor.pro://auth#state=") + state + QStringLiteral("&token=APPLE-T");
        }
        // The launch waits for the running instance, which answers on this very thread, so it has
        // to run on another one. The future is stored because the destructor of one made by
        // std::async blocks until its task ends, which would hold up this thread here.
        launches.push_back(std::async(std::launch::async, [this, redirect] {
            return SingleInstance::claim(socketPath, 5, redirect.toStdString()).outcome;
        }));
        return true;
    }

    // Runs the event loop between looks at the condition, so callbacks and socket messages get
    // through meanwhile; false means the time ran out.
    template <typename Condition>
    bool waitFor(Condition condition, int ms = ZelkorTest::hangBoundMs) {
        return QTest::qWaitFor(condition, ms);
    }

    // Runs one sign-in to its end with the browser set beforehand. An empty result means signed
    // in, otherwise it holds the error.
    std::optional<AuthError> signIn(bool google) {
        // Two levels are needed: the outer one tells whether the callback has run, the inner one
        // is its answer, where empty means success.
        std::optional<std::optional<AuthError>> outcome;
        auto done = [&outcome](std::optional<AuthError> error) { outcome = error; };
        if (google)
            identity->signInWithGoogle(done);
        else
            identity->signInWithApple(done);
        EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }));
        // A launch must have passed its redirect on even when the sign-in then refuses it.
        // Browsers that never redirect leave this list empty.
        for (auto& launch : launches) EXPECT_EQ(launch.get(), SingleInstance::Outcome::handedOff);
        // A future gives its result only once, so the next sign-in must start with an empty list.
        launches.clear();
        // The fallback is used only when the wait above has already failed the test.
        return outcome.value_or(AuthError(Kind::server));
    }

    // Declared first because the defaults file and the socket lie in it: members are built in this
    // order and destroyed in reverse, so the folder is removed after its users are gone.
    QTemporaryDir dir;
    std::filesystem::path socketPath;
    Platform::UserDefaults defaults{std::filesystem::path(dir.filePath(QStringLiteral("defaults.json")).toStdString())};
    // One worker, so keyring jobs run one after another in the order they were posted.
    BaseKit::WorkerPool keyringQueue{1};
    BaseKit::WorkerPool network{2};
    Testing::LoopbackAccountServer server;
    // Built without an opener; SetUp installs openInBrowser() once the fixture's other parts are
    // ready.
    WebAuthSession session{nullptr};
    std::unique_ptr<InstanceServer> instance;
    std::unique_ptr<AccountIdentity> identity;
    Browser browser = Browser::follow;
    std::vector<QUrl> opened;
    std::vector<bool> delivered;
    std::vector<std::future<SingleInstance::Outcome>> launches;

private:
    QString m_previousBase;
};

const char* graceSession = R"({"token":"SESSION-G","user":{"id":"g1","email":"grace@example.org"},"is_new":false})";

TEST_F(SignInEndToEndTest, GoogleOutcomes) {
    // Answers are set per method and path, and a later one for the same request replaces it, as
    // the 400 further down does.
    server.answer("POST /token", 200, R"({"access_token":"A","id_token":"GOOGLE.ID.TOKEN"})");
    server.answer("POST /api/auth/google", 200, graceSession);

    EXPECT_FALSE(signIn(true).has_value());
    EXPECT_TRUE(identity->isSignedIn());
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("SESSION-G"));
    // The token service got the five fields and no secret; the account server got the
    // identity token and the very nonce the page carried.
    const auto seen = server.seen();
    // An ASSERT because both entries are indexed below. The order is that of the sign-in: first
    // the code goes to the token service, then the identity token to the account server.
    ASSERT_EQ(seen.size(), 2u);
    const QUrlQuery form(QString::fromStdString(seen[0].body));
    EXPECT_EQ(form.queryItems().size(), 5);
    EXPECT_EQ(form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), QStringLiteral("4/0Acode"));
    // The page carried only the hash of the verifier; the verifier itself goes out with the code.
    // Hashing what the token service received must give the challenge of the page.
    EXPECT_EQ(AuthAPI::sha256Base64URL(form.queryItemValue(QStringLiteral("code_verifier"))),
              QUrlQuery(opened.at(0)).queryItemValue(QStringLiteral("code_challenge")));
    EXPECT_NE(seen[1].body.find(QUrlQuery(opened.at(0)).queryItemValue(QStringLiteral("nonce")).toStdString()),
              std::string::npos);

    // The sign-ins below all fail, so without this the last check would still find the session of
    // the first one.
    identity->signOut();
    browser = Browser::wrongState;
    EXPECT_EQ(signIn(true), AuthError(Kind::invalidToken));
    browser = Browser::deny;
    EXPECT_EQ(signIn(true), AuthError(Kind::cancelled));
    browser = Browser::noLaunchHandler;
    EXPECT_EQ(signIn(true), AuthError(Kind::server));
    // The browser follows again so that the flow gets as far as the exchange, and the error comes
    // from the token service this time.
    server.answer("POST /token", 400, R"({"error":"invalid_grant"})");
    browser = Browser::follow;
    EXPECT_EQ(signIn(true), AuthError(Kind::invalidToken));
    EXPECT_FALSE(identity->isSignedIn());
}

TEST_F(SignInEndToEndTest, AppleOutcomesCancelTimeOutAndLateCallbacks) {
    // The state tests the encoding on the whole way: the browser copies S%2B1 as it stands, the
    // callback is read as S+1, and the sign-in succeeds only if the flow compares it with the
    // decoded state of this address.
    server.answer("GET /api/auth/apple/web/start", 200,
                  R"({"authorize_url":")" + server.base().toStdString() + R"(/apple/authorize?state=S%2B1&x=1"})");
    // Apple's callback brings a token but no user, so the name checked below has to come from this
    // answer.
    server.answer("GET /api/auth/me", 200, R"({"user":{"id":"apple-1","display_name":"Ada"},"providers":["apple"]})");
    EXPECT_FALSE(signIn(false).has_value());
    EXPECT_EQ(identity->displayName(), QStringLiteral("Ada"));
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("APPLE-T"));
    identity->signOut();

    browser = Browser::wrongState;
    EXPECT_EQ(signIn(false), AuthError(Kind::invalidToken));
    browser = Browser::deny;
    EXPECT_EQ(signIn(false), AuthError(Kind::cancelled));

    // The user gives up waiting; the redirect that comes later finds nobody waiting.
    browser = Browser::ignore;
    // Done by hand rather than with signIn(), which would wait for the end of a sign-in that has
    // to be cancelled in the middle.
    std::optional<std::optional<AuthError>> outcome;
    identity->signInWithApple([&](std::optional<AuthError> error) { outcome = error; });
    // The page's address comes from a request to the server first, so the session starts waiting
    // some time after the call.
    ASSERT_TRUE(waitFor([&] { return session.isWaiting(); }));
    session.cancel();
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, AuthError(Kind::cancelled));
    // S+1 is the decoded state of the cancelled sign-in, so a wrong state cannot be the reason for
    // refusing this redirect: what is missing is somebody waiting for it.
    auto late = std::async(std::launch::async, [this] {
        return SingleInstance::claim(socketPath, 5, "com.ostrival.zelkor.pro://auth#state=S+1&token=LATE").outcome;
    });
    // The instance answers on this (GUI) thread: keep its events running while the launch waits.
    ASSERT_TRUE(waitFor([&] { return late.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(late.get(), SingleInstance::Outcome::handedOff);
    ASSERT_TRUE(waitFor([&] { return !delivered.empty(); }));
    EXPECT_FALSE(delivered.back());
    EXPECT_FALSE(identity->isSignedIn());

    // A page left alone ends on its own.
    session.setTimeout(std::chrono::milliseconds(200));
    // Still holds the cancellation from above, which would satisfy the next wait at once.
    outcome.reset();
    identity->signInWithApple([&](std::optional<AuthError> error) { outcome = error; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    // Running out of time is told apart from the user's cancel, which gave Kind::cancelled.
    EXPECT_EQ(*outcome, AuthError(Kind::invalidToken));

    // Pages elsewhere than the account server or Apple are never opened.
    server.answer("GET /api/auth/apple/web/start", 200, R"({"authorize_url":"https://evil.example/login?state=1"})");
    // The browser still ignores pages, so an opened one would end in the timeout's invalidToken.
    // Kind::server and an unchanged count together show that the address was refused before the
    // opener was called.
    const std::size_t openedBefore = opened.size();
    EXPECT_EQ(signIn(false), AuthError(Kind::server));
    EXPECT_EQ(opened.size(), openedBefore);
}

TEST(AccountSectionRules, EmailAndCodeFilters) {
    struct EmailCase {
        const char* text;
        bool valid;
    };
    // What is asked for is some text before the "@" and a dot after it: "ada@." passes, while the
    // dot in "a.da@example" is on the wrong side. Whitespace around the address does not count.
    for (const EmailCase& c : {EmailCase{"ada@example.org", true}, EmailCase{"ada.example.org", false},
                               EmailCase{"@example.org", false}, EmailCase{"ada@example", false},
                               EmailCase{"ada@.", true}, EmailCase{"ada@example.", true},
                               EmailCase{"a.da@example", false}, EmailCase{" \tada@example.org \n", true}}) {
        EXPECT_EQ(AccountSignInSectionModel::isValidEmail(QString::fromUtf8(c.text)), c.valid) << c.text;
    }
    // Only the ends are trimmed; the space inside stays.
    EXPECT_EQ(AccountSignInSectionModel::trimmedEmail(QStringLiteral("\n ada lovelace@example.org\t\n")),
              QStringLiteral("ada lovelace@example.org"));
    // The digits are picked out first and then cut to six: "12 3a45678" gives 12345678, then
    // 123456.
    EXPECT_EQ(AccountSignInSectionModel::filteredCode(QStringLiteral("12 3a45678")), QStringLiteral("123456"));
    // Only ASCII digits count. These characters are digits or numbers to Unicode, yet nothing of
    // them is left.
    EXPECT_EQ(AccountSignInSectionModel::filteredCode(QStringLiteral("١٢٣٤٥٦½")), QString());
}

// Drives the section's model against a loopback server, with no one-instance socket: no redirect
// ever comes back, so a browser sign-in here waits until it is cancelled.
class AccountSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        AuthAPI::useMemoryTokenStoreForTesting();
        m_previousBase = AuthAPI::baseURL();
        AuthAPI::setBaseURL(server.base());
        identity = std::make_unique<AccountIdentity>(defaults, keyringQueue, network);
        identity->setSignInSession(session);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !identity->isRestoring(); }, ZelkorTest::hangBoundMs));
        // Built once the identity has finished restoring, so the tests start from a settled
        // signed-out state.
        model = std::make_unique<AccountSignInSectionModel>(*identity, session, network);
        model->setOnScreen(true);
    }
    void TearDown() override {
        // The model refers to the identity and therefore goes before it.
        model.reset();
        identity.reset();
        // A session left in memory would be logged out by its watcher at this process's end,
        // at whatever server then listens on this one's port.
        AuthAPI::useMemoryTokenStoreForTesting();
        AuthAPI::setBaseURL(m_previousBase);
    }
    // Waits for the model's running request to end, keeping events going; false means it never
    // did.
    bool idle() {
        return QTest::qWaitFor([this] { return !model->isBusy(); }, ZelkorTest::hangBoundMs);
    }

    QTemporaryDir dir;
    Platform::UserDefaults defaults{std::filesystem::path(dir.filePath(QStringLiteral("defaults.json")).toStdString())};
    BaseKit::WorkerPool keyringQueue{1};
    BaseKit::WorkerPool network{2};
    Testing::LoopbackAccountServer server;
    WebAuthSession session{[](const QUrl&) { return true; }};
    std::unique_ptr<AccountIdentity> identity;
    std::unique_ptr<AccountSignInSectionModel> model;

private:
    QString m_previousBase;
};

TEST_F(AccountSectionTest, CodeSignInFromSendToSignedIn) {
    // This refusal means a code is already on its way: the model moves on to the code step as
    // after a success, takes 42 seconds as its countdown and shows no error.
    server.answer("POST /api/auth/email/send", 429, R"({"error":"too_soon","retry_after":42})");
    model->setEmail(QStringLiteral("  ada@example.org\n"));
    model->sendCode();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(model->isCodeStep());
    EXPECT_EQ(model->codeSentTo(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(model->cooldown(), 42);
    EXPECT_TRUE(model->errorMessage().isEmpty());
    EXPECT_EQ(model->resendTitle(), QStringLiteral("Resend in 42s"));
    // Passes only if the countdown moves by itself while events run.
    ASSERT_TRUE(QTest::qWaitFor([this] { return model->cooldown() == 41; }, ZelkorTest::hangBoundMs));

    server.answer("POST /api/auth/email/verify", 400, R"({"error":"invalid_code"})");
    model->setCode(QStringLiteral("12a 3456"));  // six digits: submitted at once
    EXPECT_EQ(model->code(), QStringLiteral("123456"));
    // Checked before any events run, so the request must have been started within setCode()
    // itself.
    EXPECT_TRUE(model->isBusy());
    ASSERT_TRUE(idle());
    EXPECT_EQ(model->errorMessage(), QStringLiteral("That code is wrong or has expired. Request a new one."));
    // A refused code stays in the field.
    EXPECT_EQ(model->code(), QStringLiteral("123456"));

    server.answer("POST /api/auth/email/verify", 200,
                  R"({"token":"S-MAIL","user":{"id":"u1","email":"ada@example.org","display_name":"Ada"},"is_new":true})");
    // Cut back, the text is the same 123456 as before, so submitting must not depend on the code
    // having changed.
    model->setCode(QStringLiteral("1234567"));  // a seventh digit cuts back and submits again
    ASSERT_TRUE(idle());
    EXPECT_TRUE(model->isSignedIn());
    EXPECT_EQ(model->cardTitle(), QStringLiteral("Ada"));
    EXPECT_EQ(model->cardSubtitle(), QStringLiteral("ada@example.org"));
    EXPECT_TRUE(model->email().isEmpty());
    EXPECT_FALSE(model->isCodeStep());
    EXPECT_EQ(AuthAPI::loadToken(), QStringLiteral("S-MAIL"));
    const auto seen = server.seen();
    // The first request received is the send; it must carry the trimmed address, not the text as
    // typed.
    EXPECT_NE(seen.front().body.find(R"("email":"ada@example.org")"), std::string::npos);

    model->signOut();
    EXPECT_FALSE(model->isSignedIn());
    EXPECT_FALSE(model->isCodeStep());
}

TEST_F(AccountSectionTest, SendFailuresShowTheirTextAndSetNoCountdown) {
    // The same status as too_soon in the test above: the error's name decides, and this one sets
    // no countdown and stays on the email step.
    server.answer("POST /api/auth/email/send", 429, R"({"error":"slow_down"})");
    model->setEmail(QStringLiteral("ada@example.org"));
    model->sendCode();
    ASSERT_TRUE(idle());
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Too many attempts. Try again later."));
    EXPECT_FALSE(model->isCodeStep());
    EXPECT_EQ(model->cooldown(), 0);
    // Return with an address that is not valid does nothing at all.
    model->setEmail(QStringLiteral("nobody"));
    model->sendCode();
    EXPECT_FALSE(model->isBusy());
    // The text of the earlier failure is still there, so the call returned before touching the
    // message.
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Too many attempts. Try again later."));
}

// The faces of the section, rendered offscreen (shots kept when ZELKOR_SCREENSHOT_DIR is set).
TEST_F(AccountSectionTest, FacesRenderWithoutWarnings) {
    identity->setGoogleSettings(googleSettings);
    ASSERT_TRUE(model->googleAvailable());
    // Made before the engine, so that warnings from loading the component are collected too.
    Testing::WarningCollector warnings;
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("AccountSignInSection.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QQuickItem> section(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}})));
    ASSERT_NE(section, nullptr) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(520, 380);
    // Sets only the visual parent: the window shows the section, but the unique_ptr still owns it.
    section->setParentItem(window.contentItem());
    section->setWidth(520);
    window.show();
    const QString folder = qEnvironmentVariable("ZELKOR_SCREENSHOT_DIR");
    // Lets the section settle and render even when no folder is set, so each face can give its
    // warnings in an ordinary run as well.
    auto shoot = [&](const char* name) {
        Testing::settle(10);
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        EXPECT_TRUE(window.grabWindow().save(QDir(folder).filePath(QString::fromLatin1(name))));
    };
    model->setEmail(QStringLiteral("ada@example.org"));
    shoot("account-email.png");

    server.answer("POST /api/auth/email/send", 200);
    model->sendCode();
    ASSERT_TRUE(idle());
    // Two digits are not a full code, so nothing is submitted and the code step stays on screen
    // for the shot.
    model->setCode(QStringLiteral("12"));
    shoot("account-code.png");

    session.setOpener([](const QUrl&) { return true; });
    // The address lies on the account server itself, as pages elsewhere are refused and the
    // waiting face would never appear.
    server.answer("GET /api/auth/apple/web/start", 200,
                  R"({"authorize_url":")" + server.base().toStdString() + R"(/apple?state=S"})");
    // Leaves the code step reached above, so the next face starts from the choice of sign-in ways
    // again.
    model->useDifferentEmail();
    model->signInWithApple();
    ASSERT_TRUE(QTest::qWaitFor([this] { return model->isWaitingForBrowser(); }, ZelkorTest::hangBoundMs));
    shoot("account-waiting.png");
    model->cancelBrowserSignIn();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(model->errorMessage().isEmpty());  // cancelling shows nothing

    // Makes the identity signed in directly, without a request, as only the look of the card
    // matters here.
    identity->store({QStringLiteral("u1"), QStringLiteral("ada@example.org"), QStringLiteral("Ada Lovelace")});
    shoot("account-signed-in.png");
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
    // Locals are destroyed in reverse order, so without this the window would go before the
    // section it shows.
    section.reset();
}

}  // namespace
