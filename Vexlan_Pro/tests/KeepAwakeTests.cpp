/*
 * Checks how overlapping keep-awake requests share a single sleep inhibition. Each begin() returns
 * a token and raises the depth; the first one out of idle asks the inhibitor, and the end() that
 * brings the depth back to zero releases what was granted. A fake inhibitor answers at once,
 * refuses, or holds its answer back, and counts requests and releases. The last test uses the
 * logind inhibitor itself, and only where no system bus can be reached.
 */
#include "KeepAwakeManager.hpp"
#include "SleepInhibitor.hpp"
#include "TempDefaults.hpp"

#include <QDBusConnection>

#include <gtest/gtest.h>

using namespace ZelkorPro;

namespace {

class FakeInhibitor : public SleepInhibitor {
public:
    // Destroying this object is the release. It counts into the fake through a reference, so the
    // fake has to outlive each inhibition it hands out.
    class Inhibition : public SleepInhibition {
    public:
        explicit Inhibition(int& released) : m_released(released) {}
        ~Inhibition() override { ++m_released; }

    private:
        int& m_released;
    };

    void acquire(const QString& why, Done done) override {
        // Counts each request, including those refused or answered later, so a test can tell "did
        // not ask" from "asked and got nothing".
        ++acquired;
        lastReason = why;
        if (answerLater) {
            pending = std::move(done);
        } else if (refuse) {
            done(nullptr, QStringLiteral("no system bus"));
        } else {
            done(std::make_unique<Inhibition>(released), QString());
        }
    }

    // Empties pending before calling it, so a callback that asks again can store a new one. Needs
    // an earlier acquire() with answerLater set.
    void answerPending() { std::exchange(pending, nullptr)(std::make_unique<Inhibition>(released), QString()); }

    int acquired = 0;
    int released = 0;
    bool refuse = false;
    bool answerLater = false;
    QString lastReason;
    Done pending;
};

// The manager is declared last, so it is destroyed first. An inhibition it still holds then counts
// its release while the fake is alive.
class KeepAwakeTest : public ::testing::Test {
protected:
    Testing::TempDefaults temp;
    FakeInhibitor inhibitor;
    KeepAwakeManager manager{temp.defaults, inhibitor};
};

}  // namespace

TEST_F(KeepAwakeTest, NestedRequestsHoldOneActivityUntilTheLastEnds) {
    const auto first = manager.begin();
    const auto second = manager.begin();
    EXPECT_NE(first.token, second.token);
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(inhibitor.acquired, 1);
    EXPECT_EQ(inhibitor.lastReason, QStringLiteral("Running a benchmark or speed test"));
    EXPECT_EQ(manager.depth(), 2);

    manager.end(first.token);
    EXPECT_TRUE(manager.keepingAwake());
    // One request is still open, so the depth is 1 and the inhibition must stay.
    EXPECT_EQ(inhibitor.released, 0);
    manager.end(second.token);
    EXPECT_FALSE(manager.keepingAwake());
    EXPECT_EQ(inhibitor.released, 1);
    EXPECT_EQ(manager.depth(), 0);

    manager.begin();
    EXPECT_EQ(inhibitor.acquired, 2) << "a new run after idle asks again";
}

// Requests are told apart by token. With a plain counter the second end() would take the depth
// from 2 to 0 and cut off the speed test; here it stays at 1.
TEST_F(KeepAwakeTest, ADoubleEndCannotReleaseAnotherHoldersRequest) {
    const auto benchmark = manager.begin();
    const auto speedtest = manager.begin();
    manager.end(benchmark.token);
    manager.end(benchmark.token);
    EXPECT_EQ(manager.depth(), 1);
    EXPECT_TRUE(manager.keepingAwake());
    EXPECT_EQ(inhibitor.released, 0);

    manager.end(speedtest.token);
    manager.end(speedtest.token);
    // A token that was not handed out is ignored, so the depth does not drop below zero.
    manager.end(12345);
    EXPECT_EQ(manager.depth(), 0);
    EXPECT_EQ(inhibitor.released, 1);
}

TEST_F(KeepAwakeTest, EndWithoutBeginDoesNothing) {
    manager.end(1);
    manager.end(0);
    EXPECT_EQ(manager.depth(), 0);
    EXPECT_EQ(inhibitor.acquired, 0);
    EXPECT_EQ(inhibitor.released, 0);
}

TEST_F(KeepAwakeTest, TheSettingIsReadOnlyWhenTheGuardLeavesIdle) {
    EXPECT_TRUE(manager.isEnabled()) << "absent counts as on";
    temp.defaults.setString(QString::fromUtf8(KeepAwakeManager::enabledKey), QStringLiteral("no"));
    EXPECT_TRUE(manager.isEnabled()) << "a value that is not a Boolean counts as on";

    manager.setEnabled(false);
    EXPECT_FALSE(temp.defaults.boolValue(QString::fromUtf8(KeepAwakeManager::enabledKey), true));
    // The run counts in the depth even with the setting off, although nothing is requested.
    const auto run = manager.begin();
    EXPECT_EQ(manager.depth(), 1);
    manager.setEnabled(true);
    // The depth goes from 1 to 2, not up from idle, so the setting is not looked at again.
    const auto nested = manager.begin();
    EXPECT_EQ(inhibitor.acquired, 0) << "turning the setting on during a run changes nothing";
    manager.end(run.token);
    manager.end(nested.token);

    // Both runs have ended, so this begin() leaves idle and reads the setting, now on.
    manager.begin();
    EXPECT_EQ(inhibitor.acquired, 1);
}

TEST_F(KeepAwakeTest, ARefusalIsReportedAndNothingPretends) {
    inhibitor.refuse = true;
    const auto run = manager.begin();
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.failure, QStringLiteral("no system bus"));
    EXPECT_FALSE(manager.keepingAwake());
    EXPECT_EQ(manager.failure(), QStringLiteral("no system bus"));
    // A refused run is still an open request and has to be ended like any other.
    EXPECT_EQ(manager.depth(), 1);
    manager.end(run.token);
    EXPECT_EQ(manager.depth(), 0);

    inhibitor.refuse = false;
    // The next start from idle asks again, and its success clears the stored failure.
    EXPECT_FALSE(manager.begin().failed);
    EXPECT_TRUE(manager.failure().isEmpty());
}

TEST_F(KeepAwakeTest, ALateAnswerForAFinishedRunIsReleasedAtOnce) {
    inhibitor.answerLater = true;
    const auto run = manager.begin();
    EXPECT_FALSE(manager.keepingAwake());
    // The run ends while its answer is outstanding. The inhibition that arrives afterwards has no
    // holder, so it is destroyed at once and counted as released.
    manager.end(run.token);
    inhibitor.answerPending();
    EXPECT_FALSE(manager.keepingAwake());
    EXPECT_EQ(inhibitor.released, 1);

    const auto next = manager.begin();
    // This time the answer comes while the run is open, so it is kept until end().
    inhibitor.answerPending();
    EXPECT_TRUE(manager.keepingAwake());
    manager.end(next.token);
    EXPECT_EQ(inhibitor.released, 2);
}

TEST(KeepAwakeLogind, WithoutASystemBusBeginFailsAtOnce) {
    if (QDBusConnection::systemBus().isConnected()) GTEST_SKIP() << "a system bus is reachable here";
    LogindSleepInhibitor logind;
    bool answered = false;
    logind.acquire(QStringLiteral("test"), [&](std::unique_ptr<SleepInhibition> inhibition, const QString& failure) {
        answered = true;
        EXPECT_EQ(inhibition, nullptr);
        EXPECT_FALSE(failure.isEmpty());
    });
    // The callback has to run before acquire() returns, because nothing here processes events to
    // deliver it later.
    EXPECT_TRUE(answered);
}
