#pragma once

#include <string>
#include <utility>
#include <vector>

#include <optional>

namespace Platform {

/// The desktop's keyring, reached through the Secret Service (libsecret). Blocking:
/// every call is a D-Bus round trip (and may wait for the user to unlock the keyring),
/// so call it off the GUI thread where that matters. Safe from any thread.
namespace SecretStore {

/// Names one item: its schema and its string attributes. Items are found by the
/// attributes alone, whatever schema stored them.
struct ItemKey {
    std::string schema;
    std::vector<std::pair<std::string, std::string>> attributes;
};

/// Whether a Secret Service answers on the session bus (asked anew on each call).
bool serviceAvailable();

/// How a store ended.
enum class StoreOutcome {
    stored,
    /// Refused while the default collection is locked (a login that did not unlock it).
    locked,
    /// Refused for any other reason.
    failed,
};

/// Stores `secret` under `key` in the default collection, shown with `label`; an item
/// with the same attributes is replaced.
StoreOutcome store(const ItemKey& key, const std::string& label, const std::string& secret);

/// The secret stored under `key`; absent when there is none or the service failed.
/// `refused`, when given, tells the two apart: set when an item may be there but could not
/// be read (the service failed, or the item's collection is locked).
std::optional<std::string> lookup(const ItemKey& key, bool* refused = nullptr);

/// Removes every item stored under `key`. False when the service refused or did not
/// answer, so that such items may still be there; true also when there was none.
bool clear(const ItemKey& key);

/// Whether the collection behind the "default" alias is locked; false when that cannot
/// be told. Asking never opens an unlock prompt.
bool defaultCollectionLocked();

}  // namespace SecretStore

}  // namespace Platform
