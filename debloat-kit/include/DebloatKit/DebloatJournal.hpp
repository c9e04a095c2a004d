#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DebloatKit/JournalEntry.hpp"

namespace DebloatKit {

/// The ordered record of changes, oldest first.
struct DebloatJournal {
    std::vector<JournalEntry> entries;

    /// Appends `entry` as the newest.
    void record(JournalEntry entry) { entries.push_back(std::move(entry)); }
    /// The entries newest first: the order in which changes are undone.
    std::vector<JournalEntry> reversible() const { return {entries.rbegin(), entries.rend()}; }

    bool operator==(const DebloatJournal&) const = default;

    /// The journal file of the current user: $XDG_DATA_HOME/ZelkorPro/debloat-journal.json.
    static std::filesystem::path defaultFile();
};

/// Seconds between 1970-01-01 and 2001-01-01, the epoch of stored timestamps.
inline constexpr std::int64_t referenceEpochOffset = 978'307'200;

/// The journal file form: a compact JSON array of entry objects with the keys
/// "domain", "key", "oldValue", "oldValueType", "newValue", "timestamp" in that order
/// (absent optionals left out; timestamps in seconds since 2001-01-01 UTC). Empty
/// when a text is not valid UTF-8.
std::optional<std::string> encodeJournal(const std::vector<JournalEntry>& entries);

/// Decodes the file form. Key order does not matter and unknown keys are ignored; a
/// JSON null counts as absent. Any missing or mistyped required field, unknown domain
/// or type name makes the whole text undecodable.
std::optional<std::vector<JournalEntry>> decodeJournal(std::string_view text);

/// Writes the journal file atomically (mode 0600), creating its folder with mode
/// 0700. Returns an error text on failure; the previous file is then untouched.
std::optional<std::string> saveJournal(const std::vector<JournalEntry>& entries, const std::filesystem::path& file);

/// Reads the journal file; empty when the file is missing or unreadable. A file that
/// exists but cannot be decoded is renamed aside (".unreadable-<seconds>") first, so
/// that the next save cannot destroy the record it may still hold.
DebloatJournal loadJournal(const std::filesystem::path& file);

}  // namespace DebloatKit
