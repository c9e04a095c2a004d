#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace ZelkorPro {

/// A sign-in page shown in the user's browser, and the wait for its redirect. The page
/// is opened with the desktop's URL handler; the redirect to the flow's callback scheme
/// starts this program (the installed desktop entry handles those schemes), which hands
/// the address to the running instance, and from there to `deliver`. One flow waits at a
/// time; the user can give up waiting ("cancelled"), and a page left alone ends after
/// `timeout`. GUI thread only. Redirect addresses carry secrets and are never logged.
class WebAuthSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isWaiting READ isWaiting NOTIFY isWaitingChanged)

public:
    enum class Outcome {
        redirected,    // `url` holds the callback address
        cancelled,     // the user stopped waiting, or a new sign-in replaced this one
        failed,        // the wait ended without a redirect (time-out)
        couldNotStart  // the browser could not be asked to open the page
    };
    struct Result {
        Outcome outcome = Outcome::failed;
        QUrl url;
    };
    using Opener = std::function<bool(const QUrl&)>;
    using Completion = std::function<void(Result)>;

    static constexpr std::chrono::minutes defaultTimeout{10};

    explicit WebAuthSession(Opener opener, QObject* parent = nullptr);
    ~WebAuthSession() override;

    /// The application's session, opening pages with the desktop's URL handler.
    static WebAuthSession& shared();
    static WebAuthSession* create(QQmlEngine*, QJSEngine*);

    /// Opens `page` and waits for an address of `callbackScheme`. A flow still waiting is
    /// ended as cancelled first. `done` runs exactly once, on the GUI thread, never inside
    /// this call.
    void start(const QUrl& page, const QString& callbackScheme, Completion done);
    /// Hands over an address that started the program; true when a waiting flow took it.
    bool deliver(const QUrl& url);
    /// The user stopped waiting for the browser.
    Q_INVOKABLE void cancel();

    bool isWaiting() const { return m_done != nullptr; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    void setOpener(Opener opener) { m_opener = std::move(opener); }

signals:
    void isWaitingChanged();

private:
    void finish(Result result);

    Opener m_opener;
    QString m_scheme;
    Completion m_done;
    QTimer m_deadline;
    std::chrono::milliseconds m_timeout = defaultTimeout;
};

}  // namespace ZelkorPro
