#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/WakeEvent.hpp"

namespace Platform {

/// A typed key/value store kept as one JSON file, the counterpart of the user-defaults
/// domain. Supported types: bool, integer, double, string, data (bytes), date and
/// array of strings. Reading a key that is absent, or that holds a value of another
/// type, yields no value; the typed `...Or` readers then return the caller's default.
/// An integer reads as a double too; a double reads as an integer only when it is whole
/// and in range. NaN and the infinities are kept (in a tagged form, since JSON has no
/// such numbers). Strings must be UTF-8: invalid sequences in keys and strings are
/// stored as U+FFFD so that one bad value cannot make the file unwritable.
///
/// The file is read in the constructor; a file that cannot be read or parsed counts as
/// empty and is left alone until the next write. Every write that changes a value is
/// saved at once with writeFileAtomically (mode 0600, the folder created 0700);
/// writing the value a key already holds changes nothing and notifies no one. Several
/// stores, in one process or in several, may share the file: a save holds an exclusive
/// lock on the folder, reads the file as it is on disk and merges in only the keys this
/// store changed, so nobody undoes another's settings. When the file changes on disk
/// the store reloads it (keeping its own unsaved changes on top) and notifies the keys
/// whose values changed, from a watcher thread; a file that cannot be parsed then is
/// ignored. When saving fails the new value still holds in memory, is merged in again
/// by the next save, and lastSaveError() tells why; no exception escapes. Thread-safe:
/// readers never wait for the disk.
class UserDefaults {
public:
    using Clock = std::chrono::system_clock;
    using Observer = std::function<void(const std::string& key)>;

    /// The application's store: $XDG_CONFIG_HOME/ZelkorPro/defaults.json.
    static UserDefaults& standard();

    /// A store kept in `file`, loaded now.
    explicit UserDefaults(std::filesystem::path file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<std::int64_t> integerValue(const std::string& key) const;
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<std::vector<std::uint8_t>> dataValue(const std::string& key) const;
    std::optional<Clock::time_point> dateValue(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArrayValue(const std::string& key) const;

    bool boolOr(const std::string& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    std::int64_t integerOr(const std::string& key, std::int64_t fallback) const {
        return integerValue(key).value_or(fallback);
    }
    double doubleOr(const std::string& key, double fallback) const { return doubleValue(key).value_or(fallback); }
    std::string stringOr(const std::string& key, const std::string& fallback) const {
        return stringValue(key).value_or(fallback);
    }

    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, std::int64_t value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void setData(const std::string& key, const std::vector<std::uint8_t>& value);
    void setDate(const std::string& key, Clock::time_point value);
    void setStringArray(const std::string& key, const std::vector<std::string>& value);
    void remove(const std::string& key);
    bool contains(const std::string& key) const;

    /// Called after every change (once it is saved or the save failed), on the writing
    /// thread, or on the watcher thread for a change another store made to the file,
    /// outside any lock of the store, with the key that changed; observers may read or
    /// write the store. Returns an id for removeObserver.
    int addObserver(Observer observer);
    void removeObserver(int id);

    const std::filesystem::path& file() const { return m_file; }

    /// Why the latest save failed; absent once a save succeeds.
    std::optional<std::string> lastSaveError() const;

    /// Reads the file again now, as the watcher does when it changes.
    void reload();

private:
    void store(const std::string& key, nlohmann::json value);
    std::optional<nlohmann::json> raw(const std::string& key) const;
    void saveAndNotify(const std::string& key);
    // Under m_mutex: `disk` with this store's unsaved changes on top becomes the
    // values; returns the keys whose values changed.
    std::vector<std::string> adoptLocked(nlohmann::json disk);
    void notify(const std::vector<std::string>& keys);
    void watchFolder();
    void watchLoop();

    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    nlohmann::json m_values;
    std::vector<std::pair<int, Observer>> m_observers;
    int m_nextObserverId = 1;
    // Saves and reloads run one at a time under m_saveMutex, outside m_mutex; a save
    // merges every change not saved yet, so one already covered by an earlier save
    // writes nothing.
    std::mutex m_saveMutex;
    std::optional<std::string> m_lastSaveError;
    // Keys changed here and not yet saved; a null value marks a removal.
    std::map<std::string, std::optional<nlohmann::json>> m_unsaved;

    int m_inotify = -1;
    WakeEvent m_stopWatching;
    std::thread m_watcher;
};

}  // namespace Platform
