#pragma once

#include <QtQml/qqmlregistration.h>

#include <BaseKit/Executor.hpp>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "AccountIdentity.hpp"

namespace ZelkorPro {

/// The account section of the settings: the signed-in card, or the sign-in by an e-mail
/// code, Google and Apple. Runs at most one request at a time and shows the last failure
/// as one line. GUI thread.
class AccountSignInSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY identityChanged)
    Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY identityChanged)
    Q_PROPERTY(QString cardSubtitle READ cardSubtitle NOTIFY identityChanged)
    Q_PROPERTY(bool sessionIsRemembered READ sessionIsRemembered NOTIFY identityChanged)
    /// Why a session lasts only until quit (no keyring, or a locked one), and that an ended
    /// session's keyring item is still to be removed; empty when there is nothing to say.
    Q_PROPERTY(QString keepingNote READ keepingNote NOTIFY identityChanged)
    /// Whether unlocking the keyring would help (a session it hides, one it refused to
    /// keep, an item it keeps): the unlock button is shown.
    Q_PROPERTY(bool canUnlockKeyring READ canUnlockKeyring NOTIFY identityChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(bool emailIsValid READ emailIsValid NOTIFY emailChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString codeSentTo READ codeSentTo NOTIFY codeSentToChanged)
    Q_PROPERTY(bool isCodeStep READ isCodeStep NOTIFY codeSentToChanged)
    Q_PROPERTY(int cooldown READ cooldown NOTIFY cooldownChanged)
    Q_PROPERTY(QString resendTitle READ resendTitle NOTIFY cooldownChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool googleAvailable READ googleAvailable CONSTANT)
    Q_PROPERTY(bool isWaitingForBrowser READ isWaitingForBrowser NOTIFY isWaitingForBrowserChanged)
    /// The countdown runs only while the section is on screen.
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)

public:
    /// The section of the application: the shared identity and browser session.
    explicit AccountSignInSectionModel(QObject* parent = nullptr);
    /// `network` runs the e-mail code requests (the application's: WorkThreads::signIn()).
    AccountSignInSectionModel(AccountIdentity& identity, WebAuthSession& session, BaseKit::Executor& network,
                              QObject* parent = nullptr);
    ~AccountSignInSectionModel() override;

    /// Trimmed of all white space at both ends (line breaks too), a "@" that is not first,
    /// and a "." somewhere after it.
    static bool isValidEmail(const QString& text);
    static QString trimmedEmail(const QString& text);
    /// The code field keeps ASCII digits only, at most six.
    static QString filteredCode(const QString& text);

    bool isSignedIn() const { return m_identity.isSignedIn(); }
    QString cardTitle() const;
    QString cardSubtitle() const;
    bool sessionIsRemembered() const { return m_identity.sessionIsRemembered(); }
    QString keepingNote() const;
    bool canUnlockKeyring() const;
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    bool emailIsValid() const { return isValidEmail(m_email); }
    QString code() const { return m_code; }
    /// Every edit of the code field: filtered, and six digits submit at once.
    void setCode(const QString& code);
    QString codeSentTo() const { return m_codeSentTo.value_or(QString()); }
    bool isCodeStep() const { return m_codeSentTo.has_value(); }
    int cooldown() const { return m_cooldown; }
    QString resendTitle() const;
    bool isBusy() const { return m_busy; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    bool googleAvailable() const { return m_identity.googleSignInAvailable(); }
    bool isWaitingForBrowser() const { return m_session.isWaiting(); }
    bool onScreen() const { return m_onScreen; }
    void setOnScreen(bool onScreen);

    /// "Send code" and Return in the e-mail field.
    Q_INVOKABLE void sendCode();
    /// "Resend": to the address of the code step.
    Q_INVOKABLE void resendCode();
    /// "Verify" and Return in the code field.
    Q_INVOKABLE void verify();
    Q_INVOKABLE void useDifferentEmail();
    Q_INVOKABLE void signInWithGoogle();
    Q_INVOKABLE void signInWithApple();
    Q_INVOKABLE void cancelBrowserSignIn();
    Q_INVOKABLE void signOut();
    /// "Unlock keyring": the keyring's own dialog asks for its password.
    Q_INVOKABLE void unlockKeyring();
    Q_INVOKABLE void deleteAccount();

    /// The language the code mail is written in: the first preferred interface language.
    static QString mailLanguage();

signals:
    void identityChanged();
    void emailChanged();
    void codeChanged();
    void codeSentToChanged();
    void cooldownChanged();
    void isBusyChanged();
    void errorMessageChanged();
    void isWaitingForBrowserChanged();
    void onScreenChanged();

private:
    using Operation = std::function<void(AccountIdentity::Completion)>;
    void sendCodeTo(const QString& address);
    void runRequest(Operation operation);
    void setBusy(bool busy);
    void setError(std::optional<QString> message);
    void setCooldown(int seconds);
    void setCodeSentTo(std::optional<QString> address);
    void restartCountdown();
    static QString message(const AuthAPI::AuthError& error);

    AccountIdentity& m_identity;
    WebAuthSession& m_session;
    BaseKit::Executor& m_network;
    QString m_email;
    QString m_code;
    std::optional<QString> m_codeSentTo;
    int m_cooldown = 0;
    bool m_busy = false;
    std::optional<QString> m_errorMessage;
    bool m_onScreen = false;
    QTimer m_countdown;
    std::shared_ptr<GuiGate> m_gate;
};

}  // namespace ZelkorPro
