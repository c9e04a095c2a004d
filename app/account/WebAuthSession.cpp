/*
 * Keeps at most one browser sign-in waiting, with a set m_done as the mark of an active wait.
 * Redirect, cancel, time-out and replacement all end it through finish, which clears the state
 * first and queues the completion after. A page that cannot be opened never becomes a wait.
 */
#include "WebAuthSession.hpp"

#include <QDesktopServices>
#include <QQmlEngine>

namespace ZelkorPro {

WebAuthSession::WebAuthSession(Opener opener, QObject* parent) : QObject(parent), m_opener(std::move(opener)) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish({Outcome::failed, {}}); });
}

WebAuthSession::~WebAuthSession() = default;

WebAuthSession& WebAuthSession::shared() {
    // Never deleted, so no QObject teardown runs during static destruction, after the application
    // object is gone.
    static auto* session = new WebAuthSession([](const QUrl& page) { return QDesktopServices::openUrl(page); });
    return *session;
}

WebAuthSession* WebAuthSession::create(QQmlEngine*, QJSEngine*) {
    WebAuthSession* session = &shared();
    // Without this the QML engine would own the singleton and delete it, leaving shared() with a
    // dangling reference.
    QQmlEngine::setObjectOwnership(session, QQmlEngine::CppOwnership);
    return session;
}

void WebAuthSession::start(const QUrl& page, const QString& callbackScheme, Completion done) {
    if (m_done) finish({Outcome::cancelled, {}});
    const bool opened = m_opener && m_opener(page);
    if (!opened) {
        // The caller hears of it after this call returns, like every other outcome.
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done({Outcome::couldNotStart, {}}); }, Qt::QueuedConnection);
        return;
    }
    m_scheme = callbackScheme.toLower();
    m_done = std::move(done);
    m_deadline.start(m_timeout);
    emit isWaitingChanged();
}

bool WebAuthSession::deliver(const QUrl& url) {
    // Schemes compare without case; anything else is not this flow's redirect.
    if (!m_done || !url.isValid() || url.scheme().toLower() != m_scheme) return false;
    finish({Outcome::redirected, url});
    return true;
}

void WebAuthSession::cancel() {
    if (m_done) finish({Outcome::cancelled, {}});
}

void WebAuthSession::finish(Result result) {
    m_deadline.stop();
    Completion done = std::move(m_done);
    // A moved-from std::function has an unspecified value, and isWaiting, deliver and cancel all
    // test m_done.
    m_done = nullptr;
    emit isWaitingChanged();
    QMetaObject::invokeMethod(
        this, [done = std::move(done), result = std::move(result)] { done(result); }, Qt::QueuedConnection);
}

}  // namespace ZelkorPro
