/*
 * Checks when recorded positive events turn into a review prompt. Each test seeds a temporary
 * defaults store with an event count and a last prompt date, records events under a clock it can
 * move, then reads back the stored values and the tick signal. Raising the tick stores no prompt
 * date; requestReview does that, which starts the waiting time.
 */
#include "ReviewPromptManager.hpp"
#include "TempDefaults.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ZelkorPro;

namespace {

class ReviewPromptTest : public ::testing::Test {
protected:
    void setLastPrompt(qint64 daysAgo) {
        // A negative `daysAgo` gives a date ahead of the clock: -3650 lands 3650 days after `now`.
        temp.defaults.setDate(lastPromptKey, now.addSecs(-daysAgo * 86'400));
    }

    Testing::TempDefaults temp;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // The clock lambda reads `now` at each call, so a test moves time by assigning it. Keep `temp`
    // above `manager` and `manager` above `ticks`: members are built in declaration order and each
    // needs the one before.
    ReviewPromptManager manager{temp.defaults, [this] { return now; }};
    QSignalSpy ticks{&manager, &ReviewPromptManager::promptTickChanged};
    const QString eventsKey = QString::fromUtf8(ReviewPromptManager::eventsKey);
    const QString lastPromptKey = QString::fromUtf8(ReviewPromptManager::lastPromptKey);
};

}  // namespace

TEST_F(ReviewPromptTest, TheThirdEventPromptsWhenNeverPromptedBefore) {
    manager.recordPositiveEvent();
    manager.recordPositiveEvent();
    EXPECT_EQ(manager.promptTick(), 0);
    EXPECT_EQ(temp.defaults.integerValue(eventsKey, 0), 2);
    manager.recordPositiveEvent();
    EXPECT_EQ(manager.promptTick(), 1);
    EXPECT_EQ(ticks.count(), 1);
    EXPECT_FALSE(temp.defaults.contains(lastPromptKey)) << "the manager itself records no request";
    manager.recordPositiveEvent();
    EXPECT_EQ(manager.promptTick(), 2) << "still never prompted, so every later event prompts";
}

TEST_F(ReviewPromptTest, PromptsAreSpacedBy120Days) {
    struct Case {
        qint64 daysAgo;
        int ticks;
    };
    // The rounds share one manager, so count, date and spy are set again each time. The bound is
    // inclusive: 119 days gives no tick, 120 gives one.
    for (const Case& c : {Case{119, 0}, Case{120, 1}, Case{121, 1}, Case{0, 0}}) {
        temp.defaults.setInteger(eventsKey, 10);
        setLastPrompt(c.daysAgo);
        ticks.clear();
        manager.recordPositiveEvent();
        EXPECT_EQ(ticks.count(), c.ticks) << c.daysAgo << " days ago";
        EXPECT_EQ(temp.defaults.integerValue(eventsKey, 0), 11) << "the event counts either way";
    }
}

TEST_F(ReviewPromptTest, ADateInTheFutureCountsAsNow) {
    // With 5 stored, the count is past three from the start, so the date alone decides here.
    temp.defaults.setInteger(eventsKey, 5);
    setLastPrompt(-3650);
    manager.recordPositiveEvent();
    EXPECT_EQ(ticks.count(), 0);
    EXPECT_EQ(temp.defaults.dateValue(lastPromptKey), now) << "the future date is replaced by now";

    now = now.addDays(121);
    manager.recordPositiveEvent();
    EXPECT_EQ(ticks.count(), 1) << "120 days after the correction, not ten years";
}

TEST_F(ReviewPromptTest, StoredValuesOfTheWrongTypeReadAsAbsent) {
    temp.defaults.setString(lastPromptKey, QStringLiteral("2020-01-01"));
    temp.defaults.setString(eventsKey, QStringLiteral("many"));
    manager.recordPositiveEvent();
    EXPECT_EQ(temp.defaults.integerValue(eventsKey, 0), 1) << "an unreadable count starts again at 0";
    // The count goes 1, 2, 3, and the third event raises the single tick.
    manager.recordPositiveEvent();
    manager.recordPositiveEvent();
    EXPECT_EQ(ticks.count(), 1) << "a last prompt that is not a date counts as never";
}

TEST_F(ReviewPromptTest, TheReviewRequestStoresTheTimeEvenWithoutAStoreDialog) {
    manager.requestReview();
    EXPECT_EQ(temp.defaults.dateValue(lastPromptKey), now);
    // Seven events are enough to prompt, so the missing tick comes from the date requestReview
    // stored one day earlier.
    temp.defaults.setInteger(eventsKey, 7);
    now = now.addDays(1);
    manager.recordPositiveEvent();
    EXPECT_EQ(ticks.count(), 0);
}
