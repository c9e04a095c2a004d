#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "DebloatKit/DefaultsTool.hpp"

namespace DebloatKit {

/// One recorded change: what was there before, what was written, and when.
struct JournalEntry {
    /// The kind of setting; only `userDefaults` entries are made or restored.
    enum class Domain { userDefaults, configProfile, file };

    Domain domain = Domain::userDefaults;
    /// The defaults domain, U+001F, then the defaults key (see `journalKey`).
    std::string key;
    /// The value found before the change; absent when the key did not exist, in
    /// which case restoring removes it.
    std::optional<std::string> oldValue;
    /// The type `oldValue` had, so that restoring writes it back as what it was.
    std::optional<DefaultsValueType> oldValueType;
    /// The value written.
    std::optional<std::string> newValue;
    /// When the entry was made, just before the write.
    std::chrono::system_clock::time_point timestamp;

    bool operator==(const JournalEntry&) const = default;
};

/// The raw value of a domain ("userDefaults", "configProfile", "file").
std::string_view rawValue(JournalEntry::Domain domain);

/// Joins a defaults domain and key with the unit separator U+001F.
std::string journalKey(std::string_view domain, std::string_view key);

/// Splits a journal key back into domain and key: separators at the start are
/// skipped, the domain runs to the next separator and the key is everything after
/// it. Absent unless both pieces are non-empty.
std::optional<std::pair<std::string, std::string>> splitJournalKey(std::string_view journalKey);

}  // namespace DebloatKit
