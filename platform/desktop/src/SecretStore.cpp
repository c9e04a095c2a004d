/*
 * Stores, finds, relabels and deletes secrets in the desktop's Secret Service through libsecret.
 * Each operation gets the service anew and works on the default collection, on a search, or on an
 * item named by its D-Bus path. Where no dialog may appear, the D-Bus method is called directly
 * and a prompt the service returns is dismissed; the prompting store and the unlock leave dialogs
 * to libsecret. Locked collections and items are told apart from failures where the result type
 * allows it.
 */
#include "Platform/SecretStore.hpp"

// The session's secret encoding is only in libsecret's unstable part; it is what lets an
// item be created without libsecret performing the dialog the service may hand back.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <memory>
#include <string_view>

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
        // No free functions are given, because the keys and values remain the strings of the
        // ItemKey. That is also why the const casts are enough: the table does not change or
        // release them.
        attributes.reset(g_hash_table_new(g_str_hash, g_str_equal));
        std::size_t i = 0;
        for (const auto& [name, value] : key.attributes) {
            // One slot of the fixed array is kept for the end marker. Attributes beyond that are
            // left out of both the schema and the table, so the two agree.
            if (i + 1 < std::size(schema.attributes)) {
                schema.attributes[i++] = {name.c_str(), SECRET_SCHEMA_ATTRIBUTE_STRING};
                g_hash_table_insert(attributes.get(), const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
            }
        }
        // libsecret finds the end of the list by this null name.
        schema.attributes[i] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    }
};

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using ItemPtr = std::unique_ptr<SecretItem, GObjectUnref>;

// Also resets the caller's pointer, since GLib expects a null error at the start of the next call
// that uses it.
void drop(GError*& error) {
    if (error) g_error_free(error);
    error = nullptr;
}

// Gives null on failure. Callers that move secrets ask for SECRET_SERVICE_OPEN_SESSION; those that
// only look at state, delete or relabel pass SECRET_SERVICE_NONE.
ServicePtr service(SecretServiceFlags flags) {
    GError* error = nullptr;
    ServicePtr got(secret_service_get_sync(flags, nullptr, &error));
    if (error) {
        drop(error);
        return nullptr;
    }
    return got;
}

// The collection behind "default", without asking the service to make one.
CollectionPtr defaultCollection(SecretService* on) {
    GError* error = nullptr;
    CollectionPtr collection(
        secret_collection_for_alias_sync(on, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    // A failed lookup and a missing default collection both end as null, which stateOf reports as
    // unavailable.
    drop(error);
    return collection;
}

CollectionState stateOf(SecretCollection* collection) {
    if (!collection) return CollectionState::unavailable;
    return secret_collection_get_locked(collection) ? CollectionState::locked : CollectionState::unlocked;
}

// A dialog the service handed back instead of acting is turned down, never shown.
void dismissPrompt(SecretService* on, const char* prompt) {
    // The Secret Service uses the path "/" to say that there is no prompt.
    if (!prompt || std::string_view(prompt) == "/") return;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(g_dbus_proxy_get_connection(G_DBUS_PROXY(on)),
                                                  g_dbus_proxy_get_name(G_DBUS_PROXY(on)), prompt,
                                                  "org.freedesktop.Secret.Prompt", "Dismiss", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    // Whether the dismissal worked changes nothing for the caller, so the reply and the error are
    // only released.
    if (reply) g_variant_unref(reply);
    drop(error);
}

// The result is a floating reference, which the builder it is added to takes over; a caller that
// does not pass it on must release it.
GVariant* attributeVariant(const std::map<std::string, std::string>& attributes) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    for (const auto& [name, value] : attributes) g_variant_builder_add(&builder, "{ss}", name.c_str(), value.c_str());
    return g_variant_builder_end(&builder);
}

// Creates the item through the bus itself: libsecret's own calls would perform any dialog
// the service answers with.
StoreOutcome storeWithoutPrompt(const ItemKey& key, const std::string& label, const std::string& secret) {
    // The session is needed because the secret is encoded for it further down.
    const ServicePtr on = service(SECRET_SERVICE_OPEN_SESSION);
    if (!on) return StoreOutcome::failed;
    const CollectionPtr collection = defaultCollection(on.get());
    // Checked before the call, so a locked collection is reported as such instead of being
    // answered with a prompt.
    switch (stateOf(collection.get())) {
        case CollectionState::unavailable:
            return StoreOutcome::failed;
        case CollectionState::locked:
            return StoreOutcome::locked;
        case CollectionState::unlocked:
            break;
    }
    std::map<std::string, std::string> attributes(key.attributes.begin(), key.attributes.end());
    // The direct call bypasses libsecret, so the schema name is added by hand. emplace leaves an
    // "xdg:schema" already in the key as it is.
    attributes.emplace("xdg:schema", key.schema);
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Label", g_variant_new_string(label.c_str()));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Attributes", attributeVariant(attributes));
    // The length is passed along, so a secret with zero bytes inside is kept whole.
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GVariant* encoded = secret_service_encode_dbus_secret(on.get(), value);
    secret_value_unref(value);
    if (!encoded) {
        // On this path no variant takes over the builder's contents, so they have to be released
        // here.
        g_variant_builder_clear(&properties);
        return StoreOutcome::failed;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_proxy_call_sync(G_DBUS_PROXY(collection.get()), "CreateItem",
                                             g_variant_new("(a{sv}@(oayays)b)", &properties, encoded, TRUE),
                                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
        drop(error);
        // Looked at again because the collection may have been locked since the first check.
        return secret_collection_get_locked(collection.get()) ? StoreOutcome::locked : StoreOutcome::failed;
    }
    const char* item = nullptr;
    const char* prompt = nullptr;
    // "&o" lends pointers into the reply, so both paths must be used before the reply is released.
    g_variant_get(reply, "(&o&o)", &item, &prompt);
    // The path "/" in place of an item means that nothing was created, as when the service wants a
    // prompt first.
    const bool created = std::string_view(item) != "/";
    dismissPrompt(on.get(), prompt);
    g_variant_unref(reply);
    return created ? StoreOutcome::stored : StoreOutcome::failed;
}

}  // namespace

// Opens a session too, so true means that secrets could be exchanged, not just that the service
// answers.
bool serviceAvailable() { return service(SECRET_SERVICE_OPEN_SESSION) != nullptr; }

CollectionState defaultCollectionState() {
    const ServicePtr on = service(SECRET_SERVICE_NONE);
    if (!on) return CollectionState::unavailable;
    // The temporary collection lives until the end of this statement, long enough for its state to
    // be read.
    return stateOf(defaultCollection(on.get()).get());
}

// True if the collection is open afterwards, including when it already was. libsecret may show the
// service's dialog and block until it is answered.
bool unlockDefaultCollection() {
    const ServicePtr on = service(SECRET_SERVICE_NONE);
    if (!on) return false;
    const CollectionPtr collection = defaultCollection(on.get());
    switch (stateOf(collection.get())) {
        case CollectionState::unavailable:
            return false;
        case CollectionState::unlocked:
            return true;
        case CollectionState::locked:
            break;
    }
    // A one-element list on the stack that only borrows the collection, so neither the list nor
    // its element is freed here.
    GList one{collection.get(), nullptr, nullptr};
    GError* error = nullptr;
    GList* unlocked = nullptr;
    (void)secret_service_unlock_sync(on.get(), &one, nullptr, &unlocked, &error);
    // Judged by what was really unlocked: a dialog the user turns down leaves this list empty.
    const bool done = unlocked != nullptr;
    g_list_free_full(unlocked, g_object_unref);
    drop(error);
    return done;
}

bool defaultCollectionLocked() { return defaultCollectionState() == CollectionState::locked; }

StoreOutcome store(const ItemKey& key, const std::string& label, const std::string& secret, Prompting prompting) {
    // The other path may show a dialog, so a caller that must not disturb the user has to pass
    // Prompting::never.
    if (prompting == Prompting::never) return storeWithoutPrompt(key, label, secret);
    Query query(key);
    GError* error = nullptr;
    const gboolean stored = secret_password_storev_sync(&query.schema, query.attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                        label.c_str(), secret.c_str(), nullptr, &error);
    const bool failed = error != nullptr;
    drop(error);
    if (stored && !failed) return StoreOutcome::stored;
    // The state is asked for only after a failure, to tell a collection that stayed locked from
    // other causes.
    return defaultCollectionLocked() ? StoreOutcome::locked : StoreOutcome::failed;
}

// No value means the search could not be made; an empty vector means it was made and nothing
// matched.
std::optional<std::vector<Item>> find(const ItemKey& key) {
    const ServicePtr on = service(SECRET_SERVICE_OPEN_SESSION);
    if (!on) return std::nullopt;
    Query query(key);
    GError* error = nullptr;
    // Without SECRET_SEARCH_UNLOCK: a locked item is listed, not opened.
    GList* items = secret_service_search_sync(on.get(), &query.schema, query.attributes.get(),
                                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                              nullptr, &error);
    if (error) {
        drop(error);
        g_list_free_full(items, g_object_unref);
        return std::nullopt;
    }
    std::vector<Item> found;
    for (GList* entry = items; entry != nullptr; entry = entry->next) {
        SecretItem* item = SECRET_ITEM(entry->data);
        Item one;
        one.path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
        one.locked = secret_item_get_locked(item);
        one.created = secret_item_get_created(item);
        // This returns a reference of our own, released after the walk.
        if (GHashTable* attributes = secret_item_get_attributes(item)) {
            GHashTableIter walk;
            gpointer name = nullptr;
            gpointer value = nullptr;
            g_hash_table_iter_init(&walk, attributes);
            while (g_hash_table_iter_next(&walk, &name, &value))
                one.attributes.emplace(static_cast<const char*>(name), static_cast<const char*>(value));
            g_hash_table_unref(attributes);
        }
        // The secret of a locked item cannot be read, so such an entry has its path and attributes
        // but an untouched secret field.
        if (!one.locked) {
            if (SecretValue* value = secret_item_get_secret(item)) {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                // Built from the length, as a secret may contain zero bytes.
                one.secret = std::string(bytes, length);
                secret_value_unref(value);
            }
        }
        found.push_back(std::move(one));
    }
    // Releases the list and its items together; the loop above only borrowed them.
    g_list_free_full(items, g_object_unref);
    return found;
}

// True only when the service deleted the item at once. False leaves open whether it still exists.
bool remove(const std::string& path) {
    const ServicePtr on = service(SECRET_SERVICE_NONE);
    if (!on) return false;
    GError* error = nullptr;
    ItemPtr item(secret_item_new_for_dbus_path_sync(on.get(), path.c_str(), SECRET_ITEM_NONE, nullptr, &error));
    if (!item) {
        // Not told apart from a service that failed: it may still be there.
        drop(error);
        return false;
    }
    // Deleting a locked item could bring up a prompt, so it is not tried.
    if (secret_item_get_locked(item.get())) return false;
    // Called on the proxy directly, because libsecret's own delete would perform a prompt.
    GVariant* reply =
        g_dbus_proxy_call_sync(G_DBUS_PROXY(item.get()), "Delete", nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
        drop(error);
        return false;
    }
    const char* prompt = nullptr;
    g_variant_get(reply, "(&o)", &prompt);
    // A real prompt path means the deletion is still waiting for the user. It is dismissed next,
    // so the item was not deleted.
    const bool done = std::string_view(prompt) == "/";
    dismissPrompt(on.get(), prompt);
    g_variant_unref(reply);
    return done;
}

// Replaces the item's whole attribute set: those not passed in are gone afterwards. The secret and
// the label are not touched.
bool setAttributes(const std::string& path, const std::string& schema,
                   const std::map<std::string, std::string>& attributes) {
    const ServicePtr on = service(SECRET_SERVICE_NONE);
    if (!on) return false;
    GError* error = nullptr;
    ItemPtr item(secret_item_new_for_dbus_path_sync(on.get(), path.c_str(), SECRET_ITEM_NONE, nullptr, &error));
    // A locked item gets here without an error set, which drop accepts.
    if (!item || secret_item_get_locked(item.get())) {
        drop(error);
        return false;
    }
    std::map<std::string, std::string> all = attributes;
    // An "xdg:schema" given among the attributes wins over the schema argument, since emplace does
    // not overwrite.
    all.emplace("xdg:schema", schema);
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    // The table borrows the strings of the local map, so the map must outlive the call below.
    for (const auto& [name, value] : all)
        g_hash_table_insert(table, const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
    // With no schema passed, libsecret does not check the attributes against one.
    const gboolean set = secret_item_set_attributes_sync(item.get(), nullptr, table, nullptr, &error);
    g_hash_table_unref(table);
    const bool failed = error != nullptr;
    drop(error);
    return set && !failed;
}

}  // namespace Platform::SecretStore
