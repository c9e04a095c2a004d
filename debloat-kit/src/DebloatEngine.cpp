/*
 * Applies catalogue settings through a defaults backend and undoes them again from a journal.
 * Applying reads the present value, saves it in the journal and only then writes; restoring puts
 * the old value back, reads it again to confirm, and only then drops the entry. The journal in
 * memory is the state these paths share, and it is saved to the journal file after changes to it.
 * Both directions check the catalogue before they touch a setting, while reading a tweak's state
 * changes nothing.
 */
#include "DebloatKit/DebloatEngine.hpp"

#include <algorithm>
#include <charconv>
#include <set>

#include "DebloatKit/DebloatTweaks.hpp"

namespace DebloatKit {
namespace {

// Two statuses have a meaning of their own whatever was being done; for the others the caller says
// which step failed, such as readFailed or changeFailed.
DebloatFailure failureOf(const DefaultsReply& reply, DebloatFailure otherwise) {
    switch (reply.status) {
        case DefaultsReply::Status::unavailable: return DebloatFailure::toolUnavailable;
        case DefaultsReply::Status::unsupported: return DebloatFailure::unsupportedValue;
        default: return otherwise;
    }
}

ApplyResult refuseApply(DebloatFailure failure, std::string message) {
    ApplyResult result;
    result.failure = failure;
    result.message = std::move(message);
    return result;
}

RestoreResult refuseRestore(DebloatFailure failure, std::string message) {
    RestoreResult result;
    result.failure = failure;
    result.message = std::move(message);
    return result;
}

// Only these exact spellings count. "True" or "2" has no boolean meaning and gives nothing, which
// is different from false.
std::optional<bool> booleanMeaning(const std::string& text) {
    if (text == "1" || text == "true" || text == "YES" || text == "yes") return true;
    if (text == "0" || text == "false" || text == "NO" || text == "no") return false;
    return std::nullopt;
}

// The whole text has to be a number: "2" and "2.0" both give 2, while "12abc", " 2" and an empty
// text give nothing. std::from_chars ignores the locale, so the decimal separator is always a
// point.
std::optional<double> numberOf(const std::string& text) {
    double number = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, number);
    if (text.empty() || error != std::errc{} || end != last) return std::nullopt;
    return number;
}

}  // namespace

// Compares by the type of the stored value, because the applied value is plain text while the
// stored one may be typed. A stored boolean "1" matches an applied "true", and a stored real "0.0"
// matches "0", but a stored string "1" does not match "true". Restoring uses the same comparison
// to confirm an old value.
bool holdsAppliedValue(const DefaultsValue& stored, const std::string& appliedValue) {
    switch (stored.type) {
        case DefaultsValueType::string: return stored.text == appliedValue;
        case DefaultsValueType::boolean: {
            const auto want = booleanMeaning(appliedValue);
            // The test of want comes first because two absent optionals compare equal: without it,
            // two texts that both lack a boolean meaning would count as a match. The numeric case
            // below does the same.
            return want && booleanMeaning(stored.text) == want;
        }
        case DefaultsValueType::integer:
        case DefaultsValueType::real: {
            const auto want = numberOf(appliedValue);
            return want && numberOf(stored.text) == want;
        }
    }
    return false;
}

DebloatEngine::DebloatEngine(std::shared_ptr<DefaultsBackend> backend, DebloatJournal journal,
                             std::filesystem::path journalFile, Clock now)
    : m_journal(std::move(journal)),
      m_backend(std::move(backend)),
      m_journalFile(std::move(journalFile)),
      m_now(now ? std::move(now) : Clock(&std::chrono::system_clock::now)) {}

// The journal is loaded while journalFile still holds the path, before it is moved into the
// engine.
DebloatEngine DebloatEngine::open(std::filesystem::path journalFile, std::shared_ptr<DefaultsBackend> backend) {
    auto journal = loadJournal(journalFile);
    return DebloatEngine(std::move(backend), std::move(journal), std::move(journalFile));
}

// Every early return leaves the journal in memory as it was on entry. On success the result
// carries the entry that was recorded, which can later be passed to restore().
ApplyResult DebloatEngine::apply(const DebloatTweak& tweak) {
    if (!DebloatTweaks::find(tweak.domain, tweak.key)) {
        return refuseApply(DebloatFailure::notInCatalogue, "not a catalogue tweak: " + tweak.id());
    }

    // Only a plain "does not exist" may be journalled as "no previous value": a read
    // that failed for any other reason would make the undo delete a value the user set.
    const auto current = m_backend->read(tweak.domain, tweak.key);
    if (!current.ok() && current.status != DefaultsReply::Status::missing) {
        return refuseApply(failureOf(current, DebloatFailure::readFailed), current.message);
    }

    JournalEntry entry;
    entry.domain = JournalEntry::Domain::userDefaults;
    entry.key = journalKey(tweak.domain, tweak.key);
    // Text and type are recorded together, since restoreOne refuses an old value whose type is
    // unknown. For a missing key both stay absent, and undoing the change then deletes the key.
    if (current.value) {
        entry.oldValue = current.value->text;
        entry.oldValueType = current.value->type;
    }
    entry.newValue = tweak.appliedValue;
    entry.timestamp = m_now();

    // The record must be on disk before the setting changes. If the program stopped between the
    // two steps in the other order, the old value would be lost; in this order the file at worst
    // describes a change that never happened.
    m_journal.record(entry);
    if (auto error = save(m_journalFile)) {
        m_journal.entries.pop_back();
        return refuseApply(DebloatFailure::journalNotSaved, *error);
    }

    const auto written = m_backend->write(tweak.domain, tweak.key, tweak.appliedValue);
    if (!written.ok()) {
        m_journal.entries.pop_back();
        // Best effort: should this save fail, the extra entry on disk only restores the
        // value that is still in place.
        save(m_journalFile);
        return refuseApply(failureOf(written, DebloatFailure::changeFailed), written.message);
    }
    ApplyResult result;
    result.entry = std::move(entry);
    return result;
}

// The failure and message are filled in only when the state is unreadable; the other outcomes
// return from inside the switch.
TweakReading DebloatEngine::read(const DebloatTweak& tweak) {
    TweakReading reading;
    const auto current = m_backend->read(tweak.domain, tweak.key);
    switch (current.status) {
        case DefaultsReply::Status::ok:
            reading.state = current.value && holdsAppliedValue(*current.value, tweak.appliedValue)
                                ? TweakState::inEffect
                                : TweakState::notInEffect;
            return reading;
        case DefaultsReply::Status::missing:
            reading.state = TweakState::notInEffect;
            return reading;
        // An array, dictionary, data or date is read well enough to know it is not the
        // tweak's text value.
        case DefaultsReply::Status::unsupported:
            reading.state = TweakState::notInEffect;
            return reading;
        case DefaultsReply::Status::unavailable:
            reading.failure = DebloatFailure::toolUnavailable;
            break;
        case DefaultsReply::Status::failed:
            reading.failure = DebloatFailure::readFailed;
            break;
    }
    reading.state = TweakState::unreadable;
    reading.message = current.message;
    return reading;
}

// Tells whether any change of this setting is recorded, whatever value it wrote. It does not look
// at the setting itself.
bool DebloatEngine::journals(const DebloatTweak& tweak) const {
    const auto key = journalKey(tweak.domain, tweak.key);
    return std::any_of(m_journal.entries.begin(), m_journal.entries.end(),
                       [&key](const JournalEntry& entry) {
                           return entry.domain == JournalEntry::Domain::userDefaults && entry.key == key;
                       });
}

// Restores the setting without touching the journal; removing the entry is left to restore(). All
// checks on the entry come before the first backend call that changes something, so a refused
// entry alters nothing.
RestoreResult DebloatEngine::restoreOne(const JournalEntry& entry) {
    if (entry.domain != JournalEntry::Domain::userDefaults) {
        return refuseRestore(DebloatFailure::notRestorable, "not a user-defaults entry");
    }
    const auto pair = splitJournalKey(entry.key);
    if (!pair) return refuseRestore(DebloatFailure::notRestorable, "the entry's key does not name a domain and key");
    const auto& [domain, key] = *pair;
    // The journal file is outside input: it may name any domain, but only the
    // catalogue's own settings are ever changed back.
    if (!DebloatTweaks::find(domain, key)) {
        return refuseRestore(DebloatFailure::notInCatalogue, "not a catalogue setting: " + domain + "/" + key);
    }

    DefaultsReply reply;
    // An absent old value means the key did not exist, so it is deleted. An empty old text is
    // still a value and is written back.
    if (entry.oldValue) {
        if (!entry.oldValueType) {
            return refuseRestore(DebloatFailure::unknownValueType, "the entry does not record the old value's type");
        }
        reply = m_backend->writeTyped(domain, key, DefaultsValue{*entry.oldValueType, *entry.oldValue});
    } else {
        reply = m_backend->deleteKey(domain, key);
        // A key that is already gone is exactly the state to restore.
        if (reply.status == DefaultsReply::Status::missing) reply.status = DefaultsReply::Status::ok;
    }
    if (!reply.ok()) return refuseRestore(failureOf(reply, DebloatFailure::changeFailed), reply.message);

    // The tool's yes is not the setting: a locked or managed value may keep what it had.
    const auto back = m_backend->read(domain, key);
    // Confirmed by meaning, not by spelling: an old boolean "1" that reads back as "true" is
    // accepted. With no old value, only a missing key counts.
    const bool taken = entry.oldValue ? back.ok() && back.value && holdsAppliedValue(*back.value, *entry.oldValue)
                                      : back.status == DefaultsReply::Status::missing;
    if (!taken) {
        return refuseRestore(DebloatFailure::notTaken,
                             back.ok() || back.status == DefaultsReply::Status::missing
                                 ? "the setting reads back another value"
                                 : "the setting cannot be read back: " + back.message);
    }

    RestoreResult result;
    result.restored = true;
    return result;
}

// Searches from the end and removes a single entry, so of several identical ones the last goes
// first. A reverse iterator's base() points one element further on: for a match at index 1,
// found.base() is index 2, and std::next(found).base() is index 1, the one to erase.
void DebloatEngine::forget(const JournalEntry& entry) {
    auto& entries = m_journal.entries;
    auto found = std::find(entries.rbegin(), entries.rend(), entry);
    if (found != entries.rend()) entries.erase(std::next(found).base());
}

// The entry is dropped only after the value has been confirmed. A refused restore keeps it, so the
// same entry can be tried again.
RestoreResult DebloatEngine::restore(const JournalEntry& entry) {
    auto result = restoreOne(entry);
    if (result.restored) {
        forget(entry);
        save(m_journalFile);
    }
    return result;
}

// Undoes every recorded change of this setting and stops at the first refusal, leaving the
// remaining entries in the journal. The later change has to come first: if "5" became "0" and then
// "1", the entries hold "5" and "0", and only undoing "0" before "5" ends at the original.
RestoreResult DebloatEngine::restore(const DebloatTweak& tweak) {
    const auto key = journalKey(tweak.domain, tweak.key);
    bool any = false;
    for (const auto& entry : m_journal.reversible()) {
        if (entry.key != key) continue;
        any = true;
        auto result = restore(entry);
        if (!result.restored) return result;
    }
    if (!any) return refuseRestore(DebloatFailure::notJournaled, "the journal holds no change of this setting");
    RestoreResult result;
    result.restored = true;
    return result;
}

// Counts restored entries, not settings: two undone changes of one key add 2.
int DebloatEngine::restoreAll() {
    int restored = 0;
    std::set<std::string> stuckKeys;
    for (const auto& entry : m_journal.reversible()) {
        // Once one change of a key cannot be undone, its other entries are left alone, since they
        // would be applied out of turn. Other keys carry on.
        if (stuckKeys.count(entry.key)) continue;
        if (restore(entry).restored) {
            ++restored;
        } else {
            stuckKeys.insert(entry.key);
        }
    }
    return restored;
}

// Returns the error text, or nothing when the save worked.
std::optional<std::string> DebloatEngine::save(const std::filesystem::path& file) const {
    return saveJournal(m_journal.entries, file);
}

}  // namespace DebloatKit
