/*
 * Tests how versions are ordered, how a feed document is parsed, and how UpdateChecker runs a
 * check over HTTP. A global environment gives the process a default feed on loopback, while the
 * network tests pass an explicit address to each checker. A check is asynchronous: check() starts
 * it, the Qt event loop has to run for it to complete, and checkFinished marks its end, after
 * which the tests read the checker's state. The spies must therefore exist before check() is
 * called, and the waits are bounded so that a lost signal fails the test instead of hanging it.
 */
#include "LoopbackFeedServer.hpp"
#include "UpdateChecker.hpp"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include "BaseKit/WorkerPool.hpp"
#include "ZelkorTest/RefusingPort.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;

namespace {

// Checkers that the screens create during the tests (the about page checks when shown)
// ask a feed host of the test process's own on the loopback interface, which offers no
// release, instead of the real feed host; nothing else on the machine answers them.
class LoopbackFeedEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_server = std::make_unique<Testing::LoopbackFeedServer>();
        m_server->answer(404, {});
        // The 404 answer is set before the address becomes the default, so a checker that picks up
        // this address finds the answer already in place.
        UpdateChecker::setDefaultFeedBase(m_server->base());
    }
    void TearDown() override { m_server.reset(); }

private:
    // Held for the whole run, because the default feed base points at this server until the last
    // test has ended.
    std::unique_ptr<Testing::LoopbackFeedServer> m_server;
};

// The initializer runs before main(), so the environment is registered before the tests start.
// GoogleTest takes ownership of the object and deletes it; the variable exists only to make the
// call happen.
[[maybe_unused]] const auto* const loopbackFeed = ::testing::AddGlobalTestEnvironment(new LoopbackFeedEnvironment);

// Turns the order into a word so that a failed comparison prints something readable. The final
// return covers a value outside the three enumerators.
std::string describe(VersionOrder order) {
    switch (order) {
    case VersionOrder::Older: return "older";
    case VersionOrder::Same: return "same";
    case VersionOrder::Newer: return "newer";
    }
    return "?";
}

// Returns whether the check ended within the bound, not whether it succeeded: a failed transfer
// also yields true. wait() counts only emissions that arrive while it is waiting, so this relies
// on checkFinished coming from the event loop and not from inside check().
bool runCheck(UpdateChecker& checker) {
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    checker.check();
    return finished.wait(ZelkorTest::hangBoundMs);
}

}  // namespace

TEST(UpdateVersions, ComparisonReadsNumbersPieceByPiece) {
    struct Case {
        const char* a;
        const char* b;
        VersionOrder order;
    };
    // Pieces compare as numbers, so 1.10 beats 1.9, and missing trailing pieces count as 0. Empty
    // pieces are dropped, not read as 0: "1..2" equals 1.2, not 1.0.2. A piece that is no plain
    // number reads as 0, which makes "1.2.b" older than 1.2.1. The same holds for one too large
    // for 64 bits, while 9223372036854775807 still compares exactly. A minus sign is honoured, so
    // "1.-1" is older than 1.
    const std::vector<Case> cases{
        {"1.10", "1.9", VersionOrder::Newer},    {"2", "1.9.9", VersionOrder::Newer},
        {"1.2.1", "1.2", VersionOrder::Newer},   {"1.2", "1.2.1", VersionOrder::Older},
        {"1.2", "1.2.0", VersionOrder::Same},    {"1.2.beta", "1.2", VersionOrder::Same},
        {"1.2.b", "1.2.1", VersionOrder::Older}, {"1..2", "1.2", VersionOrder::Same},
        {".1.2.", "1.2", VersionOrder::Same},    {"+1.2", "1.2", VersionOrder::Same},
        {"1.-1", "1", VersionOrder::Older},      {"1.+-1", "1", VersionOrder::Same},
        {"1.+", "1", VersionOrder::Same},        {"1. 2", "1", VersionOrder::Same},
        {"1.99999999999999999999", "1", VersionOrder::Same},
        {"1.9223372036854775807", "1.9223372036854775806", VersionOrder::Newer},
        {"", "0", VersionOrder::Same},           {"1.٢", "1", VersionOrder::Same},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), describe(c.order))
            << c.a << " vs " << c.b;
}

TEST(UpdateVersions, TheBuildDecidesBetweenEqualVersions) {
    struct Case {
        const char* version;
        // Optional, so that a manifest without a build stays distinct from one whose build is
        // present but not a number.
        std::optional<const char*> build;
        const char* currentBuild;
        bool newer;
    };
    // The version decides first: 1.3 wins without a build, and 1.1 loses even with build 999. Only
    // for equal versions, including 1.2.0 against 1.2, does the build count, and it must be
    // strictly greater: 42 beats 41, but 41 does not. A missing build never wins a tie.
    const std::vector<Case> cases{
        {"1.2", "42", "41", true},   {"1.2", "41", "41", false}, {"1.2", std::nullopt, "1", false},
        {"1.2", "abc", "0", false},  {"1.2", "7", "0", true},    {"1.2", "", "0", false},
        {"1.2.0", "42", "41", true}, {"1.3", std::nullopt, "99", true}, {"1.1", "999", "1", false},
    };
    for (const Case& c : cases) {
        UpdateManifest manifest{QString::fromUtf8(c.version), std::nullopt, QStringLiteral("https://x.test/"), std::nullopt};
        if (c.build) manifest.build = QString::fromUtf8(*c.build);
        EXPECT_EQ(isNewerRelease(manifest, QStringLiteral("1.2"), QString::fromUtf8(c.currentBuild)), c.newer)
            << c.version << " build " << c.build.value_or("none") << " vs 1.2 build " << c.currentBuild;
    }
    // check() is not called here; only the values the constructor settles on are examined.
    UpdateChecker checker(QStringLiteral("http://127.0.0.1:1"), QString(), QString());
    EXPECT_EQ(checker.currentVersion(), QStringLiteral("0")) << "a missing version reads as 0";
    EXPECT_EQ(checker.currentBuild(), QStringLiteral("0"));
}

TEST(UpdateFeedDocument, OnlyWellTypedDocumentsWithAnHttpsLinkAreRead) {
    const QString domain = QStringLiteral("ostrival.test");
    // The unknown key "extra" is ignored, so a feed can gain fields without breaking this reader.
    const auto good = parseUpdateManifest(R"({"version":"1.3","build":"50","url":"https://ostrival.test/dl","notes":"Fixes","extra":1})", domain);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->version, QStringLiteral("1.3"));
    EXPECT_EQ(good->build, QStringLiteral("50"));
    EXPECT_EQ(good->notes, QStringLiteral("Fixes"));

    // A null build is read as absent, unlike the numeric build in the list below, which rejects
    // the whole document.
    const auto bare = parseUpdateManifest(R"({"version":"1.3","url":"https://ostrival.test/dl","build":null})", domain);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->build);
    EXPECT_FALSE(bare->notes);

    for (const char* bad : {
             R"({"version":"1.3"})",
             R"({"url":"https://ostrival.test/dl"})",
             R"({"version":13,"url":"https://ostrival.test/dl"})",
             R"({"version":"1.3","url":["https://ostrival.test/dl"]})",
             R"({"version":"1.3","url":"https://ostrival.test/dl","build":50})",
             R"({"version":"1.3","url":"https://ostrival.test/dl","notes":false})",
             R"({"version":"1.3","url":"http://ostrival.test/dl"})",
             R"json({"version":"1.3","url":"javascript:alert(1)"})json",
             R"({"version":"1.3","url":"file:///etc/passwd"})",
             R"({"version":"1.3","url":"not a url"})",
             R"({"version":"1.3","url":"https://"})",
             // Links off the maker's domain: another host, a look-alike, a suffix trick, credentials.
             R"({"version":"1.3","url":"https://evil.example/dl"})",
             R"({"version":"1.3","url":"https://ostrival.test.evil.example/dl"})",
             R"({"version":"1.3","url":"https://notostrival.test/dl"})",
             R"({"version":"1.3","url":"https://ostrival.test@evil.example/dl"})",
             R"({"version":"1.3","url":"https://user@ostrival.test/dl"})",
             R"(["1.3"])",
             R"({"version":"1.3","url":)",
             "",
         })
        EXPECT_FALSE(parseUpdateManifest(bad, domain)) << bad;
    EXPECT_TRUE(parseUpdateManifest(R"({"version":"1.3","url":"https://downloads.OSTRIVAL.test/dl"})", domain))
        << "a subdomain of the maker's domain is the maker's";
    EXPECT_FALSE(parseUpdateManifest(R"({"version":"1.3","url":"https://ostrival.test/dl"})", QString()))
        << "no domain: no link is offered";
    EXPECT_EQ(releaseDomainOf(QStringLiteral("https://www.Ostrival.com")), QStringLiteral("ostrival.com"));
    EXPECT_EQ(releaseDomainOf(QStringLiteral("https://updates.ostrival.com/")), QStringLiteral("updates.ostrival.com"));
}

TEST(UpdateFeedServer, ChecksAgainstALoopbackFeed) {
    Testing::LoopbackFeedServer server;
    UpdateChecker checker(server.base(), QStringLiteral("1.2"), QStringLiteral("41"));
    checker.setReleaseDomain(QStringLiteral("ostrival.test"));
    EXPECT_EQ(checker.appcastUrl(), server.base() + QStringLiteral("/appcast-pro.json"));
    // This spy lives through the whole test, so its counts add up over all the checks below.
    QSignalSpy availableChanges(&checker, &UpdateChecker::availableChanged);

    server.answer(200, R"({"version":"1.3","url":"https://ostrival.test/release","notes":"Faster scans"})");
    ASSERT_TRUE(runCheck(checker));
    EXPECT_FALSE(checker.isChecking());
    ASSERT_TRUE(checker.hasUpdate());
    EXPECT_EQ(checker.availableVersion(), QStringLiteral("1.3"));
    EXPECT_EQ(checker.availableNotes(), QStringLiteral("Faster scans"));
    EXPECT_EQ(availableChanges.count(), 1);

    struct Failure {
        const char* what;
        int status;
        const char* body;
    };
    // Where a body is sent, it names version 9, so a wrongly accepted answer would show up in
    // place of 1.3. The 500 case carries a complete, valid manifest, which means the status alone
    // has to rule it out.
    for (const Failure& failure : {
             Failure{"304", 304, ""},
             Failure{"500", 500, R"({"version":"9","url":"https://ostrival.test/x"})"},
             Failure{"malformed JSON", 200, R"({"version":"9",)"},
             Failure{"missing url", 200, R"({"version":"9"})"},
             Failure{"non-https url", 200, R"({"version":"9","url":"http://ostrival.test/x"})"},
             Failure{"foreign host", 200, R"({"version":"9","url":"https://downloads.example/x"})"},
         }) {
        server.answer(failure.status, failure.body);
        ASSERT_TRUE(runCheck(checker)) << failure.what;
        EXPECT_FALSE(checker.isChecking()) << failure.what;
        EXPECT_EQ(checker.availableVersion(), QStringLiteral("1.3")) << failure.what << " keeps the earlier result";
    }
    // Still 1, because a failed check leaves the offer alone and announces no change.
    EXPECT_EQ(availableChanges.count(), 1);

    // A readable answer, unlike a failure, replaces the earlier result. Version and build both
    // equal the running 1.2 build 41, so the 1.3 offer is withdrawn and that counts as the second
    // change.
    server.answer(200, R"({"version":"1.2","build":"41","url":"https://ostrival.test/release"})");
    ASSERT_TRUE(runCheck(checker));
    EXPECT_FALSE(checker.hasUpdate()) << "the running release is not an update";
    EXPECT_EQ(availableChanges.count(), 2);
}

TEST(UpdateFeedServer, ASecondCheckWhileOneRunsSendsNothing) {
    Testing::LoopbackFeedServer server;
    // The delay keeps the first transfer open while the second check() is made.
    server.delayMs = 300;
    server.answer(200, R"({"version":"2","url":"https://ostrival.test/release"})");
    UpdateChecker checker(server.base(), QStringLiteral("1"), QStringLiteral("1"));
    checker.setReleaseDomain(QStringLiteral("ostrival.test"));
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    checker.check();
    EXPECT_TRUE(checker.isChecking());
    // Neither starts a transfer nor queues one for later: the server sees one request and the spy
    // one finish.
    checker.check();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(server.requests.load(), 1);
    EXPECT_TRUE(checker.hasUpdate());
}

TEST(UpdateFeedServer, AnUnreachableHostEndsTheCheckQuietly) {
    const ZelkorTest::RefusingPort closed;
    // Port 0 is not a usable destination, so the check would then fail for some reason other than
    // a refused connection.
    ASSERT_NE(closed.port(), 0);
    UpdateChecker checker(QString::fromStdString(closed.url()), QStringLiteral("1"), QStringLiteral("1"));
    ASSERT_TRUE(runCheck(checker));
    EXPECT_FALSE(checker.isChecking());
    EXPECT_FALSE(checker.hasUpdate());
    EXPECT_FALSE(checker.openRelease()) << "nothing to open";
}

TEST(UpdateFeedServer, DestroyingTheCheckerCancelsItsTransfer) {
    Testing::LoopbackFeedServer server;
    // Long enough that the answer is still outstanding when the checker goes out of scope.
    server.delayMs = 1500;
    server.answer(200, R"({"version":"2","url":"https://ostrival.test/release"})");
    {
        UpdateChecker checker(server.base(), QStringLiteral("1"), QStringLiteral("1"));
        // Called directly, since runCheck would wait for the end of the transfer that has to be
        // interrupted. The wait for a request then proves that the transfer really reached the
        // server.
        checker.check();
        // Destroyed while its transfer is under way, waiting for the server's answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.load() > 0; }, ZelkorTest::hangBoundMs));
    }
    // The worker's answer must not reach the destroyed checker: once the worker is done,
    // whatever it posted is delivered (a use of the destroyed checker is the sanitizers'
    // to find).
    ASSERT_TRUE(BaseKit::WorkerPool::settleAll(ZelkorTest::hangBound));
    // This must follow the settling of the workers; draining the queue earlier could miss a result
    // posted afterwards.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
