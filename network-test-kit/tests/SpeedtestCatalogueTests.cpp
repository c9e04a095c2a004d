/*
 * Pins the bundled list of speed-test servers: its length and order, the uniqueness of ids and
 * names, and the kinds, regions and URLs of its rows. Rows are addressed by index, so adding or
 * moving one means revisiting the expected index lists. The first two tests read the shared
 * bundled list, while the last builds a second list from made-up hosts and compares the two.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "NetworkTestKit/SpeedtestServer.hpp"

using namespace NetworkTestKit;

namespace {
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

TEST(SpeedtestCatalogue, RowsIdsNamesAndHead) {
    const auto& rows = SpeedtestServer::bundled();
    ASSERT_EQ(rows.size(), 38u);
    std::set<std::string> ids;
    std::set<std::string> names;
    for (const auto& row : rows) {
        ids.insert(row.id().toString());
        names.insert(row.name());
        EXPECT_TRUE(row.baseURL().rfind("https://", 0) == 0) << row.name();
        // The first row is exempt because its name is the single word Cloudflare, which a sponsor,
        // a space and a city cannot add up to.
        if (&row != &rows[0]) {
            EXPECT_EQ(row.name(), row.sponsor() + " " + row.city());
        }
    }
    // A set drops duplicates, so a full count proves that no id or name occurs twice.
    EXPECT_EQ(ids.size(), 38u);
    EXPECT_EQ(names.size(), 38u);
    EXPECT_EQ(rows[0], SpeedtestServer::cloudflare());
    EXPECT_EQ(rows[1], SpeedtestServer::cachefly100());
    // Comparing addresses, not contents, shows that repeated calls hand out the same list.
    EXPECT_EQ(&SpeedtestServer::bundled(), &rows);
    EXPECT_EQ(rows[0].name(), "Cloudflare");
    EXPECT_EQ(rows[1].name(), "Cachefly Global CDN");
    EXPECT_EQ(rows[2].displayString(), "China, CN");
    EXPECT_EQ(rows[1].displayString(), "Global CDN, CDN");
}

TEST(SpeedtestCatalogue, RegionsKindsAndProbes) {
    const auto& rows = SpeedtestServer::bundled();
    const auto& order = SpeedtestServer::regionOrder();
    std::map<std::string, int> byRegion;
    std::vector<std::size_t> uploads;
    std::vector<std::size_t> pings;
    std::vector<std::size_t> metas;
    std::vector<std::size_t> files;
    std::vector<std::size_t> mirrors;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ++byRegion[rows[i].region()];
        EXPECT_NE(std::find(order.begin(), order.end(), rows[i].region()), order.end()) << i;
        if (rows[i].hasUpload()) uploads.push_back(i);
        if (rows[i].pingPath()) pings.push_back(i);
        if (rows[i].metaPath()) metas.push_back(i);
        if (rows[i].fixedDownloadSize() == 104'857'600) files.push_back(i);
        if (rows[i].fixedDownloadSize() == 1'073'741'824) mirrors.push_back(i);
    }
    EXPECT_EQ(byRegion, (std::map<std::string, int>{
                            {"Global", 2}, {"China Mainland", 3}, {"Asia Pacific", 9}, {"Europe", 12}, {"North America", 12}}));
    // Row 0, these 14 rows, the 20 files and the 3 mirrors add up to 38 without overlap, so each
    // row belongs to one kind.
    const std::vector<std::size_t> libreSpeed{14, 15, 16, 17, 18, 19, 20, 21, 26, 27, 28, 29, 30, 31};
    std::vector<std::size_t> expectedUploads{0};
    expectedUploads.insert(expectedUploads.end(), libreSpeed.begin(), libreSpeed.end());
    EXPECT_EQ(uploads, expectedUploads);
    EXPECT_EQ(pings, libreSpeed);
    EXPECT_EQ(metas, std::vector<std::size_t>{0});
    EXPECT_EQ(files, (std::vector<std::size_t>{1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 22, 23, 24, 25, 32, 33, 34, 35, 36, 37}));
    EXPECT_EQ(mirrors, (std::vector<std::size_t>{2, 3, 4}));

    // Row 21 keeps its scripts at the root while row 14 has them under /backend, and rows without
    // a ping path probe their download address instead.
    EXPECT_TRUE(endsWith(rows[21].pingURL(), "/empty.php"));
    EXPECT_FALSE(endsWith(rows[21].pingURL(), "/backend/empty.php"));
    EXPECT_TRUE(endsWith(rows[14].pingURL(), "/backend/empty.php"));
    EXPECT_TRUE(endsWith(rows[0].pingURL(), "/__down?bytes=1000"));
    EXPECT_TRUE(endsWith(rows[25].pingURL(), "/files/100Mb.dat"));
    EXPECT_TRUE(endsWith(rows[2].downloadPath(), "/archlinux/iso/latest/archlinux-x86_64.iso"));
    EXPECT_EQ(rows[5].downloadPath(), SpeedtestCatalogueHosts::builtIn().vultrTestFilePath);
    EXPECT_EQ(rows[33].downloadPath(), rows[5].downloadPath());
}

TEST(SpeedtestCatalogue, OwnHostsGiveTheSameRowsWithNewIds) {
    SpeedtestCatalogueHosts hosts;
    for (std::size_t i = 0; i < hosts.hosts.size(); ++i) hosts.hosts[i] = "host" + std::to_string(i) + ".test";
    hosts.vultrTestFilePath = "/file.bin";
    const auto rows = makeCatalogue(hosts);
    ASSERT_EQ(rows.size(), 38u);
    EXPECT_EQ(rows[7].baseURL(), "https://host7.test");
    EXPECT_EQ(rows[7].downloadPath(), "/file.bin");
    // 26,214,400 bytes divided by 1,048,576 gives the ckSize of 25.
    EXPECT_EQ(rows[21].downloadTarget(26'214'400).url, "https://host21.test/garbage.php?ckSize=25");
    // Ids differ between two built lists, so a row from one cannot be found by id in the other.
    EXPECT_NE(rows[0].id(), SpeedtestServer::cloudflare().id());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].name(), SpeedtestServer::bundled()[i].name());
}
