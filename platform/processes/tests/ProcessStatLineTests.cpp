/*
 * Checks the splitting of a /proc stat line into numbered fields, and the start time and last CPU
 * read through it. A process can put parentheses, blanks and newlines into its own name, so the
 * cases centre on finding where the name ends. Further tests cover field numbers outside the line,
 * splitting only up to a given field, and reading from a fake root as well as the live /proc.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/ProcessStatLine.hpp"
#include "TempDir.hpp"

using Platform::parseProcessLastCpu;
using Platform::parseProcessStartTicks;
using Platform::parseProcessStatLine;

namespace {

// Fields 3 to 52 of a full line: state S, ppid 1, start time 987654, last CPU 7.
std::string fullTail() {
    // Each field without a value of its own holds its number, so a splitter that is off by one
    // shows at once: field 52 must read "52".
    std::string tail;
    for (int field = 3; field <= 52; ++field) {
        if (field == 3) tail += " S";
        else if (field == 4) tail += " 1";
        else if (field == 22) tail += " 987654";
        else if (field == 39) tail += " 7";
        else tail += " " + std::to_string(field);
    }
    return tail + "\n";
}

}  // namespace

TEST(ProcessStatLineTest, FieldsCountFromTheLastParenthesis) {
    struct Case {
        std::string line;
        std::optional<std::string> comm;  // absent: the line does not parse
        std::optional<char> state;
        std::optional<std::uint64_t> start;
        std::optional<int> lastCpu;
    };
    const std::string tail = fullTail();
    // The columns are name, state (field 3), start time (field 22) and last CPU (field 39). The
    // line for pid 1234 ends at field 25, so it has a start time but no last CPU. In the malformed
    // lines the numbers 1 to 18 fill fields 4 to 21, which puts "-5" and "99x" exactly where the
    // start time belongs.
    const std::vector<Case> cases{
        {"42 (bash)" + tail, "bash", 'S', 987654, 7},
        // Names that try to pass for the end of the name or for fields of their own.
        {"42 (a) b (c))" + tail, "a) b (c)", 'S', 987654, 7},
        {"42 (evil) Z 1 (x)" + tail, "evil) Z 1 (x", 'S', 987654, 7},
        {"42 (we) (ird) name)" + tail, "we) (ird) name", 'S', 987654, 7},
        {"42 (two\nlines) R)" + tail, "two\nlines) R", 'S', 987654, 7},
        {"42 () S)" + tail, ") S", 'S', 987654, 7},
        {"42 ()" + tail, "", 'S', 987654, 7},
        {"1234 (a) b (c)) S 1 1234 1234 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 987654 12345 67 18446744073709551615",
         "a) b (c)", 'S', 987654, std::nullopt},
        // Truncated lines keep the fields they have.
        {"1234 (short) S 1 2", "short", 'S', std::nullopt, std::nullopt},
        {"42 (short) S 1 2 3", "short", 'S', std::nullopt, std::nullopt},
        {"42 (bare)", "bare", std::nullopt, std::nullopt, std::nullopt},
        // Malformed numbers are absent, not zero.
        {"42 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 -5", "x", 'S', std::nullopt, std::nullopt},
        {"42 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 99x", "x", 'S', std::nullopt, std::nullopt},
        // No name in parentheses: nothing can be counted.
        {"123 (truncated", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"42 bash) S 1", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"no parenthesis at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto stat = parseProcessStatLine(c.line);
        // Stops here on a mismatch, so that the expected name is dereferenced below only when
        // there is one.
        ASSERT_EQ(stat.has_value(), c.comm.has_value());
        // Asked before unparsable lines are skipped, as these too must give absent values.
        EXPECT_EQ(parseProcessStartTicks(c.line), c.start);
        EXPECT_EQ(parseProcessLastCpu(c.line), c.lastCpu);
        if (!stat) continue;
        EXPECT_EQ(stat->comm(), *c.comm);
        EXPECT_EQ(stat->field(2), *c.comm);
        const auto state = stat->field(3);
        EXPECT_EQ(state ? std::optional<char>((*state)[0]) : std::nullopt, c.state);
        // Field 1 is the pid: 1234 + (42 - 1234) = 42 for lines that start with "42 ", and 1234
        // for the other one that parses.
        EXPECT_EQ(stat->number<std::int64_t>(1), 1234 + (c.line.starts_with("42 ") ? 42 - 1234 : 0));
    }
}

TEST(ProcessStatLineTest, FieldNumbersOutsideTheLineAreAbsent) {
    const std::string line = "7 (x)" + fullTail();
    const auto stat = parseProcessStatLine(line);
    ASSERT_TRUE(stat);
    // Also shows that the newline ending the line is not part of the last field.
    EXPECT_EQ(stat->field(52), "52");
    EXPECT_FALSE(stat->field(53));
    EXPECT_FALSE(stat->field(0));
    EXPECT_FALSE(stat->field(-1));
    EXPECT_EQ(stat->number<std::uint8_t>(52), 52);
    EXPECT_FALSE(stat->number<std::uint8_t>(22)) << "987654 does not fit a byte";

    // 24 and 3 stop within the line, 2 asks for nothing after the name, and 60 goes past the end.
    for (const int last : {24, 3, 2, 60}) {
        SCOPED_TRACE(last);
        const auto head = parseProcessStatLine(line, last);
        ASSERT_TRUE(head);
        // For 60 this gives 52, so the check below asks for field 53, which the line does not
        // have. For 2 the field comparison is skipped, and field 3 must be absent while the name
        // is still found.
        const int kept = std::min(last, 52);
        if (kept >= 3) {
            EXPECT_EQ(head->field(kept), stat->field(kept));
        }
        EXPECT_FALSE(head->field(kept + 1)) << "fields after the last asked are left unsplit";
        EXPECT_EQ(head->comm(), "x");
    }
}

TEST(ProcessStatLineTest, ReadsFromTheGivenRoot) {
    PlatformTest::TempDir dir;
    const Platform::SystemRoots roots{dir / "proc", dir / "sys", dir / "etc"};
    std::filesystem::create_directories(roots.proc / "300");
    std::ofstream(roots.proc / "300/stat") << "300 (x) y)" << fullTail();
    // The name "x) y" makes sure that reading from a file also counts from the last parenthesis.
    EXPECT_EQ(Platform::readProcessStartTicks(300, roots), 987654u);
    EXPECT_EQ(Platform::readProcessLastCpu(300, roots), 7);
    EXPECT_FALSE(Platform::readProcessStartTicks(301, roots)) << "no such process";
    EXPECT_FALSE(Platform::readProcessStartTicks(0, roots));
    EXPECT_FALSE(Platform::readProcessLastCpu(-1, roots));

    // The live /proc: a child started after this process never has an earlier start.
    const auto self = Platform::readProcessStartTicks(::getpid());
    ASSERT_TRUE(self);
    // The child only pauses, so its /proc entry is still there when it is read.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    // Read first, then killed and reaped, and only then checked: a failed assertion returns from
    // the test and would otherwise leave the child behind.
    const auto childStart = Platform::readProcessStartTicks(child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(childStart);
    // Start times are counted in clock ticks, so two processes started close together may share
    // one; equal must pass.
    EXPECT_GE(*childStart, *self);
}
