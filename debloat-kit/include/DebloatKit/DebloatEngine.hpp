#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DebloatKit/DebloatJournal.hpp"
#include "DebloatKit/DebloatTweak.hpp"
#include "DebloatKit/DefaultsBackend.hpp"

namespace DebloatKit {

/// The error kinds callers branch on; carries no text.
enum class DebloatError { notJournaled, applyFailed, restoreFailed };

/// Why an operation was refused, finer than `DebloatError`.
enum class DebloatFailure {
    none,
    /// The (domain, key) pair is not one of the catalogue's.
    notInCatalogue,
    /// The entry is not a user-defaults entry, or its key does not split in two.
    notRestorable,
    /// The entry records an old value without its type.
    unknownValueType,
    /// The system has no defaults database.
    toolUnavailable,
    /// The current value could not be read (error or time-out).
    readFailed,
    /// The current value is an array, dictionary, data or date.
    unsupportedValue,
    /// The journal could not be written before the change.
    journalNotSaved,
    /// The tool refused or failed the write or delete.
    changeFailed,
    /// The journal holds no entry for the tweak.
    notJournaled,
    /// The tool accepted the change, but the setting does not read it back (another
    /// value, or it cannot be read at all).
    notTaken,
};

/// The outcome of `apply`: the new entry, or why nothing changed.
struct ApplyResult {
    std::optional<JournalEntry> entry;
    DebloatFailure failure = DebloatFailure::none;
    std::string message;
    bool ok() const { return entry.has_value(); }
    DebloatError error() const { return DebloatError::applyFailed; }
};

/// The outcome of a restore.
struct RestoreResult {
    bool restored = false;
    DebloatFailure failure = DebloatFailure::none;
    std::string message;
    DebloatError error() const {
        return failure == DebloatFailure::notJournaled ? DebloatError::notJournaled : DebloatError::restoreFailed;
    }
};

/// What a tweak's setting holds now, read from the system at the moment of asking.
enum class TweakState {
    /// The setting holds the tweak's value.
    inEffect,
    /// The setting is not set, or holds another value.
    notInEffect,
    /// The setting could not be read (no defaults database, error, time-out).
    unreadable,
};

/// The outcome of reading one tweak's setting.
struct TweakReading {
    TweakState state = TweakState::unreadable;
    /// For an unreadable setting: `toolUnavailable` or `readFailed`; otherwise `none`.
    DebloatFailure failure = DebloatFailure::none;
    /// Why it could not be read; empty otherwise.
    std::string message;
    bool operator==(const TweakReading&) const = default;
};

/// Whether a stored value is the one a tweak writes as text: strings compare exactly,
/// booleans by their meaning ("1", "true", "YES"), numbers by their value, because the
/// system may have stored the same setting with its own type.
bool holdsAppliedValue(const DefaultsValue& stored, const std::string& appliedValue);

/// Applies catalogue tweaks to the user's defaults and puts the previous values
/// back. Every change is journalled and the journal saved to `journalFile` before the
/// change is made; a restored entry leaves the journal and the journal is saved again.
/// Only (domain, key) pairs of the catalogue are ever touched. Operations block for
/// their tool runs (each bounded by the tool's time-out); an engine is confined to one
/// thread at a time.
class DebloatEngine {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    DebloatEngine(std::shared_ptr<DefaultsBackend> backend, DebloatJournal journal,
                  std::filesystem::path journalFile, Clock now = {});

    /// An engine over `backend` with the journal read from `journalFile`.
    static DebloatEngine open(std::filesystem::path journalFile, std::shared_ptr<DefaultsBackend> backend);

    const DebloatJournal& journal() const { return m_journal; }
    const std::filesystem::path& journalFile() const { return m_journalFile; }

    /// Reads the current value, journals it, saves the journal, then writes the
    /// tweak's value. Refused, with the journal unchanged in memory and on disk, when
    /// the pair is not in the catalogue, the read fails, the value cannot be restored
    /// faithfully, the journal cannot be saved, or the write fails.
    ApplyResult apply(const DebloatTweak& tweak);

    /// Reads the tweak's setting now (one or two tool runs). The journal takes no part:
    /// it says what was changed, not what is in place.
    TweakReading read(const DebloatTweak& tweak);

    /// True while the journal holds a change of the tweak's setting that can be undone.
    bool journals(const DebloatTweak& tweak) const;

    /// Writes `entry`'s old value back with its type, or deletes the key when there
    /// was none, then reads the setting back: only a setting that reads the old value (or
    /// is gone) counts as restored. On success the newest equal entry leaves the journal,
    /// which is saved; otherwise the entry stays, so the change can still be undone.
    RestoreResult restore(const JournalEntry& entry);

    /// Restores every entry of the tweak's key, newest first, stopping at the first
    /// failure so that the value in place is always one the journal still explains.
    RestoreResult restore(const DebloatTweak& tweak);

    /// Restores all entries newest first and returns how many succeeded. After a
    /// failure, older entries of the same key are left alone for the same reason.
    int restoreAll();

    /// Writes the journal to `file`; an error text on failure.
    std::optional<std::string> save(const std::filesystem::path& file) const;
    /// Reads a journal file; empty when missing or unreadable.
    static DebloatJournal loadJournal(const std::filesystem::path& file) { return DebloatKit::loadJournal(file); }

private:
    RestoreResult restoreOne(const JournalEntry& entry);
    void forget(const JournalEntry& entry);

    DebloatJournal m_journal;
    std::shared_ptr<DefaultsBackend> m_backend;
    std::filesystem::path m_journalFile;
    Clock m_now;
};

}  // namespace DebloatKit
