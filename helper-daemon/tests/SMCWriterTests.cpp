/*
 * Checks the SMC value helpers on their own, then runs SMCWriter against a simulated SMC. Each
 * fixture test starts from three seeded keys and an opened writer, then compares returned values
 * and errors with the bytes or write log the simulation holds. The last test builds its own
 * writer, because it needs the open to fail.
 */
#include <gtest/gtest.h>

#include "HelperDaemon/SMCWriter.hpp"
#include "Platform/SimulatedSmc.hpp"
#include "PrivilegedHelperKit/ControllerErrors.hpp"

using namespace HelperDaemon;
using Bytes = std::vector<std::uint8_t>;

TEST(SmcValueTest, FourCharCodes) {
    // One byte per character, the first in the highest position: 'F' 0x46, '0' 0x30, 'M' 0x4D, 'd'
    // 0x64.
    EXPECT_EQ(fourCharCode("F0Md"), 0x46304D64u);
    EXPECT_EQ(fourCharCode("CHWA"), 0x43485741u);
    EXPECT_EQ(fourCharCode("#KEY"), 0x234B4559u);
    for (const char* bad : {"F10Md", "F-1Md", "FMd", ""}) EXPECT_FALSE(fourCharCode(bad)) << bad;
}

TEST(SmcValueTest, Fpe2Vectors) {
    struct Case { double rpm; Bytes bytes; };
    // The value is rpm times four, high byte first: 1200 gives 4800, or 0x12C0. 0.125 gives 0.5
    // and rounds up to 1, while 0.124 rounds to 0. Negatives and NaN become 0, and the top is
    // 65535 / 4 = 16383.75.
    const Case cases[] = {
        {1200, {0x12, 0xC0}}, {6000, {0x5D, 0xC0}}, {0.125, {0x00, 0x01}}, {0.124, {0x00, 0x00}},
        {-5, {0x00, 0x00}},   {std::nan(""), {0x00, 0x00}}, {16383.75, {0xFF, 0xFF}}, {1e9, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) EXPECT_EQ(encodeFPE2(c.rpm), c.bytes) << c.rpm;
    EXPECT_EQ(decodeFPE2(Bytes{0x12, 0xC0}), 1200);
    EXPECT_EQ(decodeFPE2(Bytes{0xFF, 0xFF}), 16383.75);
    EXPECT_EQ(decodeFPE2(Bytes{0x12}), 0);
    EXPECT_EQ(decodeFPE2(Bytes{}), 0);
    // Bytes past the second are ignored, so this is 1 / 4.
    EXPECT_EQ(decodeFPE2(Bytes{0x00, 0x01, 0x77}), 0.25);
}

TEST(SmcValueTest, ErrorNames) {
    EXPECT_EQ(name(SMCError::open), "open");
    EXPECT_EQ(name(SMCError::notFound), "notFound");
    EXPECT_EQ(name(SMCError::readFailed), "readFailed");
    EXPECT_EQ(name(SMCError::writeRefusedUnreadable), "writeRefusedUnreadable");
    EXPECT_EQ(name(SMCError::outOfRange), "outOfRange");
    EXPECT_EQ(name(SMCError::writeRefused), "writeRefused");
    // The application words exactly the names the kit lists: a case added here without
    // its name there would reach the screen raw.
    ASSERT_EQ(std::size(allSMCErrors), std::size(PrivilegedHelperKit::controllerErrorNames));
    // Names are paired by index, so order must match too; the size check above keeps the index in
    // bounds.
    for (std::size_t i = 0; i < std::size(allSMCErrors); ++i) {
        EXPECT_EQ(name(allSMCErrors[i]), PrivilegedHelperKit::controllerErrorNames[i]) << i;
    }
}

class SMCWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        smc.setKey("F0Mn", "fpe2", {0x12, 0xC0});
        smc.setKey("WIDE", "ui32", {1, 2, 3, 4});
        smc.setKey("HUGE", "ch8*", Bytes(40, 0xAB));
        ASSERT_FALSE(writer.open());
    }
    // Needs a name of exactly four characters, since the optional is dereferenced unchecked.
    std::uint32_t key(const char* name) { return *fourCharCode(name); }
    // Declared before the writer, which is constructed from it.
    Platform::SimulatedSmc smc;
    SMCWriter writer{smc};
};

TEST_F(SMCWriterTest, ReadsAtMost32Bytes) {
    auto info = writer.keyInfo(key("HUGE"));
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info.value->dataSize, 40u);
    auto value = writer.read(key("HUGE"));
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value.value, Bytes(32, 0xAB));
}

TEST_F(SMCWriterTest, ShortValueIsZeroFilledToTheKeySize) {
    EXPECT_FALSE(writer.write(key("WIDE"), Bytes{9, 8}));
    EXPECT_EQ(smc.bytes("WIDE"), (Bytes{9, 8, 0, 0}));
    // Of 50 bytes offered, 32 are kept and the key's last 8 become zero.
    EXPECT_FALSE(writer.write(key("HUGE"), Bytes(50, 0x11)));
    Bytes expected(32, 0x11);
    expected.resize(40, 0);
    EXPECT_EQ(smc.bytes("HUGE"), expected);
}

TEST_F(SMCWriterTest, FailureTable) {
    smc.setKey("RDNO", "ui8 ", {0});
    smc.setFault("RDNO", Platform::SimulatedSmc::Fault::read);
    smc.setKey("WRNO", "ui8 ", {0});
    smc.setFault("WRNO", Platform::SimulatedSmc::Fault::write);

    EXPECT_EQ(writer.keyInfo(key("NONE")).error, SMCError::notFound);
    EXPECT_EQ(writer.read(key("NONE")).error, SMCError::notFound);
    EXPECT_EQ(writer.write(key("NONE"), Bytes{1}), SMCError::writeRefusedUnreadable);
    EXPECT_EQ(writer.read(key("RDNO")).error, SMCError::readFailed);
    // The read fault surfaces from a write, so the key is read before anything is written.
    EXPECT_EQ(writer.write(key("RDNO"), Bytes{1}), SMCError::readFailed);
    EXPECT_EQ(writer.write(key("WRNO"), Bytes{1}), SMCError::writeRefused);
    EXPECT_TRUE(smc.writes().empty());
}

TEST(SMCWriterClosedTest, AFailedOpenLeavesEveryCallFailing) {
    Platform::SimulatedSmc smc;
    smc.setKey("F0Md", "ui8 ", {0});
    smc.setOpenFails(true);
    SMCWriter writer(smc);
    EXPECT_EQ(writer.open(), SMCError::open);
    // The key exists in the simulation, so notFound here comes from the failed open.
    EXPECT_EQ(writer.keyInfo(*fourCharCode("F0Md")).error, SMCError::notFound);
    EXPECT_EQ(writer.write(*fourCharCode("F0Md"), Bytes{1}), SMCError::writeRefusedUnreadable);
    writer.close();
}
