/*
 * Signs a user in through a browser session, either with Google by an authorization code and PKCE,
 * or with Apple by way of the account server. Both flows open a page in a WebAuthSession, check
 * what the redirect carries against the expected state, and report a result or an AuthError
 * through the completion. Google needs the network after the browser, to exchange the code for an
 * ID token; Apple needs it before, to learn which page to open. Network work runs on the executor
 * and its result returns through the GuiGate.
 */
#include "SignInFlows.hpp"

#include "AppBuildInfo.hpp"
#include "GuiGate.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <map>
#include <memory>

namespace ZelkorPro {

namespace {

using AuthAPI::AuthError;
using Kind = AuthAPI::AuthError::Kind;

// Runs `work` on `executor` and `then` with its result on the GUI thread, through the
// gate of the object the flow reports to: nothing arrives once that object is gone.
template <typename Work, typename Then>
void offThread(BaseKit::Executor& executor, const std::shared_ptr<GuiGate>& gate, Work work, Then then) {
    // The closure owns the gate, the work and the continuation, so the caller may return or be
    // destroyed at once. The work runs on the executor's thread and should therefore capture
    // copies, not the flow object.
    executor.post([gate, work = std::move(work), then = std::move(then)]() mutable {
        auto result = work();
        gate->post([result = std::move(result), then = std::move(then)]() mutable { then(std::move(result)); });
    });
}

// Callers deal with redirected before coming here; it is listed only to complete the switch and
// would fall through to invalidToken like failed.
AuthError fromSessionOutcome(WebAuthSession::Outcome outcome) {
    switch (outcome) {
    case WebAuthSession::Outcome::cancelled: return Kind::cancelled;
    case WebAuthSession::Outcome::couldNotStart: return Kind::server;
    case WebAuthSession::Outcome::failed:
    case WebAuthSession::Outcome::redirected: break;
    }
    return Kind::invalidToken;
}

}  // namespace

// --- Google ---------------------------------------------------------------------------

GoogleSignInFlow::Settings GoogleSignInFlow::Settings::fromBuild() {
    return {AppBuildInfo::googleClientId(), AppBuildInfo::googleClientIdSuffix(),
            AppBuildInfo::googleAuthorizationEndpoint(), AppBuildInfo::googleTokenEndpoint()};
}

// The id must end with the suffix and have something before it. reversedClientId cuts off the
// suffix length without checking again, so it relies on this having held.
bool GoogleSignInFlow::Settings::isConfigured() const {
    return !clientIdSuffix.isEmpty() && clientId.endsWith(clientIdSuffix) && clientId.size() > clientIdSuffix.size();
}

// Reverses the suffix label by label and puts the id's own part last. With the suffix
// ".apps.example.com", the id "123.apps.example.com" becomes "com.example.apps.123"; the empty
// label before the leading dot is skipped.
QString GoogleSignInFlow::Settings::reversedClientId() const {
    const QString prefix = clientId.left(clientId.size() - clientIdSuffix.size());
    QString reversed;
    const QStringList labels = clientIdSuffix.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (auto it = labels.crbegin(); it != labels.crend(); ++it) reversed += *it + QLatin1Char('.');
    return reversed + prefix;
}

GoogleSignInFlow::GoogleSignInFlow(Settings settings, WebAuthSession& session, BaseKit::Executor& network,
                                   std::shared_ptr<GuiGate> gate)
    : m_settings(std::move(settings)), m_session(session), m_network(network), m_gate(std::move(gate)) {}

// Escapes everything but unreserved characters, ":" and "/". A "&", "=" or "+" inside a value
// therefore cannot be read as form syntax, and a space becomes %20. Used for both the page query
// and the token request body.
QByteArray GoogleSignInFlow::encodeComponent(const QString& text) {
    return QUrl::toPercentEncoding(text, QByteArrayLiteral(":/"));
}

std::optional<QUrl> GoogleSignInFlow::authorizationURL(const QString& challenge, const QString& state,
                                                       const QString& nonce) const {
    QUrl endpoint(m_settings.authorizationEndpoint, QUrl::StrictMode);
    if (!endpoint.isValid() || endpoint.scheme().isEmpty() || endpoint.host().isEmpty()) return std::nullopt;
    // Only the hash of the verifier goes out here; the verifier itself follows in tokenRequest.
    // The redirect_uri must be the same in both requests, or the code is refused.
    const std::pair<const char*, QString> items[] = {
        {"client_id", m_settings.clientId},
        {"redirect_uri", m_settings.redirectUri()},
        {"response_type", QStringLiteral("code")},
        {"scope", QStringLiteral("openid email profile")},
        {"code_challenge", challenge},
        {"code_challenge_method", QStringLiteral("S256")},
        {"state", state},
        {"nonce", nonce},
    };
    QByteArray query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty()) query += '&';
        query += QByteArray(name) + '=' + encodeComponent(value);
    }
    // Replaces any query the configured endpoint already had. The text is already escaped and
    // plain ASCII, so Latin-1 loses nothing.
    endpoint.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return endpoint;
}

// Splits the still encoded query before decoding, so an escaped "&" stays inside its value:
// "state=a%26b&code=x" gives "a&b" for state. The first piece with the name decides. "name="
// yields an empty string, while a bare "name" yields nothing, as if it were absent.
std::optional<QString> GoogleSignInFlow::queryValue(const QString& name, const QUrl& url) {
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& piece : query.split(QLatin1Char('&'))) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        const QString key = QUrl::fromPercentEncoding(piece.left(equals < 0 ? piece.size() : equals).toLatin1());
        if (key != name) continue;
        if (equals < 0) return std::nullopt;
        return QUrl::fromPercentEncoding(piece.mid(equals + 1).toLatin1());
    }
    return std::nullopt;
}

AuthAPI::Result<QString> GoogleSignInFlow::authorizationCode(const QUrl& redirect, const QString& expectedState) {
    // An error is looked at before the state, so a refusal by the user is reported as cancelled
    // even when no state came back. An empty "error=" is ignored.
    if (const auto error = queryValue(QStringLiteral("error"), redirect); error && !error->isEmpty())
        return *error == QLatin1String("access_denied") ? Kind::cancelled : Kind::invalidToken;
    // The state ties the redirect to the attempt that opened the page; one that is missing or
    // different ends the sign-in before the code is read.
    const auto state = queryValue(QStringLiteral("state"), redirect);
    if (!state || *state != expectedState) return Kind::invalidToken;
    const auto code = queryValue(QStringLiteral("code"), redirect);
    if (!code || code->isEmpty()) return Kind::invalidToken;
    return *code;
}

// Sends the plain verifier, which the token service hashes and compares with the challenge from
// the authorization page. That makes the code usable only together with this attempt's verifier.
Platform::HttpRequest GoogleSignInFlow::tokenRequest(const QString& code, const QString& verifier) const {
    Platform::HttpRequest request;
    request.url = m_settings.tokenEndpoint.toStdString();
    request.method = "POST";
    request.totalTimeout = std::chrono::seconds(20);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    const std::pair<const char*, QString> fields[] = {
        {"client_id", m_settings.clientId},
        {"code", code},
        {"code_verifier", verifier},
        {"redirect_uri", m_settings.redirectUri()},
        {"grant_type", QStringLiteral("authorization_code")},
    };
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty()) body += '&';
        body += QByteArray(name) + '=' + encodeComponent(value);
    }
    request.body = body.toStdString();
    return request;
}

void GoogleSignInFlow::signIn(Completion done) {
    // Moves the completion out, so it may be called once at most; each use returns straight away.
    // Posting through the gate keeps the completion from running inside signIn itself.
    auto fail = [this, &done](AuthError error) { m_gate->post([done = std::move(done), error] { done(error); }); };
    if (!m_settings.isConfigured()) return fail(Kind::notConfigured);
    // All three are fresh for each attempt: the verifier is kept for the token request, the state
    // is compared on the redirect, and the nonce is handed on with the ID token.
    const QString verifier = AuthAPI::randomBase64URL(48);
    const QString state = AuthAPI::randomBase64URL(32);
    const QString nonce = AuthAPI::randomBase64URL(32);
    const auto page = authorizationURL(AuthAPI::sha256Base64URL(verifier), state, nonce);
    if (!page) return fail(Kind::server);
    // The flow object may be gone by the time the browser comes back; the rest of the
    // sign-in carries what it needs.
    const GoogleSignInFlow flow = *this;
    // A bare pointer goes into the callback, so the executor must outlive a sign-in that is still
    // waiting for the browser.
    BaseKit::Executor* network = &m_network;
    m_session.start(*page, m_settings.reversedClientId(),
                    [flow, network, gate = m_gate, verifier, state, nonce,
                     done = std::move(done)](WebAuthSession::Result result) {
                        // The redirect address is read only after this check, since the other
                        // outcomes bring no answer to parse.
                        if (result.outcome != WebAuthSession::Outcome::redirected)
                            return done(fromSessionOutcome(result.outcome));
                        const auto code = authorizationCode(result.url, state);
                        if (!code.ok()) return done(code.error());
                        const Platform::HttpRequest request = flow.tokenRequest(code.value(), verifier);
                        // The worker gets a copy of the finished request and nothing of the flow,
                        // so the two threads share no state. Its result reaches the second lambda
                        // through the gate.
                        offThread(
                            *network, gate,
                            [request]() -> AuthAPI::Result<QString> {
                                // The token service is only ever reached over https.
                                const QUrl endpoint(QString::fromStdString(request.url), QUrl::StrictMode);
                                if (!AuthAPI::isAllowedServiceUrl(endpoint)) return Kind::invalidToken;
                                const Platform::HttpResponse answer = Platform::performHttp(request);
                                // No answer at all counts as a network failure, whereas an answer
                                // with a status other than 200, server errors included, becomes
                                // invalidToken.
                                if (!answer.received()) return Kind::network;
                                if (answer.status != 200) return Kind::invalidToken;
                                const QJsonDocument document =
                                    QJsonDocument::fromJson(QByteArray::fromStdString(answer.body));
                                // Text that is not JSON gives a null document, whose object is
                                // empty; the missing value is then not a string and ends as
                                // invalidToken.
                                const QJsonValue idToken = document.object().value(QLatin1String("id_token"));
                                if (!document.isObject() || !idToken.isString()) return Kind::invalidToken;
                                return idToken.toString();
                            },
                            [nonce, done](AuthAPI::Result<QString> idToken) {
                                if (!idToken.ok()) return done(idToken.error());
                                // The token is not decoded here, so the nonce travels with it for
                                // whoever compares it with the token's claim.
                                done(Identity{idToken.value(), nonce});
                            });
                    });
}

// --- Apple ----------------------------------------------------------------------------

AppleWebSignInFlow::AppleWebSignInFlow(WebAuthSession& session, BaseKit::Executor& network,
                                       std::shared_ptr<GuiGate> gate)
    : m_session(session), m_network(network), m_gate(std::move(gate)) {}

// The host must equal Apple's or the account server's exactly, apart from case; a subdomain of
// either is refused.
bool AppleWebSignInFlow::isTrustedPage(const QUrl& page) {
    if (!AuthAPI::isAllowedServiceUrl(page)) return false;
    const QString host = page.host().toLower();
    return host == QLatin1String(appleHost) ||
           host == QUrl(AuthAPI::baseURL(), QUrl::StrictMode).host().toLower();
}

// Reads the fragment, not the query, and returns the state first and the token second.
// "#state=abc&token=xyz" gives abc and xyz, provided the token counts as usable. The state is only
// extracted here; signIn compares it.
AuthAPI::Result<std::pair<QString, QString>> AppleWebSignInFlow::parseCallback(const QUrl& callback) {
    const QString fragment = callback.fragment(QUrl::FullyDecoded);
    std::map<QString, QString> parameters;
    for (const QString& piece : fragment.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Empty parts are dropped, so "token=" has a single part and is passed over, as is a bare
        // word.
        const QStringList parts = piece.split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (parts.size() < 2) continue;
        // "=" signs before the key are skipped; the value keeps any further "=".
        const qsizetype keyStart = piece.indexOf(parts.front());
        // Searches for "=" from the key onwards: for "token=a=b" the value starts at index 6 and
        // is "a=b", and for "==token=a" it starts at index 8 and is "a".
        const qsizetype valueStart = piece.indexOf(QLatin1Char('='), keyStart) + 1;
        const QString key = parts.front();
        const QString rawValue = piece.mid(valueStart);
        if (rawValue.isEmpty()) continue;
        // Percent escapes resolved once more; text that is not valid stays as it is.
        const QByteArray decoded = QByteArray::fromPercentEncoding(rawValue.toUtf8());
        const QString value = QString::fromUtf8(decoded);
        // Bytes that are not valid UTF-8 turn into replacement characters and no longer match when
        // encoded again. A lone "%FF" is therefore kept as written. A repeated key overwrites the
        // earlier one, unlike in queryValue, where the first wins.
        parameters[key] = value.toUtf8() == decoded ? value : rawValue;
    }
    if (parameters.empty()) return Kind::invalidToken;
    // An error outranks a token that came along with it. The word for a user's refusal is
    // "cancelled" here, not Google's "access_denied".
    if (const auto error = parameters.find(QStringLiteral("error")); error != parameters.end())
        return error->second == QLatin1String("cancelled") ? Kind::cancelled : Kind::invalidToken;
    const auto state = parameters.find(QStringLiteral("state"));
    const auto token = parameters.find(QStringLiteral("token"));
    if (state == parameters.end() || token == parameters.end() || !AuthAPI::isUsableToken(token->second))
        return Kind::invalidToken;
    return std::make_pair(state->second, token->second);
}

void AppleWebSignInFlow::signIn(Completion done) {
    const QString nonce = AuthAPI::randomBase64URL(32);
    // Captured in place of the flow object, which may be gone by the time the server answers; the
    // session itself must still exist when the gate delivers that answer.
    WebAuthSession* session = &m_session;
    // The browser cannot open yet, because the page address comes from the account server. The
    // nonce is used for this call alone and is not part of the result.
    offThread(
        m_network, m_gate, [nonce] { return AuthAPI::appleWebStart(nonce); },
        [session, done = std::move(done)](AuthAPI::Result<AuthAPI::AppleWebStart> start) mutable {
            if (!start.ok()) return done(start.error());
            const QUrl page(start.value().authorizeURL, QUrl::StrictMode);
            if (!page.isValid() || page.scheme().isEmpty()) return done(AuthError(Kind::server));
            // The server's answer decides which page opens; only its own or Apple's, over https.
            if (!isTrustedPage(page)) return done(AuthError(Kind::server));
            // Here the state is not made locally but taken from the page the server named. If the
            // page has none, the browser still opens, but the comparison after the redirect then
            // ends in invalidToken.
            const std::optional<QString> expectedState = GoogleSignInFlow::queryValue(QStringLiteral("state"), page);
            session->start(page, QString::fromLatin1(callbackScheme),
                           [expectedState, done = std::move(done)](WebAuthSession::Result result) {
                               if (result.outcome != WebAuthSession::Outcome::redirected)
                                   return done(fromSessionOutcome(result.outcome));
                               const auto callback = parseCallback(result.url);
                               if (!callback.ok()) return done(callback.error());
                               // Compared before the token is passed on, so a callback belonging
                               // to another attempt cannot complete this one.
                               if (!expectedState || *expectedState != callback.value().first)
                                   return done(AuthError(Kind::invalidToken));
                               done(callback.value().second);
                           });
        });
}

}  // namespace ZelkorPro
