// Outside names inside sentences (confirmations, toasts, status lines, notifications):
// a long name is shortened in its middle between user-perceived characters, and the
// sentence around it stays whole.
#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

#include "MenuBarPanelModel.hpp"
#include "OutsideText.hpp"
#include "ProcessOutcomeText.hpp"

using namespace ZelkorPro;

namespace {

int graphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

QString repeated(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

TEST(SentenceNames, LongNamesAreShortenedInTheMiddleBetweenCharacters) {
    // The room is counted in characters, not in QChars or bytes.
    const int room = OutsideText::sentenceNameLength;
    struct Case {
        const char* what;
        std::string raw;
        bool shortened;
    };
    const QString accented = QStringLiteral("e\u0301");  // one character, two code points
    // Three surrogate pairs and two joiners make 8 QChars, so a cut by QChar index could fall in
    // seven places inside this one character.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");  // one character
    const std::vector<Case> cases = {
        {"short", "postgres", false},
        {"exactly the room", std::string(static_cast<std::size_t>(room), 'a'), false},
        {"one more", std::string(static_cast<std::size_t>(room) + 1, 'a'), true},
        {"4 KiB", "<svg onload=" + std::string(4096, 'x') + ">-helper", true},
        {"combining marks", repeated(accented, 200).toStdString(), true},
        {"joined emoji", repeated(family, 100).toStdString(), true},
        {"bytes that are not UTF-8", "head" + std::string(300, '\xff') + "tail", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString whole = OutsideText::shown(c.raw);
        const QString inSentence = OutsideText::inSentence(c.raw);
        // U+2068 and U+2069 isolate the name's writing direction from the sentence. This is an
        // ASSERT because the code below strips one QChar from each end without looking.
        ASSERT_TRUE(inSentence.startsWith(QChar(0x2068)) && inSentence.endsWith(QChar(0x2069)));
        if (!c.shortened) {
            EXPECT_EQ(inSentence, whole);
            continue;
        }
        const QString inner = inSentence.mid(1, inSentence.size() - 2);
        // The ellipsis takes up one character of the room, so room - 1 characters of the name
        // remain.
        EXPECT_EQ(graphemes(inner), room);
        EXPECT_EQ(inner.count(QChar(0x2026)), 1);
        // Beginning and end are the name's own, cut only where a character ends.
        const QString wholeInner = whole.mid(1, whole.size() - 2);
        const auto cut = inner.indexOf(QChar(0x2026));
        EXPECT_TRUE(wholeInner.startsWith(inner.left(cut)));
        EXPECT_TRUE(wholeInner.endsWith(inner.mid(cut + 1)));
        const QString head = inner.left(cut), tail = inner.mid(cut + 1);
        // back() and front() need a non-empty string, so both halves are checked before they are
        // used.
        ASSERT_FALSE(head.isEmpty() || tail.isEmpty());
        // A head ending in a high surrogate or a joiner, or a tail starting with a low surrogate,
        // an accent or a joiner, would mean that a character was split.
        EXPECT_FALSE(head.back().isHighSurrogate() || head.back() == QChar(0x200D));
        EXPECT_FALSE(tail.front().isLowSurrogate() || tail.front() == QChar(0x0301) ||
                     tail.front() == QChar(0x200D));
        // Shortening what was already shortened changes nothing.
        EXPECT_EQ(OutsideText::inSentence(inSentence), inSentence);
    }
}

TEST(SentenceNames, AConfirmationAndItsOutcomeKeepTheirWholeSentenceForA4KiBName) {
    const std::string raw = "svc-" + std::string(4096, 'n') + "-worker";
    const QString shown = OutsideText::shown(raw);

    MenuBarPanelModel panel(
        [](const MonitorKit::ShownProcess&, bool, std::function<void(MonitorKit::Termination)> done) {
            done(MonitorKit::TerminationOutcome::exited);
        },
        1);
    // The panel gets the full name of 4107 characters, so the length limit below holds only if the
    // panel shortens it itself.
    panel.requestProcessTermination(4242, 7, shown, false);
    const QString question = panel.confirmText();
    // The PID comes after the name, so finding it at the end shows that the cut stayed inside the
    // name.
    EXPECT_TRUE(question.endsWith(QStringLiteral("(PID 4242)？"))) << question.toStdString();
    EXPECT_LT(question.size(), 100);
    EXPECT_TRUE(question.contains(QStringLiteral("-worker")));
    panel.confirmTermination();
    EXPECT_TRUE(panel.statusMessage().endsWith(QStringLiteral("(PID 4242)")))
        << panel.statusMessage().toStdString();
    EXPECT_LT(panel.statusMessage().size(), 100);

    // With the last argument false, a process that is still running ends the sentence with the
    // force-quit hint. That text also follows the name and must survive.
    const QString toast =
        ProcessOutcomeText::single(MonitorKit::TerminationOutcome::stillRunning, shown, 4242, false);
    EXPECT_TRUE(toast.endsWith(QStringLiteral("可以强制退出"))) << toast.toStdString();
    EXPECT_LT(toast.size(), 120);
}
