#pragma once

#include <BaseKit/Cancellation.hpp>
#include <BaseKit/Product.hpp>
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

/// The client of the account server's `/api/auth/` endpoints, the session token store and
/// the one-time value generators of the sign-in flows. Every network operation blocks its
/// calling thread for at most the 20 s time-out and must not run on the GUI thread.
namespace ZelkorPro::AuthAPI {

struct User {
    QString id;
    std::optional<QString> email;
    std::optional<QString> displayName;

    friend bool operator==(const User&, const User&) = default;
};

struct SessionResponse {
    QString token;
    User user;
    bool isNew = false;
};

struct MeResponse {
    User user;
    QStringList providers;
};

struct AppleWebStart {
    QString authorizeURL;
};

/// Every failure of the account operations and of the sign-in flows.
class AuthError {
public:
    enum class Kind {
        tooSoon,
        rateLimited,
        invalidEmail,
        invalidCode,
        unauthorized,
        invalidToken,
        mailFailed,
        notConfigured,
        network,
        server,
        cancelled,
    };

    AuthError(Kind kind = Kind::server, std::int64_t retryAfter = 0)  // NOLINT: a Kind reads as an error
        : m_kind(kind), m_retryAfter(kind == Kind::tooSoon || kind == Kind::rateLimited ? retryAfter : 0) {}

    Kind kind() const { return m_kind; }
    /// Seconds to wait; meaningful for tooSoon and rateLimited only.
    std::int64_t retryAfter() const { return m_retryAfter; }
    /// The user text in the interface language; absent for `cancelled`.
    std::optional<QString> errorDescription() const;

    friend bool operator==(const AuthError&, const AuthError&) = default;

private:
    Kind m_kind;
    std::int64_t m_retryAfter;
};

/// A value or the error that stopped the operation.
template <typename T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}  // NOLINT: implicit on purpose
    Result(AuthError error) : m_value(error) {}     // NOLINT
    Result(AuthError::Kind kind) : m_value(AuthError(kind)) {}  // NOLINT

    bool ok() const { return std::holds_alternative<T>(m_value); }
    const T& value() const { return std::get<T>(m_value); }
    const AuthError& error() const { return std::get<AuthError>(m_value); }

private:
    std::variant<T, AuthError> m_value;
};

/// Operations whose answer body is ignored.
struct Done {};

/// The account server's base address: https scheme and host, no trailing slash. A build
/// setting; tests point it at a loopback server with `setBaseURL`.
QString baseURL();
void setBaseURL(const QString& base);

/// The user record as stored by the account identity: "id" always, "email" and
/// "display_name" only when present.
QJsonObject encodeUser(const User& user);
std::optional<User> decodeUser(const QJsonObject& object);

/// Whether `token` can be a session token: it goes into an Authorization header as it is,
/// so it must be non-empty, free of control characters (CR, LF, NUL...) and of the
/// leading or trailing blanks a header's reader strips.
bool isUsableToken(const QString& token);

/// The error of an unsuccessful answer (pure).
AuthError mapError(long status, const QByteArray& body);

/// The generic request: `body` pairs become a compact JSON object; an absent token sends no
/// Authorization header. Gives the body of a 2xx answer.
Result<QByteArray> request(const QString& path, const QByteArray& method,
                           const std::optional<std::map<QString, QString>>& body,
                           const std::optional<QString>& token,
                           const BaseKit::CancellationToken& cancel = {});

Result<MeResponse> me(const QString& token, const BaseKit::CancellationToken& cancel = {});
Result<Done> sendEmailCode(const QString& email, const QString& lang,
                           const BaseKit::CancellationToken& cancel = {});
Result<SessionResponse> verifyEmailCode(const QString& email, const QString& code,
                                        const BaseKit::CancellationToken& cancel = {});
Result<SessionResponse> signInWithGoogle(const QString& idToken, const QString& nonce,
                                         const BaseKit::CancellationToken& cancel = {});
Result<AppleWebStart> appleWebStart(const QString& nonce, const BaseKit::CancellationToken& cancel = {});
Result<Done> logout(const QString& token, const BaseKit::CancellationToken& cancel = {});
/// Whether the answer to a logout says the session has ended: done, or the server no
/// longer knows the token (401). A server error, an overloaded or rate-limiting server, a
/// gateway's error page, and no answer at all say nothing of the session: it may still be
/// valid, and the logout is to be sent again.
bool logoutSettled(const Result<Done>& answer);
Result<Done> deleteAccount(const QString& token, const BaseKit::CancellationToken& cancel = {});

// --- Session token store ------------------------------------------------------------

/// The Secret Service item's schema and attributes, named after the product.
inline const std::string tokenSchema = std::string(BaseKit::productIdentifier) + ".Session";
inline const std::string tokenService = std::string(BaseKit::productIdentifier) + ".session";
inline constexpr const char* tokenAccount = "token";
/// Where the product kept the session under its former name; a session found there is moved.
inline constexpr const char* legacyTokenSchema = "com.ostrival.vexlan.Session";
inline constexpr const char* legacyTokenService = "com.ostrival.vexlan.session";

/// Where the session token is kept.
enum class TokenKeeping {
    /// In the keyring: it outlives this run.
    keyring,
    /// In memory for this run only, because no Secret Service answers.
    memoryNoKeyring,
    /// In memory for this run only, because the keyring is locked and refused it.
    memoryKeyringLocked,
};

/// Keeps a session this run's sign-in made, replacing the sessions this run owned before
/// (made here, or handed at start) and no other: an item another run made is never
/// touched. Asks the keyring afresh, and may let it prompt once (a sign-in is the user's
/// doing); where no Secret Service answers, it has no default keyring, or it refuses (a
/// locked or unusable keyring), the token is kept in memory for this run only, and a
/// watcher process logs that session out once this process has ended. The result says
/// where it went. Blocks on D-Bus: not on the GUI thread.
TokenKeeping saveToken(const QString& token);
/// Has the watcher hold `token` from now until its save ends (the save releases it), so
/// that a process ending while the keyring takes its time leaves no session behind.
/// Never waits for the keyring.
void holdForSave(const QString& token);
/// Ends the hold of a token whose save will not happen.
void releaseForSave(const QString& token);
/// This run's memory-only token, else the keyring's: the newest session item that no run
/// has ended, which becomes this run's (handed at start). One found without marks, or
/// under the former product name, is moved into a marked item. Never prompts.
std::optional<QString> loadToken();
/// Whether the last read found an item it could not read (a locked keyring): whether a
/// session is kept is then unknown.
bool keyringReadRefused();
/// What an opened keyring allowed: a stale item removed (its session logged out first
/// unless this application already did), a save it had refused done again, an unread
/// session read, ended sessions read. Nothing is asked of a keyring that is locked or has
/// no default collection, so it never prompts.
struct KeyringCatchUp {
    bool staleItem = false;
    bool readRefused = false;
    /// Where the memory-only session went, when it was saved again.
    std::optional<TokenKeeping> saved;
    /// The session read once its keyring opened.
    std::optional<QString> restored;
    /// Sessions signed out before whose logout no server confirmed, now readable.
    std::vector<QString> ended;
    /// Whether the keyring was open to read them: any other unconfirmed one is gone.
    bool endedRead = false;
};
KeyringCatchUp catchUpWithKeyring();
/// Tells the store a logout was sent for `token`, so that its stale item is removed
/// without a second one. Never waits for the keyring.
void noteLoggedOut(const QString& token);
/// The marks (SHA-256) of the sessions logged out, for a later run to know them.
std::vector<std::string> loggedOutMarks();
/// The marks of the items still to be removed, for a later run to know them.
std::vector<std::string> staleMarks();
/// The session this run holds now, as `loadToken` reads it but moving nothing and never
/// prompting: only an item this run owns, in an unlocked keyring.
std::optional<QString> heldToken();
/// Ends `token` here: forgets it in memory and removes its item, if this run owns it; an
/// item of another run's session is left alone. False when its item may still be there (it
/// is then stale). For a session the server ended or confirmed ending.
bool deleteToken(const QString& token);
/// Forgets every session this run owns and removes their items (tests). False when an
/// item may still be there.
bool deleteToken();
/// A sign-out whose logout is on its way: the session is no longer this run's to act with,
/// but its token stays where it was kept (its keyring item marked ended, or in memory
/// and held by the watcher where no item holds it) until `endConfirmed`.
/// True when a keyring item holds it (a later run can end it), false when only this run
/// does.
bool endToken(const QString& token);
/// The server answered the logout of `token`: its item goes.
void endConfirmed(const QString& token);
/// At start: the sessions signed out by an earlier run whose logout no server confirmed
/// (their items marked ended, or named by `unconfirmed`), as far as an open keyring lets
/// them be read; they become this run's to end. Never prompts.
struct EndedSessions {
    std::vector<QString> tokens;
    /// Whether the keyring was open to read them: any other of `unconfirmed` is gone.
    bool read = false;
};
EndedSessions takeEndedSessions(const std::vector<std::string>& unconfirmed);
/// The user asked for the keyring to be unlocked: its dialog is shown. Whether it is open.
bool unlockKeyring();
/// Where the last save put the token; before any save, where one would go now.
TokenKeeping tokenKeeping();
/// Whether the keyring may still hold the item of a session that has ended.
bool staleKeyringItem();
/// Tells the store that an earlier run left stale items (before the first load): those
/// named by `stale`, else any from before the marks.
void markStaleKeyringItem(const std::vector<std::string>& loggedOut = {}, const std::vector<std::string>& stale = {});
/// Removes a stale item if the keyring answers and is unlocked; whether one is still
/// stale. Never prompts.
bool removeStaleKeyringItem();
/// Whether the watcher program is missing (a relocated install): a session kept in memory
/// then stays valid at the server after a crash or a kill, until it expires.
bool sessionWatcherMissing();
/// Hands over the token kept in memory for this run, once: the caller ends that session.
/// Never waits for the keyring.
std::optional<QString> takeMemoryOnlyToken();
/// Ends this run's memory-only sessions (the one kept, those signed out unheard), once:
/// the watcher logs them out, waited for at most `limit`. Gives the tokens back only when
/// no watcher could do it, for the caller to log them out itself. Never waits for the
/// keyring.
std::vector<QString> endMemoryOnlySession(std::chrono::milliseconds limit);
/// Notes, by mark only, sessions whose ending the server has not confirmed and that nobody
/// will try to end any more (a quit with no watcher), for the next start to say so.
void noteUnconfirmedEndings(const std::vector<QString>& tokens);
/// What the notes of earlier runs' endings say. Notes of a watcher that has ended are
/// taken (removed): they are said by this run.
struct EndingNotes {
    /// A watcher of an earlier run is still trying to end a session.
    bool pending = false;
    /// An earlier run's ending was never confirmed, and nobody is trying any more.
    bool lost = false;
};
EndingNotes readEndingNotes();
/// What looking at the session's watcher found.
struct WatchCheck {
    /// The session the watcher ended on its own (told to end with the desktop session):
    /// this run no longer holds it.
    std::optional<QString> endedSession;
    /// Whether the watcher's logout reached the server.
    bool loggedOut = false;
    /// Sign-outs the watcher's logout settled.
    std::vector<QString> confirmed;
};
/// Looks at the watcher without waiting for it: a watcher that is gone (killed) is replaced
/// by a new one handed what it held; one that ended on its own gives its session back as
/// ended. Never waits for the keyring.
WatchCheck checkWatch();
/// The descriptor that becomes readable the moment the watcher ends; -1 while none runs.
int watchDescriptor();
/// Makes what a logout at the process's exit needs (the token store, the account server's
/// address, the HTTP library), so that a hook registered afterwards runs before exit()
/// tears any of it down.
void prepareExitLogout();
/// Tests: the process id of the session's watcher, none while there is none.
std::optional<long> watcherPidForTesting();
/// Tests: forget the memory-only token and ask for the Secret Service again.
void resetTokenStoreForTesting();
/// Tests: keep tokens in memory as if no Secret Service answered, so that no test writes
/// into the keyring of the machine it runs on.
void useMemoryTokenStoreForTesting();

// --- One-time values ----------------------------------------------------------------

/// RFC 4648 section 5 without padding.
QString base64URL(const QByteArray& bytes);
/// `byteCount` bytes from the system's secure generator, base64url-encoded. A failing
/// generator stops the program rather than hand out a predictable value.
QString randomBase64URL(int byteCount);
/// SHA-256 of the text's UTF-8 bytes, base64url-encoded (43 characters): RFC 7636's S256.
QString sha256Base64URL(const QString& text);

/// Whether the application may send to or trust `url`: a well-formed address the HTTP
/// client accepts (https, or plain http to the loopback interface for local servers).
bool isAllowedServiceUrl(const QUrl& url);

}  // namespace ZelkorPro::AuthAPI
