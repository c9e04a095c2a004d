/*
 * Pins down how a server record builds its probe, download and upload addresses, how a requested
 * size becomes whole units, and what survives or fails a trip through JSON. Most tests run a table
 * of records built by one helper and compare exact strings and byte counts. The last test covers
 * the identifier type that the records carry and that takes part in their equality.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "NetworkTestKit/SpeedtestServer.hpp"

using namespace NetworkTestKit;

namespace {

// Each call draws a new random id, so two servers made with the same arguments are still unequal.
// The upload path is set and the meta path is left out, which the JSON tests rely on.
SpeedtestServer makeServer(std::optional<std::string> sizeParam, std::int64_t unit,
                           std::optional<std::int64_t> fixedSize = std::nullopt,
                           std::optional<std::string> pingPath = std::nullopt,
                           std::string base = "https://example.test") {
    return SpeedtestServer(Uuid::random(), "Name", "City", "CC", "Sponsor", "Europe", std::move(base), "/dl",
                           "/ul", std::nullopt, std::move(pingPath), std::move(sizeParam), unit, fixedSize);
}

}  // namespace

TEST(SpeedtestServer, SizeUnitIsAtLeastOne) {
    // The lower bound must hold on both ways in, the constructor and the decoder: 0 and -5 are
    // raised to 1, not rejected.
    for (auto [given, stored] : {std::pair<std::int64_t, std::int64_t>{0, 1}, {-5, 1}, {1'048'576, 1'048'576}}) {
        EXPECT_EQ(makeServer("ckSize", given).downloadSizeUnit(), stored) << given;
        // Starts from a unit of 7, which is none of the expected values, so a decoder that ignored
        // the replaced key would be noticed.
        nlohmann::json encoded = makeServer("ckSize", 7).toJson();
        encoded["downloadSizeUnit"] = given;
        EXPECT_EQ(SpeedtestServer::fromJson(encoded)->downloadSizeUnit(), stored) << given;
    }
}

TEST(SpeedtestServer, ProbeAddressFollowsTheServerKind) {
    struct Case {
        SpeedtestServer server;
        std::string url;
    };
    // A ping path wins over the download path. Without one the probe is a small download: 1000
    // where the unit is one byte, but a single unit where the unit is 1'048'576. A base ending in
    // a slash must not give a double slash.
    const Case cases[] = {
        {makeServer(std::nullopt, 1), "https://example.test/dl"},
        {makeServer("ckSize", 1'048'576), "https://example.test/dl?ckSize=1"},
        {makeServer("bytes", 1), "https://example.test/dl?bytes=1000"},
        {makeServer("bytes", 1, std::nullopt, "/empty.php"), "https://example.test/empty.php"},
        {makeServer(std::nullopt, 1, std::nullopt, std::nullopt, "https://example.test/base/"),
         "https://example.test/base/dl"},
        // Not an address the URL parser accepts: the plain joined address, no query.
        {makeServer("bytes", 1, std::nullopt, std::nullopt, "not a url"), "not a url/dl"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.server.pingURL(), c.url);
}

TEST(SpeedtestServer, DownloadAddressAndExpectedSize) {
    struct Case {
        SpeedtestServer server;
        std::int64_t requested;
        std::string url;
        std::int64_t expected;
    };
    constexpr std::int64_t mib = 1'048'576;
    // Requests are rounded up to whole units, and the expected size follows the rounded figure:
    // one byte over 1 MiB asks for 2 units and expects 2 MiB. Zero and negative requests still ask
    // for one unit. Without a size parameter the address stays the same and the expected size is
    // the smaller of the request and the fixed size, or the request itself if there is no fixed
    // size.
    const Case cases[] = {
        {makeServer("bytes", 1), 26'214'400, "https://example.test/dl?bytes=26214400", 26'214'400},
        {makeServer("ckSize", mib), 26'214'400, "https://example.test/dl?ckSize=25", 26'214'400},
        {makeServer("ckSize", mib), 0, "https://example.test/dl?ckSize=1", mib},
        {makeServer("ckSize", mib), -7, "https://example.test/dl?ckSize=1", mib},
        {makeServer("ckSize", mib), mib + 1, "https://example.test/dl?ckSize=2", 2 * mib},
        {makeServer(std::nullopt, 1, 100 * mib), 200 * mib, "https://example.test/dl", 100 * mib},
        {makeServer(std::nullopt, 1, 100 * mib), 25 * mib, "https://example.test/dl", 25 * mib},
        {makeServer(std::nullopt, 1), 12345, "https://example.test/dl", 12345},
        // Near the top of the range the size saturates instead of wrapping negative.
        {makeServer("ckSize", mib), INT64_MAX, "https://example.test/dl?ckSize=8796093022208", INT64_MAX},
    };
    for (const auto& c : cases) {
        // In the last row INT64_MAX rounds up to 2^43 units of 2^20 bytes. That is 2^63, one more
        // than the type can hold, so the expected size stops at INT64_MAX.
        const DownloadTarget target = c.server.downloadTarget(c.requested);
        EXPECT_EQ(target.url, c.url) << c.requested;
        EXPECT_EQ(target.expectedBytes, c.expected) << c.requested;
    }
}

TEST(SpeedtestServer, LabelsEqualityAndAddresses) {
    const SpeedtestServer& cloudflare = SpeedtestServer::cloudflare();
    EXPECT_EQ(cloudflare.displayString(), "Auto (Anycast), Global");
    EXPECT_EQ(cloudflare.shortDisplay(), "Cloudflare Auto (Anycast)");
    EXPECT_TRUE(cloudflare.hasUpload());
    EXPECT_EQ(cloudflare.uploadURL(), "https://speed.cloudflare.com/__up");
    EXPECT_EQ(cloudflare.metaURL(), "https://speed.cloudflare.com/meta");

    // An empty city leaves its separator in the label, and a missing upload path gives no upload
    // address at all.
    const SpeedtestServer noCity(Uuid::random(), "n", "", "DE", "s", "Europe", "https://a.test", "/f", std::nullopt,
                                 std::nullopt, std::nullopt, std::nullopt, 1, 5);
    EXPECT_EQ(noCity.displayString(), ", DE");
    EXPECT_FALSE(noCity.hasUpload());
    EXPECT_FALSE(noCity.uploadURL());

    const SpeedtestServer copy = noCity;
    EXPECT_EQ(copy, noCity);
    // Differs from the server above in its id alone, which is enough to make them unequal.
    const SpeedtestServer otherId(Uuid::random(), "n", "", "DE", "s", "Europe", "https://a.test", "/f",
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1, 5);
    EXPECT_NE(otherId, noCity);
}

TEST(SpeedtestServer, JsonRoundTripAndOptionalKeys) {
    const SpeedtestServer server = makeServer("ckSize", 1'048'576, 99, "/empty.php");
    const nlohmann::json encoded = server.toJson();
    EXPECT_FALSE(encoded.contains("metaPath"));
    EXPECT_EQ(encoded["downloadSizeUnit"], 1'048'576);
    EXPECT_EQ(encoded["id"], server.id().toString());
    EXPECT_EQ(SpeedtestServer::fromJson(encoded), server);

    // A null optional key counts as absent and an unknown key is ignored. The upload path was set
    // before, so the null has to clear it.
    nlohmann::json withNulls = encoded;
    withNulls["metaPath"] = nullptr;
    withNulls["uploadPath"] = nullptr;
    withNulls["unknown"] = {1, 2};
    const auto decoded = SpeedtestServer::fromJson(withNulls);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->uploadPath());
    EXPECT_EQ(decoded->id(), server.id());
}

TEST(SpeedtestServer, DecodingFailsOnMissingOrMistypedKeys) {
    const nlohmann::json good = makeServer("bytes", 1).toJson();
    // Each entry damages one key. Optional keys may be absent or null, but a value of the wrong
    // type still fails the whole record.
    const std::vector<std::function<void(nlohmann::json&)>> breakers = {
        [](nlohmann::json& j) { j.erase("name"); },
        [](nlohmann::json& j) { j.erase("downloadSizeUnit"); },
        [](nlohmann::json& j) { j["id"] = "not-a-uuid"; },
        [](nlohmann::json& j) { j["city"] = 3; },
        [](nlohmann::json& j) { j["downloadSizeUnit"] = "1"; },
        [](nlohmann::json& j) { j["downloadSizeUnit"] = 1.5; },
        [](nlohmann::json& j) { j["downloadSizeUnit"] = 18446744073709551615ULL; },
        [](nlohmann::json& j) { j["fixedDownloadSize"] = "big"; },
        [](nlohmann::json& j) { j["pingPath"] = 7; },
        [](nlohmann::json& j) { j["baseURL"] = "::"; },
    };
    // Shows that the undamaged record decodes, so a failure below comes from the one change made
    // to a fresh copy.
    ASSERT_TRUE(SpeedtestServer::fromJson(good));
    for (std::size_t i = 0; i < breakers.size(); ++i) {
        nlohmann::json broken = good;
        breakers[i](broken);
        EXPECT_FALSE(SpeedtestServer::fromJson(broken)) << "case " << i;
    }
    EXPECT_FALSE(SpeedtestServer::fromJson(nlohmann::json::array()));
}

TEST(Uuid, ParsesItsOwnTextAndRejectsMalformedText) {
    const Uuid id = Uuid::random();
    EXPECT_EQ(Uuid::parse(id.toString()), id);
    // Index 14 follows eight digits, a dash, four digits and another dash. It holds the version
    // digit, which is 4 for random identifiers.
    EXPECT_EQ(id.toString()[14], '4');
    EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // In turn: empty, without dashes, one digit short, a letter that is not hexadecimal, and the
    // right length with an underscore in place of the last dash.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                            "E621E1F8-C36C-495A-93FC_0C247A3E6E5F"}) {
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    }
}
