/*
 * Builds the list of speed test servers by pairing a constant table of descriptions with a
 * separate table of host names, index for index. The kind of a row picks the factory that fills in
 * its paths, its size parameter and its fixed size. Ids are random for each server built, so the
 * servers that must keep one identity live in function-local statics: the first two are built once
 * and then copied into the bundled list. A catalogue for other hosts goes through the same path
 * but gets fresh ids on every call.
 */
#include <memory>

#include "NetworkTestKit/SpeedtestServer.hpp"
#include "Platform/HttpClient.hpp"

namespace NetworkTestKit {

namespace {

// 100 * 1024 * 1024 bytes. It becomes the fixed download size of the file rows, which caps the
// bytes a download is expected to deliver.
constexpr std::int64_t fileSize = 104'857'600;
// 1024 * 1024 * 1024 bytes, the same cap for the mirror rows, which share one file path on
// different hosts.
constexpr std::int64_t mirrorSize = 1'073'741'824;
constexpr const char* mirrorPath = "/archlinux/iso/latest/archlinux-x86_64.iso";

// Selects the factory in makeRow. The two libreSpeed kinds share a factory and differ only in
// whether the scripts sit under "/backend" or at the root of the host.
enum class Kind { api, file, mirror, libreSpeed, libreSpeedRoot };

// Plain pointers to string literals keep the table constexpr; the texts are copied into
// std::string only when a server is built from the row.
struct Row {
    const char* city;
    const char* country;
    const char* sponsor;
    const char* region;
    Kind kind;
    // Read in makeRow for Kind::file alone; the other kinds get their paths from constants or from
    // their factory.
    const char* filePath;  // file rows only; nullptr means the shared Vultr test file
};

// The fixed rows; hosts come from SpeedtestCatalogueHosts, index for index.
constexpr Row rows[SpeedtestCatalogueHosts::rowCount] = {
    {"Auto (Anycast)", "Global", "Cloudflare", "Global", Kind::api, ""},
    {"Global CDN", "CDN", "Cachefly", "Global", Kind::file, "/100mb.test"},
    {"China", "CN", "Tencent Cloud", "China Mainland", Kind::mirror, ""},
    {"China", "CN", "Huawei Cloud", "China Mainland", Kind::mirror, ""},
    {"Hangzhou", "CN", "NetEase", "China Mainland", Kind::mirror, ""},
    {"Tokyo", "JP", "Vultr", "Asia Pacific", Kind::file, nullptr},
    {"Osaka", "JP", "Vultr", "Asia Pacific", Kind::file, nullptr},
    {"Seoul", "KR", "Vultr", "Asia Pacific", Kind::file, nullptr},
    {"Singapore", "SG", "Vultr", "Asia Pacific", Kind::file, nullptr},
    {"Mumbai", "IN", "Vultr", "Asia Pacific", Kind::file, nullptr},
    {"Sydney", "AU", "Vultr", "Asia Pacific", Kind::file, nullptr},
    {"Tokyo", "JP", "Linode", "Asia Pacific", Kind::file, "/100MB-tokyo2.bin"},
    {"Singapore", "SG", "Linode", "Asia Pacific", Kind::file, "/100MB-singapore.bin"},
    {"Mumbai", "IN", "Linode", "Asia Pacific", Kind::file, "/100MB-mumbai1.bin"},
    {"Amsterdam", "NL", "Clouvider", "Europe", Kind::libreSpeed, ""},
    {"London", "GB", "Clouvider", "Europe", Kind::libreSpeed, ""},
    {"Frankfurt", "DE", "Clouvider", "Europe", Kind::libreSpeed, ""},
    {"Amsterdam", "NL", "Sharktech", "Europe", Kind::libreSpeed, ""},
    {"Frankfurt", "DE", "FS IT", "Europe", Kind::libreSpeed, ""},
    {"Helsinki", "FI", "Hetzner", "Europe", Kind::libreSpeed, ""},
    {"Prague", "CZ", "CESNET", "Europe", Kind::libreSpeed, ""},
    {"Rome", "IT", "GARR", "Europe", Kind::libreSpeedRoot, ""},
    {"Frankfurt", "DE", "Vultr", "Europe", Kind::file, nullptr},
    {"London", "GB", "Vultr", "Europe", Kind::file, nullptr},
    {"Frankfurt", "DE", "Linode", "Europe", Kind::file, "/100MB-frankfurt.bin"},
    {"Gravelines", "FR", "OVH", "Europe", Kind::file, "/files/100Mb.dat"},
    {"Los Angeles", "US", "Clouvider", "North America", Kind::libreSpeed, ""},
    {"New York", "US", "Clouvider", "North America", Kind::libreSpeed, ""},
    {"Atlanta", "US", "Clouvider", "North America", Kind::libreSpeed, ""},
    {"Los Angeles", "US", "Sharktech", "North America", Kind::libreSpeed, ""},
    {"Chicago", "US", "Sharktech", "North America", Kind::libreSpeed, ""},
    {"Grand Rapids", "US", "RackGenius", "North America", Kind::libreSpeed, ""},
    {"Los Angeles", "US", "Vultr", "North America", Kind::file, nullptr},
    {"New Jersey", "US", "Vultr", "North America", Kind::file, nullptr},
    {"Fremont", "US", "Linode", "North America", Kind::file, "/100MB-fremont.bin"},
    {"Newark", "US", "Linode", "North America", Kind::file, "/100MB-newark.bin"},
    {"Dallas", "US", "Linode", "North America", Kind::file, "/100MB-dallas.bin"},
    {"Toronto", "CA", "Linode", "North America", Kind::file, "/100MB-toronto1.bin"},
};

// Hosts are stored bare, without scheme or trailing slash, so a path that begins with a slash can
// be appended directly.
std::string httpsBase(const std::string& host) { return "https://" + host; }

// Splits a full address into "scheme://host" and its path, the way file and mirror
// rows are formed from one address.
std::pair<std::string, std::string> splitAddress(const std::string& address) {
    // The platform parser decides first; the text search below runs only for an address it does
    // not accept.
    if (auto parts = Platform::urlOriginAndPath(address)) return *parts;
    const auto slash =
        address.find('/', address.find("://") == std::string::npos ? 0 : address.find("://") + 3);
    // An address without a path keeps its whole text as the base and gets "/" as its path.
    return slash == std::string::npos ? std::pair{address, std::string("/")}
                                      : std::pair{address.substr(0, slash), address.substr(slash)};
}

// The size parameter counts single bytes, so a request for 1000 bytes becomes bytes=1000. There is
// no ping path, which makes pingURL use a small download instead. The labels are written out here
// and not taken from the table, so editing the first row's texts does not change this server.
SpeedtestServer makeApiRow(const std::string& host) {
    return SpeedtestServer(Uuid::random(), "Cloudflare", "Auto (Anycast)", "Global", "Cloudflare", "Global",
                           httpsBase(host), "/__down", "/__up", "/meta", std::nullopt, "bytes", 1, std::nullopt);
}

// Gives a server that can only download: without a size parameter the address is the same for any
// requested amount, and the size passed in limits what is expected. With no ping path either,
// pings go to the file's own address.
SpeedtestServer makeFileRow(const Row& row, const std::string& address, std::int64_t size) {
    auto [base, path] = splitAddress(address);
    return SpeedtestServer(Uuid::random(), std::string(row.sponsor) + " " + row.city, row.city, row.country,
                           row.sponsor, row.region, base, path, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, 1, size);
}

// The ckSize parameter counts units of 1'048'576 bytes, so a wish for 2'500'000 bytes is rounded
// up to ckSize=3, or 3'145'728 bytes. The same empty.php script takes uploads and answers pings.
SpeedtestServer makeLibreSpeedRow(const Row& row, const std::string& host) {
    const std::string prefix = row.kind == Kind::libreSpeedRoot ? "" : "/backend";
    return SpeedtestServer(Uuid::random(), std::string(row.sponsor) + " " + row.city, row.city, row.country,
                           row.sponsor, row.region, httpsBase(host), prefix + "/garbage.php", prefix + "/empty.php",
                           std::nullopt, prefix + "/empty.php", "ckSize", 1'048'576, std::nullopt);
}

// The index must be below rowCount, as it reads both tables unchecked. A row and its host belong
// together only by position.
SpeedtestServer makeRow(std::size_t index, const SpeedtestCatalogueHosts& hosts) {
    const Row& row = rows[index];
    const std::string& host = hosts.hosts[index];
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added.
    switch (row.kind) {
        case Kind::api:
            return makeApiRow(host);
        case Kind::file: {
            const std::string path = row.filePath != nullptr ? row.filePath : hosts.vultrTestFilePath;
            // Host and path are joined here only to be split again by makeFileRow, which works
            // from one full address.
            return makeFileRow(row, httpsBase(host) + path, fileSize);
        }
        case Kind::mirror:
            return makeFileRow(row, httpsBase(host) + mirrorPath, mirrorSize);
        case Kind::libreSpeed:
        case Kind::libreSpeedRoot:
            return makeLibreSpeedRow(row, host);
    }
    // Each enumerator returns above; this line gives the function a result for a value outside the
    // enumeration.
    return makeApiRow(host);
}

// A null head pointer means that row is built afresh; otherwise the server is copied with its id.
// The pointers are used only during the call.
std::vector<SpeedtestServer> catalogueWithHead(const SpeedtestCatalogueHosts& hosts, const SpeedtestServer* head0,
                                               const SpeedtestServer* head1) {
    std::vector<SpeedtestServer> list;
    list.reserve(SpeedtestCatalogueHosts::rowCount);
    list.push_back(head0 != nullptr ? *head0 : makeRow(0, hosts));
    list.push_back(head1 != nullptr ? *head1 : makeRow(1, hosts));
    // Starts at 2 because the head entries are already in place, so position i in the list is
    // still row i of the table.
    for (std::size_t i = 2; i < SpeedtestCatalogueHosts::rowCount; ++i) list.push_back(makeRow(i, hosts));
    return list;
}

}  // namespace

// The order of the hosts must follow the rows table exactly. A host inserted or moved here without
// the same change there would appear under another city and sponsor, and perhaps with the wrong
// kind of paths.
const SpeedtestCatalogueHosts& SpeedtestCatalogueHosts::builtIn() {
    static const SpeedtestCatalogueHosts hosts{
        {
            "speed.cloudflare.com",
            "cachefly.cachefly.net",
            "mirrors.cloud.tencent.com",
            "mirrors.huaweicloud.com",
            "mirrors.163.com",
            "hnd-jp-ping.vultr.com",
            "osk-jp-ping.vultr.com",
            "sel-kor-ping.vultr.com",
            "sgp-ping.vultr.com",
            "bom-in-ping.vultr.com",
            "syd-au-ping.vultr.com",
            "speedtest.tokyo2.linode.com",
            "speedtest.singapore.linode.com",
            "speedtest.mumbai1.linode.com",
            "ams.speedtest.clouvider.net",
            "lon.speedtest.clouvider.net",
            "fra.speedtest.clouvider.net",
            "speedtest.ams.sharktech.net",
            "speedtest.fs-it.de",
            "speedtest.hel1.hetzner.com",
            "speedtest.cesnet.cz",
            "speedtest.garr.it",
            "fra-de-ping.vultr.com",
            "lon-gb-ping.vultr.com",
            "speedtest.frankfurt.linode.com",
            "gra.proof.ovh.net",
            "la.speedtest.clouvider.net",
            "nyc.speedtest.clouvider.net",
            "atl.speedtest.clouvider.net",
            "speedtest.lax.sharktech.net",
            "speedtest.chi.sharktech.net",
            "speedtest.rackgenius.com",
            "lax-ca-us-ping.vultr.com",
            "nj-us-ping.vultr.com",
            "speedtest.fremont.linode.com",
            "speedtest.newark.linode.com",
            "speedtest.dallas.linode.com",
            "speedtest.toronto1.linode.com",
        },
        "/vultr.com.100MB.bin",
    };
    return hosts;
}

// Each call draws new ids, even for the same hosts, so entries of two catalogues cannot be matched
// by id.
std::vector<SpeedtestServer> makeCatalogue(const SpeedtestCatalogueHosts& hosts) {
    return catalogueWithHead(hosts, nullptr, nullptr);
}

// Function-local statics give the one-time, thread-safe construction on first use.
const SpeedtestServer& SpeedtestServer::cloudflare() {
    // Keeping one instance keeps its random id the same for the life of the process.
    static const SpeedtestServer server = makeRow(0, SpeedtestCatalogueHosts::builtIn());
    return server;
}

const SpeedtestServer& SpeedtestServer::cachefly100() {
    static const SpeedtestServer server = makeRow(1, SpeedtestCatalogueHosts::builtIn());
    return server;
}

const std::vector<SpeedtestServer>& SpeedtestServer::bundled() {
    // The shared instances are handed in so that the first two entries carry the same ids as
    // cloudflare() and cachefly100(). Building those rows again would give equal addresses under
    // different ids.
    static const std::vector<SpeedtestServer> list =
        catalogueWithHead(SpeedtestCatalogueHosts::builtIn(), &cloudflare(), &cachefly100());
    return list;
}

const std::vector<std::string>& SpeedtestServer::regionOrder() {
    // The spellings equal the region texts in the rows table, and the order is the one in which
    // the regions first appear there.
    static const std::vector<std::string> order{"Global", "China Mainland", "Asia Pacific", "Europe",
                                                "North America"};
    return order;
}

}  // namespace NetworkTestKit
