/*
 * Follows the journal through its life: commands are recorded, a restore plan is drawn from the
 * result, and the journal is written as text and read back. Equality of whole journals is used
 * where leftovers matter, since it shows that identities and absent fans are gone along with the
 * state. The last test covers input that must be refused as a whole.
 */
#include <gtest/gtest.h>

#include "PrivilegedHelperKit/RestoreJournal.hpp"

using namespace PrivilegedHelperKit;

TEST(RestoreJournalTest, RecordTable) {
    RestoreJournal journal;
    // Handing back a fan that was never forced leaves no entry, so the journal still equals an
    // empty one.
    journal.record(PrivilegedCommand::setFan(2, FanMode::auto_));
    EXPECT_EQ(journal, RestoreJournal{});
    journal.record(PrivilegedCommand::setFan(0, FanMode::cool));
    // The later mode replaces the earlier one for the same fan, and only the last is expected
    // below.
    journal.record(PrivilegedCommand::setFan(0, FanMode::quiet));
    journal.record(PrivilegedCommand::setFan(1, FanMode::cool));
    journal.record(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90));
    // Leaves the journal untouched; the state below shows only the fans and the cap.
    journal.record(PrivilegedCommand::runRootTask("flush-dns"));
    EXPECT_EQ(journal.state, (HelperState{{{0, FanMode::quiet}, {1, FanMode::cool}}, BatteryCareLevel::care90}));
    journal.record(PrivilegedCommand::setFan(1, FanMode::auto_));
    journal.record(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off));
    EXPECT_EQ(journal.state, (HelperState{{{0, FanMode::quiet}}, BatteryCareLevel::off}));
    // Fan 1 and the battery were already given back above, so the plan names fan 0 alone.
    EXPECT_EQ(journal.restoreCommands(), std::vector<PrivilegedCommand>{PrivilegedCommand::setFan(0, FanMode::auto_)});
    journal.record(PrivilegedCommand::restoreAll());
    EXPECT_EQ(journal, RestoreJournal{});
}

TEST(RestoreJournalTest, RestorePlanOrder) {
    // Index 10 tells numeric order from text order, which would put "10" before "2". The expected
    // plan runs 0, 1, 10 and ends with the battery.
    RestoreJournal journal(HelperState{{{1, FanMode::quiet}, {0, FanMode::cool}, {10, FanMode::cool}},
                                       BatteryCareLevel::care90});
    EXPECT_EQ(journal.restoreCommands(),
              (std::vector<PrivilegedCommand>{PrivilegedCommand::setFan(0, FanMode::auto_),
                                              PrivilegedCommand::setFan(1, FanMode::auto_),
                                              PrivilegedCommand::setFan(10, FanMode::auto_),
                                              PrivilegedCommand::setBatteryCare(BatteryCareLevel::off)}));
    EXPECT_TRUE(RestoreJournal{}.restoreCommands().empty());
}

TEST(RestoreJournalTest, FileFormat) {
    RestoreJournal journal(HelperState{{{0, FanMode::cool}}, BatteryCareLevel::care80});
    // Fixes the file byte for byte: two spaces of indentation, sorted members, a final newline,
    // and no members for identities or absent fans while there are none.
    EXPECT_EQ(journal.encoded(),
              "{\n  \"state\": {\n    \"batteryCare\": 80,\n    \"fanModes\": {\n      \"0\": \"cool\"\n    }\n  }\n}\n");
    EXPECT_EQ(RestoreJournal{}.encoded(),
              "{\n  \"state\": {\n    \"batteryCare\": 100,\n    \"fanModes\": {}\n  }\n}\n");
    auto empty = RestoreJournal::decoded(RestoreJournal{}.encoded());
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty.value, RestoreJournal{});
    // Reading does not depend on the layout that encoded() writes.
    auto compact = RestoreJournal::decoded(R"({"state":{"fanModes":{"3":"quiet"},"batteryCare":90}})");
    ASSERT_TRUE(compact.ok());
    EXPECT_EQ(compact.value->state, (HelperState{{{3, FanMode::quiet}}, BatteryCareLevel::care90}));
}

// Fans named by their hardware survive the file; a journal of an older daemon (no
// identities) still reads, and a daemon that knows only "state" reads the new one.
TEST(RestoreJournalTest, FanIdentitiesRoundTrip) {
    RestoreJournal journal;
    const Platform::SmcFanIdentity superIo{"devices/platform/nct6775.656", "nct6775", 2};
    const Platform::SmcFanIdentity graphics{"devices/pci0000:00/0000:03:00.0", "amdgpu", 1};
    journal.record(PrivilegedCommand::setFan(1, FanMode::cool), superIo);
    // Added directly, because record() only ever removes absent fans. One has an identity and one
    // has none, so both forms pass through the file.
    journal.absentFans.push_back({0, FanMode::quiet, graphics});
    journal.absentFans.push_back({4, FanMode::cool, std::nullopt});
    auto decoded = RestoreJournal::decoded(journal.encoded());
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(*decoded.value, journal);
    // Reads only the "state" member, as a reader without knowledge of the others would, and finds
    // just the forced fan 1 and neither absent fan.
    EXPECT_EQ(HelperState::decode(nlohmann::json::parse(journal.encoded())["state"]).value->fanModes,
              (std::map<std::int64_t, FanMode>{{1, FanMode::cool}}));

    // Handing the fan back drops its identity; the absent hardware, once recorded again, is no longer absent.
    journal.record(PrivilegedCommand::setFan(1, FanMode::auto_), superIo);
    // The graphics fan was absent under index 0 and comes back as index 3 with another mode. It is
    // matched by identity alone, so the old entry goes, while the one without an identity stays.
    journal.record(PrivilegedCommand::setFan(3, FanMode::cool), graphics);
    EXPECT_TRUE(journal.fanIdentities.count(1) == 0 && journal.fanIdentities.at(3) == graphics);
    EXPECT_EQ(journal.absentFans, (std::vector<RestoreJournal::AbsentFan>{{4, FanMode::cool, std::nullopt}}));
    // Also has to clear the identity of fan 3 and the remaining absent fan, or the journals would
    // differ.
    journal.record(PrivilegedCommand::restoreAll());
    EXPECT_EQ(journal, RestoreJournal{});
}

TEST(RestoreJournalTest, InvalidFilesFailAsAWhole) {
    const std::string valid = R"({"state":{"fanModes":{"0":"cool"},"batteryCare":80}})";
    // Shows that the base text is good, so the variants built from it below fail because of what
    // is appended.
    ASSERT_TRUE(RestoreJournal::decoded(valid).ok());
    // Entries with NUL bytes are built with an explicit length, because a plain literal would end
    // at the first NUL and the bytes after it would never be tested. 9223372036854775808 is 2^63,
    // one more than the largest index allowed.
    const std::string bad[] = {
        R"({"state":{"fanModes":{"0":"cool"},"batteryCare":85}})",
        R"({"state":{"fanModes":{"zero":"cool"},"batteryCare":80}})",
        R"({"state":{"fanModes":{"0":"max"},"batteryCare":80}})",
        R"({"state":{"batteryCare":80}})",
        R"({"fanModes":{},"batteryCare":100})",
        "",
        "{",
        "[]",
        // Fan keys: digits only and within range; 2^64 + 1 must not wrap around to fan 1.
        R"({"state":{"fanModes":{"18446744073709551617":"cool"},"batteryCare":80}})",
        R"({"state":{"fanModes":{"9223372036854775808":"cool"},"batteryCare":80}})",
        R"({"state":{"fanModes":{"-1":"cool"},"batteryCare":80}})",
        R"({"state":{"fanModes":{"+1":"cool"},"batteryCare":80}})",
        R"({"state":{"fanModes":{" 1":"cool"},"batteryCare":80}})",
        R"({"state":{"fanModes":{"":"cool"},"batteryCare":80}})",
        // Binary content, and a valid journal followed by a NUL byte and more.
        std::string("\x00\x01", 2),
        std::string("\xff\xfe\x00{", 4),
        valid + std::string(1, '\0'),
        valid + std::string("\0{}", 3),
        // Fan identities: only for forced fans, complete, of the right types; absent fans force something.
        R"({"state":{"fanModes":{},"batteryCare":100},"fanIdentities":{"0":{"device":"d","driver":"n","channel":1}}})",
        R"({"state":{"fanModes":{"0":"cool"},"batteryCare":100},"fanIdentities":{"0":{"device":"d","channel":1}}})",
        R"({"state":{"fanModes":{"0":"cool"},"batteryCare":100},"fanIdentities":{"0":{"device":"d","driver":"n","channel":"1"}}})",
        R"({"state":{"fanModes":{"0":"cool"},"batteryCare":100},"fanIdentities":{"0":{"device":"d","driver":"n","channel":-1}}})",
        R"({"state":{"fanModes":{"0":"cool"},"batteryCare":100},"fanIdentities":[]})",
        R"({"state":{"fanModes":{},"batteryCare":100},"absentFans":[{"index":0,"mode":"auto"}]})",
        R"({"state":{"fanModes":{},"batteryCare":100},"absentFans":[{"mode":"cool"}]})",
        R"({"state":{"fanModes":{},"batteryCare":100},"absentFans":{}})",
    };
    for (const std::string& content : bad) {
        // Only the failure counts here, not the message.
        EXPECT_FALSE(RestoreJournal::decoded(content).ok()) << content;
    }
    // The counterpart to the refused 2^63: the largest signed 64-bit value, 2^63 - 1, must still
    // be read exactly.
    auto largest = RestoreJournal::decoded(R"({"state":{"fanModes":{"9223372036854775807":"quiet"},"batteryCare":100}})");
    ASSERT_TRUE(largest.ok());
    EXPECT_EQ(largest.value->state.fanModes.begin()->first, INT64_MAX);
}
