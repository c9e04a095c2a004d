#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

/// The desktop's keyring, reached through the Secret Service (libsecret). Blocking:
/// every call is a D-Bus round trip (and, where prompting is allowed, may wait for the
/// user to answer a dialog), so call it off the GUI thread. Safe from any thread.
namespace SecretStore {

/// Names one item: its schema and its string attributes. Items are found by the
/// attributes alone, whatever schema stored them.
struct ItemKey {
    std::string schema;
    std::vector<std::pair<std::string, std::string>> attributes;
};

/// Whether a call may make the keyring show a dialog (an unlock, or the password of a
/// new keyring). Only a call made because of something the user just did may.
enum class Prompting {
    never,
    allowed,
};

/// Whether a Secret Service answers on the session bus (asked anew on each call).
bool serviceAvailable();

/// What stands behind the "default" alias. Asking never prompts.
enum class CollectionState {
    /// No service answers, or it has no default collection (storing would ask the user to
    /// make one): nothing can be kept there without a dialog.
    unavailable,
    locked,
    unlocked,
};
CollectionState defaultCollectionState();

/// Whether the collection behind the "default" alias is locked; false when that cannot
/// be told. Asking never opens an unlock prompt.
bool defaultCollectionLocked();

/// Asks the service to unlock the default collection, which shows the user its unlock
/// dialog: only for a user who asked for it. Whether it is unlocked afterwards.
bool unlockDefaultCollection();

/// How a store ended.
enum class StoreOutcome {
    stored,
    /// Refused while the default collection is locked (a login that did not unlock it).
    locked,
    /// Refused for any other reason (none answers, no default collection, a dialog
    /// dismissed).
    failed,
};

/// Stores `secret` under `key` in the default collection, shown with `label`; an item
/// with the same attributes is replaced. With `Prompting::never`, only an unlocked
/// default collection is asked: a missing or locked one gives `failed` or `locked` at once.
StoreOutcome store(const ItemKey& key, const std::string& label, const std::string& secret,
                   Prompting prompting = Prompting::never);

/// One item found, as the keyring shows it without being unlocked.
struct Item {
    /// The item's own name on the bus: what `remove` and `setAttributes` act on.
    std::string path;
    std::map<std::string, std::string> attributes;
    bool locked = false;
    /// Read only from an unlocked item.
    std::optional<std::string> secret;
    /// Seconds since the epoch, as the keyring recorded it; 0 when it did not.
    std::uint64_t created = 0;
};

/// Every item whose attributes include all of `key`'s, whatever their others. Never
/// prompts: a locked item comes back without its secret. None when the service does not
/// answer or the search fails.
std::optional<std::vector<Item>> find(const ItemKey& key);

/// Removes the item at `path`. Never prompts: a locked item is left alone. False when it
/// may still be there.
bool remove(const std::string& path);

/// Replaces the attributes of the unlocked item at `path`. Never prompts.
bool setAttributes(const std::string& path, const std::string& schema,
                   const std::map<std::string, std::string>& attributes);

}  // namespace SecretStore

}  // namespace Platform
