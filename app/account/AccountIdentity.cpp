#include "AccountIdentity.hpp"

#include <BaseKit/WorkerPool.hpp>
#include <Platform/NetworkPathWatcher.hpp>
#include <Platform/UserDefaults.hpp>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QSocketNotifier>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "GuiGate.hpp"
#include "WorkThreads.hpp"

namespace ZelkorPro {

namespace {

// The stored user record and the mark of the session it was written for (absent in a
// record from before the marks).
struct StoredRecord {
    AuthAPI::User user;
    std::optional<QString> sessionMark;
};

std::optional<StoredRecord> readStoredRecord(const Platform::UserDefaults& defaults) {
    const auto data = defaults.dataValue(AccountIdentity::userKey);
    if (!data) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    auto user = AuthAPI::decodeUser(document.object());
    if (!user) return std::nullopt;
    const QJsonValue mark = document.object().value(QLatin1String(AccountIdentity::sessionMarkField));
    return StoredRecord{std::move(*user),
                        mark.isString() ? std::optional<QString>(mark.toString()) : std::nullopt};
}

QString sessionMark(const QString& token) {
    return AuthAPI::sha256Base64URL(token);
}

// How long a quit waits for the server to end a session the keyring does not keep.
constexpr std::chrono::milliseconds quitLogoutWait{3000};

// A default route through a link that is up and has carrier: the server may be reached.
bool hasUsablePath(const Platform::NetworkPathState& state) {
    for (const auto& route : state.defaultRoutes)
        for (const auto& link : state.links)
            if (link.index == route.outputIndex && link.isUpWithCarrier()) return true;
    return false;
}

bool isSessionRejected(const AuthAPI::AuthError& error) {
    // Both are 401 answers to the session's own token: it will never work again.
    return error.kind() == AuthAPI::AuthError::Kind::unauthorized ||
           error.kind() == AuthAPI::AuthError::Kind::invalidToken;
}

}  // namespace

AccountIdentity::AccountIdentity(Platform::UserDefaults& defaults, BaseKit::Executor& keyring,
                                 BaseKit::Executor& network, QObject* parent)
    : AccountIdentity(defaults, keyring, network, network, parent) {}

AccountIdentity::AccountIdentity(Platform::UserDefaults& defaults, BaseKit::Executor& keyring,
                                 BaseKit::Executor& network, BaseKit::Executor& signIn, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_keyring(keyring),
      m_network(network),
      m_signIn(signIn),
      m_gate(GuiGate::make(this)) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { endForgottenSession(quitLogoutWait); });
    }
    m_defaults.remove(staleAppleUserKey);
    m_defaults.remove(staleDisplayNameKey);
    connect(&m_staleRetry, &RetryTimer::timeout, this, &AccountIdentity::catchUpWithKeyring);
    connect(&m_logoutRetry, &RetryTimer::timeout, this, &AccountIdentity::retryLogouts);
    connect(&m_watchCheck, &RetryTimer::timeout, this, &AccountIdentity::checkWatch);
    connect(&m_endingCheck, &RetryTimer::timeout, this, &AccountIdentity::readEndingNotes);
    m_watchCheck.setInterval(watchCheck);
    const bool staleBefore = m_defaults.boolOr(staleItemKey, false);
    const auto loggedOut = m_defaults.stringArrayValue(loggedOutKey).value_or(std::vector<std::string>{});
    const auto staleMarks = m_defaults.stringArrayValue(staleMarksKey).value_or(std::vector<std::string>{});
    // Known from the start, so that the marks are removed once the items are gone, and the
    // section says so before the keyring has answered.
    m_staleItem = staleBefore;
    m_unconfirmedMarks = m_defaults.stringArrayValue(unconfirmedKey).value_or(std::vector<std::string>{});
    const std::uint64_t epoch = m_epoch;
    m_keyring.post([gate = m_gate, epoch, staleBefore, loggedOut, staleMarks, unconfirmed = m_unconfirmedMarks] {
        // An item an earlier run could not remove goes before anything is read.
        if (staleBefore) AuthAPI::markStaleKeyringItem(loggedOut, staleMarks);
        auto ended = AuthAPI::takeEndedSessions(unconfirmed);
        const AuthAPI::EndingNotes notes = AuthAPI::readEndingNotes();
        auto token = AuthAPI::loadToken();
        const auto keeping = AuthAPI::tokenKeeping();
        const bool stale = AuthAPI::staleKeyringItem();
        const bool refused = AuthAPI::keyringReadRefused();
        gate->post([epoch, token = std::move(token), ended = std::move(ended), keeping, stale, refused,
                    notes](AccountIdentity& self) {
            self.setEndingNotes(notes);
            self.setStaleItem(stale);
            self.setReadRefused(refused && epoch == self.m_epoch);
            // A sign-out while the keyring was read has deleted the token already.
            self.finishRestore(epoch == self.m_epoch ? token : std::nullopt, keeping);
            // An earlier run's sign-out the server did not hear is ended now; one whose item
            // an open keyring no longer holds has been ended elsewhere.
            if (ended.read) self.setUnconfirmed(self.m_unconfirmed, {});
            for (const QString& token : ended.tokens) self.endAtServer(token);
        });
    });
}

AccountIdentity::~AccountIdentity() { m_gate->close(); }

AccountIdentity& AccountIdentity::shared() {
    // Never destroyed, like the shared pool: joining a keyring call while the process exits
    // would run it against a D-Bus connection that is being torn down.
    static auto* keyringQueue = new BaseKit::WorkerPool(1, "zp-keyring");
    static auto* instance = [] {
        auto* identity = new AccountIdentity(Platform::UserDefaults::standard(), *keyringQueue,
                                             WorkThreads::network(), WorkThreads::signIn());
        // A process that ends without its event loop's quit (Qt calls exit() when the
        // display goes away) still ends a session the keyring does not keep. What the hook
        // uses is made first, so exit() destroys it only after the hook has run.
        AuthAPI::prepareExitLogout();
        std::atexit([] { endForgottenSession(quitLogoutWait); });
        return identity;
    }();
    return *instance;
}

AccountIdentity* AccountIdentity::create(QQmlEngine*, QJSEngine*) {
    AccountIdentity* identity = &shared();
    QQmlEngine::setObjectOwnership(identity, QQmlEngine::CppOwnership);
    return identity;
}

void AccountIdentity::setKeeping(AuthAPI::TokenKeeping keeping) {
    if (m_keeping == keeping) return;
    m_keeping = keeping;
    emit sessionIsRememberedChanged();
}

void AccountIdentity::finishRestore(std::optional<QString> token, AuthAPI::TokenKeeping keeping) {
    m_token = std::move(token);
    if (m_token) {
        if (auto record = readStoredRecord(m_defaults)) {
            // Only the record of this very session names its user; any other is some other
            // session's, and the server is asked whose this token is.
            if (record->sessionMark == sessionMark(*m_token))
                setUser(std::move(record->user));
            else
                m_unverified = true;
        }
    }
    setKeeping(keeping);
    m_restoring = false;
    updateRetries();
    emit isRestoringChanged();
    if (m_refreshWaiting) {
        m_refreshWaiting = false;
        refresh();
    }
}

void AccountIdentity::setUser(std::optional<User> user) {
    if (m_user == user) return;
    m_user = std::move(user);
    emit stateChanged();
}

void AccountIdentity::refresh() {
    if (m_restoring) {
        m_refreshWaiting = true;
        return;
    }
    if (!m_token || (!m_user && !m_unverified)) {
        emit refreshFinished();
        return;
    }
    const QString sent = *m_token;
    m_network.post([gate = m_gate, sent] {
        auto answer = AuthAPI::me(sent);
        gate->post([sent, answer = std::move(answer)](AccountIdentity& self) {
            // A sign-in or sign-out since the request went out owns the session now.
            // The server answers again: a sign-out it did not hear is sent at once.
            if (answer.ok() || answer.error().kind() != AuthError::Kind::network) self.retryLogouts();
            if (self.m_token == sent) {
                if (answer.ok())
                    self.store(answer.value().user);
                else if (isSessionRejected(answer.error()))
                    self.endSessionLocally();
            }
            emit self.refreshFinished();
        });
    });
}

void AccountIdentity::setOtherInstancesPossible(bool possible) {
    if (m_otherInstancesPossible == possible) return;
    m_otherInstancesPossible = possible;
    emit otherInstancesPossibleChanged();
}

void AccountIdentity::useManualRetryClockForTesting() {
    m_staleRetry.useManualClock();
    m_logoutRetry.useManualClock();
    m_watchCheck.useManualClock();
    m_endingCheck.useManualClock();
}

void AccountIdentity::advanceRetryClockForTesting(std::chrono::milliseconds by) {
    m_staleRetry.advance(by);
    m_logoutRetry.advance(by);
    m_watchCheck.advance(by);
    m_endingCheck.advance(by);
}

void AccountIdentity::readEndingNotes() {
    m_keyring.post([gate = m_gate] {
        const AuthAPI::EndingNotes notes = AuthAPI::readEndingNotes();
        gate->post([notes](AccountIdentity& self) { self.setEndingNotes(notes); });
    });
}

void AccountIdentity::setEndingNotes(AuthAPI::EndingNotes notes) {
    const bool before = earlierEndingUnconfirmed();
    m_endingPending = notes.pending;
    // Once nobody tries any more, it is said for the rest of this run.
    m_endingLost = m_endingLost || notes.lost;
    if (!m_endingPending) {
        m_endingCheck.stop();
    } else if (!m_endingCheck.isActive()) {
        m_endingCheck.setInterval(endingCheck);
        m_endingCheck.start();
    } else {
        m_endingCheck.setInterval(std::min(m_endingCheck.interval() * 2, endingCheckLongest));
    }
    if (before != earlierEndingUnconfirmed()) emit earlierEndingUnconfirmedChanged();
}

std::optional<std::chrono::milliseconds> AccountIdentity::keyringRetryForTesting() const {
    if (!m_staleRetry.isActive()) return std::nullopt;
    return m_staleRetry.interval();
}

void AccountIdentity::setUnconfirmed(std::vector<QString> tokens, std::vector<std::string> marks) {
    const bool before = signOutUnconfirmed();
    m_unconfirmed = std::move(tokens);
    m_unconfirmedMarks = std::move(marks);
    // Marks only, never a token: the tokens stay in their keyring items (or in memory).
    std::vector<std::string> stored = m_unconfirmedMarks;
    for (const QString& token : m_unconfirmed) {
        // Only a token a keyring item holds can be ended by a later run.
        if (std::find(m_unconfirmedKept.begin(), m_unconfirmedKept.end(), token) == m_unconfirmedKept.end()) continue;
        const std::string mark = sessionMark(token).toStdString();
        if (std::find(stored.begin(), stored.end(), mark) == stored.end()) stored.push_back(mark);
    }
    if (stored.empty())
        m_defaults.remove(unconfirmedKey);
    else
        m_defaults.setStringArray(unconfirmedKey, stored);
    if (m_unconfirmed.empty()) {
        m_logoutRetry.stop();
        m_pathWatch.reset();
    } else if (!m_logoutRetry.isActive()) {
        m_logoutRetry.setInterval(logoutRetry);
        m_logoutRetry.start();
    }
    if (!m_unconfirmed.empty() && !m_pathWatch) {
        m_pathUsable = true;
        m_pathWatch = std::make_unique<Platform::NetworkPathWatcher>([gate = m_gate](const Platform::NetworkPathState& state) {
            gate->post([usable = hasUsablePath(state)](AccountIdentity& self) { self.networkPathChanged(usable); });
        });
        (void)m_pathWatch->start();
    }
    if (before != signOutUnconfirmed()) emit signOutUnconfirmedChanged();
    updateRetries();
}

void AccountIdentity::endAtServer(const QString& token) {
    // The token stays where it was kept, marked ended, until the server has heard.
    m_keyring.post([gate = m_gate, token] {
        if (!AuthAPI::endToken(token)) return;
        gate->post([token](AccountIdentity& self) {
            if (std::find(self.m_unconfirmed.begin(), self.m_unconfirmed.end(), token) == self.m_unconfirmed.end())
                return;
            self.m_unconfirmedKept.push_back(token);
            self.setUnconfirmed(self.m_unconfirmed, self.m_unconfirmedMarks);
        });
    });
    std::vector<QString> tokens = m_unconfirmed;
    if (std::find(tokens.begin(), tokens.end(), token) == tokens.end()) tokens.push_back(token);
    std::vector<std::string> marks = m_unconfirmedMarks;
    marks.erase(std::remove(marks.begin(), marks.end(), sessionMark(token).toStdString()), marks.end());
    setUnconfirmed(std::move(tokens), std::move(marks));
    sendLogout(token);
}

void AccountIdentity::sendLogout(const QString& token) {
    if (std::find(m_logoutsInFlight.begin(), m_logoutsInFlight.end(), token) != m_logoutsInFlight.end()) return;
    m_logoutsInFlight.push_back(token);
    m_network.post([gate = m_gate, token] {
        // Settled only by an answer that says the session is over (done, or a token the
        // server no longer knows); a 5xx or a 429 leaves it valid, and it is sent again.
        const bool heard = AuthAPI::logoutSettled(AuthAPI::logout(token));
        gate->post([token, heard](AccountIdentity& self) { self.logoutAnswered(token, heard); });
    });
}

void AccountIdentity::logoutAnswered(const QString& token, bool heard) {
    m_logoutsInFlight.erase(std::remove(m_logoutsInFlight.begin(), m_logoutsInFlight.end(), token),
                            m_logoutsInFlight.end());
    if (!heard) return;
    AuthAPI::noteLoggedOut(token);
    m_keyring.post([gate = m_gate, token] {
        AuthAPI::endConfirmed(token);
        const bool stale = AuthAPI::staleKeyringItem();
        gate->post([stale](AccountIdentity& self) { self.setStaleItem(stale); });
    });
    std::vector<QString> tokens = m_unconfirmed;
    tokens.erase(std::remove(tokens.begin(), tokens.end(), token), tokens.end());
    m_unconfirmedKept.erase(std::remove(m_unconfirmedKept.begin(), m_unconfirmedKept.end(), token),
                            m_unconfirmedKept.end());
    setUnconfirmed(std::move(tokens), m_unconfirmedMarks);
}

void AccountIdentity::retryLogouts() {
    for (const QString& token : m_unconfirmed) sendLogout(token);
    // A server that stays away is asked less and less often, up to once a minute.
    if (m_logoutRetry.isActive())
        m_logoutRetry.setInterval(std::min(m_logoutRetry.interval() * 2, logoutRetryLongest));
}

void AccountIdentity::networkPathChanged(bool usable) {
    const bool returned = usable && !m_pathUsable;
    m_pathUsable = usable;
    if (!returned) return;
    for (const QString& token : m_unconfirmed) sendLogout(token);
}

void AccountIdentity::armWatchNotifier() {
    // The watcher's end is seen the moment its socket hangs up, not at the next look.
    const int descriptor = AuthAPI::watchDescriptor();
    if (descriptor == m_watchNotified && (m_watchNotifier == nullptr || m_watchNotifier->isEnabled())) return;
    delete m_watchNotifier;
    m_watchNotifier = nullptr;
    m_watchNotified = descriptor;
    if (descriptor < 0) return;
    m_watchNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_watchNotifier, &QSocketNotifier::activated, this, [this] {
        // Readable until the watcher is replaced: once is enough.
        m_watchNotifier->setEnabled(false);
        checkWatch();
    });
}

void AccountIdentity::updateRetries() {
    // The keyring is asked again while it has refused something still wanted: a stale
    // item's removal, a read, a save.
    const bool keyringWanted = m_staleItem || m_readRefused || !m_unconfirmedMarks.empty() ||
                               (m_token && m_keeping != AuthAPI::TokenKeeping::keyring);
    if (!keyringWanted) {
        m_staleRetry.stop();
    } else if (!m_staleRetry.isActive()) {
        m_staleRetry.setInterval(staleItemRetry);
        m_staleRetry.start();
    }
    const bool watched = m_savesPending > 0 || (m_token && m_keeping != AuthAPI::TokenKeeping::keyring) ||
                         !m_unconfirmed.empty();
    if (!watched)
        m_watchCheck.stop();
    else if (!m_watchCheck.isActive())
        m_watchCheck.start();
    armWatchNotifier();
}

void AccountIdentity::setStaleItem(bool stale) {
    if (stale) {
        m_defaults.setStringArray(loggedOutKey, AuthAPI::loggedOutMarks());
        m_defaults.setStringArray(staleMarksKey, AuthAPI::staleMarks());
    }
    if (m_staleItem != stale) {
        m_staleItem = stale;
        if (stale) {
            m_defaults.setBool(staleItemKey, true);
        } else {
            m_defaults.remove(staleItemKey);
            m_defaults.remove(loggedOutKey);
            m_defaults.remove(staleMarksKey);
        }
        emit keyringItemLeftChanged();
    }
    updateRetries();
}

void AccountIdentity::setReadRefused(bool refused) {
    if (m_readRefused != refused) {
        m_readRefused = refused;
        emit sessionUnreadChanged();
    }
    updateRetries();
}

void AccountIdentity::catchUpWithKeyring() {
    if (m_staleRetryQueued) return;
    m_staleRetryQueued = true;
    const std::uint64_t epoch = m_epoch;
    m_keyring.post([gate = m_gate, epoch] {
        auto caughtUp = AuthAPI::catchUpWithKeyring();
        // Asked here: the GUI thread never waits for the keyring.
        const auto keeping = AuthAPI::tokenKeeping();
        gate->post([epoch, keeping, caughtUp = std::move(caughtUp)](AccountIdentity& self) {
            self.m_staleRetryQueued = false;
            const bool current = epoch == self.m_epoch;
            if (caughtUp.saved && current) self.setKeeping(*caughtUp.saved);
            // Read once the keyring opened: taken up as a launch would have, unless a
            // sign-in or sign-out has decided the session meanwhile.
            if (caughtUp.restored && current && !self.m_token) {
                self.finishRestore(caughtUp.restored, keeping);
                if (self.m_unverified) self.refresh();
            }
            self.setReadRefused(caughtUp.readRefused && current);
            // Sign-outs an earlier run left unheard, readable now.
            if (caughtUp.endedRead) self.setUnconfirmed(self.m_unconfirmed, {});
            for (const QString& token : caughtUp.ended) self.endAtServer(token);
            // A keyring that stays locked is asked less and less often, up to once a minute.
            if (self.m_staleRetry.isActive())
                self.m_staleRetry.setInterval(
                    std::min(self.m_staleRetry.interval() * 2, std::chrono::milliseconds(staleItemRetryLongest)));
            self.setStaleItem(caughtUp.staleItem);
        });
    });
}

void AccountIdentity::unlockKeyring() {
    m_keyring.post([gate = m_gate] {
        if (AuthAPI::unlockKeyring()) gate->post([](AccountIdentity& self) { self.catchUpWithKeyring(); });
    });
}

void AccountIdentity::checkWatch() {
    const AuthAPI::WatchCheck check = AuthAPI::checkWatch();
    // Whatever it found, the next watcher (if any) is watched from now on.
    armWatchNotifier();
    for (const QString& token : check.confirmed) logoutAnswered(token, true);
    if (!check.endedSession) return;
    // The watcher was told to end (the desktop session is ending) and ended this session:
    // the app no longer acts with it.
    if (m_token != check.endedSession) return;
    if (!check.loggedOut) endAtServer(*check.endedSession);
    endSessionLocally();
}

void AccountIdentity::store(const User& user) {
    QJsonObject record = AuthAPI::encodeUser(user);
    // Written with the user, read with the user: a record never outlives its session's token
    // as the record of another one.
    if (m_token) record.insert(QLatin1String(sessionMarkField), sessionMark(*m_token));
    m_unverified = false;
    const QByteArray json = QJsonDocument(record).toJson(QJsonDocument::Compact);
    m_defaults.setData(userKey, std::vector<std::uint8_t>(json.begin(), json.end()));
    setUser(user);
}

void AccountIdentity::saveThenStore(const QString& token, const User& user, std::uint64_t epoch, Completion done) {
    // The session this one replaces ends first, whatever the keyring does with the new one.
    std::optional<QString> replaced;
    if (m_token && *m_token != token) {
        // No longer this object's to end: a sign-out meanwhile ends only the new one.
        // Ended as a sign-out is: its item stays, marked ended, until the server confirms,
        // and the section says so meanwhile.
        replaced = std::exchange(m_token, std::nullopt);
        endAtServer(*replaced);
    }
    // Held by the watcher before the keyring is asked anything: the keyring may take its
    // time (an unlock prompt nobody answers) while the process ends.
    AuthAPI::holdForSave(token);
    ++m_savesPending;
    updateRetries();
    m_keyring.post([gate = m_gate, token, user, epoch, done = std::move(done)]() mutable {
        // The store replaces only the sessions this run owns (a restore still on its way
        // included); another run's item in the same keyring is never touched.
        const AuthAPI::TokenKeeping keeping = AuthAPI::saveToken(token);
        const bool stale = AuthAPI::staleKeyringItem();
        gate->post([keeping, stale, token, user, epoch, done = std::move(done)](AccountIdentity& self) {
            --self.m_savesPending;
            self.setKeeping(keeping);
            self.setReadRefused(false);
            self.setStaleItem(stale);
            // Signed out while the keyring took it: the session just kept ends as that sign-out's.
            if (epoch != self.m_epoch) {
                self.endAtServer(token);
                return done(AuthError(AuthError::Kind::cancelled));
            }
            self.m_token = token;
            self.store(user);
            self.updateRetries();
            done(std::nullopt);
        });
    });
}

void AccountIdentity::completeSignIn(const AuthAPI::SessionResponse& session, Completion done) {
    completeSignIn(session, m_epoch, std::move(done));
}

void AccountIdentity::completeSignIn(const AuthAPI::SessionResponse& session, std::uint64_t epoch, Completion done) {
    // Refused before anything acts with it: such a token could be neither stored whole nor
    // sent, not even to end it.
    if (!AuthAPI::isUsableToken(session.token)) return done(AuthError(AuthError::Kind::invalidToken));
    if (epoch != m_epoch) {
        // The server made this session for us; one we will not keep must not stay valid
        // there, and its ending is retried like a sign-out's.
        endAtServer(session.token);
        return done(AuthError(AuthError::Kind::cancelled));
    }
    saveThenStore(session.token, session.user, epoch, std::move(done));
}

void AccountIdentity::completeTokenSignIn(const QString& token, Completion done) {
    completeTokenSignIn(token, m_epoch, std::move(done));
}

void AccountIdentity::signInWithGoogle(Completion done) {
    const std::uint64_t epoch = m_epoch;
    GoogleSignInFlow flow(m_google, m_session ? *m_session : WebAuthSession::shared(), m_signIn, m_gate);
    BaseKit::Executor* signIn = &m_signIn;
    flow.signIn([gate = m_gate, signIn, epoch, done = std::move(done)](
                    AuthAPI::Result<GoogleSignInFlow::Identity> google) mutable {
        if (!gate->isOpen()) return;
        if (!google.ok()) return done(google.error());
        signIn->post([gate, identity = google.value(), epoch, done = std::move(done)]() mutable {
            auto session = AuthAPI::signInWithGoogle(identity.idToken, identity.nonce);
            gate->post([session = std::move(session), epoch, done = std::move(done)](AccountIdentity& self) mutable {
                if (!session.ok()) return done(session.error());
                self.completeSignIn(session.value(), epoch, std::move(done));
            });
        });
    });
}

void AccountIdentity::signInWithApple(Completion done) {
    const std::uint64_t epoch = m_epoch;
    AppleWebSignInFlow flow(m_session ? *m_session : WebAuthSession::shared(), m_signIn, m_gate);
    flow.signIn([gate = m_gate, epoch, done = std::move(done)](AuthAPI::Result<QString> token) mutable {
        if (!gate->isOpen()) return;
        if (!token.ok()) return done(token.error());
        gate->post([token = token.value(), epoch, done = std::move(done)](AccountIdentity& self) mutable {
            self.completeTokenSignIn(token, epoch, std::move(done));
        });
    });
}

void AccountIdentity::completeTokenSignIn(const QString& token, std::uint64_t epoch, Completion done) {
    if (!AuthAPI::isUsableToken(token)) return done(AuthError(AuthError::Kind::invalidToken));
    if (epoch != m_epoch) return done(AuthError(AuthError::Kind::cancelled));
    // A session the server has handed out already: held while its user is asked for.
    AuthAPI::holdForSave(token);
    m_signIn.post([gate = m_gate, token, epoch, done = std::move(done)]() mutable {
        auto answer = AuthAPI::me(token);
        gate->post([answer = std::move(answer), token, epoch,
                    done = std::move(done)](AccountIdentity& self) mutable {
            // Let go only once a save holds it, if one does.
            const std::shared_ptr<void> release(nullptr, [token](void*) { AuthAPI::releaseForSave(token); });
            if (epoch != self.m_epoch) {
                if (answer.ok()) self.endAtServer(token);
                return done(AuthError(AuthError::Kind::cancelled));
            }
            if (!answer.ok()) return done(answer.error());
            self.saveThenStore(token, answer.value().user, epoch, std::move(done));
        });
    });
}

void AccountIdentity::forgetStoredToken(std::optional<QString> ended) {
    if (!ended) return;
    // Only that session's item: another run's (or another session's) is not this one's to end.
    m_keyring.post([gate = m_gate, ended = *ended] {
        (void)AuthAPI::deleteToken(ended);
        const bool stale = AuthAPI::staleKeyringItem();
        gate->post([stale](AccountIdentity& self) {
            self.setReadRefused(false);
            self.setStaleItem(stale);
        });
    });
}

void AccountIdentity::endSessionLocally() {
    ++m_epoch;
    // Ended by the server (rejected, or the account deleted): nothing to log out.
    forgetStoredToken(std::exchange(m_token, std::nullopt));
    m_unverified = false;
    m_defaults.remove(userKey);
    setUser(std::nullopt);
    updateRetries();
}

void AccountIdentity::signOut() {
    ++m_epoch;
    const std::optional<QString> ended = std::exchange(m_token, std::nullopt);
    m_unverified = false;
    // The session this object acts with ends at the server whatever the keyring says; the
    // server hears of it without anyone waiting, and until it has, the sign-out is said to
    // be unconfirmed and is tried again.
    if (ended) endAtServer(*ended);
    m_defaults.remove(userKey);
    setUser(std::nullopt);
    updateRetries();
}

void AccountIdentity::deleteAccount(Completion done) {
    // Only the account shown: a token whose user the server has not named yet deletes nothing.
    if (!m_token || !m_user) return done(AuthError(AuthError::Kind::unauthorized));
    const QString token = *m_token;
    m_network.post([gate = m_gate, token, done = std::move(done)]() mutable {
        auto answer = AuthAPI::deleteAccount(token);
        gate->post([answer = std::move(answer), token, done = std::move(done)](AccountIdentity& self) {
            if (!answer.ok()) return done(answer.error());
            if (self.m_token == token) self.endSessionLocally();
            done(std::nullopt);
        });
    });
}

void AccountIdentity::endForgottenSession(std::chrono::milliseconds limit) {
    // The store hands the memory-only session over once, so the quit and the exit hook that
    // follows it end it once between them. Its watcher logs it out; only without one is it
    // done here.
    const std::vector<QString> tokens = AuthAPI::endMemoryOnlySession(limit);
    if (tokens.empty()) return;
    // A thread of its own: the network threads may all be busy (or, at exit, gone), and
    // the wait is bounded however long the server takes.
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    auto shared = std::make_shared<Shared>();
    const BaseKit::CancellationToken cancel;
    std::vector<QString> settled;
    std::thread logout([shared, cancel, tokens, &settled] {
        for (const QString& token : tokens) {
            if (!AuthAPI::logoutSettled(AuthAPI::logout(token, cancel))) continue;
            std::lock_guard lock(shared->mutex);
            settled.push_back(token);
        }
        std::lock_guard lock(shared->mutex);
        shared->done = true;
        shared->ended.notify_all();
    });
    {
        std::unique_lock lock(shared->mutex);
        shared->ended.wait_for(lock, limit, [&shared] { return shared->done; });
    }
    // The client looks at the flag every 50 ms, so the join follows at once.
    cancel.cancel();
    logout.join();
    // Nobody is left to try again: the next start says so (marks only, never a token).
    std::vector<QString> unsettled;
    for (const QString& token : tokens)
        if (std::find(settled.begin(), settled.end(), token) == settled.end()) unsettled.push_back(token);
    AuthAPI::noteUnconfirmedEndings(unsettled);
}

}  // namespace ZelkorPro
