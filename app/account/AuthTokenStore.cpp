#include "AuthAPI.hpp"

#include <Platform/SecretStore.hpp>

#include <QStringDecoder>

#include <mutex>

namespace ZelkorPro::AuthAPI {

namespace {

const Platform::SecretStore::ItemKey& sessionItem() {
    static const Platform::SecretStore::ItemKey key{"com.ostrival.vexlan.Session",
                                                    {{"service", tokenService}, {"account", tokenAccount}}};
    return key;
}

// Whether a Secret Service answered, asked once, and whether it refused to keep a token;
// without a keyring that keeps it the token lives here for this run only: never in a plain
// file.
struct Store {
    std::mutex mutex;
    std::optional<bool> serviceAvailable;
    std::optional<TokenKeeping> refused;
    std::optional<QString> memoryToken;
};

Store& store() {
    static Store instance;
    return instance;
}

bool serviceAvailableLocked(Store& s) {
    if (!s.serviceAvailable) s.serviceAvailable = Platform::SecretStore::serviceAvailable();
    return *s.serviceAvailable && !s.refused;
}

TokenKeeping keepingLocked(Store& s) {
    if (serviceAvailableLocked(s)) return TokenKeeping::keyring;
    return s.refused.value_or(TokenKeeping::memoryNoKeyring);
}

}  // namespace

TokenKeeping saveToken(const QString& token) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (!serviceAvailableLocked(s)) {
        s.memoryToken = token;
        return keepingLocked(s);
    }
    // One item only: an earlier token goes first, even if storing the new one fails.
    Platform::SecretStore::clear(sessionItem());
    const auto outcome = Platform::SecretStore::store(sessionItem(), "Zelkor Pro session", token.toStdString());
    if (outcome == Platform::SecretStore::StoreOutcome::stored) return TokenKeeping::keyring;
    // A locked or otherwise unusable keyring refuses for as long as it stays so: asking the
    // user to try again cannot help. The session is kept for this run, as when no keyring
    // answers at all.
    s.refused = outcome == Platform::SecretStore::StoreOutcome::locked ? TokenKeeping::memoryKeyringLocked
                                                                      : TokenKeeping::memoryNoKeyring;
    s.memoryToken = token;
    return *s.refused;
}

std::optional<QString> loadToken() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (!serviceAvailableLocked(s)) return s.memoryToken;
    const auto secret = Platform::SecretStore::lookup(sessionItem());
    if (!secret) return std::nullopt;
    // Text that is not UTF-8 is not a token of ours.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString token = decoder(QByteArrayView(secret->data(), static_cast<qsizetype>(secret->size())));
    if (decoder.hasError()) return std::nullopt;
    return token;
}

void deleteToken() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.memoryToken.reset();
    if (!serviceAvailableLocked(s)) return;
    Platform::SecretStore::clear(sessionItem());
}

TokenKeeping tokenKeeping() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return keepingLocked(s);
}

void resetTokenStoreForTesting() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.serviceAvailable.reset();
    s.refused.reset();
    s.memoryToken.reset();
}

void useMemoryTokenStoreForTesting() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.serviceAvailable = false;
    s.refused.reset();
    s.memoryToken.reset();
}

}  // namespace ZelkorPro::AuthAPI
