/*
 * Counts positive events in the defaults and turns them into promptTick changes, spaced by a
 * stored date. recordPositiveEvent() only raises the tick; requestReview() stores the date that
 * starts the next wait.
 */
#include "ReviewPromptManager.hpp"

#include "Defaults.hpp"

#include <QJSEngine>
#include <QLoggingCategory>

namespace ZelkorPro {

namespace {

Q_LOGGING_CATEGORY(reviewLog, "zelkor.review")

}  // namespace

ReviewPromptManager& ReviewPromptManager::shared() {
    static ReviewPromptManager* instance = new ReviewPromptManager(Defaults::shared());
    return *instance;
}

ReviewPromptManager* ReviewPromptManager::create(QQmlEngine*, QJSEngine*) {
    ReviewPromptManager* manager = &shared();
    QJSEngine::setObjectOwnership(manager, QJSEngine::CppOwnership);
    return manager;
}

ReviewPromptManager::ReviewPromptManager(Defaults& defaults, Clock clock, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_clock(std::move(clock)) {}

void ReviewPromptManager::recordPositiveEvent() {
    const QString events = QString::fromUtf8(eventsKey);
    const qint64 count = m_defaults.integerValue(events, 0) + 1;
    m_defaults.setInteger(events, count);
    // The count is never reset, so after the third event only the spacing holds prompts back.
    if (count < 3) return;

    const QDateTime now = m_clock();
    const QDateTime last = m_defaults.dateValue(QString::fromUtf8(lastPromptKey));
    if (last.isValid()) {
        if (last > now) {
            // A date ahead of the clock would hold prompts back for as long as the clock
            // was off; count the request as made now instead.
            m_defaults.setDate(QString::fromUtf8(lastPromptKey), now);
            return;
        }
        // Compared in milliseconds, 10,368,000,000 of them: an age of exactly 120 days passes.
        // With no valid date stored, this check is skipped.
        if (last.msecsTo(now) < promptSpacingSeconds * 1000) return;
    }
    // Stores no date, so until requestReview() runs, a further event raises the tick again.
    ++m_promptTick;
    emit promptTickChanged();
}

void ReviewPromptManager::requestReview() {
    qCInfo(reviewLog) << "a store review request is not available on this platform; nothing is shown";
    m_defaults.setDate(QString::fromUtf8(lastPromptKey), m_clock());
}

}  // namespace ZelkorPro
