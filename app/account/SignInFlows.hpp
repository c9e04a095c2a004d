#pragma once

#include <BaseKit/Executor.hpp>
#include <Platform/HttpClient.hpp>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "AuthAPI.hpp"
#include "WebAuthSession.hpp"

namespace ZelkorPro {

class GuiGate;

/// Google's OAuth 2.0 authorization-code flow for installed applications with PKCE (S256)
/// and an OpenID Connect nonce. Gives Google's identity token and the nonce the request
/// carried; keeps nothing. GUI thread; the token exchange runs on `network`, and the
/// completion comes back through `gate` (only while its owner exists).
class GoogleSignInFlow {
public:
    struct Settings {
        QString clientId;
        QString clientIdSuffix;
        QString authorizationEndpoint;
        QString tokenEndpoint;

        /// The values the application was built with.
        static Settings fromBuild();
        /// The client identifier ends with the suffix and is longer than it.
        bool isConfigured() const;
        /// The suffix's labels reversed, then the client prefix: Google's redirect scheme.
        QString reversedClientId() const;
        QString redirectUri() const { return reversedClientId() + QStringLiteral(":/oauth2redirect"); }
    };
    struct Identity {
        QString idToken;
        QString nonce;
    };
    using Completion = std::function<void(AuthAPI::Result<Identity>)>;

    GoogleSignInFlow(Settings settings, WebAuthSession& session, BaseKit::Executor& network,
                     std::shared_ptr<GuiGate> gate);

    void signIn(Completion done);

    /// The authorization page's address with its eight query items, or none.
    std::optional<QUrl> authorizationURL(const QString& challenge, const QString& state, const QString& nonce) const;
    /// The code of a redirect, after checking its error and state.
    static AuthAPI::Result<QString> authorizationCode(const QUrl& redirect, const QString& expectedState);
    Platform::HttpRequest tokenRequest(const QString& code, const QString& verifier) const;
    /// The value of the first query item named `name`; an item without "=" has none.
    static std::optional<QString> queryValue(const QString& name, const QUrl& url);
    /// A query component: everything but letters, digits and "-._~:/" is percent-encoded.
    static QByteArray encodeComponent(const QString& text);

private:
    Settings m_settings;
    WebAuthSession& m_session;
    BaseKit::Executor& m_network;
    std::shared_ptr<GuiGate> m_gate;
};

/// Sign-in with Apple through the account server's web flow: the server gives the page,
/// the browser's redirect to the application's scheme carries the server's session token
/// in its fragment. GUI thread; the start request runs on `network`, and its answer comes
/// back through `gate` (only while its owner exists).
class AppleWebSignInFlow {
public:
    static constexpr const char* callbackScheme = "com.ostrival.zelkor.pro";
    /// The only hosts whose pages the flow opens besides the account server's own.
    static constexpr const char* appleHost = "appleid.apple.com";

    using Completion = std::function<void(AuthAPI::Result<QString>)>;

    AppleWebSignInFlow(WebAuthSession& session, BaseKit::Executor& network, std::shared_ptr<GuiGate> gate);

    void signIn(Completion done);

    /// (state, token) of a callback address's fragment.
    static AuthAPI::Result<std::pair<QString, QString>> parseCallback(const QUrl& callback);
    /// Whether a page the server named may be opened: https (plain http only to the loopback
    /// interface) on the account server's host or Apple's.
    static bool isTrustedPage(const QUrl& page);

private:
    WebAuthSession& m_session;
    BaseKit::Executor& m_network;
    std::shared_ptr<GuiGate> m_gate;
};

}  // namespace ZelkorPro
