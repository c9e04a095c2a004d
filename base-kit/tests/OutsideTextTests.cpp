// Names from outside are shown one way everywhere and keyed by their bytes.
#include <gtest/gtest.h>

#include <string>

#include "BaseKit/OutsideText.hpp"
#include "ZelkorTest/HostileNames.hpp"

using namespace std::string_view_literals;

TEST(OutsideText, EveryHostileNameIsShownPlainIsolatedAndKeyedByItsBytes) {
    for (const auto& name : ZelkorTest::hostileNames()) {
        SCOPED_TRACE(std::string(name.what));
        EXPECT_EQ(BaseKit::shownName(name.raw), name.shown);
        EXPECT_EQ(BaseKit::pathBytes(BaseKit::pathKey(name.raw)), name.raw);
    }
}

// A name's stray bytes read as their values, so two names a byte apart never read
// alike in a name, a confirmation or a toast; what is text stays as it reads.
TEST(OutsideText, ShownNamesKeepStrayBytesApart) {
    const struct {
        std::string_view raw;
        std::string_view shown;
    } cases[] = {
        {"Bad\xff"sv, "\u2068Bad\\xff\u2069"sv},
        {"Bad\xfe"sv, "\u2068Bad\\xfe\u2069"sv},
        {"\xe5\x90"sv, "\u2068\\xe5\\x90\u2069"sv},  // a character cut after two of its three bytes
        {"x\xed\xb2\x80"sv, "\u2068x\\xed\\xb2\\x80\u2069"sv},  // an encoded surrogate is no text
        {"\xe5\x90\x8d"sv, "\u2068\xe5\x90\x8d\u2069"sv},
    };
    for (const auto& c : cases) EXPECT_EQ(BaseKit::shownName(c.raw), c.shown) << c.raw;
    EXPECT_NE(BaseKit::shownName("Bad\xff"sv), BaseKit::shownName("Bad\xfe"sv));
}

// Shown byte for byte, names that differ anywhere look different, and what is text
// stays as it reads.
TEST(OutsideText, ShownBytesTellEveryTwoNamesApart) {
    const struct {
        std::string_view raw;
        std::string_view shown;
    } cases[] = {
        {"/home/u/Applications/Bad\xff.app"sv, "\u2068/home/u/Applications/Bad\\xff.app\u2069"sv},
        {"/home/u/Applications/Bad\xfe.app"sv, "\u2068/home/u/Applications/Bad\\xfe.app\u2069"sv},
        {"Bad\\xff.app"sv, "\u2068Bad\\\\xff.app\u2069"sv},  // the four characters, not the byte
        {"a\nb\tc\x01\x7f"sv, "\u2068a\\nb\\tc\\x01\\x7f\u2069"sv},
        {"\u202Eexe.tac"sv, "\u2068\\u202eexe.tac\u2069"sv},
        {"x\xed\xb2\x80\xc2\x85"sv,
         "\u2068x\\xed\\xb2\\x80\\u0085\u2069"sv},  // a surrogate's bytes, then NEL
        {"\xe5\x90\x8d \xf0\x9f\x93\x81"sv, "\u2068\xe5\x90\x8d \xf0\x9f\x93\x81\u2069"sv},
        {""sv, ""sv},
    };
    for (const auto& c : cases) EXPECT_EQ(BaseKit::shownBytes(c.raw), c.shown) << c.raw;
    for (const auto& name : ZelkorTest::hostileNames()) {
        for (const auto& other : ZelkorTest::hostileNames()) {
            if (name.raw != other.raw) {
                EXPECT_NE(BaseKit::shownBytes(name.raw), BaseKit::shownBytes(other.raw));
            }
        }
    }
}

TEST(OutsideText, KeysKeepEveryByteAndReadAsTextWhereTheBytesAreText) {
    // Two names that differ only in a byte that is not UTF-8, and an encoded surrogate
    // (not UTF-8 either), keep distinct keys; each comes back byte for byte.
    const std::string one("/home/u/Applications/Bad\xff.app"sv);
    const std::string two("/home/u/Applications/Bad\xfe.app"sv);
    const std::string surrogate("x\xed\xb2\x80"sv);
    EXPECT_NE(BaseKit::pathKey(one), BaseKit::pathKey(two));
    for (const std::string& bytes : {one, two, surrogate, std::string("\xf0\x9f\x93\x81/\xe5\x90\x8d"sv)})
        EXPECT_EQ(BaseKit::pathBytes(BaseKit::pathKey(bytes)), bytes);
    EXPECT_EQ(BaseKit::pathKey("/tmp/\xe5\x90\x8d \xf0\x9f\x93\x81"), u"/tmp/\u540d \U0001F4C1");
    // A key nobody made from bytes still gives bytes that are text.
    EXPECT_EQ(BaseKit::pathBytes(u"a\xD800"
                                 u"b\xDC10"),
              "a\uFFFDb\uFFFD");
}
