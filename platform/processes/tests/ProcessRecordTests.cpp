/*
 * Checks how a process's record is put together: parsing its stat line, reading the live record of
 * the test process itself, and choosing the name to show. The parser and the name choice are run
 * on fixed inputs, while the live test compares the record with what system calls say about the
 * same process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ProcessRecord.hpp"

using Platform::parseProcessStat;
using Platform::ProcessStat;

TEST(ProcessRecordTest, ParsesStatLines) {
    // Follows state, parent, group and session, so its first value is field 7 and 987654 lands on
    // field 22, the start time.
    const std::string tail = " 0 -1 4194560 10 0 0 0 5 6 0 0 20 0 1 0 987654 123456 78 0";
    struct Case {
        std::string line;
        std::optional<ProcessStat> stat;
    };
    // The expected values are name, parent, session and start time; the group between parent and
    // session is skipped. A line that ends before the start time or has a parent that is no number
    // gives no record at all, rather than a partly filled one.
    const std::vector<Case> cases{
        {"42 (bash) S 41 42 40" + tail, ProcessStat{"bash", 41, 40, 987654}},
        {"42 (a) b (c)) R 1 42 42" + tail, ProcessStat{"a) b (c)", 1, 42, 987654}},
        {"2 (kthreadd) S 0 0 0" + tail, ProcessStat{"kthreadd", 0, 0, 987654}},
        {"42 () S 1 42 42" + tail, ProcessStat{"", 1, 42, 987654}},
        {"42 (bash) S 41 42 40 0 -1", std::nullopt},
        {"42 (bash) S x 42 40" + tail, std::nullopt},
        {"42 bash S 41 42 40" + tail, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parseProcessStat(c.line), c.stat);
    }
}

TEST(ProcessRecordTest, ReadsThisProcess) {
    const auto record = Platform::readProcessRecord(::getpid());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->stat.ppid, ::getppid());
    EXPECT_EQ(record->stat.session, ::getsid(0));
    EXPECT_EQ(record->realUid, ::getuid());
    ASSERT_TRUE(record->exePath);
    // Ties the test to its binary's name: renaming the test program so that it no longer ends this
    // way breaks this check.
    EXPECT_TRUE(record->exePath->ends_with("PlatformTests")) << *record->exePath;
    EXPECT_FALSE(Platform::readProcessRecord(0));
    const auto pids = Platform::listProcessIds();
    // A binary search is only valid on ascending pids, so this relies on the list being sorted.
    EXPECT_TRUE(std::binary_search(pids.begin(), pids.end(), ::getpid()));
    EXPECT_TRUE(Platform::processExists(::getpid()));
}

// A name the kernel cut at 15 bytes is completed by the running file's name, else by
// argv[0]'s last component; a candidate longer than any file name can be (argv[0] is
// the process's own to write, up to 128 KiB) names no program, and the kernel's name
// stands.
TEST(ProcessRecordTest, ACutNameIsCompletedOnlyByWhatCanBeAFileName) {
    const std::string cut = "zelkor-assistan";
    // The cut name has 15 bytes and 240 are added, which makes 255, the longest file name Linux
    // allows. One more "x" must make the candidate fail.
    const std::string longest = cut + std::string(255 - cut.size(), 'x');
    struct Case {
        const char* what;
        std::string comm;
        std::optional<std::string> exe;
        std::optional<std::string> argv0;
        std::string name;
    };
    // Where the file is "/opt/" plus the cut name, its file name adds nothing, so argv[0] gets its
    // turn. With neither a name nor a candidate, the pid stands in: "pid 7".
    const std::vector<Case> cases = {
        {"short name", "sleep", "/usr/bin/sleep", "sleep", "sleep"},
        {"completed by the file", cut, "/opt/zelkor-assistant", "zelkor-assistan", "zelkor-assistant"},
        {"completed by argv[0]", cut, std::nullopt, "/opt/zelkor-assistant", "zelkor-assistant"},
        {"argv[0] as long as a file name may be", cut, "/opt/" + cut, longest, longest},
        {"argv[0] longer than any file name", cut, "/opt/" + cut, longest + "x", cut},
        {"argv[0] of 120,000 bytes", cut, std::nullopt, cut + std::string(120000, 'A'), cut},
        {"no name at all", "", std::nullopt, std::nullopt, "pid 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes its argument by reference because the view points into the case's own string; a
        // copy would be gone before the name is worked out.
        const auto view = [](const std::optional<std::string>& text) {
            return text ? std::optional<std::string_view>(*text) : std::nullopt;
        };
        EXPECT_EQ(Platform::processName(7, c.comm, view(c.exe), view(c.argv0)), c.name);
    }
}
