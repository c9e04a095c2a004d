// libsecret's GLib headers must come before Qt's keyword macros.
#include <libsecret/secret.h>

#include "AuthAPI.hpp"

#include <mutex>

namespace ZelkorPro::AuthAPI {

namespace {

const SecretSchema* sessionSchema() {
    static const SecretSchema schema = {
        "com.ostrival.vexlan.Session",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Whether a Secret Service answered, asked once; without one the token lives here for
// this run only: never in a plain file.
struct Store {
    std::mutex mutex;
    std::optional<bool> serviceAvailable;
    std::optional<QString> memoryToken;
};

Store& store() {
    static Store instance;
    return instance;
}

bool serviceAvailableLocked(Store& s) {
    if (!s.serviceAvailable) {
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        s.serviceAvailable = service != nullptr && error == nullptr;
        if (error) g_error_free(error);
        if (service) g_object_unref(service);
    }
    return *s.serviceAvailable;
}

}  // namespace

bool saveToken(const QString& token) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (!serviceAvailableLocked(s)) {
        s.memoryToken = token;
        return true;
    }
    // One item only: an earlier token goes first, even if storing the new one fails.
    secret_password_clear_sync(sessionSchema(), nullptr, nullptr, "service", tokenService, "account", tokenAccount,
                               nullptr);
    GError* error = nullptr;
    const QByteArray utf8 = token.toUtf8();
    const gboolean stored = secret_password_store_sync(sessionSchema(), SECRET_COLLECTION_DEFAULT, "Zelkor Pro session",
                                                       utf8.constData(), nullptr, &error, "service", tokenService,
                                                       "account", tokenAccount, nullptr);
    if (error) g_error_free(error);
    return stored && error == nullptr;
}

std::optional<QString> loadToken() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (!serviceAvailableLocked(s)) return s.memoryToken;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(sessionSchema(), nullptr, &error, "service", tokenService, "account",
                                                tokenAccount, nullptr);
    if (error) {
        g_error_free(error);
        if (secret) secret_password_free(secret);
        return std::nullopt;
    }
    if (!secret) return std::nullopt;
    std::optional<QString> token;
    // Text that is not UTF-8 is not a token of ours.
    if (g_utf8_validate(secret, -1, nullptr)) token = QString::fromUtf8(secret);
    secret_password_free(secret);
    return token;
}

void deleteToken() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.memoryToken.reset();
    if (!serviceAvailableLocked(s)) return;
    secret_password_clear_sync(sessionSchema(), nullptr, nullptr, "service", tokenService, "account", tokenAccount,
                               nullptr);
}

bool tokenIsRemembered() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return serviceAvailableLocked(s);
}

void resetTokenStoreForTesting() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.serviceAvailable.reset();
    s.memoryToken.reset();
}

void useMemoryTokenStoreForTesting() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.serviceAvailable = false;
    s.memoryToken.reset();
}

}  // namespace ZelkorPro::AuthAPI
