#include <Platform/HttpClient.hpp>
#include <Platform/SecretStore.hpp>
#include <QStringDecoder>
#include <mutex>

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

// The keyring is asked anew at every call: it may come, go, lock or unlock while the
// application runs. Without a keyring that keeps it, the token lives here for this run
// only, never in a plain file. The memory token has a lock of its own, never held over a
// D-Bus call, so that the exit path can take it whatever the keyring is doing.
struct Store {
    std::mutex keyringMutex;
    bool memoryOnlyForTesting = false;
    std::optional<TokenKeeping> lastSave;

    std::mutex memoryMutex;
    std::optional<QString> memoryToken;
};

// Never destroyed: the exit hook takes the memory token while exit() runs.
Store& store() {
    static auto* instance = new Store;
    return *instance;
}

bool serviceAvailableLocked(const Store& s) {
    return !s.memoryOnlyForTesting && Platform::SecretStore::serviceAvailable();
}

void keepInMemory(Store& s, std::optional<QString> token) {
    std::lock_guard lock(s.memoryMutex);
    s.memoryToken = std::move(token);
}

std::optional<QString> memoryToken(Store& s) {
    std::lock_guard lock(s.memoryMutex);
    return s.memoryToken;
}

// Text that is not UTF-8 is not a token of ours.
std::optional<QString> decodedToken(const std::string& secret) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString token = decoder(QByteArrayView(secret.data(), static_cast<qsizetype>(secret.size())));
    if (decoder.hasError()) return std::nullopt;
    return token;
}

}  // namespace

TokenKeeping saveToken(const QString& token) {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    if (!serviceAvailableLocked(s)) {
        keepInMemory(s, token);
        return *(s.lastSave = TokenKeeping::memoryNoKeyring);
    }
    // One item only: an earlier token goes first, even if storing the new one fails.
    Platform::SecretStore::clear(sessionItem());
    Platform::SecretStore::clear(legacySessionItem());
    const auto outcome = Platform::SecretStore::store(sessionItem(), itemLabel, token.toStdString());
    if (outcome == Platform::SecretStore::StoreOutcome::stored) {
        keepInMemory(s, std::nullopt);
        return *(s.lastSave = TokenKeeping::keyring);
    }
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
    if (const auto secret = Platform::SecretStore::lookup(sessionItem())) return decodedToken(*secret);
    const auto legacy = Platform::SecretStore::lookup(legacySessionItem());
    if (!legacy) return std::nullopt;
    auto token = decodedToken(*legacy);
    if (!token) return std::nullopt;
    // Moved, not copied: the old item goes only once the new one holds the token.
    if (Platform::SecretStore::store(sessionItem(), itemLabel, *legacy) ==
        Platform::SecretStore::StoreOutcome::stored)
        Platform::SecretStore::clear(legacySessionItem());
    return token;
}

void deleteToken() {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    keepInMemory(s, std::nullopt);
    if (!serviceAvailableLocked(s)) return;
    Platform::SecretStore::clear(sessionItem());
    Platform::SecretStore::clear(legacySessionItem());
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
    return token;
}

void prepareExitLogout() {
    (void)store();
    (void)baseURL();
    Platform::initialiseHttp();
}

namespace {

void resetStore(bool memoryOnly) {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    s.memoryOnlyForTesting = memoryOnly;
    s.lastSave.reset();
    keepInMemory(s, std::nullopt);
}

}  // namespace

void resetTokenStoreForTesting() { resetStore(false); }

void useMemoryTokenStoreForTesting() { resetStore(true); }

}  // namespace ZelkorPro::AuthAPI
