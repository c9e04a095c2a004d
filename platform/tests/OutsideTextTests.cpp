// Names from outside are shown one way everywhere and keyed by their bytes.
#include <gtest/gtest.h>

#include <string>

#include "Platform/OutsideText.hpp"
#include "ZelkorTest/HostileNames.hpp"

using namespace std::string_view_literals;

TEST(OutsideText, EveryHostileNameIsShownPlainIsolatedAndKeyedByItsBytes) {
    for (const auto& name : ZelkorTest::hostileNames()) {
        SCOPED_TRACE(std::string(name.what));
        EXPECT_EQ(Platform::shownName(name.raw), name.shown);
        EXPECT_EQ(Platform::pathBytes(Platform::pathKey(name.raw)), name.raw);
    }
}

TEST(OutsideText, KeysKeepEveryByteAndReadAsTextWhereTheBytesAreText) {
    // Two names that differ only in a byte that is not UTF-8, and an encoded surrogate
    // (not UTF-8 either), keep distinct keys; each comes back byte for byte.
    const std::string one("/home/u/Applications/Bad\xff.app"sv);
    const std::string two("/home/u/Applications/Bad\xfe.app"sv);
    const std::string surrogate("x\xed\xb2\x80"sv);
    EXPECT_NE(Platform::pathKey(one), Platform::pathKey(two));
    for (const std::string& bytes : {one, two, surrogate, std::string("\xf0\x9f\x93\x81/\xe5\x90\x8d"sv)})
        EXPECT_EQ(Platform::pathBytes(Platform::pathKey(bytes)), bytes);
    EXPECT_EQ(Platform::pathKey("/tmp/\xe5\x90\x8d \xf0\x9f\x93\x81"), u"/tmp/\u540d \U0001F4C1");
    // A key nobody made from bytes still gives bytes that are text.
    EXPECT_EQ(Platform::pathBytes(u"a\xD800" u"b\xDC10"), "a\uFFFDb\uFFFD");
}
