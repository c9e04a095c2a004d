#include <Platform/ExitWatch.hpp>
#include <Platform/HttpClient.hpp>
#include <Platform/OwnProcess.hpp>
#include <Platform/SecretStore.hpp>
#include <QStringDecoder>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unistd.h>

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

    std::mutex memoryMutex;
    std::optional<QString> memoryToken;
    std::unique_ptr<Platform::ExitWatch> watch;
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
    if (!s.memoryToken) {
        if (s.watch) (void)s.watch->hand({});
        return;
    }
    const std::string payload = baseURL().toStdString() + '\n' + s.memoryToken->toStdString();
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

bool removeStaleLocked(Store& s) {
    if (!s.staleItem) return false;
    // A locked keyring would refuse anyway; asking it again and again must not prompt.
    if (!serviceAvailableLocked(s) || Platform::SecretStore::defaultCollectionLocked()) return true;
    s.staleItem = !clearItems();
    return s.staleItem;
}

}  // namespace

TokenKeeping saveToken(const QString& token) {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    if (!serviceAvailableLocked(s)) {
        // An item this run saw stays behind, out of reach.
        if (s.keyringSeen) s.staleItem = true;
        keepInMemory(s, token);
        return *(s.lastSave = TokenKeeping::memoryNoKeyring);
    }
    // One item only: an earlier token goes first, even if storing the new one fails.
    const bool cleared = clearItems();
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
    // A keyring that refuses now is asked again at the next save; until then the session
    // is kept for this run, as when no keyring answers at all.
    keepInMemory(s, token);
    return *(s.lastSave = outcome == Platform::SecretStore::StoreOutcome::locked
                              ? TokenKeeping::memoryKeyringLocked
                              : TokenKeeping::memoryNoKeyring);
}

std::optional<QString> loadToken() {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    if (auto kept = memoryToken(s)) return kept;
    if (!serviceAvailableLocked(s)) return std::nullopt;
    // An ended session is never taken up again.
    if (removeStaleLocked(s)) return std::nullopt;
    if (const auto secret = Platform::SecretStore::lookup(sessionItem())) {
        s.keyringSeen = true;
        return decodedToken(*secret);
    }
    const auto legacy = Platform::SecretStore::lookup(legacySessionItem());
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

void markStaleKeyringItem() {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    s.staleItem = true;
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
    keepInMemory(s, std::nullopt);
}

}  // namespace

void resetTokenStoreForTesting() { resetStore(false); }

void useMemoryTokenStoreForTesting() { resetStore(true); }

}  // namespace ZelkorPro::AuthAPI
