#include <BaseKit/Product.hpp>
#include <Platform/ExitWatch.hpp>
#include <Platform/HttpClient.hpp>
#include <Platform/OwnProcess.hpp>
#include <Platform/RunName.hpp>
#include <Platform/SecretStore.hpp>
#include <Platform/Xdg.hpp>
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

using Platform::SecretStore::CollectionState;
using Platform::SecretStore::Item;
using Platform::SecretStore::ItemKey;
using Platform::SecretStore::Prompting;

// Each item names the session it holds (the token's SHA-256, never the token) and the run
// whose sign-in made it, so that a run acts on its own items only, whoever else shares the
// keyring; an item whose sign-out the server has not confirmed is marked ended.
constexpr const char* sessionAttribute = "session";
constexpr const char* instanceAttribute = "instance";
constexpr const char* endedAttribute = "ended";

const ItemKey& sessionItems() {
    static const ItemKey key{tokenSchema, {{"service", tokenService}, {"account", tokenAccount}}};
    return key;
}

const ItemKey& legacySessionItems() {
    static const ItemKey key{legacyTokenSchema, {{"service", legacyTokenService}, {"account", tokenAccount}}};
    return key;
}

// Where each run keeps the file it holds while it runs: in the user's own state folder,
// which every instance of this user sees, whatever namespace it runs in.
const std::filesystem::path& runsFolder() {
    static const std::filesystem::path folder = Platform::Xdg::stateHome() / BaseKit::productName / "runs";
    return folder;
}

// Where the watcher notes (by mark, never by token) the endings it has not had confirmed
// yet, so that a later start can say so if it never is.
const std::filesystem::path& endingNotesFolder() {
    static const std::filesystem::path folder = Platform::Xdg::stateHome() / BaseKit::productName / "unconfirmed";
    return folder;
}

// This run, as no other run (on this boot or a later one) is named.
const std::string& instanceName() {
    static const std::string name = Platform::ownRunName(runsFolder());
    return name;
}

ItemKey itemFor(const QString& mark) {
    ItemKey key = sessionItems();
    key.attributes.emplace_back(sessionAttribute, mark.toStdString());
    key.attributes.emplace_back(instanceAttribute, instanceName());
    return key;
}

constexpr const char* itemLabel = "Zelkor Pro session";

QString markOf(const QString& token) { return sha256Base64URL(token); }

std::optional<QString> attribute(const Item& item, const char* name) {
    const auto it = item.attributes.find(name);
    if (it == item.attributes.end()) return std::nullopt;
    return QString::fromStdString(it->second);
}

// Where the watcher program is: beside the running program (the build tree, or a package
// that keeps both in one folder), else where the package installs it; none when neither
// is there (a relocated install).
const std::optional<std::string>& watchProgram() {
    static const std::optional<std::string> path = []() -> std::optional<std::string> {
        const std::filesystem::path beside =
            std::filesystem::path(Platform::readOwnExecutable()).parent_path() / "zelkor-pro-session-watch";
#ifdef ZELKOR_SESSION_WATCH
        const std::filesystem::path installed(ZELKOR_SESSION_WATCH);
#else
        const std::filesystem::path installed("/usr/local/libexec/zelkor-pro/zelkor-pro-session-watch");
#endif
        const auto found = Platform::firstRunnable({beside, installed});
        if (!found) return std::nullopt;
        return found->string();
    }();
    return path;
}

// The session store of this run. The keyring is asked anew at every call: it may come, go,
// lock or unlock while the application runs. Without a keyring that keeps it, the token
// lives here for this run only, never in a plain file, and a watcher process holds it too,
// to log the session out once this process has ended, however it ends. Only the calls made
// for something the user did (a sign-in, an unlock asked for) may make the keyring prompt;
// the rest read and write unlocked items only, and so never prompt.
//
// The keyring lock guards the first group, the memory lock the second; the memory lock is
// never held over a D-Bus call, and is taken after the keyring lock, never before, so
// that the exit path can take it whatever the keyring is doing.
//
// The states one session goes through, by what the store holds for it (mark: the token's
// SHA-256); anything else is not a state of the store:
//
// | state                          | owned  | kept   | memoryToken | ending | stale  | endedMarks |
// |--------------------------------|--------|--------|-------------|--------|--------|------------|
// | none                           | no     | no     | no          | no     | no     | any        |
// | saving (held by the watcher)   | no     | no     | no          | no     | no     | no         |
// | kept by the keyring            | yes    | yes    | no          | no     | no     | no         |
// | kept in memory for this run    | yes    | no     | yes         | no     | no     | no         |
// | hidden by a locked keyring     | yes    | yes    | no          | no     | no     | no         |
// | signed out, server not heard   | yes    | any    | no          | if !kept | no   | no         |
//   (its mark also in `unconfirmed`, its item marked ended where it could be)
// | ended, its item still there    | no     | yes    | no          | no     | yes    | any        |
//
// `readRefused` is set exactly while a session is hidden; `lastSave` says where the last
// save went. A session reaches "ended" only once the server said it is over (done, or a
// token it no longer knows): a sign-out, a session a new sign-in replaces and one dropped
// after a sign-out all pass through "signed out, server not heard", and stay owned through
// a replacement, until then. An item a run does not own is never removed, read as its
// session, or logged out by it, and a run that cannot tell whether an item's maker still
// runs does not own it.
struct Store {
    std::mutex keyringMutex;
    bool memoryOnlyForTesting = false;
    std::optional<TokenKeeping> lastSave;
    // The sessions this run made or was handed at start: the only ones it may end.
    std::set<QString> owned;
    // Those of them whose item is, or may be, in the keyring.
    std::set<QString> kept;
    // Items that should be gone: the removal was refused or could not be asked for.
    std::set<QString> staleMarks;
    // Items from before items were marked, left over by an earlier run.
    bool staleUnmarked = false;
    // The marks of sessions signed out here whose logout no server confirmed: never read
    // as a session, handed back to be ended.
    std::set<QString> unconfirmed;
    // The last read found an item it could not read (a locked keyring): whether a session
    // is kept is not known until the keyring opens.
    bool readRefused = false;
    // The hidden item is one from before the marks: known by its place only.
    bool hiddenUnmarked = false;

    std::mutex memoryMutex;
    std::optional<QString> memoryToken;
    // Sessions on their way into the keyring: held by the watcher too until the save ends.
    std::vector<QString> saving;
    // Signed out, kept nowhere else while the server has not heard the logout.
    std::vector<QString> ending;
    std::unique_ptr<Platform::ExitWatch> watch;
    // The marks of the sessions this application has sent a logout for.
    std::set<QString> endedMarks;
    // A copy of `staleMarks` for the GUI thread, which must never wait for the keyring.
    std::set<QString> publishedStale;
};

// Never destroyed: the exit hook takes the memory token while exit() runs.
Store& store() {
    static auto* instance = new Store;
    return *instance;
}

bool serviceAvailableLocked(const Store& s) {
    return !s.memoryOnlyForTesting && Platform::SecretStore::serviceAvailable();
}

CollectionState collectionState(const Store& s) {
    if (s.memoryOnlyForTesting) return CollectionState::unavailable;
    return Platform::SecretStore::defaultCollectionState();
}

// Hands the watcher what it must log out should this process end now (memory lock held).
void updateWatch(Store& s) {
    std::vector<QString> held = s.saving;
    if (s.memoryToken) held.push_back(*s.memoryToken);
    held.insert(held.end(), s.ending.begin(), s.ending.end());
    if (held.empty()) {
        if (s.watch) (void)s.watch->hand({});
        return;
    }
    const auto& program = watchProgram();
    if (!program) return;
    std::string payload = baseURL().toStdString() + '\n' + endingNotesFolder().string();
    for (const QString& token : held)
        payload += '\n' + token.toStdString() + '\t' + markOf(token).toStdString();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!s.watch) s.watch = Platform::ExitWatch::start(*program);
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

bool loggedOutBefore(Store& s, const QString& mark) {
    std::lock_guard lock(s.memoryMutex);
    return s.endedMarks.count(mark) != 0;
}

// The session items under both names; none when the keyring did not answer.
std::optional<std::vector<Item>> allItems() {
    auto items = Platform::SecretStore::find(sessionItems());
    auto legacy = Platform::SecretStore::find(legacySessionItems());
    if (!items || !legacy) return std::nullopt;
    items->insert(items->end(), legacy->begin(), legacy->end());
    return items;
}

// The mark of the session an item holds: its own, else (an item from before the marks)
// that of its secret, when it can be read.
std::optional<QString> itemMark(const Item& item) {
    if (auto mark = attribute(item, sessionAttribute)) return mark;
    if (!item.secret) return std::nullopt;
    const auto token = decodedToken(*item.secret);
    if (!token) return std::nullopt;
    return markOf(*token);
}

// An item another run made that may still be running: its session is that run's, never
// this one's. Only a run known to have ended (its held file let go, or another boot) hands
// its item on; one that cannot be told (a name of an older form, a folder out of sight)
// keeps it.
bool madeByAnotherRun(const Item& item) {
    const auto maker = item.attributes.find(instanceAttribute);
    if (maker == item.attributes.end()) return false;
    // A run that could not make its file names itself with nothing: no run can tell it from
    // another, itself included.
    if (!maker->second.empty() && maker->second == instanceName()) return false;
    return Platform::runState(maker->second) != Platform::RunState::ended;
}

// A run's file outlives it so that the next start can tell it ended; once no item names it
// any more it tells nobody anything, and goes. Only a full read of the items can say that.
void clearRunsNoItemNames(const std::vector<Item>& items) {
    std::set<std::filesystem::path> named;
    for (const Item& item : items) {
        const auto maker = item.attributes.find(instanceAttribute);
        if (maker != item.attributes.end() && maker->second.size() > 37 && maker->second[36] == ':')
            named.insert(maker->second.substr(37));
    }
    Platform::clearUnheldRuns(runsFolder(), named);
}

bool hasStaleLocked(const Store& s) { return !s.staleMarks.empty() || s.staleUnmarked; }

void publishStale(Store& s) {
    std::lock_guard lock(s.memoryMutex);
    s.publishedStale = s.staleMarks;
}

// Removes the items that should be gone (keyring lock held); whether any is still there.
// Never prompts: a locked item is left for later, whichever collection holds it.
bool removeStaleLocked(Store& s) {
    if (!hasStaleLocked(s)) return false;
    if (s.memoryOnlyForTesting) return true;
    const auto items = allItems();
    if (!items) return true;
    std::set<QString> carried;
    bool unmarkedLeft = false;
    for (const Item& item : *items) {
        const bool unmarked = !attribute(item, sessionAttribute);
        const auto mark = itemMark(item);
        const bool stale = (mark && s.staleMarks.count(*mark)) || (unmarked && s.staleUnmarked);
        if (!stale) continue;
        if (item.locked || !item.secret) {
            if (mark) carried.insert(*mark);
            unmarkedLeft = unmarkedLeft || unmarked;
            continue;
        }
        // An item may hold a session nobody ended (one a locked keyring hid, then replaced):
        // it is ended at the server before its only copy goes.
        const auto token = decodedToken(*item.secret);
        if (token && !loggedOutBefore(s, markOf(*token))) {
            // Kept, to be tried again, unless the server said the session is over: a
            // 5xx or a 429 leaves it valid there, and this item holds its only copy.
            if (!logoutSettled(logout(*token))) {
                if (mark) carried.insert(*mark);
                unmarkedLeft = unmarkedLeft || unmarked;
                continue;
            }
            noteLoggedOut(*token);
        }
        if (!Platform::SecretStore::remove(item.path)) {
            if (mark) carried.insert(*mark);
            unmarkedLeft = unmarkedLeft || unmarked;
        }
    }
    for (const QString& mark : s.staleMarks)
        if (!carried.count(mark)) s.kept.erase(mark);
    s.staleMarks = std::move(carried);
    s.staleUnmarked = unmarkedLeft;
    publishStale(s);
    return hasStaleLocked(s);
}

// Moves a session read from an item without marks (or under the former name) into one
// with them; the old item goes only once the new one holds the token.
void moveIntoMarkedItem(const Item& item, const QString& token) {
    if (attribute(item, sessionAttribute) && attribute(item, "service") == QString::fromStdString(tokenService))
        return;
    if (Platform::SecretStore::store(itemFor(markOf(token)), itemLabel, token.toStdString(), Prompting::never) ==
        Platform::SecretStore::StoreOutcome::stored)
        (void)Platform::SecretStore::remove(item.path);
}

// Reads the kept session (keyring lock held). Never prompts: a locked item is a session
// hidden until the keyring opens. An item another run still running made is that run's and
// is passed over; of the others (left by runs that have ended) the newest is taken, and
// only it becomes this run's: handed at start.
std::optional<QString> loadLocked(Store& s) {
    s.readRefused = false;
    s.hiddenUnmarked = false;
    if (!serviceAvailableLocked(s)) return std::nullopt;
    (void)removeStaleLocked(s);
    const auto items = allItems();
    if (!items) {
        s.readRefused = true;
        return std::nullopt;
    }
    clearRunsNoItemNames(*items);
    const Item* newest = nullptr;
    const Item* newestHidden = nullptr;
    for (const Item& item : *items) {
        if (attribute(item, endedAttribute) || madeByAnotherRun(item)) continue;
        const auto mark = itemMark(item);
        if (mark && (s.staleMarks.count(*mark) || s.unconfirmed.count(*mark) || loggedOutBefore(s, *mark))) continue;
        if (!attribute(item, sessionAttribute) && s.staleUnmarked) continue;
        if (item.locked || !item.secret) {
            if (!newestHidden || item.created > newestHidden->created) newestHidden = &item;
            continue;
        }
        if (!decodedToken(*item.secret)) continue;
        if (!newest || item.created > newest->created) newest = &item;
    }
    if (newest) {
        const QString token = *decodedToken(*newest->secret);
        const QString mark = markOf(token);
        s.owned.insert(mark);
        s.kept.insert(mark);
        moveIntoMarkedItem(*newest, token);
        return token;
    }
    if (newestHidden) {
        // Not "no session": one may be there, unread, and it stays this run's to end.
        s.readRefused = true;
        s.hiddenUnmarked = !attribute(*newestHidden, sessionAttribute);
        if (const auto mark = attribute(*newestHidden, sessionAttribute)) {
            s.owned.insert(*mark);
            s.kept.insert(*mark);
        }
    }
    return std::nullopt;
}

// The sessions this run owned before `token` are replaced: their items go (their logout,
// unless sent already, goes first).
// A session whose ending the server has not confirmed stays owned, its item marked ended,
// until the server answers for it (`endConfirmed`): its token must not go before.
void replaceOwnedLocked(Store& s, const QString& keep) {
    std::set<QString> still{keep};
    for (const QString& mark : s.owned) {
        if (mark == keep) continue;
        if (s.unconfirmed.count(mark)) {
            still.insert(mark);
            continue;
        }
        if (s.kept.count(mark)) s.staleMarks.insert(mark);
    }
    // A hidden item from before the marks is the one this run was handed.
    if (s.readRefused && s.hiddenUnmarked) s.staleUnmarked = true;
    s.owned = std::move(still);
    publishStale(s);
}

TokenKeeping saveLocked(Store& s, const QString& token, Prompting prompting) {
    const QString mark = markOf(token);
    replaceOwnedLocked(s, mark);
    // Whatever the keyring held unread is now replaced, or stale.
    s.readRefused = false;
    if (!serviceAvailableLocked(s)) {
        keepInMemory(s, token);
        return *(s.lastSave = TokenKeeping::memoryNoKeyring);
    }
    const auto outcome = Platform::SecretStore::store(itemFor(mark), itemLabel, token.toStdString(), prompting);
    // The replaced items go once the new one is in, or when it could not be: one item only.
    (void)removeStaleLocked(s);
    if (outcome == Platform::SecretStore::StoreOutcome::stored) {
        s.kept.insert(mark);
        keepInMemory(s, std::nullopt);
        return *(s.lastSave = TokenKeeping::keyring);
    }
    // A keyring that refuses now is asked again once it opens; until then the session is
    // kept for this run, as when no keyring answers at all.
    keepInMemory(s, token);
    return *(s.lastSave = outcome == Platform::SecretStore::StoreOutcome::locked
                              ? TokenKeeping::memoryKeyringLocked
                              : TokenKeeping::memoryNoKeyring);
}

// The session `token` ends here (keyring lock held): its item is to go, if this run owns it.
void forgetLocked(Store& s, const QString& token) {
    const QString mark = markOf(token);
    {
        std::lock_guard lock(s.memoryMutex);
        if (s.memoryToken == token) s.memoryToken.reset();
        s.ending.erase(std::remove(s.ending.begin(), s.ending.end(), token), s.ending.end());
        updateWatch(s);
    }
    s.unconfirmed.erase(mark);
    if (!s.owned.count(mark)) return;
    s.owned.erase(mark);
    if (s.kept.count(mark)) s.staleMarks.insert(mark);
    publishStale(s);
    (void)removeStaleLocked(s);
}

// The sessions signed out earlier whose logout no server confirmed, as far as the keyring
// lets them be read without unlocking (keyring lock held). `read` tells whether every
// item could be looked at. Never prompts.
std::vector<QString> endedSessionsLocked(Store& s, bool* read = nullptr) {
    std::vector<QString> tokens;
    if (read) *read = false;
    if (s.memoryOnlyForTesting) return tokens;
    const auto items = Platform::SecretStore::find(sessionItems());
    if (!items) return tokens;
    if (read) *read = std::none_of(items->begin(), items->end(), [](const Item& item) { return item.locked; });
    for (const Item& item : *items) {
        const auto mark = attribute(item, sessionAttribute);
        if (!mark || !item.secret) continue;
        if (!attribute(item, endedAttribute) && !s.unconfirmed.count(*mark)) continue;
        // A run still running ends its own sign-outs.
        if (madeByAnotherRun(item) && !s.unconfirmed.count(*mark)) continue;
        const auto token = decodedToken(*item.secret);
        if (!token || markOf(*token) != *mark) continue;
        // Handed to this run to finish.
        s.owned.insert(*mark);
        s.kept.insert(*mark);
        s.unconfirmed.insert(*mark);
        tokens.push_back(*token);
    }
    return tokens;
}

}  // namespace

TokenKeeping saveToken(const QString& token) {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    // A sign-in is the user's doing: the keyring may ask them once (an unlock, or making a
    // keyring where there is none).
    const TokenKeeping keeping = saveLocked(s, token, Prompting::allowed);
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
    // Nothing here may prompt: items are only looked at, removed and read where they are
    // unlocked, and a save goes only into an open default keyring (a missing one, or a
    // locked one, would answer with a dialog nobody asked for).
    (void)removeStaleLocked(s);
    const auto kept = memoryToken(s);
    if (kept && s.lastSave != TokenKeeping::keyring) {
        if (collectionState(s) == CollectionState::unlocked) result.saved = saveLocked(s, *kept, Prompting::never);
    } else if (s.readRefused && !kept) {
        result.restored = loadLocked(s);
    }
    result.ended = endedSessionsLocked(s, &result.endedRead);
    result.staleItem = hasStaleLocked(s);
    result.readRefused = s.readRefused;
    return result;
}

void noteLoggedOut(const QString& token) {
    Store& s = store();
    std::lock_guard lock(s.memoryMutex);
    s.endedMarks.insert(markOf(token));
}

std::vector<std::string> loggedOutMarks() {
    Store& s = store();
    std::lock_guard lock(s.memoryMutex);
    std::vector<std::string> marks;
    for (const QString& mark : s.endedMarks) marks.push_back(mark.toStdString());
    return marks;
}

std::vector<std::string> staleMarks() {
    Store& s = store();
    std::lock_guard lock(s.memoryMutex);
    std::vector<std::string> marks;
    for (const QString& mark : s.publishedStale) marks.push_back(mark.toStdString());
    return marks;
}

std::optional<QString> heldToken() {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    if (auto kept = memoryToken(s)) return kept;
    if (!serviceAvailableLocked(s) || collectionState(s) != CollectionState::unlocked) return std::nullopt;
    const auto items = allItems();
    if (!items) return std::nullopt;
    for (const Item& item : *items) {
        const auto mark = itemMark(item);
        if (!mark || !s.owned.count(*mark) || s.staleMarks.count(*mark) || !item.secret) continue;
        if (attribute(item, endedAttribute) || s.unconfirmed.count(*mark)) continue;
        return decodedToken(*item.secret);
    }
    return std::nullopt;
}

bool deleteToken(const QString& token) {
    // Ended by the server (rejected, confirmed, or the account deleted): never logged out
    // again on the way to removing its item.
    noteLoggedOut(token);
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    forgetLocked(s, token);
    return !s.staleMarks.count(markOf(token));
}

bool deleteToken() {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    s.readRefused = false;
    keepInMemory(s, std::nullopt);
    for (const QString& mark : s.owned)
        if (s.kept.count(mark)) s.staleMarks.insert(mark);
    s.owned.clear();
    publishStale(s);
    (void)removeStaleLocked(s);
    return !hasStaleLocked(s);
}

bool endToken(const QString& token) {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    const QString mark = markOf(token);
    s.readRefused = false;
    s.unconfirmed.insert(mark);
    s.owned.insert(mark);
    bool marked = false;
    if (s.kept.count(mark) && !s.memoryOnlyForTesting) {
        // The item stays, marked ended, until the server confirms: a later run ends it if
        // this one cannot.
        ItemKey key = sessionItems();
        key.attributes.emplace_back(sessionAttribute, mark.toStdString());
        if (const auto items = Platform::SecretStore::find(key); items && !items->empty()) {
            marked = true;
            for (const Item& item : *items) {
                if (item.locked) {
                    marked = false;
                    continue;
                }
                std::map<std::string, std::string> attributes;
                for (const auto& [name, value] : item.attributes)
                    if (name != "xdg:schema" && name != endedAttribute) attributes.emplace(name, value);
                attributes.emplace(endedAttribute, std::string(1, '1'));
                marked = Platform::SecretStore::setAttributes(item.path, tokenSchema, attributes) && marked;
            }
        }
    }
    std::lock_guard memory(s.memoryMutex);
    if (s.memoryToken == token) s.memoryToken.reset();
    // Where no item holds it, the watcher does, for one more try once this run ends.
    const bool inItem = s.kept.count(mark) != 0;
    if (!marked && !inItem && std::find(s.ending.begin(), s.ending.end(), token) == s.ending.end())
        s.ending.push_back(token);
    updateWatch(s);
    return inItem;
}

void endConfirmed(const QString& token) { (void)deleteToken(token); }

EndedSessions takeEndedSessions(const std::vector<std::string>& unconfirmed) {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    for (const std::string& mark : unconfirmed) s.unconfirmed.insert(QString::fromStdString(mark));
    EndedSessions ended;
    ended.tokens = endedSessionsLocked(s, &ended.read);
    return ended;
}

bool unlockKeyring() {
    Store& s = store();
    if (s.memoryOnlyForTesting) return false;
    // Not under the keyring lock: the dialog may stay open for as long as the user likes,
    // and the exit path must not wait for it.
    return Platform::SecretStore::unlockDefaultCollection();
}

bool staleKeyringItem() {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    return hasStaleLocked(s);
}

void markStaleKeyringItem(const std::vector<std::string>& loggedOut, const std::vector<std::string>& stale) {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    for (const std::string& mark : stale) {
        s.staleMarks.insert(QString::fromStdString(mark));
        s.kept.insert(QString::fromStdString(mark));
    }
    // An earlier run that named no item left one from before the marks.
    if (stale.empty()) s.staleUnmarked = true;
    std::lock_guard memory(s.memoryMutex);
    s.publishedStale = s.staleMarks;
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
    return collectionState(s) == CollectionState::unavailable ? TokenKeeping::memoryNoKeyring
                                                                : TokenKeeping::keyring;
}

bool sessionWatcherMissing() { return !watchProgram().has_value(); }

std::optional<QString> takeMemoryOnlyToken() {
    Store& s = store();
    std::lock_guard lock(s.memoryMutex);
    auto token = std::move(s.memoryToken);
    s.memoryToken.reset();
    updateWatch(s);
    return token;
}

std::vector<QString> endMemoryOnlySession(std::chrono::milliseconds limit) {
    Store& s = store();
    std::lock_guard lock(s.memoryMutex);
    std::vector<QString> tokens = std::exchange(s.ending, {});
    if (auto token = std::exchange(s.memoryToken, std::nullopt)) tokens.push_back(*token);
    if (tokens.empty()) return tokens;
    if (s.watch) {
        const bool acted = s.watch->finish(limit);
        s.watch.reset();
        if (acted) return {};
    }
    return tokens;
}

void noteUnconfirmedEndings(const std::vector<QString>& tokens) {
    if (tokens.empty()) return;
    std::string marks;
    for (const QString& token : tokens) marks += markOf(token).toStdString() + '\n';
    // Left unheld at once: nobody is trying any more.
    if (auto note = Platform::HeldFile::make(endingNotesFolder(), marks)) note->leave();
}

EndingNotes readEndingNotes() {
    EndingNotes notes;
    std::error_code error;
    for (std::filesystem::directory_iterator it(endingNotesFolder(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Only a watcher's own notes: one still being made starts with a dot.
        if (name.size() != 32 || name.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        switch (Platform::holderState(it->path(), true)) {
        case Platform::RunState::running: notes.pending = true; break;
        case Platform::RunState::ended: notes.lost = true; break;
        case Platform::RunState::unknown: break;
        }
    }
    return notes;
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
    if (*status >= 0) {
        if (s.memoryToken) check.endedSession = std::exchange(s.memoryToken, std::nullopt);
        check.loggedOut = *status == 0;
        if (*status == 0) check.confirmed = std::exchange(s.ending, {});
    }
    // Killed, or holding sessions still on their way: a new one takes over.
    updateWatch(s);
    return check;
}

int watchDescriptor() {
    Store& s = store();
    std::lock_guard lock(s.memoryMutex);
    return s.watch ? s.watch->descriptor() : -1;
}

void prepareExitLogout() {
    (void)store();
    (void)baseURL();
    (void)watchProgram();
    (void)instanceName();
    (void)endingNotesFolder();
    Platform::initialiseHttp();
}

namespace {

void resetStore(bool memoryOnly) {
    Store& s = store();
    std::lock_guard lock(s.keyringMutex);
    s.memoryOnlyForTesting = memoryOnly;
    s.lastSave.reset();
    s.owned.clear();
    s.kept.clear();
    s.staleMarks.clear();
    s.staleUnmarked = false;
    s.unconfirmed.clear();
    s.readRefused = false;
    s.hiddenUnmarked = false;
    {
        std::lock_guard memory(s.memoryMutex);
        s.endedMarks.clear();
        s.publishedStale.clear();
        s.saving.clear();
        s.ending.clear();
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
