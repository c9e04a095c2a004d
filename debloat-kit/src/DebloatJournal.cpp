/*
 * Converts journal entries to a JSON array and back, and stores that text in the journal file.
 * Saving encodes first, then makes sure of the folder, then replaces the file atomically; loading
 * reads, decodes and moves a file that does not decode out of the way. Decoding is all or nothing,
 * so a journal is never loaded with some entries silently left out. The helpers that pack a domain
 * and key into one string are here too, and so are the time conversions that let a timestamp
 * survive the round trip.
 */
#include "DebloatKit/DebloatJournal.hpp"

#include <nlohmann/json.hpp>
#include <cmath>
#include <system_error>

#include "Platform/AtomicFile.hpp"
#include "Platform/Xdg.hpp"

namespace DebloatKit {
namespace {

constexpr char unitSeparator = '\x1f';

// Whole seconds and the fraction are kept apart so that the 1970-to-2001 offset
// costs no precision in either direction.
double secondsSinceReference(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto since = duration_cast<nanoseconds>(time.time_since_epoch()) - seconds(referenceEpochOffset);
    auto whole = duration_cast<seconds>(since);
    // duration_cast rounds towards zero, so times before the reference need one step down to keep
    // the fraction from 0 up to 1. For -1.25 s, whole starts as -1, becomes -2, and the fraction
    // is 0.75.
    if (whole > since) whole -= seconds(1);
    const auto fraction = since - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(fraction.count()) / 1e9;
}

std::chrono::system_clock::time_point fromSecondsSinceReference(double value) {
    using namespace std::chrono;
    // floor matches the split made when encoding: -1.25 gives -2 whole seconds and 750,000,000 ns.
    // The caller has to rule out huge and non-finite values first, since the cast to an integer
    // below cannot hold them.
    const double whole = std::floor(value);
    const auto fraction = nanoseconds(std::llround((value - whole) * 1e9));
    const auto since = seconds(referenceEpochOffset + static_cast<std::int64_t>(whole)) + fraction;
    // The clock's own tick may be coarser than a nanosecond, and the cast drops what it cannot
    // hold.
    return system_clock::time_point(duration_cast<system_clock::duration>(since));
}

// The inverse of rawValue. An unknown name gives nothing instead of a default, so that an entry is
// not mistaken for a user-defaults change.
std::optional<JournalEntry::Domain> parseDomain(const std::string& text) {
    if (text == "userDefaults") return JournalEntry::Domain::userDefaults;
    if (text == "configProfile") return JournalEntry::Domain::configProfile;
    if (text == "file") return JournalEntry::Domain::file;
    return std::nullopt;
}

// Reads an optional string field: absent or null give "no value"; false means the
// field is there with another type, which makes the entry undecodable.
bool optionalString(const nlohmann::json& object, const char* name, std::optional<std::string>& out) {
    auto found = object.find(name);
    if (found == object.end() || found->is_null()) return true;
    if (!found->is_string()) return false;
    out = found->get<std::string>();
    return true;
}

}  // namespace

std::string_view rawValue(JournalEntry::Domain domain) {
    switch (domain) {
        case JournalEntry::Domain::userDefaults: return "userDefaults";
        case JournalEntry::Domain::configProfile: return "configProfile";
        case JournalEntry::Domain::file: return "file";
    }
    return "userDefaults";
}

// The domain must not contain the separator, because splitting cuts at the first one after it. The
// key may: "a", U+001F, "b", U+001F, "c" splits into the domain "a" and a key holding the rest.
std::string journalKey(std::string_view domain, std::string_view key) {
    std::string joined(domain);
    joined += unitSeparator;
    joined += key;
    return joined;
}

std::optional<std::pair<std::string, std::string>> splitJournalKey(std::string_view text) {
    const auto start = text.find_first_not_of(unitSeparator);
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    const auto separator = text.find(unitSeparator);
    if (separator == std::string_view::npos) return std::nullopt;
    std::string domain(text.substr(0, separator));
    std::string key(text.substr(separator + 1));
    // With leading separators gone the domain cannot be empty here; what this catches is a text
    // that ends right after its separator.
    if (domain.empty() || key.empty()) return std::nullopt;
    return std::make_pair(std::move(domain), std::move(key));
}

std::filesystem::path DebloatJournal::defaultFile() { return Platform::Xdg::appDataDir() / "debloat-journal.json"; }

// Absent optional fields are left out instead of written as null; decoding reads both as "no
// value". Fields appear in the order they are set here.
std::optional<std::string> encodeJournal(const std::vector<JournalEntry>& entries) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& entry : entries) {
        nlohmann::ordered_json object;
        object["domain"] = std::string(rawValue(entry.domain));
        object["key"] = entry.key;
        if (entry.oldValue) object["oldValue"] = *entry.oldValue;
        if (entry.oldValueType) object["oldValueType"] = typeName(*entry.oldValueType);
        if (entry.newValue) object["newValue"] = *entry.newValue;
        object["timestamp"] = secondsSinceReference(entry.timestamp);
        array.push_back(std::move(object));
    }
    // dump() throws on text that is not valid UTF-8, which a recorded value may contain. That
    // becomes an absent result, and nothing is written.
    try {
        return array.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// One malformed entry makes the whole result absent. An empty array is valid and gives an empty
// list, which callers must tell apart from absent.
std::optional<std::vector<JournalEntry>> decodeJournal(std::string_view text) {
    // The last argument turns exceptions off, so bad JSON yields a discarded value that the next
    // line tests.
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_array()) return std::nullopt;
    std::vector<JournalEntry> entries;
    for (const auto& object : document) {
        if (!object.is_object()) return std::nullopt;
        auto domain = object.find("domain");
        auto key = object.find("key");
        auto timestamp = object.find("timestamp");
        if (domain == object.end() || !domain->is_string()) return std::nullopt;
        if (key == object.end() || !key->is_string()) return std::nullopt;
        if (timestamp == object.end() || !timestamp->is_number()) return std::nullopt;
        const auto parsedDomain = parseDomain(domain->get<std::string>());
        const double seconds = timestamp->get<double>();
        // Beyond a few thousand years the time point would overflow.
        if (!parsedDomain || !std::isfinite(seconds) || std::fabs(seconds) > 1e11) return std::nullopt;

        JournalEntry entry;
        entry.domain = *parsedDomain;
        entry.key = key->get<std::string>();
        entry.timestamp = fromSecondsSinceReference(seconds);
        std::optional<std::string> typeText;
        if (!optionalString(object, "oldValue", entry.oldValue) || !optionalString(object, "newValue", entry.newValue) ||
            !optionalString(object, "oldValueType", typeText)) {
            return std::nullopt;
        }
        if (typeText) {
            entry.oldValueType = parseTypeName(*typeText);
            // An unknown type name rejects the journal: without the type the old value could not
            // be written back as what it was.
            if (!entry.oldValueType) return std::nullopt;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Returns the error text, or nothing on success. Encoding comes before any file access, so text
// that cannot be encoded leaves the existing file as it is. Mode 0600 limits the file to its
// owner, as it holds the user's previous settings.
std::optional<std::string> saveJournal(const std::vector<JournalEntry>& entries, const std::filesystem::path& file) {
    const auto bytes = encodeJournal(entries);
    if (!bytes) return std::string("the journal holds text that is not valid UTF-8");
    if (!Platform::Xdg::ensurePrivateDir(file.parent_path())) {
        return "cannot create the folder " + file.parent_path().string();
    }
    if (const auto failed = Platform::writeFileAtomically(file, *bytes, 0600)) return failed->english();
    return std::nullopt;
}

// A file that is missing or cannot be read gives an empty journal and stays where it is. Only one
// that was read but does not decode is renamed.
DebloatJournal loadJournal(const std::filesystem::path& file) {
    std::error_code error;
    // With the error code passed in, a failed check does not throw; it returns false and counts as
    // no file.
    if (!std::filesystem::exists(file, error)) return {};
    const auto bytes = Platform::readFile(file);
    if (!bytes) return {};
    if (auto entries = decodeJournal(*bytes)) return DebloatJournal{std::move(*entries)};

    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    auto aside = file;
    // Keeps the undecodable bytes from being replaced by the next save. At 1700000000 seconds
    // since 1970, "debloat-journal.json" becomes "debloat-journal.json.unreadable-1700000000". If
    // the rename fails, loading still goes on with an empty journal.
    aside += ".unreadable-" + std::to_string(seconds);
    std::filesystem::rename(file, aside, error);
    return {};
}

}  // namespace DebloatKit
