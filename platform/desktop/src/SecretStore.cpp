#include "Platform/SecretStore.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace Platform::SecretStore {

namespace {

// The schema and attribute table libsecret wants, built from a key that outlives them.
struct Query {
    SecretSchema schema{};
    std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> attributes{nullptr, &g_hash_table_unref};

    explicit Query(const ItemKey& key) {
        schema.name = key.schema.c_str();
        // Match by attributes only, as items stored under another schema name still count.
        schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        attributes.reset(g_hash_table_new(g_str_hash, g_str_equal));
        std::size_t i = 0;
        for (const auto& [name, value] : key.attributes) {
            if (i + 1 < std::size(schema.attributes)) {
                schema.attributes[i++] = {name.c_str(), SECRET_SCHEMA_ATTRIBUTE_STRING};
                g_hash_table_insert(attributes.get(), const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
            }
        }
        schema.attributes[i] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    }
};

}  // namespace

bool serviceAvailable() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    const bool available = service != nullptr && error == nullptr;
    if (error) g_error_free(error);
    if (service) g_object_unref(service);
    return available;
}

bool defaultCollectionLocked() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) g_error_free(error);
    if (!service) return false;
    error = nullptr;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    if (error) g_error_free(error);
    const bool locked = collection != nullptr && secret_collection_get_locked(collection);
    if (collection) g_object_unref(collection);
    g_object_unref(service);
    return locked;
}

StoreOutcome store(const ItemKey& key, const std::string& label, const std::string& secret) {
    Query query(key);
    GError* error = nullptr;
    const gboolean stored = secret_password_storev_sync(&query.schema, query.attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                        label.c_str(), secret.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    if (stored && error == nullptr) return StoreOutcome::stored;
    return defaultCollectionLocked() ? StoreOutcome::locked : StoreOutcome::failed;
}

std::optional<std::string> lookup(const ItemKey& key, bool* refused) {
    Query query(key);
    GError* error = nullptr;
    gchar* secret = secret_password_lookupv_sync(&query.schema, query.attributes.get(), nullptr, &error);
    std::optional<std::string> result;
    if (secret && !error) result = std::string(secret);
    bool unread = error != nullptr;
    if (error) g_error_free(error);
    if (secret) secret_password_free(secret);
    if (!result && !unread && refused) {
        // libsecret answers "none" for an item it could not unlock: an item still locked is
        // there, unread.
        GList* items = secret_service_search_sync(nullptr, &query.schema, query.attributes.get(),
                                                  SECRET_SEARCH_ALL, nullptr, &error);
        unread = error != nullptr;
        if (error) g_error_free(error);
        for (GList* item = items; item != nullptr; item = item->next)
            unread = unread || secret_item_get_locked(SECRET_ITEM(item->data));
        g_list_free_full(items, g_object_unref);
    }
    if (refused) *refused = unread;
    return result;
}

bool clear(const ItemKey& key) {
    Query query(key);
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        if (error) g_error_free(error);
        return false;
    }
    // Locked items too: libsecret's own clear passes over them without a word, so that an
    // item of a locked keyring would read as removed.
    GList* items = secret_service_search_sync(service, &query.schema, query.attributes.get(),
                                              SECRET_SEARCH_ALL, nullptr, &error);
    bool removed = error == nullptr;
    if (error) g_error_free(error);
    for (GList* item = items; item != nullptr; item = item->next) {
        error = nullptr;
        if (!secret_item_delete_sync(SECRET_ITEM(item->data), nullptr, &error)) removed = false;
        if (error) g_error_free(error);
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return removed;
}

}  // namespace Platform::SecretStore
