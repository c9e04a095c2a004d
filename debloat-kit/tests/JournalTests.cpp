/*
 * Pins down the journal's key format, JSON text, file handling and default location. The entries
 * from sampleEntries feed both the encoding test and the save and load test, so changing them
 * means changing the golden string too. Encoding is compared with exact text, while decoding goes
 * through a table of accepted and refused inputs. Tests that write files do so inside a TempDir,
 * and the last one changes an environment variable of the process and puts it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "DebloatKit/DebloatJournal.hpp"
#include "Platform/AtomicFile.hpp"
#include "TestSupport.hpp"

using namespace DebloatKit;
using DebloatKitTest::TempDir;

namespace {

std::chrono::system_clock::time_point sinceReference(std::int64_t whole, int quarters = 0) {
    using namespace std::chrono;
    // Quarter seconds are exact in binary floating point, so a timestamp survives the trip through
    // JSON: 2 quarters add 500 ms and print as .5.
    return system_clock::time_point(seconds(referenceEpochOffset + whole) + milliseconds(250 * quarters));
}

// The two entries differ in shape: the first has an old value with its type, the second has
// neither, so both forms of the encoding are covered.
std::vector<JournalEntry> sampleEntries() {
    JournalEntry typed{JournalEntry::Domain::userDefaults, journalKey("com.apple.AdLib", "forceLimitAdTracking"),
                       "0", DefaultsValueType::integer, "1", sinceReference(700'000'000, 2)};
    JournalEntry fresh{JournalEntry::Domain::userDefaults, journalKey("com.apple.CrashReporter", "DialogType"),
                       std::nullopt, std::nullopt, "none", sinceReference(700'000'001, 1)};
    return {typed, fresh};
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type bits. If stat fails, the zeroed struct gives 0, which matches
    // no mode expected below.
    return info.st_mode & 07777;
}

}  // namespace

TEST(JournalKey, JoinsWithUnitSeparatorAndSplitsBack) {
    // The literal is split because a hex escape swallows every hex digit after it, and the key
    // starts with f.
    EXPECT_EQ(journalKey("com.apple.AdLib", "forceLimitAdTracking"), "com.apple.AdLib\x1f" "forceLimitAdTracking");
    // Leading separators are skipped, the next one ends the domain, and later ones stay in the
    // key: d, separator, separator, k gives a key that begins with a separator. An empty domain or
    // key gives no result.
    const std::vector<std::pair<std::string, std::optional<std::pair<std::string, std::string>>>> cases{
        {"d\x1fk", std::make_pair("d", "k")},
        {"\x1f\x1f" "d\x1fk", std::make_pair("d", "k")},
        {"d\x1fk\x1fmore", std::make_pair("d", "k\x1fmore")},
        {"d\x1f\x1fk", std::make_pair("d", "\x1fk")},
        {"d k\x1fSiri Data", std::make_pair("d k", "Siri Data")},
        {"no separator", std::nullopt},
        {"d\x1f", std::nullopt},
        {"\x1f", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(splitJournalKey(text), expected) << text;
}

TEST(JournalFile, GoldenEncoding) {
    EXPECT_EQ(encodeJournal({}), "[]");
    // Absent optionals are left out rather than written as null, and the separator appears as a
    // JSON escape.
    EXPECT_EQ(encodeJournal(sampleEntries()),
              R"([{"domain":"userDefaults","key":"com.apple.AdLib\u001fforceLimitAdTracking","oldValue":"0",)"
              R"("oldValueType":"int","newValue":"1","timestamp":700000000.5},)"
              R"({"domain":"userDefaults","key":"com.apple.CrashReporter\u001fDialogType","newValue":"none",)"
              R"("timestamp":700000001.25}])");
    EXPECT_EQ(decodeJournal(*encodeJournal(sampleEntries())), sampleEntries());

    JournalEntry broken = sampleEntries()[0];
    // The byte 0xff never occurs in UTF-8, so one such value makes the whole encoding fail.
    broken.oldValue = std::string("\xff\xfe");
    EXPECT_FALSE(encodeJournal({broken}));
}

TEST(JournalFile, DecodingIsStrictOnRequiredFieldsOnly) {
    const std::string key = R"("key":"d\u001fk")";
    struct Case {
        std::string text;
        bool decodes;
    };
    // Field order and unknown fields don't matter, and null is fine for an optional value. A wrong
    // type is refused even in an optional field, and one bad element rejects the whole array.
    const std::vector<Case> cases{
        {"[]", true},
        {R"([{"timestamp":1.5,"newValue":"1",)" + key + R"(,"domain":"userDefaults","extra":[1]}])", true},
        {R"([{"domain":"file",)" + key + R"(,"timestamp":0}])", true},
        {R"([{"domain":"userDefaults",)" + key + R"(,"oldValue":null,"newValue":null,"timestamp":3}])", true},
        {R"([{"domain":"registry",)" + key + R"(,"timestamp":3}])", false},
        {R"([{"domain":"userDefaults",)" + key + R"(}])", false},
        {R"([{"domain":"userDefaults",)" + key + R"(,"timestamp":"3"}])", false},
        {R"([{"domain":"userDefaults","key":5,"timestamp":3}])", false},
        {R"([{"domain":"userDefaults",)" + key + R"(,"oldValue":5,"timestamp":3}])", false},
        {R"([{"domain":"userDefaults",)" + key + R"(,"oldValue":"5","oldValueType":"array","timestamp":3}])", false},
        {R"({"entries":[]})", false},
        {R"([{"domain":"userDefaults",)" + key + R"(,"timestamp":3},"x"])", false},
        {"[{", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeJournal(c.text).has_value(), c.decodes) << c.text;

    const auto nulls = decodeJournal(R"([{"domain":"userDefaults",)" + key + R"(,"oldValue":null,"timestamp":3}])");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE((*nulls)[0].oldValue);
    // The number counts seconds from the reference offset, not from the Unix epoch.
    EXPECT_EQ((*nulls)[0].timestamp, sinceReference(3));
}

TEST(JournalFile, SaveCreatesPrivateFolderAndLoadReadsItBack) {
    TempDir dir;
    // Two folder levels are missing here, so saving has to create them.
    const auto file = dir.path() / "deep" / "ZelkorPro" / "debloat-journal.json";
    EXPECT_EQ(saveJournal(sampleEntries(), file), std::nullopt);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(loadJournal(file).entries, sampleEntries());

    // Saving no entries leaves a file holding an empty array instead of removing it.
    EXPECT_EQ(saveJournal({}, file), std::nullopt);
    EXPECT_EQ(Platform::readFile(file), std::optional<std::string>("[]"));
    EXPECT_TRUE(loadJournal(dir.path() / "absent.json").entries.empty());
}

TEST(JournalFile, UnreadableFileIsKeptAsideNotOverwritten) {
    TempDir dir;
    const auto file = dir.path() / "debloat-journal.json";
    // The first entry is complete and the second is cut off, yet loading returns nothing: there is
    // no partial recovery.
    const std::string damaged = R"([{"domain":"userDefaults","key":"d\u001fk","timestamp":3},{"domain":"reg)";
    { std::ofstream(file) << damaged; }
    EXPECT_TRUE(loadJournal(file).entries.empty());
    EXPECT_EQ(saveJournal({}, file), std::nullopt);

    std::vector<std::filesystem::path> aside;
    for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The rest of the name is left open.
        if (item.path().filename().string().rfind("debloat-journal.json.unreadable-", 0) == 0) aside.push_back(item);
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Platform::readFile(aside[0]), std::optional<std::string>(damaged));
}

TEST(JournalFile, DefaultFileIsUnderTheDataHome) {
    TempDir dir;
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied before setenv runs, because that call may invalidate the pointer getenv returned.
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(DebloatJournal::defaultFile(), dir.path() / "ZelkorPro" / "debloat-journal.json");
    // An unset variable is removed again rather than set to empty. The check above is an EXPECT,
    // so this line runs even when it fails.
    if (previous) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}
