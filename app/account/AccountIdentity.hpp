#pragma once

#include <QtQml/qqmlregistration.h>

#include <BaseKit/Executor.hpp>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "AuthAPI.hpp"
#include "RetryTimer.hpp"
#include "SignInFlows.hpp"

class QQmlEngine;
class QSocketNotifier;
class QJSEngine;

namespace Platform {
class UserDefaults;
class NetworkPathWatcher;
}

namespace ZelkorPro {

class GuiGate;

/// Whether the user is signed in to the account server, and as whom. The state is restored
/// at creation from the keyring's session token and the stored user record, checked once
/// against the server by `refresh()`, and changed by the sign-ins, sign-out and account
/// deletion. Lives on the GUI thread; keyring and network work run on workers and their
/// results come back to the GUI thread.
///
/// A result applies only to the session it was started for: a refresh answer only while the
/// token it sent is still the session's, a sign-in only if no sign-out happened meanwhile.
class AccountIdentity : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY stateChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY stateChanged)
    Q_PROPERTY(QString email READ email NOTIFY stateChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY stateChanged)
    /// True until the stored session has been read from the keyring at start.
    Q_PROPERTY(bool isRestoring READ isRestoring NOTIFY isRestoringChanged)
    /// False when the keyring does not keep the session (none answers, or it is locked): a
    /// session then ends with this run.
    Q_PROPERTY(bool sessionIsRemembered READ sessionIsRemembered NOTIFY sessionIsRememberedChanged)
    /// True while the keyring still holds the item of a session that has ended (it refused
    /// the removal, or did not answer); it is removed as soon as the keyring allows.
    Q_PROPERTY(bool keyringItemLeft READ keyringItemLeft NOTIFY keyringItemLeftChanged)
    /// True while a locked keyring may keep a session that could not be read: whether one
    /// is kept is unknown until the keyring opens, when it is read.
    Q_PROPERTY(bool sessionUnread READ sessionUnread NOTIFY sessionUnreadChanged)
    /// True from a sign-out until the server has answered its logout: the session has ended
    /// here, and the logout is tried again (at every start too) until the server hears it.
    Q_PROPERTY(bool signOutUnconfirmed READ signOutUnconfirmed NOTIFY signOutUnconfirmedChanged)
    /// True when an earlier run ended a session at its quit (one the keyring did not keep)
    /// and the server has not confirmed it: while that run's watcher still tries, and for
    /// the rest of this run once nobody tries any more.
    Q_PROPERTY(bool earlierEndingUnconfirmed READ earlierEndingUnconfirmed NOTIFY earlierEndingUnconfirmedChanged)
    /// True when this install has no session watcher: a session kept in memory stays valid at
    /// the server after a crash or a kill of the application.
    Q_PROPERTY(bool sessionWatcherMissing READ sessionWatcherMissing CONSTANT)
    /// True when a second instance of the application may run beside this one (no one-instance
    /// socket could be used): each signs in and out on its own.
    Q_PROPERTY(bool otherInstancesPossible READ otherInstancesPossible NOTIFY otherInstancesPossibleChanged)

  public:
    using User = AuthAPI::User;
    using AuthError = AuthAPI::AuthError;
    /// Completion of an operation: none on success, else the error (on the GUI thread).
    using Completion = std::function<void(std::optional<AuthError>)>;

    static constexpr const char* userKey = "account.user.v2";
    static constexpr const char* staleAppleUserKey = "account.appleUserID";
    static constexpr const char* staleDisplayNameKey = "account.displayName";
    /// Set while the keyring holds an ended session's item, so that a later run removes it.
    static constexpr const char* staleItemKey = "account.session.staleItem";
    /// The marks of the sessions already logged out whose item may be the stale one.
    static constexpr const char* loggedOutKey = "account.session.loggedOut";
    /// The marks of the ended sessions whose items are still to be removed.
    static constexpr const char* staleMarksKey = "account.session.staleMarks";
    /// The marks of the sessions signed out whose logout no server has confirmed yet; their
    /// tokens stay in their keyring items only.
    static constexpr const char* unconfirmedKey = "account.session.unconfirmed";
    /// How often the session's watcher is looked at while it holds a session, besides the
    /// notice of its socket hanging up, which comes at once.
    static constexpr std::chrono::milliseconds watchCheck{1000};
    /// The user record's mark of the session it belongs to: the token's SHA-256.
    static constexpr const char* sessionMarkField = "session_sha256";
    /// How soon a stale item is tried again while the keyring is locked or away; each try
    /// that finds it still there doubles the wait, up to the longest.
    static constexpr std::chrono::milliseconds staleItemRetry{3000};
    static constexpr std::chrono::milliseconds staleItemRetryLongest{60000};
    /// How soon an unheard logout is sent again; each unheard one doubles the wait, up to the
    /// longest. Any answer of the server to another request sends it again at once.
    static constexpr std::chrono::milliseconds logoutRetry{3000};
    static constexpr std::chrono::milliseconds logoutRetryLongest{60000};
    /// How often an earlier run's watcher, still trying, is looked at: from 3 s, doubling up
    /// to once a minute.
    static constexpr std::chrono::milliseconds endingCheck{3000};
    static constexpr std::chrono::milliseconds endingCheckLongest{60000};

    /// `keyring` runs the token store's calls in order (one thread); `network` runs the
    /// account server's requests about the session (its check, sign-out, deletion); `signIn`
    /// runs those of the sign-ins.
    AccountIdentity(Platform::UserDefaults& defaults, BaseKit::Executor& keyring, BaseKit::Executor& network,
                    BaseKit::Executor& signIn, QObject* parent = nullptr);
    /// One executor for every request.
    AccountIdentity(Platform::UserDefaults& defaults, BaseKit::Executor& keyring, BaseKit::Executor& network,
                    QObject* parent = nullptr);
    ~AccountIdentity() override;

    /// The instance over the standard user defaults, made on first use (GUI thread).
    static AccountIdentity& shared();
    static AccountIdentity* create(QQmlEngine*, QJSEngine*);

    const std::optional<User>& user() const { return m_user; }
    bool isSignedIn() const { return m_user.has_value(); }
    QString userId() const { return m_user ? m_user->id : QString(); }
    QString email() const { return m_user ? m_user->email.value_or(QString()) : QString(); }
    QString displayName() const { return m_user ? m_user->displayName.value_or(QString()) : QString(); }
    bool isRestoring() const { return m_restoring; }
    bool sessionIsRemembered() const { return m_keeping == AuthAPI::TokenKeeping::keyring; }
    AuthAPI::TokenKeeping sessionKeeping() const { return m_keeping; }
    bool keyringItemLeft() const { return m_staleItem; }
    bool sessionUnread() const { return m_readRefused; }
    bool signOutUnconfirmed() const { return !m_unconfirmed.empty() || !m_unconfirmedMarks.empty(); }
    bool earlierEndingUnconfirmed() const { return m_endingPending || m_endingLost; }
    bool sessionWatcherMissing() const { return AuthAPI::sessionWatcherMissing(); }
    bool otherInstancesPossible() const { return m_otherInstancesPossible; }
    /// The shell says whether it runs without the one-instance socket.
    void setOtherInstancesPossible(bool possible);

    /// Checks a restored session once against the server (GET /api/auth/me): the answer's
    /// user replaces the stored one; any 401 ends the session; every other failure leaves
    /// it as it was. Waits for the restore when it is still running.
    Q_INVOKABLE void refresh();
    /// Stores the user record, marked with the session it belongs to, and signs in as that
    /// user.
    void store(const User& user);
    /// Signs in with Google: the browser flow gives Google's identity token, which the
    /// account server exchanges for a session.
    void signInWithGoogle(Completion done);
    /// Signs in with Apple through the account server's web flow.
    void signInWithApple(Completion done);
    /// Whether Google sign-in is configured in this build.
    bool googleSignInAvailable() const { return m_google.isConfigured(); }
    /// Tests: the browser session and the Google settings the sign-ins use.
    void setSignInSession(WebAuthSession& session) { m_session = &session; }
    void setGoogleSettings(GoogleSignInFlow::Settings settings) { m_google = std::move(settings); }

    /// Keeps a session the server handed out (e-mail code, Google): saves its token, then
    /// stores its user. A token the keyring refuses fails the sign-in.
    void completeSignIn(const AuthAPI::SessionResponse& session, Completion done);
    void completeSignIn(const AuthAPI::SessionResponse& session, std::uint64_t epoch, Completion done);
    /// Keeps a session token of the Apple web flow: asks the server for its user first and
    /// saves the token only then.
    void completeTokenSignIn(const QString& token, Completion done);
    void completeTokenSignIn(const QString& token, std::uint64_t epoch, Completion done);
    /// The user asked to unlock the keyring (its dialog is shown): what waited for it (a
    /// session to read, a save, an item to remove) is done once it opens.
    Q_INVOKABLE void unlockKeyring();
    /// Ends the session here at once and tells the server without waiting. Pending sign-ins
    /// and refreshes no longer apply.
    Q_INVOKABLE void signOut();
    /// Deletes the account on the server, then ends the session here.
    void deleteAccount(Completion done);
    /// At quit, and again at the process's exit for a run that ends without the quit: a
    /// session the keyring does not keep would stay valid on the server with nobody holding
    /// its token, so it is logged out there, once, waiting at most `limit` for the answer.
    /// A remembered session is left alone. Blocks the calling thread; any thread.
    static void endForgottenSession(std::chrono::milliseconds limit);

    /// Tests: the keyring and logout retries run on a clock that only
    /// `advanceRetryClockForTesting` moves.
    void useManualRetryClockForTesting();
    void advanceRetryClockForTesting(std::chrono::milliseconds by);
    /// Tests: whether the last network path seen had a usable default route.
    bool networkPathUsableForTesting() const { return m_pathUsable; }
    /// Tests: what the keyring retry waits now, none while it does not run.
    std::optional<std::chrono::milliseconds> keyringRetryForTesting() const;

    /// A counter that changes whenever the session ends; flows compare it to drop results
    /// that arrive after a sign-out.
    std::uint64_t sessionEpoch() const { return m_epoch; }
    /// The hand-off to this object's thread, for work elsewhere that ends in a call on it.
    std::shared_ptr<GuiGate> gate() const { return m_gate; }

signals:
    void stateChanged();
    void isRestoringChanged();
    void sessionIsRememberedChanged();
    void keyringItemLeftChanged();
    void sessionUnreadChanged();
    void signOutUnconfirmedChanged();
    void earlierEndingUnconfirmedChanged();
    void otherInstancesPossibleChanged();
    /// A refresh finished (whatever its outcome); tests and the account section wait on it.
    void refreshFinished();

private:
    void setUser(std::optional<User> user);
    void finishRestore(std::optional<QString> token, AuthAPI::TokenKeeping keeping);
    void setKeeping(AuthAPI::TokenKeeping keeping);
    void endSessionLocally();
    /// Removes the item of the session `ended` (this run's own only) in keyring order.
    void forgetStoredToken(std::optional<QString> ended);
    /// Ends `token` at the server and keeps it, said and retried, until the server says the
    /// session is over. Every ending goes this way: a sign-out, a session a sign-in
    /// replaces, one a sign-in made after a sign-out, one the watcher could not end.
    void endAtServer(const QString& token);
    void sendLogout(const QString& token);
    void logoutAnswered(const QString& token, bool heard);
    void retryLogouts();
    /// A usable default route came (back): a logout the server did not hear goes at once.
    void networkPathChanged(bool usable);
    void setUnconfirmed(std::vector<QString> tokens, std::vector<std::string> marks);
    void armWatchNotifier();
    void setStaleItem(bool stale);
    void catchUpWithKeyring();
    void setReadRefused(bool refused);
    void updateRetries();
    void checkWatch();
    /// Reads what earlier runs' watchers noted of the endings they could not confirm.
    void readEndingNotes();
    void setEndingNotes(AuthAPI::EndingNotes notes);
    void saveThenStore(const QString& token, const User& user, std::uint64_t epoch, Completion done);

    Platform::UserDefaults& m_defaults;
    BaseKit::Executor& m_keyring;
    BaseKit::Executor& m_network;
    BaseKit::Executor& m_signIn;
    std::optional<User> m_user;
    // The session token as this object last saw the keyring hold it.
    std::optional<QString> m_token;
    bool m_restoring = true;
    bool m_refreshWaiting = false;
    AuthAPI::TokenKeeping m_keeping = AuthAPI::TokenKeeping::keyring;
    std::uint64_t m_epoch = 0;
    // The token kept does not match the stored record (or the record bears no mark): no
    // user is shown until the server names the token's own.
    bool m_unverified = false;
    bool m_staleItem = false;
    bool m_staleRetryQueued = false;
    RetryTimer m_staleRetry;
    // Signed out, logout not heard: the tokens this run retries, and the marks of those an
    // earlier run left that a locked keyring has not let be read yet.
    std::vector<QString> m_unconfirmed;
    std::vector<std::string> m_unconfirmedMarks;
    // Those of the tokens that a keyring item holds, marked ended.
    std::vector<QString> m_unconfirmedKept;
    std::vector<QString> m_logoutsInFlight;
    RetryTimer m_logoutRetry;
    // Followed only while a logout waits for the server.
    std::unique_ptr<Platform::NetworkPathWatcher> m_pathWatch;
    bool m_pathUsable = true;
    bool m_otherInstancesPossible = false;
    QSocketNotifier* m_watchNotifier = nullptr;
    int m_watchNotified = -1;
    bool m_readRefused = false;
    int m_savesPending = 0;
    // A fallback only: the watcher's end is seen the moment its socket hangs up.
    RetryTimer m_watchCheck;
    // An earlier run's watcher still tries to end a session; looked at again on this clock.
    bool m_endingPending = false;
    bool m_endingLost = false;
    RetryTimer m_endingCheck;
    WebAuthSession* m_session = nullptr;
    std::shared_ptr<GuiGate> m_gate;
    GoogleSignInFlow::Settings m_google = GoogleSignInFlow::Settings::fromBuild();
};

}  // namespace ZelkorPro
