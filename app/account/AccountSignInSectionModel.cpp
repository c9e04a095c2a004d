/*
 * Drives the account section's sign-in form: it takes an e-mail address and a mailed code, and
 * turns the identity's state into titles and notes for display. The e-mail path runs from
 * `sendCode()`, which stores the address the code went to, to `setCode()`, which calls `verify()`
 * by itself once the code is complete. Requests to the mail endpoints run on an executor, and
 * their answers come back through a gate to this object's thread. One busy flag lets a single
 * request run at a time, and `runRequest()` gives code checks, browser sign-ins and account
 * deletion the same start and finish. The session itself belongs to the identity; this model keeps
 * only the form's state.
 */
#include "AccountSignInSectionModel.hpp"

#include "GuiGate.hpp"
#include "WorkThreads.hpp"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

namespace ZelkorPro {

namespace {

using AuthAPI::AuthError;
using Kind = AuthAPI::AuthError::Kind;

// The key is the English source text, looked up in the "AccountSignInSection" context, so changing
// a string here also means changing its entry in the translations.
QString text(const char* key) { return QCoreApplication::translate("AccountSignInSection", key); }

// Shared by the input filter, the automatic submit and the check in `verify()`, which must agree
// on the length.
constexpr int codeLength = 6;
// In seconds, because the countdown takes one off per 1000 ms tick.
constexpr int cooldownAfterSend = 60;

}  // namespace

AccountSignInSectionModel::AccountSignInSectionModel(QObject* parent)
    : AccountSignInSectionModel(AccountIdentity::shared(), WebAuthSession::shared(), WorkThreads::signIn(), parent) {}

// The identity, session and executor are held by reference, so they must outlive this model.
AccountSignInSectionModel::AccountSignInSectionModel(AccountIdentity& identity, WebAuthSession& session,
                                                     BaseKit::Executor& network, QObject* parent)
    : QObject(parent),
      m_identity(identity),
      m_session(session),
      m_network(network),
      m_gate(GuiGate::make(this)) {
    // Titles, notes and the unlock offer are computed on demand from several identity values, so
    // each of these signals is passed on as the one `identityChanged`.
    connect(&m_identity, &AccountIdentity::stateChanged, this, &AccountSignInSectionModel::identityChanged);
    connect(&m_identity, &AccountIdentity::sessionIsRememberedChanged, this, &AccountSignInSectionModel::identityChanged);
    connect(&m_identity, &AccountIdentity::keyringItemLeftChanged, this,
            &AccountSignInSectionModel::identityChanged);
    connect(&m_identity, &AccountIdentity::sessionUnreadChanged, this,
            &AccountSignInSectionModel::identityChanged);
    connect(&m_identity, &AccountIdentity::signOutUnconfirmedChanged, this,
            &AccountSignInSectionModel::identityChanged);
    connect(&m_identity, &AccountIdentity::otherInstancesPossibleChanged, this,
            &AccountSignInSectionModel::identityChanged);
    connect(&m_identity, &AccountIdentity::earlierEndingUnconfirmedChanged, this,
            &AccountSignInSectionModel::identityChanged);
    connect(&m_session, &WebAuthSession::isWaitingChanged, this, &AccountSignInSectionModel::isWaitingForBrowserChanged);
    m_countdown.setInterval(1000);
    // The tick that brings the cooldown from 1 to 0 also stops the timer, so it does not run idle.
    connect(&m_countdown, &QTimer::timeout, this, [this] {
        setCooldown(m_cooldown - 1);
        if (m_cooldown <= 0) m_countdown.stop();
    });
}

// Requests under way hold their own reference to the gate and can outlive this object; closing it
// keeps their late answers from reaching a destroyed model.
AccountSignInSectionModel::~AccountSignInSectionModel() { m_gate->close(); }

QString AccountSignInSectionModel::trimmedEmail(const QString& text) {
    // All white space goes, line breaks included: a pasted address often ends with one.
    return text.trimmed();
}

bool AccountSignInSectionModel::isValidEmail(const QString& text) {
    const QString address = trimmedEmail(text);
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // Covers both a missing "@" (-1) and one in first place (0).
    if (at <= 0) return false;
    return address.indexOf(QLatin1Char('.'), at + 1) > at;
}

// Keeps the first six digits and drops everything else, so a pasted "12 34-567" becomes "123456".
QString AccountSignInSectionModel::filteredCode(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        // The server's codes are ASCII digits; other scripts' digits would never match.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        if (digits.size() == codeLength) break;
    }
    return digits;
}

QString AccountSignInSectionModel::mailLanguage() {
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QStringLiteral("en") : languages.front();
}

// Falls back from the display name to the e-mail and then to a generic text; empty when nobody is
// signed in.
QString AccountSignInSectionModel::cardTitle() const {
    const auto& user = m_identity.user();
    if (!user) return {};
    if (user->displayName) return *user->displayName;
    if (user->email) return *user->email;
    return text("Signed in");
}

// Collects one line for each condition that holds, as several can hold at once; the result is
// empty when there is nothing to tell.
QString AccountSignInSectionModel::keepingNote() const {
    QStringList lines;
    if (m_identity.isSignedIn()) {
        switch (m_identity.sessionKeeping()) {
            case AuthAPI::TokenKeeping::keyring:
                break;
            case AuthAPI::TokenKeeping::memoryNoKeyring:
                lines << text(
                    "No keyring is available: you will stay signed in only until Zelkor Pro quits.");
                break;
            case AuthAPI::TokenKeeping::memoryKeyringLocked:
                lines << text("The keyring is locked: you will stay signed in only until Zelkor Pro quits.");
                break;
        }
    }
    // Nothing covers a session kept in memory if the application is killed.
    if (m_identity.sessionWatcherMissing() && m_identity.isSignedIn() && !m_identity.sessionIsRemembered())
        lines << text(
            "The session watcher is not installed: if Zelkor Pro is killed or crashes, this session stays "
            "valid at the server until it expires.");
    if (m_identity.signOutUnconfirmed()) lines << text("Signed out here; the server has not confirmed yet.");
    if (m_identity.earlierEndingUnconfirmed())
        lines << text(
            "The session ended when Zelkor Pro last quit has not been confirmed by the server: it may stay "
            "valid there until it expires.");
    if (m_identity.otherInstancesPossible())
        lines << text(
            "Another Zelkor Pro may run beside this one (the one-instance socket could not be used): each one "
            "signs in and out on its own.");
    if (m_identity.sessionUnread())
        lines << text(
            "The keyring is locked, so a stored session cannot be read. Zelkor Pro reads it as soon as the "
            "keyring is unlocked.");
    if (m_identity.keyringItemLeft())
        lines << text(
            "A session that has ended is still stored in the keyring, which is locked or not answering. "
            "Zelkor Pro removes it as soon as the keyring allows.");
    return lines.join(QLatin1Char('\n'));
}

// Offered only where opening the keyring helps a session: one that could not be read, or the
// current one held in memory because of the lock. A leftover item alone does not bring up the
// offer.
bool AccountSignInSectionModel::canUnlockKeyring() const {
    return m_identity.sessionUnread() ||
           (m_identity.isSignedIn() && m_identity.sessionKeeping() == AuthAPI::TokenKeeping::memoryKeyringLocked);
}

void AccountSignInSectionModel::unlockKeyring() { m_identity.unlockKeyring(); }

QString AccountSignInSectionModel::cardSubtitle() const {
    const auto& user = m_identity.user();
    // Without a display name the title already shows the e-mail, so the subtitle stays empty
    // rather than repeat it.
    if (!user || !user->displayName || !user->email) return {};
    return *user->email;
}

QString AccountSignInSectionModel::resendTitle() const {
    if (m_cooldown < 1) return text("Resend code");
    // The placeholder is replaced by hand, so translations must keep "%lld" literally; with 42
    // left the text reads "Resend in 42s".
    return text("Resend in %llds").replace(QLatin1String("%lld"), QString::number(m_cooldown));
}

void AccountSignInSectionModel::setEmail(const QString& email) {
    if (m_email == email) return;
    m_email = email;
    emit emailChanged();
}

void AccountSignInSectionModel::setCode(const QString& code) {
    const QString filtered = filteredCode(code);
    // Also signals when only the input differed: with "12" stored, typing "12a" filters back to
    // "12", and the notice lets a bound field drop the "a".
    if (m_code != filtered || filtered != code) {
        m_code = filtered;
        emit codeChanged();
    }
    // `verify()` sets the busy flag before it returns, so further input during the check does not
    // submit again.
    if (m_codeSentTo && !m_busy && m_code.size() == codeLength) verify();
}

// The countdown runs only while the section is shown: a cooldown left at 40 is still 40 on return
// and goes on from there.
void AccountSignInSectionModel::setOnScreen(bool onScreen) {
    if (m_onScreen == onScreen) return;
    m_onScreen = onScreen;
    emit onScreenChanged();
    if (!m_onScreen)
        m_countdown.stop();
    else if (m_cooldown > 0)
        m_countdown.start();
}

void AccountSignInSectionModel::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    emit isBusyChanged();
}

void AccountSignInSectionModel::setError(std::optional<QString> message) {
    if (m_errorMessage == message) return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void AccountSignInSectionModel::setCooldown(int seconds) {
    // Keeps the value at zero or above, whether it comes from a tick or from the server's wait.
    seconds = std::max(seconds, 0);
    if (m_cooldown == seconds) return;
    m_cooldown = seconds;
    emit cooldownChanged();
}

void AccountSignInSectionModel::setCodeSentTo(std::optional<QString> address) {
    if (m_codeSentTo == address) return;
    m_codeSentTo = std::move(address);
    emit codeSentToChanged();
}

void AccountSignInSectionModel::restartCountdown() {
    // A new wait always starts a clean one-second rhythm.
    m_countdown.stop();
    // Off screen the timer stays stopped; `setOnScreen()` starts it later if some cooldown is
    // left.
    if (m_onScreen && m_cooldown > 0) m_countdown.start();
}

QString AccountSignInSectionModel::message(const AuthError& error) {
    return error.errorDescription().value_or(text("Something went wrong. Please try again."));
}

void AccountSignInSectionModel::sendCode() { sendCodeTo(m_email); }

void AccountSignInSectionModel::resendCode() {
    // Goes to the address of the last code, not to what the e-mail field holds now.
    if (m_codeSentTo && m_cooldown <= 0) sendCodeTo(*m_codeSentTo);
}

// Does not use `runRequest()`, because one kind of error, `tooSoon`, counts here as progress
// rather than failure.
void AccountSignInSectionModel::sendCodeTo(const QString& rawAddress) {
    const QString address = trimmedEmail(rawAddress);
    if (!isValidEmail(address) || m_busy) return;
    setBusy(true);
    setError(std::nullopt);
    const QString language = mailLanguage();
    m_network.post([gate = m_gate, address, language] {
        auto answer = AuthAPI::sendEmailCode(address, language);
        gate->post([address, answer = std::move(answer)](AccountSignInSectionModel& self) {
            // On `tooSoon` the form still moves on to code entry, and the wait comes from the
            // server: a `retryAfter` of 25 gives a cooldown of 25 instead of 60.
            if (answer.ok() || answer.error().kind() == Kind::tooSoon) {
                self.setCodeSentTo(address);
                // A newly sent code makes typed digits useless; after `tooSoon` they are kept.
                if (answer.ok() && !self.m_code.isEmpty()) {
                    self.m_code.clear();
                    emit self.codeChanged();
                }
                self.setCooldown(answer.ok() ? cooldownAfterSend : static_cast<int>(answer.error().retryAfter()));
                // Must follow `setCooldown()`, since it starts the timer only for a cooldown above
                // zero.
                self.restartCountdown();
            } else {
                self.setError(message(answer.error()));
            }
            self.setBusy(false);
        });
    });
}

void AccountSignInSectionModel::verify() {
    if (!m_codeSentTo || m_code.size() != codeLength) return;
    const QString address = *m_codeSentTo;
    const QString code = m_code;
    // Read before the request starts, so that a sign-out while the server checks the code changes
    // the counter and the late session is not taken as a sign-in.
    const std::uint64_t epoch = m_identity.sessionEpoch();
    BaseKit::Executor* network = &m_network;
    // The sign-in completes on the identity even when this section is gone by then: the
    // server has made the session, and only the identity keeps or ends it.
    runRequest([gate = m_gate, identityGate = m_identity.gate(), network, address, code,
                epoch](AccountIdentity::Completion done) {
        network->post([gate, identityGate, address, code, epoch, done] {
            auto answer = AuthAPI::verifyEmailCode(address, code);
            // A refused code skips the identity; the typed code and the address stay in the form
            // for another try.
            if (!answer.ok()) return gate->post([done, error = answer.error()] { done(error); });
            identityGate->post([gate, epoch, session = answer.value(), done](AccountIdentity& identity) {
                identity.completeSignIn(session, epoch, [gate, done](std::optional<AuthError> error) {
                    gate->post([error, done](AccountSignInSectionModel& self) {
                        // Only a session the identity has accepted clears the form; if saving it
                        // fails, the entries remain and `done` reports the error.
                        if (!error) {
                            self.setCodeSentTo(std::nullopt);
                            self.m_code.clear();
                            emit self.codeChanged();
                            self.setEmail(QString());
                        }
                        done(error);
                    });
                });
            });
        });
    });
}

void AccountSignInSectionModel::useDifferentEmail() {
    // Ignored during a request, whose answer could otherwise set or use the address being dropped
    // here.
    if (m_busy) return;
    setCodeSentTo(std::nullopt);
    if (!m_code.isEmpty()) {
        m_code.clear();
        emit codeChanged();
    }
    setError(std::nullopt);
}

// A call while busy is dropped, not queued, and its operation never starts.
void AccountSignInSectionModel::runRequest(Operation operation) {
    if (m_busy) return;
    setBusy(true);
    setError(std::nullopt);
    // The completion passes through the gate itself, so an operation may call it from another
    // thread. The busy flag stays set until it is called, so every path of an operation has to end
    // in it.
    operation([gate = m_gate](std::optional<AuthError> error) {
        gate->post([error](AccountSignInSectionModel& self) {
            // Cancelling is the user's own choice, so it ends the request without a message.
            if (error && error->kind() != Kind::cancelled) self.setError(message(*error));
            self.setBusy(false);
        });
    });
}

void AccountSignInSectionModel::signInWithGoogle() {
    // The lambda captures the identity rather than `this`, so it does not depend on the model's
    // lifetime.
    AccountIdentity* identity = &m_identity;
    runRequest([identity](AccountIdentity::Completion done) { identity->signInWithGoogle(std::move(done)); });
}

void AccountSignInSectionModel::signInWithApple() {
    AccountIdentity* identity = &m_identity;
    runRequest([identity](AccountIdentity::Completion done) { identity->signInWithApple(std::move(done)); });
}

// Leaves the busy flag alone; the pending sign-in's completion clears it.
void AccountSignInSectionModel::cancelBrowserSignIn() { m_session.cancel(); }

// Bypasses `runRequest()`, so signing out also works while a request is under way.
void AccountSignInSectionModel::signOut() { m_identity.signOut(); }

void AccountSignInSectionModel::deleteAccount() {
    AccountIdentity* identity = &m_identity;
    runRequest([identity](AccountIdentity::Completion done) { identity->deleteAccount(std::move(done)); });
}

}  // namespace ZelkorPro
