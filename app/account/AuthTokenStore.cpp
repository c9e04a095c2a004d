#include <unistd.h>

#include <Platform/ExitWatch.hpp>
#include <Platform/HttpClient.hpp>
#include <Platform/OwnProcess.hpp>
#include <Platform/SecretStore.hpp>
#include <QStringDecoder>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "AuthAPI.hpp"

namespace ZelkorPro::AuthAPI {

namespace {

using Platform::SecretStore::ItemKey;

const ItemKey& sessionItem() {
    static const ItemKey key{tokenSchema, {{"service", tokenService}, {"account", tokenAccount}}};
    return key;
}

const ItemKey& legacySessionItem() {
    static const ItemKey key{legacyTokenSchema, {{"service", legacyTokenService}, {"account", tokenAccount}}};
    return key;
}

constexpr const char* itemLabel = "Zelkor Pro session";

// Where the watcher program is: beside the running program (the build tree, or a package
// that keeps both in one folder), else where the package installs it.
const std::string& watchProgram() {
    static const std::string path = [] {
        const std::filesystem::path beside =
            std::filesystem::path(Platform::readOwnExecutable()).parent_path() / "zelkor-pro-session-watch";
        if (::access(beside.c_str(), X_OK) == 0) return beside.string();
#ifdef ZELKOR_SESSION_WATCH
        return std::string(ZELKOR_SESSION_WATCH);
#else
        return std::string("/usr/local/libexec/zelkor-pro/zelkor-pro-session-watch");
#endif
    }();
    return path;
}

// The keyring is asked anew at every call: it may come, go, lock or unlock while the
// application runs. Without a keyring that keeps it, the token lives here for this run
// only, never in a plain file, and a watcher process holds it too, to log the session
// out once this process has ended, however it ends. The memory token has a lock of its
// own, never held over a D-Bus call, so that the exit path can take it whatever the
// keyring is doing.
struct Store {
    std::mutex keyringMutex;
    bool memoryOnlyForTesting = false;
    std::optional<TokenKeeping> lastSave;
    // The keyring may still hold an item of a session that has ended: a removal it refused
    // or could not be asked for. Such an item is never read as a session.
    bool staleItem = false;
    // This run has put an item in the keyring or found one there.
    bool keyringSeen = false;
    // The last read found an item it could not read (a locked keyring): whether a session
    // is kept is not known until the keyring opens.
    bool readRefused = false;

    std::mutex memoryMutex;
    std::optional<QString> memoryToken;
    // Sessions on their way into the keyring: held by the watcher too until the save ends.
    std::vector<QString> saving;
    std::unique_ptr<Platform::ExitWatch> watch;
    // The marks of the sessions this application has sent a logout for.
    std::set<QString> endedMarks;
};

// Never destroyed: the exit hook takes the memory token while exit() runs.
Store& store() {
    static auto* instance = new Store;
    return *instance;
}

bool serviceAvailableLocked(const Store& s) {
    return !s.memoryOnlyForTesting && Platform::SecretStore::serviceAvailable();
}

// Hands the watcher what it must log out should this process end now (memory lock held).
void updateWatch(Store& s) {
    std::vector<QString> held = s.saving;
    if (s.memoryToken) held.push_back(*s.memoryToken);
    if (held.empty()) {
        if (s.watch) (void)s.watch->hand({});
        return;
    }
    std::string payload = baseURL().toStdString();
    for (const QString& token : held) payload += '\n' + token.toStdString();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!s.watch) s.watch = Platform::ExitWatch::start(watchProgram());
        if (!s.watch) return;
        if (s.watch->hand(payload)) return;
        // Gone (killed): a new one takes over.
        s.watch.reset();
    }
}

void keepInMemory(Store& s, std::optional<QString> token) {
    std::lock_guard lock(s.memoryMutex);
    s.memoryToken = std::move(token);
    updateWatch(s);
}

std::optional<QString> memoryToken(Store& s) {
    std::lock_guard lock(s.memoryMutex);
    return s.memoryToken;
}

// Text that is not UTF-8, or that could not be sent as a session, is not a token of ours.
std::optional<QString> decodedToken(const std::string& secret) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString token = decoder(QByteArrayView(secret.data(), static_cast<qsizetype>(secret.size())));
    if (decoder.hasError() || !isUsableToken(token)) return std::nullopt;
    return token;
}

// Removes the session's items under both names (keyring lock held); whether none is left.
bool clearItems() {
    const bool current = Platform::SecretStore::clear(sessionItem());
    const bool legacy = Platform::SecretStore::clear(legacySessionItem());
    return current && legacy;
}

bool keyringOpenLocked(const Store& s) {
    return serviceAvailableLocked(s) && !Platform::SecretStore::defaultCollectionLocked();
}

bool loggedOutBefore(Store& s, const QString& token) {
    std::lock_guard lock(s.memoryMutex);
    return s.endedMarks.count(sha256Base64URL(token)) != 0;
}

bool removeStaleLocked(Store& s) {
    if (!s.staleItem) return false;
    // A locked keyring would refuse anyway; asking it again and again must not prompt.
    if (!keyringOpenLocked(s)) return true;
    // An item may hold a session nobody ended (one a locked keyring hid, then replaced):
    // it is ended at the server before its only copy goes.
    for (const ItemKey* key : {&sessionItem(), &legacySessionItem()}) {
        bool refused = false;
        const auto secret = Platform::SecretStore::lookup(*key, &refused);
        if (refused) return true;
        const auto token = secret ? decodedToken(*secret) : std::nullopt;
        if (!token || loggedOutBefore(s, *token)) continue;
        const auto ended = logout(*token);
        // Unheard: kept, to be tried again; any answer of the server has settled it.
        if (!ended.ok() && ended.error().kind() == AuthError::Kind::network) return true;
        noteLoggedOut(*token);
    }
    s.staleItem = !clearItems();
    return s.staleItem;
}

// Reads the kept session (keyring lock held).
std::optional<QString> loadLocked(Store& s) {
    s.readRefused = false;
    if (!serviceAvailableLocked(s)) return std::nullopt;
    // An ended session is never taken up again.
    if (removeStaleLocked(s)) return std::nullopt;
    bool refused = false;
    if (const auto secret = Platform::SecretStore::lookup(sessionItem(), &refused)) {
        s.keyringSeen = true;
        return decodedToken(*secret);
    }
    bool legacyRefused = false;
    const auto legacy = Platform::SecretStore::lookup(legacySessionItem(), &legacyRefused);
    if (refused || legacyRefused) {
        // Not "no session": one may be there, unread, and it stays this run's to end.
        s.readRefused = true;
        s.keyringSeen = true;
        return std::nullopt;
    }
    if (!legacy) return std::nullopt;
    s.keyringSeen = true;
    auto token = decodedToken(*legacy);
    if (!token) return std::nullopt;
    // Moved, not copied: the old item goes only once the new one holds the token.
    if (Platform::SecretStore::store(sessionItem(), itemLabel, *legacy) ==
        Platform::SecretStore::StoreOutcome::stored)
        Platform::SecretStore::clear(legacySessionItem());
    return token;
}

TokenKeeping saveLocked(Store& s, const QString& token) {
    // Whatever the keyring held unread is now replaced, or stale.
    s.readRefused = false;
    if (!serviceAvailableLocked(s)) {
        // An item this run saw stays behind, out of reach.
        if (s.keyringSeen) s.staleItem = true;
        keepInMemory(s, token);
        return *(s.lastSave = TokenKeeping::memoryNoKeyring);
    }
    // A stale item's session is ended before its item goes.
    (void)removeStaleLocked(s);
    // One item only: an earlier token goes first, even if storing the new one fails.
    const bool cleared = !s.staleItem && clearItems();
    if (cleared) s.staleItem = false;
    const auto outcome = Platform::SecretStore::store(sessionItem(), itemLabel, token.toStdString());
    if (outcome == Platform::SecretStore::StoreOutcome::stored) {
        // Stored over any item under the current name; one left under the former name is
        // never read again once the current one exists.
        s.staleItem = false;
        s.keyringSeen = true;
        keepInMemory(s, std::nullopt);
        return *(s.lastSave = TokenKeeping::keyring);
    }
    if (!cleared) s.staleItem = true;
    // A keyring that refuses now is asked again once it opens; until then the session is
    // kept for this run, as when no keyring answers at all.
    keepInMemory(s, token);
    return *(s.lastSave = outcome == Platform::SecretStore::StoreOutcome::locked
                              ? TokenKeeping::memoryKeyringLocked
                              : TokenKeeping::memoryNoKeyring);
}

}  // namespace

TokenKeeping saveToken(const QString& token) {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    const TokenKeeping keeping = saveLocked(s, token);
    releaseForSave(token);
    return keeping;
}

void holdForSave(const QString& token) {
    Store& s = store();
    std::lock_guard lock(s.memoryMutex);
    s.saving.push_back(token);
    updateWatch(s);
}

void releaseForSave(const QString& token) {
    Store& s = store();
    std::lock_guard lock(s.memoryMutex);
    const auto held = std::find(s.saving.begin(), s.saving.end(), token);
    if (held == s.saving.end()) return;
    s.saving.erase(held);
    updateWatch(s);
}

std::optional<QString> loadToken() {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    if (auto kept = memoryToken(s)) return kept;
    return loadLocked(s);
}

bool keyringReadRefused() {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    return s.readRefused;
}

KeyringCatchUp catchUpWithKeyring() {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    KeyringCatchUp result;
    if (keyringOpenLocked(s)) {
        (void)removeStaleLocked(s);
        if (const auto kept = memoryToken(s); kept && s.lastSave != TokenKeeping::keyring)
            result.saved = saveLocked(s, *kept);
        else if (s.readRefused && !kept)
            result.restored = loadLocked(s);
    }
    result.staleItem = s.staleItem;
    result.readRefused = s.readRefused;
    return result;
}

void noteLoggedOut(const QString& token) {
    Store& s = store();
    std::lock_guard lock(s.memoryMutex);
    s.endedMarks.insert(sha256Base64URL(token));
}

std::vector<std::string> loggedOutMarks() {
    Store& s = store();
    std::lock_guard lock(s.memoryMutex);
    std::vector<std::string> marks;
    for (const QString& mark : s.endedMarks) marks.push_back(mark.toStdString());
    return marks;
}

std::optional<QString> heldToken() {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    if (auto kept = memoryToken(s)) return kept;
    if (!serviceAvailableLocked(s) || s.staleItem || Platform::SecretStore::defaultCollectionLocked())
        return std::nullopt;
    for (const ItemKey* key : {&sessionItem(), &legacySessionItem()})
        if (const auto secret = Platform::SecretStore::lookup(*key)) return decodedToken(*secret);
    return std::nullopt;
}

bool deleteToken() {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    s.readRefused = false;
    keepInMemory(s, std::nullopt);
    if (!serviceAvailableLocked(s)) {
        if (s.keyringSeen) s.staleItem = true;
        return !s.staleItem;
    }
    s.staleItem = !clearItems();
    if (!s.staleItem) s.keyringSeen = false;
    return !s.staleItem;
}

bool staleKeyringItem() {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    return s.staleItem;
}

void markStaleKeyringItem(const std::vector<std::string>& loggedOut) {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    s.staleItem = true;
    std::lock_guard memory(s.memoryMutex);
    for (const std::string& mark : loggedOut) s.endedMarks.insert(QString::fromStdString(mark));
}

bool removeStaleKeyringItem() {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    return removeStaleLocked(s);
}

TokenKeeping tokenKeeping() {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    if (s.lastSave) return *s.lastSave;
    return serviceAvailableLocked(s) ? TokenKeeping::keyring : TokenKeeping::memoryNoKeyring;
}

std::optional<QString> takeMemoryOnlyToken() {
    Store& s = store();
    std::lock_guard lock(s.memoryMutex);
    auto token = std::move(s.memoryToken);
    s.memoryToken.reset();
    updateWatch(s);
    return token;
}

std::optional<QString> endMemoryOnlySession(std::chrono::milliseconds limit) {
    Store& s = store();
    std::lock_guard lock(s.memoryMutex);
    auto token = std::move(s.memoryToken);
    s.memoryToken.reset();
    if (!token) return std::nullopt;
    if (s.watch) {
        const bool acted = s.watch->finish(limit);
        s.watch.reset();
        if (acted) return std::nullopt;
    }
    return token;
}

WatchCheck checkWatch() {
    Store& s = store();
    std::lock_guard lock(s.memoryMutex);
    WatchCheck check;
    if (!s.watch) return check;
    const std::optional<int> status = s.watch->ended();
    if (!status) return check;
    s.watch.reset();
    // Ended by itself: it acted on what it held (exit 0 once the server heard it).
    if (*status >= 0 && s.memoryToken) {
        check.endedSession = std::exchange(s.memoryToken, std::nullopt);
        check.loggedOut = *status == 0;
    }
    // Killed, or holding sessions still on their way: a new one takes over.
    updateWatch(s);
    return check;
}

void prepareExitLogout() {
    (void)store();
    (void)baseURL();
    (void)watchProgram();
    Platform::initialiseHttp();
}

namespace {

void resetStore(bool memoryOnly) {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    s.memoryOnlyForTesting = memoryOnly;
    s.lastSave.reset();
    s.staleItem = false;
    s.keyringSeen = false;
    s.readRefused = false;
    {
        std::lock_guard memory(s.memoryMutex);
        s.endedMarks.clear();
        s.saving.clear();
    }
    keepInMemory(s, std::nullopt);
}

}  // namespace

std::optional<long> watcherPidForTesting() {
    Store& s = store();
    std::lock_guard lock(s.memoryMutex);
    if (!s.watch) return std::nullopt;
    return static_cast<long>(s.watch->pid());
}

void resetTokenStoreForTesting() { resetStore(false); }

void useMemoryTokenStoreForTesting() { resetStore(true); }

}  // namespace ZelkorPro::AuthAPI
