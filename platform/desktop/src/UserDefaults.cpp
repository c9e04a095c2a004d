/*
 * Keeps a key-value store in memory and mirrors it to one JSON file that other processes may write
 * too. A setter changes m_values and records the key in m_unsaved under m_mutex; saveAndNotify
 * then re-reads the file under a folder lock, lays the unsaved keys over it, replaces it
 * atomically and adopts the result. A watcher thread sleeps on inotify and calls reload, which
 * merges the same way without writing. Where both mutexes are needed, m_saveMutex is taken first:
 * it spans the file work, while m_mutex guards the maps and the observer list.
 */
#include "Platform/UserDefaults.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "BaseKit/Utf8Sanitize.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileLocks.hpp"
#include "Platform/UniqueFd.hpp"
#include "Platform/Xdg.hpp"

namespace Platform {

using nlohmann::json;

namespace {

// Types JSON cannot tell apart by itself are wrapped in one-member objects.
constexpr const char* kDataTag = "$data";
constexpr const char* kDateTag = "$date";
constexpr const char* kDoubleTag = "$double";

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and cuts them into four 6-bit digits. Missing bytes count as zero
// and their digits become '='. The single byte 0x4D gives chunk 0x4D0000 and the digits 19 and 16,
// so "TQ==".
std::string encodeBase64(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t chunk = std::uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) chunk |= std::uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) chunk |= bytes[i + 2];
        out += kBase64Alphabet[(chunk >> 18) & 63];
        out += kBase64Alphabet[(chunk >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64Alphabet[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64Alphabet[chunk & 63] : '=';
    }
    return out;
}

// '=' gives -1 as well, which is how decodeBase64 refuses padding in the wrong place.
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict: padded, no whitespace, '=' only at the end. Anything else is not our data.
std::optional<std::vector<std::uint8_t>> decodeBase64(const std::string& text) {
    // Empty text passes this test and decodes to no bytes, so an empty blob survives the round
    // trip.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // "TWE=" gives 1 and "TQ==" gives 2, which keeps two bytes and one byte of the chunk.
        // "TQ=A" gives 0, so its '=' reaches base64Digit and the text is refused.
        const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        std::uint32_t chunk = 0;
        for (int j = 0; j < 4; ++j) {
            int digit = j >= 4 - padding ? 0 : base64Digit(text[i + j]);
            if (digit < 0) return std::nullopt;
            chunk = (chunk << 6) | std::uint32_t(digit);
        }
        out.push_back(std::uint8_t(chunk >> 16));
        if (padding < 2) out.push_back(std::uint8_t(chunk >> 8));
        if (padding < 1) out.push_back(std::uint8_t(chunk));
    }
    return out;
}

// Serialising a JSON string with invalid UTF-8 throws; a path read from disk can be
// any bytes, so such text is cleaned once on the way in.
std::string validUtf8(const std::string& s) {
    if (BaseKit::isValidUtf8(s)) return s;
    // The replace handler swaps invalid sequences for U+FFFD while dumping; parsing the result
    // back takes off the quotes and escapes again.
    return json::parse(json(s).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
}

// Also serves as an equality test: objects keep their keys sorted, so equal values give equal
// text. An indent of -1 puts everything on one line.
std::string serialize(const json& value, int indent = -1) {
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

// The file as it is on disk now, when it holds one of our objects.
std::optional<json> readObject(const std::filesystem::path& file) {
    auto text = readFile(file);
    if (!text) return std::nullopt;
    json parsed = json::parse(*text, nullptr, /*allow_exceptions=*/false);
    // A failed parse yields a discarded value, which is no object either, so one test covers
    // broken text and other JSON types.
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
}

// An exclusive lock on the store's folder for one read-merge-write. The folder, not
// the file, is locked: the file is replaced by rename on every save, so a lock on it
// would guard an inode nobody reads any more.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder)
        : m_fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // Best effort: without a descriptor no lock is taken, and the constructor reports nothing.
        if (m_fd.valid()) (void)lockExclusively(m_fd.get());
    }

private:
    UniqueFd m_fd;  // closing releases the lock
};

// Returns the payload of an object whose single member is named tag, else nullptr. The pointer
// reaches into value, so value must outlive it.
const json* tagged(const json& value, const char* tag) {
    if (!value.is_object() || value.size() != 1) return nullptr;
    auto it = value.find(tag);
    return it == value.end() ? nullptr : &*it;
}

}  // namespace

// The function-local static is built once, on the first call, even when several threads make that
// call together.
UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(Xdg::appConfigDir() / "defaults.json");
    return defaults;
}

UserDefaults::UserDefaults(std::filesystem::path file) : m_file(std::move(file)), m_values(json::object()) {
    // The first load runs before the watcher thread exists, so it needs no lock.
    if (auto disk = readObject(m_file)) m_values = std::move(*disk);
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0 || !m_stopWatching.valid())
        return;  // no watcher: the store still works, it just won't reload
    watchFolder();
    m_watcher = std::thread([this] { watchLoop(); });
}

// The thread polls m_inotify, so it is woken and joined before that descriptor is closed.
UserDefaults::~UserDefaults() {
    if (m_watcher.joinable()) {
        m_stopWatching.signal();
        m_watcher.join();
    }
    if (m_inotify >= 0) ::close(m_inotify);
}

void UserDefaults::watchFolder() {
    // The folder may not exist before the first save; the save calls this again.
    if (m_inotify < 0) return;
    // IN_MOVED_TO catches the rename that ends an atomic save, IN_CLOSE_WRITE a program that
    // rewrites the file in place. A watch on the file itself would stay with the inode that a save
    // replaces.
    const auto folder = m_file.parent_path();
    // Watching the same folder again only renews the one watch.
    ::inotify_add_watch(m_inotify, folder.empty() ? "." : folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR);
}

void UserDefaults::watchLoop() {
    const std::string name = m_file.filename().string();
    // The events are read through a cast pointer, so the buffer needs their alignment.
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
        // With no timeout the thread sleeps until a folder event or the stop signal arrives.
        std::array<pollfd, 2> fds{{{m_inotify, POLLIN, 0}, {m_stopWatching.descriptor(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        bool ours = false;
        // The descriptor is non-blocking, so read fails once the queue is empty. Draining it first
        // turns a burst of events into a single reload.
        for (;;) {
            const ssize_t n = ::read(m_inotify, buffer.data(), buffer.size());
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                // The watch covers the whole folder, so events for other files, temporary ones
                // included, are passed over here.
                if (event->len > 0 && name == event->name) ours = true;
                // Records vary in length: len counts the name with its NUL padding and is 0 when
                // there is no name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (ours) reload();
    }
}

// Makes disk the new m_values, with the unsaved changes laid over it so that none is lost, and
// returns the keys that were added, altered or removed. The caller must hold m_mutex. With {a:1,
// b:5} in memory, b unsaved and {a:2, c:3} on disk, the result is {a:2, b:5, c:3} and the returned
// keys are a and c; b is left out because memory already had it.
std::vector<std::string> UserDefaults::adoptLocked(json disk) {
    // An empty optional stands for a removal that is not saved yet.
    for (const auto& [key, value] : m_unsaved) {
        if (value) {
            disk[key] = *value;
        } else {
            disk.erase(key);
        }
    }
    std::vector<std::string> changed;
    for (const auto& [key, value] : disk.items()) {
        auto old = m_values.find(key);
        if (old == m_values.end() || serialize(*old) != serialize(value)) changed.push_back(key);
    }
    // The loop above sees only keys that still exist; this one finds those that are gone.
    for (const auto& [key, value] : m_values.items()) {
        if (!disk.contains(key)) changed.push_back(key);
    }
    m_values = std::move(disk);
    return changed;
}

void UserDefaults::reload() {
    std::vector<std::string> changed;
    {
        // Held from the read to the adoption, so that no save of this store falls between them and
        // is then overwritten in memory by older content.
        std::lock_guard saveLock(m_saveMutex);
        auto disk = readObject(m_file);
        // A missing or broken file leaves the values in memory as they are.
        if (!disk) return;
        std::lock_guard lock(m_mutex);
        changed = adoptLocked(std::move(*disk));
    }
    // Both locks are released by now, so an observer may read or change the store. After this
    // store's own save the file normally matches m_values, and the list is empty.
    notify(changed);
}

std::optional<json> UserDefaults::raw(const std::string& key) const {
    // store cleans keys the same way, so a key with invalid bytes is found under the form it was
    // saved in.
    const std::string k = validUtf8(key);
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(k);
    if (it == m_values.end()) return std::nullopt;
    // A copy, so the typed getters can examine it without holding the lock.
    return *it;
}

std::optional<bool> UserDefaults::boolValue(const std::string& key) const {
    auto v = raw(key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<std::int64_t> UserDefaults::integerValue(const std::string& key) const {
    auto v = raw(key);
    if (!v) return std::nullopt;
    // nlohmann counts unsigned numbers as integers too, and parses non-negative ones as unsigned,
    // so this case has to come before the signed one.
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // -2^63 is exact as a double; 2^63 is the first value out of range.
        constexpr double lowest = -9223372036854775808.0;
        // 3.0 is read as 3, while 3.5, NaN and the infinities give nullopt.
        if (!std::isfinite(d) || std::trunc(d) != d || d < lowest || d >= -lowest) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
    auto v = raw(key);
    if (!v) return std::nullopt;
    if (v->is_number_float()) return v->get<double>();
    if (v->is_number_unsigned()) return static_cast<double>(v->get<std::uint64_t>());
    if (v->is_number_integer()) return static_cast<double>(v->get<std::int64_t>());
    // NaN and the infinities are no JSON numbers; setDouble saves them by name under this tag.
    if (const json* special = tagged(*v, kDoubleTag); special && special->is_string()) {
        const auto& name = special->get_ref<const std::string&>();
        if (name == "nan") return std::numeric_limits<double>::quiet_NaN();
        if (name == "inf") return std::numeric_limits<double>::infinity();
        if (name == "-inf") return -std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringValue(const std::string& key) const {
    auto v = raw(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::vector<std::uint8_t>> UserDefaults::dataValue(const std::string& key) const {
    auto v = raw(key);
    if (!v) return std::nullopt;
    const json* encoded = tagged(*v, kDataTag);
    if (!encoded || !encoded->is_string()) return std::nullopt;
    return decodeBase64(encoded->get_ref<const std::string&>());
}

std::optional<UserDefaults::Clock::time_point> UserDefaults::dateValue(const std::string& key) const {
    auto v = raw(key);
    if (!v) return std::nullopt;
    const json* seconds = tagged(*v, kDateTag);
    if (!seconds || !seconds->is_number()) return std::nullopt;
    const double s = seconds->get<double>();
    // Past about the year 2262 the clock's nanosecond count would overflow.
    static const double limit = std::chrono::duration<double>(Clock::duration::max()).count() * 0.999;
    // The largest duration rounds up when it becomes a double; the factor 0.999 keeps the limit
    // inside the range, so the conversion below cannot overflow.
    if (!std::isfinite(s) || std::fabs(s) >= limit) return std::nullopt;
    return Clock::time_point(std::chrono::round<Clock::duration>(std::chrono::duration<double>(s)));
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayValue(const std::string& key) const {
    auto v = raw(key);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const auto& item : *v) {
        // One element of another type voids the whole array instead of shortening it.
        if (!item.is_string()) return std::nullopt;
        out.push_back(item.get<std::string>());
    }
    return out;
}

void UserDefaults::setBool(const std::string& key, bool value) { store(key, json(value)); }

void UserDefaults::setInteger(const std::string& key, std::int64_t value) { store(key, json(value)); }

void UserDefaults::setDouble(const std::string& key, double value) {
    // nlohmann would write NaN and the infinities as null, and the value would be lost.
    if (std::isnan(value)) return store(key, json{{kDoubleTag, "nan"}});
    if (std::isinf(value)) return store(key, json{{kDoubleTag, value > 0 ? "inf" : "-inf"}});
    store(key, json(value));
}

void UserDefaults::setString(const std::string& key, const std::string& value) { store(key, json(validUtf8(value))); }

void UserDefaults::setData(const std::string& key, const std::vector<std::uint8_t>& value) {
    store(key, json{{kDataTag, encodeBase64(value)}});
}

void UserDefaults::setDate(const std::string& key, Clock::time_point value) {
    // A double near 1.7e9 seconds moves in steps of about 0.24 microseconds, so a date read back
    // can differ from the one set by a fraction of a microsecond.
    store(key, json{{kDateTag, std::chrono::duration<double>(value.time_since_epoch()).count()}});
}

void UserDefaults::setStringArray(const std::string& key, const std::vector<std::string>& value) {
    json array = json::array();
    for (const auto& item : value) array.push_back(validUtf8(item));
    store(key, std::move(array));
}

void UserDefaults::remove(const std::string& key) {
    const std::string k = validUtf8(key);
    {
        std::lock_guard lock(m_mutex);
        if (m_values.erase(k) == 0) return;
        // The empty optional has the save erase the key from the file. Without it, the merge with
        // the disk would bring the key back.
        m_unsaved[k] = std::nullopt;
    }
    saveAndNotify(k);
}

bool UserDefaults::contains(const std::string& key) const { return raw(key).has_value(); }

int UserDefaults::addObserver(Observer observer) {
    std::lock_guard lock(m_mutex);
    int id = m_nextObserverId++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

// A notify already under way works on its own copy of the list, so the observer can still be
// called after this returns.
void UserDefaults::removeObserver(int id) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [id](const auto& entry) { return entry.first == id; });
}

std::optional<std::string> UserDefaults::lastSaveError() const {
    std::lock_guard lock(m_mutex);
    return m_lastSaveError;
}

void UserDefaults::store(const std::string& key, json value) {
    const std::string k = validUtf8(key);
    {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(k);
        // Compare the encodings, not the JSON values: nlohmann treats 5 and 5.0 (and
        // large integers and their rounded doubles) as equal, but they read differently.
        if (it != m_values.end() && serialize(*it) == serialize(value)) return;
        // Both maps change under one lock, so a reload in another thread cannot put the old disk
        // value back: adoptLocked lays m_unsaved over it.
        m_unsaved[k] = value;
        m_values[k] = std::move(value);
    }
    saveAndNotify(k);
}

// Merges the pending changes into the file as it is now, so keys saved by other processes survive.
// After a failure m_unsaved is kept, and the next save tries those keys again. Observers hear of
// key in either case, since its value in memory has changed.
void UserDefaults::saveAndNotify(const std::string& key) {
    std::vector<std::string> changed{key};
    {
        std::lock_guard saveLock(m_saveMutex);
        std::map<std::string, std::optional<json>> saving;
        {
            // Copying the pending changes frees m_mutex during the disk work, so other threads can
            // go on reading values.
            std::lock_guard lock(m_mutex);
            saving = m_unsaved;
        }
        // A save by another thread may have carried this change already; then only the notice is
        // left to do.
        if (!saving.empty()) {
            std::optional<std::string> error;
            std::optional<json> written;
            const auto folder = m_file.parent_path();
            if (!folder.empty() && !Xdg::ensurePrivateDir(folder)) {
                error = "Could not create the folder " + folder.string();
            } else {
                watchFolder();
                FolderLock folderLock(folder);
                json disk = readObject(m_file).value_or(json::object());
                for (const auto& [k, value] : saving) {
                    if (value) {
                        disk[k] = *value;
                    } else {
                        disk.erase(k);
                    }
                }
                if (const auto failed = writeFileAtomically(m_file, serialize(disk, 2) + "\n", 0600))
                    error = failed->english();
                if (!error) written = std::move(disk);
            }
            std::lock_guard lock(m_mutex);
            m_lastSaveError = std::move(error);
            if (written) {
                // What changed again while this save ran stays unsaved for the next one.
                for (const auto& [k, value] : saving) {
                    auto it = m_unsaved.find(k);
                    // If x=1 was written and x became 2 meanwhile, the texts differ and x=2 stays
                    // pending. A removal matches only a removal.
                    const bool same = it != m_unsaved.end() && it->second.has_value() == value.has_value() &&
                                      (!value || serialize(*it->second) == serialize(*value));
                    if (same) m_unsaved.erase(it);
                }
                // Keys other stores saved meanwhile arrive with this save too.
                for (auto& other : adoptLocked(std::move(*written))) {
                    // key is in the list from the start and must not be announced twice.
                    if (other != key) changed.push_back(std::move(other));
                }
            }
        }
    }
    notify(changed);
}

// Calls observers on the calling thread: the setter's, or the watcher's after a reload. They work
// from a copied list with m_mutex released, so an observer may add or remove observers.
void UserDefaults::notify(const std::vector<std::string>& keys) {
    if (keys.empty()) return;
    std::vector<Observer> observers;
    {
        std::lock_guard lock(m_mutex);
        observers.reserve(m_observers.size());
        for (const auto& entry : m_observers) observers.push_back(entry.second);
    }
    for (const auto& key : keys) {
        for (const auto& observer : observers)
            if (observer) observer(key);
    }
}

}  // namespace Platform
