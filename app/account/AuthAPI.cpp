/*
 * Talks JSON over HTTP with the account server and turns each answer into a typed value or an
 * AuthError. An endpoint function picks the path and method, and `exchange` checks the address and
 * token, sends, and maps a non-2xx status through `mapError`. A decoder then shapes the body, or
 * `ignoringBody` drops it. No session is kept here: the caller passes the token to each call that
 * needs one. The state shared between threads is the base address, read and replaced under one
 * mutex.
 */
#include "AuthAPI.hpp"

#include "AppBuildInfo.hpp"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <Platform/HttpClient.hpp>

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace ZelkorPro::AuthAPI {

namespace {

// A function-local static is built on first use, and C++ makes that thread-safe, so the lock works
// even for a caller running during static initialization.
std::mutex& baseMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hand the reference out only while holding `baseMutex()`. The build's address is read once, on
// the first call; after that the stored value is whatever `setBaseURL` last put there.
QString& baseStorage() {
    static QString base = AppBuildInfo::accountApiBase();
    return base;
}

constexpr std::chrono::milliseconds requestTimeout{20'000};
// Seconds assumed when an error answer gives no usable `retry_after`: the body is not a JSON
// object, or the field is missing or not a whole number.
constexpr std::int64_t defaultRetryAfter = 60;
// A server asking for more than a day, or for a negative wait, would leave the form
// locked for good; such values are brought back into this range.
constexpr std::int64_t longestRetryAfter = 24 * 60 * 60;

// The lookup happens at each call, so a text follows the translator installed at that moment. The
// English literal is part of the lookup key: rewording one loses its translations until they are
// updated too.
QString text(const char* key) { return QCoreApplication::translate("AuthAPI", key); }

// An absent field and a JSON null both read as nullopt and leave `valid` alone; a value of another
// type clears it. `valid` is never set to true here, so the caller starts it as true and can share
// one flag among several fields.
std::optional<QString> optionalString(const QJsonObject& object, const char* key, bool& valid) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) {
        valid = false;
        return std::nullopt;
    }
    return value.toString();
}

// An empty body, malformed JSON and a top-level array all give nullopt, so callers have a single
// failure to handle.
std::optional<QJsonObject> parseObject(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

std::optional<SessionResponse> decodeSession(const QByteArray& body) {
    const auto object = parseObject(body);
    if (!object) return std::nullopt;
    const QJsonValue token = object->value(QLatin1String("token"));
    const QJsonValue user = object->value(QLatin1String("user"));
    const QJsonValue isNew = object->value(QLatin1String("is_new"));
    // A token that cannot be sent back could be neither used nor logged out.
    if (!token.isString() || !isUsableToken(token.toString()) || !user.isObject() || !isNew.isBool())
        return std::nullopt;
    auto decoded = decodeUser(user.toObject());
    if (!decoded) return std::nullopt;
    return SessionResponse{token.toString(), std::move(*decoded), isNew.toBool()};
}

std::optional<MeResponse> decodeMe(const QByteArray& body) {
    const auto object = parseObject(body);
    if (!object) return std::nullopt;
    const QJsonValue user = object->value(QLatin1String("user"));
    const QJsonValue providers = object->value(QLatin1String("providers"));
    if (!user.isObject() || !providers.isArray()) return std::nullopt;
    auto decoded = decodeUser(user.toObject());
    if (!decoded) return std::nullopt;
    MeResponse me{std::move(*decoded), {}};
    // One entry that is not a string rejects the whole answer instead of being skipped; an empty
    // list is accepted.
    for (const QJsonValue& provider : providers.toArray()) {
        if (!provider.isString()) return std::nullopt;
        me.providers.append(provider.toString());
    }
    return me;
}

// One exchange with the account server; the body of a 2xx answer or the mapped error.
Result<QByteArray> exchange(const QString& path, const QByteArray& method, const QByteArray* jsonBody,
                            const std::optional<QString>& token, const BaseKit::CancellationToken& cancel) {
    // Copied once, so the address checked below is the one sent even if `setBaseURL` runs
    // meanwhile. The parts are simply joined, so `path` has to begin with a slash.
    const QString address = baseURL() + path;
    // Strict parsing makes a malformed address invalid instead of quietly repairing it, and the
    // next check then refuses it.
    const QUrl url(address, QUrl::StrictMode);
    // Session tokens and codes go to the account server over https only.
    if (!isAllowedServiceUrl(url)) return AuthError::Kind::server;

    // A token that would end the header or add one never leaves.
    if (token && !isUsableToken(*token)) return AuthError::Kind::invalidToken;

    Platform::HttpRequest request;
    request.url = address.toStdString();
    request.method = method.toStdString();
    request.totalTimeout = requestTimeout;
    if (token) request.headers.emplace_back("Authorization", "Bearer " + token->toStdString());
    if (jsonBody) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = jsonBody->toStdString();
    }
    // Blocks while the callback lets the client poll for cancellation. This function never returns
    // `cancelled`: every exchange without an answer becomes `network`, so a caller that must tell
    // the two apart has to look at its own cancellation token.
    const Platform::HttpResponse response = Platform::performHttp(request, [&cancel] { return cancel.isCancelled(); });
    if (!response.received()) return AuthError::Kind::network;
    const QByteArray body = QByteArray::fromStdString(response.body);
    if (response.status >= 200 && response.status <= 299) return body;
    return mapError(response.status, body);
}

// `decode` runs only on a successful answer. When it gives nullopt, a 2xx answer with an
// unexpected body is reported as a `server` error.
template <typename T, typename Decode>
Result<T> decoded(const Result<QByteArray>& answer, Decode decode) {
    if (!answer.ok()) return answer.error();
    auto value = decode(answer.value());
    if (!value) return AuthError::Kind::server;
    return std::move(*value);
}

Result<Done> ignoringBody(const Result<QByteArray>& answer) {
    if (!answer.ok()) return answer.error();
    return Done{};
}

}  // namespace

std::optional<QString> AuthError::errorDescription() const {
    switch (m_kind) {
    case Kind::tooSoon:
        // The placeholder is replaced as plain text, not by printf, so a translation must keep
        // `%lld` exactly. A wait of 45 reads "Please wait 45s before requesting another code."
        return text("Please wait %llds before requesting another code.").replace(QLatin1String("%lld"), QString::number(m_retryAfter));
    case Kind::rateLimited: return text("Too many attempts. Try again later.");
    case Kind::invalidEmail: return text("Enter a valid email address.");
    case Kind::invalidCode: return text("That code is wrong or has expired. Request a new one.");
    case Kind::unauthorized: return text("Your session has expired. Please sign in again.");
    case Kind::invalidToken: return text("Sign-in could not be verified. Please try again.");
    case Kind::mailFailed: return text("We couldn't send the email. Please try again.");
    case Kind::notConfigured: return text("Sign-in isn't available right now.");
    case Kind::network: return text("Can't reach the server. Check your connection.");
    case Kind::server: return text("Something went wrong on our side. Please try again.");
    case Kind::cancelled: return std::nullopt;
    }
    return std::nullopt;
}

QString baseURL() {
    std::lock_guard lock(baseMutex());
    return baseStorage();
}

// Takes effect for exchanges that start afterwards; one already running keeps the address it
// copied.
void setBaseURL(const QString& base) {
    std::lock_guard lock(baseMutex());
    baseStorage() = base;
}

bool isUsableToken(const QString& token) {
    // The empty test must come first, because `front()` and `back()` need at least one character.
    // Blanks inside the token are allowed: "a b" passes, " ab" does not.
    if (token.isEmpty() || token.front().isSpace() || token.back().isSpace()) return false;
    // The category test adds the controls from U+0080 to U+009F, which the two numeric tests let
    // through.
    return std::none_of(token.cbegin(), token.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control;
    });
}

// Uses the same keys that `decodeUser` reads, so a stored record and the server's user object
// share one decoder. Renaming a key here would make records already stored unreadable or
// incomplete.
QJsonObject encodeUser(const User& user) {
    QJsonObject object{{QStringLiteral("id"), user.id}};
    if (user.email) object.insert(QStringLiteral("email"), *user.email);
    if (user.displayName) object.insert(QStringLiteral("display_name"), *user.displayName);
    return object;
}

std::optional<User> decodeUser(const QJsonObject& object) {
    const QJsonValue id = object.value(QLatin1String("id"));
    if (!id.isString()) return std::nullopt;
    bool valid = true;
    User user{id.toString(), optionalString(object, "email", valid), optionalString(object, "display_name", valid)};
    if (!valid) return std::nullopt;
    return user;
}

// `invalid_email` and `invalid_code` decide the kind under any status; the other codes count only
// with their own status. So 502 with `mail_failed` gives `mailFailed`, while 502 with a gateway's
// HTML page gives `server`.
AuthError mapError(long status, const QByteArray& body) {
    std::optional<QString> code;
    std::int64_t retryAfter = defaultRetryAfter;
    if (const auto object = parseObject(body)) {
        const QJsonValue error = object->value(QLatin1String("error"));
        if (error.isString()) code = error.toString();
        const QJsonValue retry = object->value(QLatin1String("retry_after"));
        // Only a whole number counts; 12.5 or "12" read as absent.
        if (retry.isDouble()) {
            const double seconds = retry.toDouble();
            // The range test has to precede the cast, since converting a double that does not fit
            // the integer is undefined. Then 0 and -5 become 1, 100000 becomes 86400, and 1e16 is
            // ignored, leaving 60.
            if (std::isfinite(seconds) && std::trunc(seconds) == seconds && std::abs(seconds) < 9.0e15)
                retryAfter = std::clamp<std::int64_t>(static_cast<std::int64_t>(seconds), 1, longestRetryAfter);
        }
    }
    // An empty optional compares unequal to any text, so a missing code needs no test of its own
    // here or below.
    if (code == QLatin1String("invalid_email")) return AuthError::Kind::invalidEmail;
    if (code == QLatin1String("invalid_code")) return AuthError::Kind::invalidCode;
    switch (status) {
    case 401:
        return code == QLatin1String("invalid_token") ? AuthError::Kind::invalidToken : AuthError::Kind::unauthorized;
    case 429:
        return AuthError(code == QLatin1String("too_soon") ? AuthError::Kind::tooSoon : AuthError::Kind::rateLimited,
                         retryAfter);
    case 502:
        return code == QLatin1String("mail_failed") ? AuthError::Kind::mailFailed : AuthError::Kind::server;
    case 503: return AuthError::Kind::notConfigured;
    default: return AuthError::Kind::server;
    }
}

Result<QByteArray> request(const QString& path, const QByteArray& method,
                           const std::optional<std::map<QString, QString>>& body,
                           const std::optional<QString>& token, const BaseKit::CancellationToken& cancel) {
    // An absent body and an empty map differ: the first sends no body and no Content-Type, the
    // second sends `{}`.
    if (!body) return exchange(path, method, nullptr, token, cancel);
    QJsonObject object;
    for (const auto& [key, value] : *body) object.insert(key, value);
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return exchange(path, method, &json, token, cancel);
}

Result<MeResponse> me(const QString& token, const BaseKit::CancellationToken& cancel) {
    return decoded<MeResponse>(exchange(QStringLiteral("/api/auth/me"), "GET", nullptr, token, cancel), decodeMe);
}

// The address goes out as given; trimming and validating it is left to the caller.
Result<Done> sendEmailCode(const QString& email, const QString& lang,
                           const BaseKit::CancellationToken& cancel) {
    return ignoringBody(request(QStringLiteral("/api/auth/email/send"), "POST",
                                std::map<QString, QString>{{QStringLiteral("email"), email}, {QStringLiteral("lang"), lang}},
                                std::nullopt, cancel));
}

Result<SessionResponse> verifyEmailCode(const QString& email, const QString& code,
                                        const BaseKit::CancellationToken& cancel) {
    return decoded<SessionResponse>(
        request(QStringLiteral("/api/auth/email/verify"), "POST",
                std::map<QString, QString>{{QStringLiteral("email"), email}, {QStringLiteral("code"), code}},
                std::nullopt, cancel),
        decodeSession);
}

Result<SessionResponse> signInWithGoogle(const QString& idToken, const QString& nonce,
                                         const BaseKit::CancellationToken& cancel) {
    return decoded<SessionResponse>(
        request(QStringLiteral("/api/auth/google"), "POST",
                std::map<QString, QString>{{QStringLiteral("id_token"), idToken}, {QStringLiteral("nonce"), nonce}},
                std::nullopt, cancel),
        decodeSession);
}

// Values go in the query, not in a JSON body, so this calls `exchange` directly. Text from
// `randomBase64URL` fits, as it holds only letters, digits, "-" and "_"; a "&" or "#" would alter
// the address.
Result<AppleWebStart> appleWebStart(const QString& nonce, const BaseKit::CancellationToken& cancel) {
    // The nonce is base64url text and goes into the query as it is.
    return decoded<AppleWebStart>(
        exchange(QStringLiteral("/api/auth/apple/web/start?nonce=") + nonce, "GET", nullptr, std::nullopt, cancel),
        [](const QByteArray& body) -> std::optional<AppleWebStart> {
            const auto object = parseObject(body);
            if (!object) return std::nullopt;
            const QJsonValue url = object->value(QLatin1String("authorize_url"));
            if (!url.isString()) return std::nullopt;
            return AppleWebStart{url.toString()};
        });
}

Result<Done> logout(const QString& token, const BaseKit::CancellationToken& cancel) {
    return ignoringBody(exchange(QStringLiteral("/api/auth/logout"), "POST", nullptr, token, cancel));
}

// `exchange` also answers `invalidToken` without sending anything when the token is unusable, so
// such a token counts as settled too.
bool logoutSettled(const Result<Done>& answer) {
    if (answer.ok()) return true;
    const AuthError::Kind kind = answer.error().kind();
    return kind == AuthError::Kind::unauthorized || kind == AuthError::Kind::invalidToken;
}

Result<Done> deleteAccount(const QString& token, const BaseKit::CancellationToken& cancel) {
    return ignoringBody(exchange(QStringLiteral("/api/auth/account"), "DELETE", nullptr, token, cancel));
}

// The single byte 0xFF gives "_w", where ordinary base64 would give "/w==".
QString base64URL(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomBase64URL(int byteCount) {
    if (byteCount < 0) std::abort();
    QByteArray bytes(byteCount, '\0');
    // `RAND_bytes` reports success only as 1 and may fail with 0 or -1, so a plain truth test
    // would take -1 for success. Without padding, 16 bytes become 22 characters and 32 become 43.
    if (byteCount > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), byteCount) != 1) std::abort();
    return base64URL(bytes);
}

QString sha256Base64URL(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(utf8.constData()), static_cast<size_t>(utf8.size()), digest);
    // The explicit length matters, because a digest may contain zero bytes; the array is copied
    // out of the local buffer while being encoded.
    return base64URL(QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH));
}

bool isAllowedServiceUrl(const QUrl& url) {
    // The rule is applied to the fully encoded form, so an international host name is judged in
    // its ASCII spelling.
    return url.isValid() && Platform::isAllowedHttpUrl(url.toString(QUrl::FullyEncoded).toStdString());
}

}  // namespace ZelkorPro::AuthAPI
