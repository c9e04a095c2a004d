#pragma once

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace ZelkorPro {

class Defaults;

/// Decides when to ask the user for a rating. Screens report positive moments with
/// `recordPositiveEvent()`; from the third one on, and at most once in 120 days, the
/// manager raises `promptTick`. The main window's root view answers every change of
/// `promptTick` with `requestReview()`. GUI thread only.
class ReviewPromptManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// 0 at launch, raised by one each time a review request is due; not stored.
    Q_PROPERTY(int promptTick READ promptTick NOTIFY promptTickChanged)

public:
    using Clock = std::function<QDateTime()>;

    static constexpr const char* eventsKey = "reviewPrompt.events";
    static constexpr const char* lastPromptKey = "reviewPrompt.lastPrompt";
    /// 120 days of 86,400 seconds.
    static constexpr qint64 promptSpacingSeconds = 10'368'000;

    /// The process-wide instance over the standard defaults and the wall clock.
    static ReviewPromptManager& shared();
    /// QML singleton factory: hands out `shared()`, which the engine never deletes.
    static ReviewPromptManager* create(QQmlEngine*, QJSEngine*);

    /// A manager over `defaults` (outliving it) reading the time from `clock`.
    explicit ReviewPromptManager(Defaults& defaults, Clock clock = &QDateTime::currentDateTimeUtc,
                                 QObject* parent = nullptr);

    int promptTick() const { return m_promptTick; }
    Defaults& defaults() { return m_defaults; }

    /// Counts one positive event under "reviewPrompt.events" and raises `promptTick` when
    /// the count is at least 3 and the last request (under "reviewPrompt.lastPrompt") is
    /// absent, not a date, or at least 120 days old. A last request dated in the future
    /// (the clock was set back) is taken as happening now and stored so.
    Q_INVOKABLE void recordPositiveEvent();

    /// Asks the platform for its review dialog and stores the current time under
    /// "reviewPrompt.lastPrompt". Linux has no store review dialog: the request is logged
    /// as unavailable, and the time is stored all the same so prompts stay spaced out.
    Q_INVOKABLE void requestReview();

signals:
    void promptTickChanged();

private:
    Defaults& m_defaults;
    Clock m_clock;
    int m_promptTick = 0;
};

}  // namespace ZelkorPro
