/*
 * Checks the controller client from decoding raw bytes up to discovering keys. A table of types,
 * sizes and bytes drives the decoder, four-character codes are converted both ways, and the
 * fixture's tests run a client over a simulated controller. By counting requests and changing keys
 * behind the client, they show what it keeps (accepted key information, a key table or temperature
 * list that is not empty) and what it asks for again (values, rejected information, empty
 * results).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MonitorKit/SMCClient.hpp"
#include "MonitorKit/SMCDecode.hpp"
#include "MonitorKit/SMCParamBlock.hpp"
#include "SmcTestSupport.hpp"

using namespace MonitorKit;
using Bytes = std::vector<std::uint8_t>;

namespace {

// One row of the table: the announced type and size, the raw bytes, and the value, or empty where
// decoding must be refused.
struct DecodeCase {
    const char* type;
    int size;
    Bytes bytes;
    std::optional<double> expected;
};

class SMCDecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SMCDecodeTable, DecodesByTypeAndSize) {
    const DecodeCase& c = GetParam();
    auto value = SMCDecode::numeric(c.type, c.size, c.bytes);
    // Asserts rather than expects, because the value is dereferenced below and an empty one must
    // stop the test here.
    ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.type << " size " << c.size;
    if (c.expected) {
        EXPECT_DOUBLE_EQ(*value, *c.expected) << c.type;
    }
}

// This and infFloat are well-formed four-byte floats, so the table sees them refused for their
// value and not for their size.
Bytes nanFloat() { return TestSupport::floatBytes(std::numeric_limits<float>::quiet_NaN()); }
Bytes infFloat() { return TestSupport::floatBytes(std::numeric_limits<float>::infinity()); }

// In the fixed-point types the last two characters are hexadecimal digits for the integer and
// fraction bits: "sp78" 0x1A80 is 6784 / 256 = 26.5, and "fpe2" 0x1F40 is 8000 / 4 = 2000. That is
// why "spg7" fails. Integers and fixed-point values come high byte first, but "flt " comes low
// byte first: 00 00 36 42 is 0x42360000, or 45.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SMCDecodeTable,
    ::testing::Values(
        DecodeCase{"sp78", 2, {0x1A, 0x80}, 26.5}, DecodeCase{"sp78", 2, {0xFF, 0x00}, -1.0},
        DecodeCase{"fpe2", 2, {0x1F, 0x40}, 2000.0},
        DecodeCase{"fp88", 2, {0x01, 0x80}, 1.5},    // 8 + 8 = 16 fits the unsigned form
        DecodeCase{"sp88", 2, {0x01, 0x80}, std::nullopt},  // 16 bits do not fit the signed form
        DecodeCase{"spA5", 2, {0x00, 0x40}, 2.0},    // 10 + 5 = 15, divides by 32
        DecodeCase{"spa5", 2, {0xFF, 0xE0}, -1.0},   // lower-case hexadecimal digit
        DecodeCase{"fpe2", 4, {0x1F, 0x40, 0, 0}, std::nullopt},
        DecodeCase{"xp78", 2, {0x1A, 0x80}, std::nullopt}, DecodeCase{"spg7", 2, {0x1A, 0x80}, std::nullopt},
        DecodeCase{"flt ", 4, {0x00, 0x00, 0x36, 0x42}, 45.5}, DecodeCase{"flt ", 2, {0x00, 0x00}, std::nullopt},
        DecodeCase{"flt ", 4, nanFloat(), std::nullopt}, DecodeCase{"flt ", 4, infFloat(), std::nullopt},
        DecodeCase{"ui16", 2, {0x01, 0x02}, 258.0}, DecodeCase{"si16", 2, {0xFF, 0xFE}, -2.0},
        DecodeCase{"si8 ", 1, {0xFF}, -1.0}, DecodeCase{"ui8 ", 1, {0xFF}, 255.0},
        DecodeCase{"ui32", 4, {0x00, 0x01, 0x00, 0x00}, 65536.0}, DecodeCase{"si32", 4, {0xFF, 0xFF, 0xFF, 0xFF}, -1.0},
        DecodeCase{"ui8 ", 2, {0x01, 0x02}, std::nullopt},      // listed type, wrong size
        DecodeCase{"flag", 1, {0x01}, std::nullopt}, DecodeCase{"{fds", 16, Bytes(16, 0), std::nullopt},
        DecodeCase{"ui16", 2, {0x01}, std::nullopt},            // fewer bytes than the size
        DecodeCase{"ui8 ", 0, {0x01}, std::nullopt}, DecodeCase{"ui8 ", 33, Bytes(33, 1), std::nullopt},
        DecodeCase{"ui16", 2, {0x01, 0x02, 0xFF}, 258.0}));   // bytes past the size are ignored

TEST(SMCParamBlock, FourCharCodesRoundTripAndRepairBadBytes) {
    // The first character takes the highest byte, so codes sort in the same order as the ASCII
    // text.
    EXPECT_EQ(fourCharCode("FNum"), 0x464E756Du);
    EXPECT_EQ(fourCharCode("#KEY"), 0x234B4559u);
    EXPECT_FALSE(fourCharCode("FNu"));
    EXPECT_FALSE(fourCharCode("F0Acx"));
    EXPECT_EQ(fourCharText(0x464E756D), "FNum");
    // 0xFF is never valid UTF-8 and becomes U+FFFD, the bytes EF BF BD. The literal is split
    // because "0" would otherwise be read as a further digit of \xBD.
    EXPECT_EQ(fourCharText(0x54FF3050), "T\xEF\xBF\xBD" "0P");
}

// Each test opens its own client, often after adding keys, so nothing cached carries over from one
// test to the next.
class SMCClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        smc.setKey("FNum", "ui8 ", {2});
        smc.setKey("TC0P", "sp78", {0x2D, 0x00});  // 45.0
    }
    Platform::SimulatedSmc smc;
};

TEST_F(SMCClientTest, DoesNotOpenWhenTheControllerRefuses) {
    smc.setOpenFails(true);
    std::string error;
    // A refused open gives null instead of a client that fails later, and the reason comes back
    // through the second argument.
    EXPECT_EQ(SMCClient::open(std::make_unique<TestSupport::CountingSmc>(smc), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST_F(SMCClientTest, ReadsThroughRecordsAndCachesKeyInformation) {
    // Points into the transport that the client owns, so it may be used only while the client
    // lives.
    TestSupport::CountingSmc* counter = nullptr;
    auto client = TestSupport::clientOver(smc, &counter);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->read("TC0P"), 45.0);
    EXPECT_EQ(client->read("TC0P"), 45.0);
    // Two reads cost one information request but two value requests: type and size are kept, the
    // value never is.
    EXPECT_EQ(counter->infoCalls, 1);
    EXPECT_EQ(counter->readCalls, 2);
    EXPECT_EQ(client->read("TC0"), std::nullopt);  // not four bytes: never sent
    EXPECT_EQ(client->read("XXXX"), std::nullopt);

    // Sends a key-information request by hand, as a filled-in record, to check the layer that
    // read() is spared from showing.
    SMCParamBlock request{};
    request.command = static_cast<std::uint8_t>(SMCCommand::keyInfo);
    request.key = *fourCharCode("FNum");
    auto reply = client->call(request);
    ASSERT_TRUE(reply);
    // The reply being there is not enough: the record carries a result code of its own, and it is
    // 0 on success.
    EXPECT_EQ(reply->result, 0);
    EXPECT_EQ(reply->dataSize, 1u);
    EXPECT_EQ(fourCharText(reply->dataType), "ui8 ");
}

TEST_F(SMCClientTest, RejectedKeyInformationIsNotCached) {
    // The decoder refuses the same two sizes. Each round opens a new client, so its counter starts
    // at zero.
    for (std::uint32_t badSize : {0u, 33u}) {
        smc.setKey("BADK", "ui8 ", Bytes(badSize, 7), badSize);
        TestSupport::CountingSmc* counter = nullptr;
        auto client = TestSupport::clientOver(smc, &counter);
        const auto code = *fourCharCode("BADK");
        EXPECT_FALSE(client->keyInfo(code)) << badSize;
        EXPECT_FALSE(client->keyInfo(code)) << badSize;
        EXPECT_EQ(counter->infoCalls, 2) << "a rejected answer must be asked for again";
        smc.setKey("BADK", "ui8 ", {7});
        // The same client accepts the key once its size is valid; a remembered refusal would have
        // hidden it for good.
        EXPECT_EQ(client->keyInfo(code), (SMCClient::Info{1, *fourCharCode("ui8 ")}));
    }
}

TEST_F(SMCClientTest, AFailedReadIsRetriedNextTime) {
    auto client = TestSupport::clientOver(smc);
    smc.setFault("TC0P", Platform::SimulatedSmc::Fault::read);
    EXPECT_EQ(client->read("TC0P"), std::nullopt);
    // The false clears the fault. The next read must work on the same client, so one failure may
    // not mark the key as bad.
    smc.setFault("TC0P", Platform::SimulatedSmc::Fault::read, false);
    EXPECT_EQ(client->read("TC0P"), 45.0);
}

TEST_F(SMCClientTest, KeyCountBoundsTheEnumeration) {
    struct Case {
        std::uint32_t count;
        bool empty;
    };
    // The simulated table holds three keys in every case, so the announced count alone decides:
    // 20000 is the highest accepted.
    for (Case c : {Case{0, true}, Case{20001, true}, Case{20000, false}}) {
        smc.setKey("#KEY", "ui32", TestSupport::ui32(c.count));
        auto client = TestSupport::clientOver(smc);
        // Indices beyond the real table fail and are skipped.
        EXPECT_EQ(client->allKeys().empty(), c.empty) << c.count;
    }
}

TEST_F(SMCClientTest, AnEmptyKeyTableIsAskedForAgain) {
    smc.setKey("#KEY", "ui32", TestSupport::ui32(0));
    auto client = TestSupport::clientOver(smc);
    EXPECT_TRUE(client->allKeys().empty());
    // Takes away the stored zero; "#KEY" still shows up in the list below, so the simulation then
    // answers for it itself.
    smc.removeKey("#KEY");
    auto keys = client->allKeys();
    ASSERT_EQ(keys.size(), 3u);  // "#KEY", "FNum", "TC0P" in code order
    EXPECT_EQ(fourCharText(keys[1]), "FNum");
    smc.setKey("TZZZ", "sp78", {0x20, 0});
    EXPECT_EQ(client->allKeys().size(), 3u) << "a non-empty table is kept";
}

TEST_F(SMCClientTest, DiscoversPlausibleTemperatureKeysOnceSorted) {
    smc.setKey("Tg05", "flt ", TestSupport::floatBytes(50));
    smc.setKey("TB0T", "sp78", {0x1E, 0x00});                     // 30 °C
    smc.setKey("TCSP", "flt ", TestSupport::floatBytes(40));      // ends in "SP"
    smc.setKey("TU8K", "ui8 ", {40});                             // not a temperature type
    smc.setKey("TH0a", "sp78", {0x09, 0x00});                     // 9 °C: below adoption
    smc.setKey("TH0b", "sp78", {0x7E, 0x00});                     // 126 °C: above adoption
    smc.setKey("TH0c", "sp78", {0x0A, 0x00});                     // 10 °C: adopted
    smc.setKey("TH0d", "sp78", {0x7D, 0x00});                     // 125 °C: adopted
    auto client = TestSupport::clientOver(smc);
    // Sorted by byte value, so upper-case letters come before lower-case ones and Tg05 is last.
    // FNum is missing because it is no temperature key.
    std::vector<std::string> expected{"TB0T", "TC0P", "TH0c", "TH0d", "Tg05"};
    EXPECT_EQ(client->temperatureKeys(), expected);
    // TH0a now reads 32 °C and would qualify, but discovery does not run again.
    smc.setKey("TH0a", "sp78", {0x20, 0x00});
    EXPECT_EQ(client->temperatureKeys(), expected) << "a found table is final";
}

TEST_F(SMCClientTest, TemperatureDiscoveryRetriesWhileItFindsNothing) {
    // 0 °C is below the adoption limit of 10, so nothing is found. Keeping that empty list would
    // leave the client without temperatures for its whole life.
    smc.setKey("TC0P", "sp78", {0x00, 0x00});  // a sensor that reads 0 right after boot
    auto client = TestSupport::clientOver(smc);
    EXPECT_TRUE(client->temperatureKeys().empty());
    smc.setKey("TC0P", "sp78", {0x2D, 0x00});
    EXPECT_EQ(client->temperatureKeys(), std::vector<std::string>{"TC0P"});
}

}  // namespace
