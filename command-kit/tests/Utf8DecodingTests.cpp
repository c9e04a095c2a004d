/*
 * Checks a lossy UTF-8 decoder against a table of byte strings and the text each must become. The
 * one test body runs once per row and passes the same bytes as a view and as an owned string, so
 * both overloads must give the same answer.
 */
#include <gtest/gtest.h>

#include "Utf8Decoding.hpp"

namespace CommandKit {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and shows a row by its name instead of its
// raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class CommandKitUtf8Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CommandKitUtf8Decoding, ReplacesEachMaximalSubpart) {
    EXPECT_EQ(decodeUtf8Lossy(std::string_view(GetParam().bytes)), GetParam().expected);
    // The owning form hands well-formed bytes back as they are and repairs the rest alike.
    EXPECT_EQ(decodeUtf8Lossy(std::string(GetParam().bytes)), GetParam().expected);
}

// Bytes that could still begin a valid character share one R: E1 80, E2, F0 91 92 and F1 BF before
// 'A' give four. A byte that cannot follow its lead is replaced separately: ED A0 80 gives three,
// since A0 after ED would encode a surrogate.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandKitUtf8Decoding,
    ::testing::Values(
        DecodeCase{"ValidMixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
        DecodeCase{"NulKept", std::string("a\0b", 3), std::string("a\0b", 3)},
        DecodeCase{"LoneContinuation", "a\x80z", "a" + R + "z"},
        DecodeCase{"LongAsciiRunsAroundAFault", "abcdefghijklmnopq\xC3\xA9rstuvwxyz0123\xFF" "456789abcdefghij",
                   "abcdefghijklmnopq\xC3\xA9rstuvwxyz0123" + R + "456789abcdefghij"},
        DecodeCase{"HighByteInsideAWord", "abcdefg\xC3\xA9hijklmn\x81", "abcdefg\xC3\xA9hijklmn" + R},
        DecodeCase{"InvalidLeads", "\xC0\xC1\xF5\xFF", R + R + R + R},
        DecodeCase{"OverlongTwoByte", "\xC0\xAF", R + R},
        DecodeCase{"OverlongThreeByte", "\xE0\x80\xAF", R + R + R},
        DecodeCase{"OverlongFourByte", "\xF0\x80\x80\x80", R + R + R + R},
        DecodeCase{"Surrogate", "\xED\xA0\x80", R + R + R},
        DecodeCase{"PastMaximum", "\xF4\x90\x80\x80", R + R + R + R},
        DecodeCase{"TruncatedThenAscii", "\xE2\x82" "A", R + "A"},
        DecodeCase{"TruncatedFourByteThenValid", "\xF1\x80\x80\xC3\xA9", R + "\xC3\xA9"},
        DecodeCase{"TruncatedAtEnd", "ok\xF0\x9F\x98", "ok" + R},
        DecodeCase{"TwoTruncatedInARow", "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", R + R + R + R + "A"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace CommandKit
