// The leaderboard client against a loopback server (exact body and key order, query
// order and encoding, status, time-out, size cap, strict decoding and every failure
// text), the device identity and its labels, the reference devices, and the comparison
// card's scale, rows and load states.
#include <gtest/gtest.h>
#include "ZelkorTest/RefusingPort.hpp"

#include <QLocale>
#include <QSignalSpy>

#include <QTest>

#include <httplib.h>
#include "ZelkorTest/ServeOnThread.hpp"
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "BenchmarkViewModel.hpp"
#include "DeviceIdentity.hpp"
#include "DeviceReferences.hpp"
#include "HelperTestSupport.hpp"
#include "LeaderboardComparisonModel.hpp"
#include "QmlTestSupport.hpp"
#include "ZelkorAPI.hpp"

#include <QProcess>
#include <QTemporaryDir>
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;
namespace api = ZelkorPro::ZelkorAPI;

namespace {

// A benchmark server on the loopback interface that records what it was sent.
class LoopbackBenchServer {
public:
    // The handlers are set and the port bound before the thread starts, so base() names a
    // listening port as soon as the constructor returns. Both handlers run on server threads, away
    // from the test.
    LoopbackBenchServer() {
        m_server.Post("/api/benchmarks", [this](const httplib::Request& request, httplib::Response& response) {
            // The request is recorded before its answer goes out, so a submit that has returned
            // with a status finds its body already in the list.
            std::lock_guard lock(m_mutex);
            bodies.push_back(request.body);
            contentTypes.push_back(request.get_header_value("Content-Type"));
            response.status = submitStatus;
            response.set_content("{\"ok\":true}", "application/json");
        });
        m_server.Get("/api/benchmarks/leaderboard", [this](const httplib::Request& request, httplib::Response& response) {
            // The sleep comes before the lock, so a delayed request does not hold up answer() or
            // another request. The status and body are read after the delay: an answer() made
            // meanwhile is the one a waiting request gets.
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            std::lock_guard lock(m_mutex);
            // The raw target keeps the query as it was sent, still encoded, which is what the
            // encoding checks compare.
            targets.push_back(request.target);
            response.status = queryStatus;
            response.set_content(queryBody, "application/json");
        });
        // The system picks a free port, so test programs running side by side do not collide.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = ZelkorTest::serveOnThread(m_server);
    }
    ~LoopbackBenchServer() {
        // stop() has to come first: it ends the listening loop, and without it the join would wait
        // for good.
        m_server.stop();
        m_thread.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    api::Config config() const {
        api::Config c;
        c.baseAddress = base();
        c.submitTimeout = std::chrono::milliseconds(3000);
        c.queryTimeout = std::chrono::milliseconds(3000);
        // 64 * 1024 is 65536, the number the oversize case expects in its failure text.
        c.maxResponseBytes = 64 * 1024;
        return c;
    }
    // Status and body change under one lock, so a request cannot be given the new status with the
    // old body.
    void answer(int status, std::string body) {
        std::lock_guard lock(m_mutex);
        queryStatus = status;
        queryBody = std::move(body);
    }

    std::mutex m_mutex;
    std::vector<std::string> bodies;
    std::vector<std::string> contentTypes;
    std::vector<std::string> targets;
    int submitStatus = 200;
    int queryStatus = 200;
    // An empty list of results is the smallest answer the client takes as a valid leaderboard.
    std::string queryBody = "{\"results\":[]}";
    // Atomic because the handler reads it before it takes the mutex.
    std::atomic<int> delayMs{0};

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// The three optionals are set here so that their keys appear in the body. The GPU, disk and AI
// scores are left alone and go out as 0, and the device name holds an umlaut and quotes to try the
// escaping.
api::SubmitPayload payload() {
    api::SubmitPayload p;
    p.model = "ThinkPad X1";
    p.chip = "AMD EPYC";
    p.single_core = 2345;
    p.multi_core = 10120;
    p.os_version = "Debian GNU/Linux 12 (bookworm)";
    p.benchmark_version = "4.1";
    p.low_power_mode = false;
    p.thermal_state = "nominal";
    p.cpu_cores = 8;
    p.gpu_cores = 0;
    p.device_name = "Büro \"PC\"";
    return p;
}

// The comma in the model has to be encoded in a query, where it becomes %2c.
DeviceIdentity device() { return {"Mac14,2", "MacBook Air", "M2", 8, 10, "MacBook Air"}; }

}  // namespace

TEST(LeaderboardClient, SubmitPostsTheExactBodyInKeyOrderAndNeedsStatus200) {
    LoopbackBenchServer server;
    // submit returns an optional error, so an empty one means the run was accepted.
    ASSERT_FALSE(api::submit(payload(), server.config()));
    ASSERT_EQ(server.bodies.size(), 1u);
    // Compared as text, since parsed objects would be equal in any key order. The quotes are
    // escaped while the umlaut stays as plain UTF-8.
    EXPECT_EQ(server.bodies[0],
              "{\"model\":\"ThinkPad X1\",\"chip\":\"AMD EPYC\",\"single_core\":2345,\"multi_core\":10120,"
              "\"gpu_score\":0,\"disk_score\":0,\"ai_score\":0,\"os_version\":\"Debian GNU/Linux 12 (bookworm)\","
              "\"benchmark_version\":\"4.1\",\"low_power_mode\":false,\"thermal_state\":\"nominal\","
              "\"cpu_cores\":8,\"gpu_cores\":0,\"device_name\":\"Büro \\\"PC\\\"\"}");
    EXPECT_EQ(server.contentTypes[0], "application/json");

    // Absent optionals leave their keys out: eleven keys.
    api::SubmitPayload bare = payload();
    // The full body has fourteen keys; with these three reset, eleven are left. An absent value
    // must not turn into null or false.
    bare.benchmark_version.reset();
    bare.low_power_mode.reset();
    bare.thermal_state.reset();
    const auto json = nlohmann::json::parse(api::encode(bare));
    EXPECT_EQ(json.size(), 11u);
    EXPECT_FALSE(json.contains("low_power_mode"));

    // 201 and 204 count as success in HTTP, yet only 200 is accepted here, and a 302 is reported
    // like any other wrong status.
    for (int status : {201, 204, 302, 500}) {
        server.submitStatus = status;
        const auto error = api::submit(payload(), server.config());
        ASSERT_TRUE(error) << status;
        EXPECT_EQ(error->kind, api::Error::Kind::badServerResponse);
        EXPECT_EQ(error->message, "The leaderboard answered with status " + std::to_string(status));
    }
}

TEST(LeaderboardClient, AddressesMustBeSecureExceptOnLoopback) {
    const std::pair<const char*, bool> bases[] = {
        {"https://bench.example.com", true},   {"https://bench.example.com/v2/", true},
        {"http://127.0.0.1:8080", true},        {"http://localhost:1", true},
        {"http://bench.example.com", false},    {"ftp://bench.example.com", false},
        {"not an address", false},              {"", false},
        {"https://x.example.com/?a=b", false},  {"https://user:pw@bench.example.com", false}};
    for (const auto& [base, ok] : bases) {
        // Only the base differs between the cases, so a missing address can come from nothing
        // else.
        EXPECT_EQ(api::leaderboardAddress(base, "4.1", api::SortMetric::gpuScore, 30, device()).has_value(), ok) << base;
    }
    api::Config insecure;
    insecure.baseAddress = "http://bench.example.com";
    const auto error = api::submit(payload(), insecure);
    ASSERT_TRUE(error);
    // The text speaks of the address and not of a failed connection: the base is turned down by
    // the rule and not for want of an answer.
    EXPECT_EQ(error->message, "The leaderboard address is not a secure web address");
    // The path below the host is kept and its closing slash is not doubled: /v2/ is followed
    // straight by api/benchmarks.
    EXPECT_EQ(*api::leaderboardAddress("https://bench.example.com/v2/", "4.1", api::SortMetric::multiCore, 30, device()),
              "https://bench.example.com/v2/api/benchmarks/leaderboard?benchmark_version=4.1&metric=multi_core"
              "&limit=30&model=Mac14%2c2&cpu_cores=8&gpu_cores=10");
}

TEST(LeaderboardClient, QueryCarriesSixItemsInOrderEncodedAndDecodesStrictly) {
    LoopbackBenchServer server;
    // The entries differ on purpose: the first has only the two required fields, the second a null
    // chip and an unknown key. Both must decode.
    server.answer(200,
                  "{\"mine\":{\"model\":\"Mac14,2\",\"chip\":\"M2\",\"cpu_cores\":8,\"gpu_cores\":10,"
                  "\"device_name\":\"MacBook Air\",\"median\":11500,\"count\":7},"
                  "\"results\":[{\"model\":\"Mac15,3\",\"median\":15000},"
                  "{\"model\":\"Mac14,2\",\"chip\":null,\"median\":40,\"extra\":[1]}]}");
    DeviceIdentity odd = device();
    // Left as they are, the & and = would split the model into further query items. The é is two
    // bytes in UTF-8, so it is sent as %c3%a9, and the space as +.
    odd.model = "A&B =C/é";
    // Counts of zero are still sent, so the query keeps its six items.
    odd.cpuCores = 0;
    odd.gpuCores = 0;
    const auto outcome = api::leaderboard("4.1 beta", api::SortMetric::aiScore, 30, odd, server.config());
    // The text after << is evaluated only when the check fails, so std::get for the error does not
    // throw on a good answer.
    ASSERT_TRUE(std::holds_alternative<api::Leaderboard>(outcome)) << std::get<api::Error>(outcome).message;
    const auto& board = std::get<api::Leaderboard>(outcome);
    ASSERT_EQ(server.targets.size(), 1u);
    EXPECT_EQ(server.targets[0],
              "/api/benchmarks/leaderboard?benchmark_version=4.1+beta&metric=ai_score&limit=30"
              "&model=A%26B+%3dC%2f%c3%a9&cpu_cores=0&gpu_cores=0");
    ASSERT_TRUE(board.mine);
    EXPECT_EQ(board.mine->median, 11500);
    EXPECT_EQ(board.mine->count, 7);
    ASSERT_EQ(board.others.size(), 2u);
    // Fields the server left out become empty text and zero rather than a failure.
    EXPECT_EQ(board.others[0].chip, "");
    EXPECT_EQ(board.others[0].cpu_cores, 0);
    EXPECT_EQ(board.others[0].count, 0);
    // The identity joins model and both core counts, so two entries of one model with different
    // counts stay apart: Mac14,2|0|0 is not Mac14,2|8|10.
    EXPECT_EQ(board.others[1].identity(), "Mac14,2|0|0");
    EXPECT_EQ(board.mine->identity(), "Mac14,2|8|10");

    // A null and a missing "mine" both mean that this device has no entry. The list of results is
    // different: leaving it out is a failure.
    for (const char* body : {"{\"mine\":null,\"results\":[]}", "{\"results\":[]}"}) {
        const auto empty = api::decodeLeaderboard(body);
        ASSERT_TRUE(std::holds_alternative<api::Leaderboard>(empty)) << body;
        EXPECT_FALSE(std::get<api::Leaderboard>(empty).mine);
    }
    // Only the names used in the query are known, so the camel-case spelling gives nothing.
    EXPECT_FALSE(api::sortMetricFrom("multiCore"));
    EXPECT_EQ(api::sortMetricFrom("disk_score"), api::SortMetric::diskScore);
}

TEST(LeaderboardClient, EveryFailureHasItsText) {
    LoopbackBenchServer server;
    struct Case {
        const char* what;
        int status;
        std::string body;
        api::Error::Kind kind;
        std::string message;
    };
    // 102400 spaces inside the object leave it valid JSON but well over the cap of 65536 bytes, so
    // size is the one ground for refusing it.
    const std::string big(100 * 1024, ' ');
    // Each body is wrong in one way. The 201 case carries a readable list and fails on its status
    // alone; 9.3e18 lies just above the largest signed 64-bit integer, about 9.22e18; 2.5 must not
    // be rounded to a count.
    const Case cases[] = {
        {"status", 503, "{}", api::Error::Kind::badServerResponse, "The leaderboard answered with status 503"},
        {"created", 201, "{\"results\":[]}", api::Error::Kind::badServerResponse, "The leaderboard answered with status 201"},
        {"html", 200, "<html>busy</html>", api::Error::Kind::decoding, "The leaderboard's answer could not be read: not JSON"},
        {"no results", 200, "{\"mine\":null}", api::Error::Kind::decoding,
         "The leaderboard's answer could not be read: no list of results"},
        {"no median", 200, "{\"results\":[{\"model\":\"x\"}]}", api::Error::Kind::decoding,
         "The leaderboard's answer could not be read: an entry has no median"},
        {"no model", 200, "{\"results\":[{\"median\":1}]}", api::Error::Kind::decoding,
         "The leaderboard's answer could not be read: an entry has no model"},
        {"fraction", 200, "{\"results\":[{\"model\":\"x\",\"median\":1,\"count\":2.5}]}", api::Error::Kind::decoding,
         "The leaderboard's answer could not be read: count is not an integer"},
        {"median past 64 bits", 200, "{\"results\":[{\"model\":\"x\",\"median\":9.3e18}]}", api::Error::Kind::decoding,
         "The leaderboard's answer could not be read: median is out of range"},
        {"text core count", 200, "{\"results\":[{\"model\":\"x\",\"median\":1,\"cpu_cores\":\"8\"}]}",
         api::Error::Kind::decoding, "The leaderboard's answer could not be read: cpu_cores is not an integer"},
        {"oversize", 200, "{\"results\":[]" + big + "}", api::Error::Kind::tooLarge,
         "The leaderboard's answer was larger than 65536 bytes"},
    };
    for (const Case& c : cases) {
        // One server serves the whole table, so the answer has to be set before each query.
        server.answer(c.status, c.body);
        const auto outcome = api::leaderboard("4.1", api::SortMetric::gpuScore, 30, device(), server.config());
        ASSERT_TRUE(std::holds_alternative<api::Error>(outcome)) << c.what;
        EXPECT_EQ(std::get<api::Error>(outcome).kind, c.kind) << c.what;
        EXPECT_EQ(std::get<api::Error>(outcome).message, c.message) << c.what;
    }

    // Whole numbers written as doubles are the integers they mean.
    server.answer(200, "{\"results\":[{\"model\":\"x\",\"median\":12.0,\"count\":3.0,\"cpu_cores\":-0.0}]}");
    // This is the other side of the fraction case: 12.0 and 3.0 lose nothing as integers. The core
    // count of -0.0 only has to be accepted; its value is not compared.
    const auto whole = api::leaderboard("4.1", api::SortMetric::gpuScore, 30, device(), server.config());
    ASSERT_TRUE(std::holds_alternative<api::Leaderboard>(whole)) << std::get<api::Error>(whole).message;
    ASSERT_EQ(std::get<api::Leaderboard>(whole).others.size(), 1u);
    EXPECT_EQ(std::get<api::Leaderboard>(whole).others[0].median, 12);
    EXPECT_EQ(std::get<api::Leaderboard>(whole).others[0].count, 3);

    // The body is valid, so only the delay can make the next query fail.
    server.answer(200, "{\"results\":[]}");
    server.delayMs = 1500;
    api::Config impatient = server.config();
    // 300 ms against a delay of 1500 ms: the client gives up long before the server answers.
    impatient.queryTimeout = std::chrono::milliseconds(300);
    const auto late = api::leaderboard("4.1", api::SortMetric::gpuScore, 30, device(), impatient);
    ASSERT_TRUE(std::holds_alternative<api::Error>(late));
    EXPECT_EQ(std::get<api::Error>(late).kind, api::Error::Kind::timeout);
    EXPECT_EQ(std::get<api::Error>(late).message, "The leaderboard did not answer in time");
    server.delayMs = 0;

    const ZelkorTest::RefusingPort refusing;
    api::Config closed = server.config();
    closed.baseAddress = refusing.url();
    const auto refused = api::submit(payload(), closed);
    ASSERT_TRUE(refused);
    // No status was received, so this is a transport failure and not a bad answer; the cause
    // follows the colon in the text.
    EXPECT_EQ(refused->kind, api::Error::Kind::transport);
    EXPECT_EQ(refused->message, "Could not reach the leaderboard: Couldn't connect to server");
}

TEST(DeviceIdentityTest, SourcesFallBackInOrder) {
    using S = DeviceIdentity::Sources;
    // Catalogue model with registry name and brand: those still win.
    auto a = DeviceIdentity::resolve(S{"iPad14,5", 8, "My iPad", "M2 Pro", 0, std::nullopt, {}, {}, {}});
    // The catalogue has its own name for this model, as the next machine shows, but the name the
    // system reports goes first.
    EXPECT_EQ(a.name, "My iPad");
    EXPECT_EQ(a.chip, "M2 Pro");
    EXPECT_EQ(a.gpuCores, 10) << "a reported count of 0 falls through to the catalogue";
    auto b = DeviceIdentity::resolve(S{"iPad14,5", 8, std::nullopt, std::nullopt, std::nullopt, "Other", {}, {}, {}});
    // Without a reported name or brand both come from the catalogue, whose M2 also wins over the
    // "Other" offered by the chip-frequency table.
    EXPECT_EQ(b.name, "iPad Pro 12.9-inch (6th gen)");
    EXPECT_EQ(b.chip, "M2");
    auto c = DeviceIdentity::resolve(S{"Mac14,2", 8, std::nullopt, std::nullopt, std::nullopt, "M2", {}, {}, "arm64"});
    // With no reported name and none from the catalogue, the model itself serves as the name.
    EXPECT_EQ(c.name, "Mac14,2");
    EXPECT_EQ(c.chip, "M2") << "the chip-frequency table is the third source";
    auto d = DeviceIdentity::resolve(S{"x86_64", 16, std::nullopt, std::nullopt, 12, std::nullopt, {}, {}, "x86_64"});
    EXPECT_EQ(d.name, "Linux computer") << "the architecture alone names no machine";
    EXPECT_EQ(d.chip, "");
    // A reported count above zero is used as it is.
    EXPECT_EQ(d.gpuCores, 12);
    EXPECT_EQ(d.cpuCores, 16);
    // The size is pinned, so an entry added to or dropped from the catalogue has to be matched
    // here.
    EXPECT_EQ(DeviceIdentity::catalog().size(), 75u);

    // Only the leading maker's name is cut. If nothing is left after it there is no brand, and
    // other brands pass unchanged.
    EXPECT_EQ(brandFrom("Apple M2 Pro"), std::optional<std::string>("M2 Pro"));
    EXPECT_FALSE(brandFrom("Apple "));
    EXPECT_EQ(brandFrom("AMD EPYC"), std::optional<std::string>("AMD EPYC"));

    // The arguments are name, model, chip, CPU and GPU cores.
    EXPECT_EQ(DeviceIdentity::displayName("MacBook Pro", "Mac15,6", "M3 Pro", 12, 18), "MacBook Pro M3 Pro (12CPU+18GPU)");
    // An empty name and chip are looked up by model, and with both counts at zero the brackets
    // disappear.
    EXPECT_EQ(DeviceIdentity::displayName("", "iPad14,5", "", 0, 0), "iPad Pro 12.9-inch (6th gen) M2");
    // A count of zero is left out by itself, without a stray plus sign.
    EXPECT_EQ(DeviceIdentity::displayName("X", "m", "", 0, 10), "X (10GPU)");
    // A model the catalogue does not know stands for its own name, and a negative count is dropped
    // like a zero.
    EXPECT_EQ(DeviceIdentity::displayName("", "Zed1,1", "", -1, 0), "Zed1,1");
}

// The firmware and cpuinfo readers themselves are tested in platform/; here only what
// the leaderboard makes of them.
TEST(DeviceIdentityTest, ReadsTheChipFromCpuinfo) {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    // All three roots point into the temporary directory, so the reader sees the files written
    // here and not those of the test machine.
    Platform::SystemRoots roots{root / "proc", root / "sys", root / "etc"};
    const auto write = [](const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    };
    // Nothing is written yet: a missing cpuinfo gives no brand rather than an error.
    EXPECT_FALSE(readCpuBrand(roots));
    write(root / "proc/cpuinfo", "processor\t: 0\nmodel name\t: Apple M2\n");
    EXPECT_EQ(readCpuBrand(roots), std::optional<std::string>("M2"));
    // Writing again replaces the whole file. With no model name line left, the Hardware line gives
    // the chip.
    write(root / "proc/cpuinfo", "processor\t: 0\nHardware\t: BCM2835\n");
    EXPECT_EQ(readCpuBrand(roots), std::optional<std::string>("BCM2835"));
    // This machine: the core count is the processors the system has online, as lscpu
    // lists them (one line per logical CPU).
    QProcess lscpu;
    lscpu.start(QStringLiteral("lscpu"), {QStringLiteral("--parse=CPU"), QStringLiteral("--online")});
    // waitForFinished is also false when the program could not be started, so a machine without
    // lscpu skips the check instead of failing it.
    if (!lscpu.waitForFinished(ZelkorTest::hangBoundMs) || lscpu.exitCode() != 0) GTEST_SKIP() << "lscpu did not answer";
    // Lines starting with # are headings, and the split leaves an empty piece after the last
    // newline. Neither may count, or the total would be too high.
    int online = 0;
    for (const QByteArray& line : lscpu.readAllStandardOutput().split('\n'))
        online += !line.isEmpty() && !line.startsWith('#');
    // A total of zero would mean the output was not understood, so it must not be compared as a
    // core count.
    ASSERT_GT(online, 0);
    EXPECT_EQ(DeviceIdentity::current().cpuCores, online);
}

// The machine's label on the benchmark screen, in the comparison card and in every
// viewer's leaderboard row names each thing once, whatever the firmware tells.
TEST(DeviceIdentityTest, EachFixtureMachineIsNamedOnceEverywhere) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;  // below the fixture root
        std::string title;                         // the benchmark header's title
        std::string label;                         // "This Run · " row and every viewer's row
        std::string sharedName;                    // device_name of a shared run
        std::string chip;
        bool architectureInDetails;
    };
    const std::string ryzen = "AMD Ryzen 7 5800X 8-Core Processor";
    // Two processor blocks, in step with the (2CPU) in the labels.
    const std::string cpuinfo = "processor\t: 0\nmodel name\t: " + ryzen + "\nprocessor\t: 1\nmodel name\t: " + ryzen + "\n";
    // The expected texts show the rules: placeholder firmware text is dropped; a machine known
    // only by its chip is titled by it and shares an empty name, since the chip travels in its own
    // field. The device-tree string is given as 31 bytes, 30 characters and the closing zero byte,
    // which must not reach the title.
    const Case cases[] = {
        {"ASUS board, placeholder product",
         {{"sys/class/dmi/id/sys_vendor", "ASUSTeK COMPUTER INC.\n"},
          {"sys/class/dmi/id/product_name", "To be filled by O.E.M.\n"},
          {"proc/cpuinfo", cpuinfo}},
         "ASUSTeK COMPUTER INC. " + ryzen, "ASUSTeK COMPUTER INC. " + ryzen + " (2CPU)", "ASUSTeK COMPUTER INC.", ryzen,
         false},
        {"ASUS with a product name",
         {{"sys/class/dmi/id/sys_vendor", "ASUSTeK COMPUTER INC.\n"},
          {"sys/class/dmi/id/product_name", "ROG STRIX B550-F GAMING\n"},
          {"proc/cpuinfo", cpuinfo}},
         "ASUSTeK COMPUTER INC. ROG STRIX B550-F GAMING",
         "ASUSTeK COMPUTER INC. ROG STRIX B550-F GAMING " + ryzen + " (2CPU)",
         "ASUSTeK COMPUTER INC. ROG STRIX B550-F GAMING", ryzen, false},
        {"no DMI (a virtual machine)",
         {{"proc/cpuinfo", "processor\t: 0\nmodel name\t: AMD EPYC\nprocessor\t: 1\nmodel name\t: AMD EPYC\n"}},
         "AMD EPYC", "AMD EPYC (2CPU)", "", "AMD EPYC", false},
        {"no DMI, no brand",
         {{"proc/cpuinfo", "processor\t: 0\nprocessor\t: 1\n"}},
         "Linux computer", "Linux computer (2CPU)", "Linux computer", "", true},
        {"device-tree model",
         {{"sys/firmware/devicetree/base/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31)},
          {"proc/cpuinfo", "processor\t: 0\nprocessor\t: 1\nHardware\t: BCM2835\nModel\t: Raspberry Pi 4 Model B Rev 1.4\n"}},
         "Raspberry Pi 4 Model B Rev 1.4", "Raspberry Pi 4 Model B Rev 1.4 BCM2835 (2CPU)",
         "Raspberry Pi 4 Model B Rev 1.4", "BCM2835", false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::filesystem::path root = dir.path().toStdString();
        const Platform::SystemRoots roots{root / "proc", root / "sys", root / "etc"};
        for (const auto& [path, bytes] : c.files) {
            std::filesystem::create_directories((root / path).parent_path());
            std::ofstream(root / path, std::ios::binary) << bytes;
        }
        auto sources = DeviceIdentity::readSources(roots);
        // Set between reading and resolving, so the labels do not depend on how many processors
        // the test machine has.
        sources.cpuCores = 2;
        const DeviceIdentity device = DeviceIdentity::resolve(sources);
        EXPECT_EQ(BenchmarkViewModel::deviceTitleFor(device).toStdString(), c.title) << c.what;
        EXPECT_EQ(device.displayName(), c.label) << c.what;
        EXPECT_EQ(device.sharedName, c.sharedName) << c.what;
        EXPECT_EQ(device.chip, c.chip) << c.what;
        // What every viewer makes of the shared fields.
        EXPECT_EQ(DeviceIdentity::displayName(device.sharedName, device.model, device.chip, device.cpuCores,
                                              device.gpuCores),
                  c.label)
            << c.what;
        const QString details = BenchmarkViewModel::deviceLineFor(device, 2, 1u << 30);
        // The model closes the details line only for the machine with neither name nor chip; for
        // the others it must not be there.
        EXPECT_EQ(details.endsWith(QStringLiteral(" · ") + QString::fromStdString(device.model)),
                  c.architectureInDetails)
            << c.what << ": " << details.toStdString();
        // With no architecture read, this compares with empty text, so it also demands that the
        // machine has some name.
        EXPECT_NE(device.name, sources.architecture.value_or("")) << c.what << ": the architecture names no machine";
    }
    // Rows of other machines say the chip once too, even when their name carries it.
    EXPECT_EQ(DeviceIdentity::displayName("AMD EPYC", "AMD EPYC", "AMD EPYC", 15, 0), "AMD EPYC (15CPU)");
    // M2 stands in the name as a word of its own, so it is not added again.
    EXPECT_EQ(DeviceIdentity::displayName("Vendor Apple M2", "m", "M2", 8, 0), "Vendor Apple M2 (8CPU)");
    // A chip whose letters only happen to occur inside another word is still named.
    EXPECT_EQ(DeviceIdentity::displayName("Board SM200", "m", "M2", 8, 0), "Board SM200 M2 (8CPU)");
}

// Before any run the header says what a run of this process may use when that is less
// than the machine, in the words a limited result's cards use; a whole machine adds nothing.
TEST(BenchmarkHeader, TheDeviceLineSaysWhatARunHereMayUse) {
    // Fixes how numbers are written, so that "16.0 GB" does not hang on the language of the test
    // machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    DeviceIdentity device;
    device.name = "Workstation 7";
    device.model = "ws7";
    // Sets the four fields that tell what a run may use: processors for the run, processors of the
    // machine, the kind of limit, and how many processors the limit is worth.
    const auto processors = [](std::int64_t run, std::int64_t machine, const char* limit, double worth) {
        BenchmarkKit::BenchmarkEnvironment e;
        e.activeProcessorCount = run;
        e.machineProcessorCount = machine;
        e.processorLimit = limit;
        e.processorsWorth = worth;
        return e;
    };
    struct Case {
        const char* what;
        BenchmarkKit::BenchmarkEnvironment processors;
        const char* line;
    };
    // An environment with nothing read must look the same as a whole machine. With a limit, its
    // kind picks the wording: a quota of two gives no "of 15", while the affinity and set cases
    // do.
    const Case cases[] = {
        {"nothing read", {}, "15 cores · 16.0 GB"},
        {"the whole machine", processors(15, 15, "", 15), "15 cores · 16.0 GB"},
        {"a quota of two", processors(2, 15, BenchmarkKit::processorLimitQuota, 2),
         "15 cores · 16.0 GB · Runs here: limited to 2 processors by its control group"},
        {"taskset to four", processors(4, 15, BenchmarkKit::processorLimitAffinity, 4),
         "15 cores · 16.0 GB · Runs here: 4 of 15 processors"},
        {"a processor set of six", processors(6, 15, BenchmarkKit::processorLimitCpuset, 6),
         "15 cores · 16.0 GB · Runs here: 6 of 15 processors of its control group's set"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BenchmarkViewModel::deviceLineFor(device, 15, 16ull << 30, c.processors).toStdString(), c.line)
            << c.what;
}

TEST(DeviceReferencesTest, TableMatchAndOrder) {
    const auto& all = DeviceReferences::all();
    ASSERT_EQ(all.size(), 25u);
    const auto sorted = DeviceReferences::sortedByMultiCore();
    ASSERT_EQ(sorted.size(), 25u);
    // The order runs from the lowest multi-core score to the highest, and the table itself does
    // not have to be in that order.
    EXPECT_EQ(sorted.front().name, "iPhone 15");
    EXPECT_EQ(sorted.back().chip, "M5 Max");
    // Three devices tie at 9800, so the score alone does not order them. Plain byte order would
    // put the lower-case "iPad" last; here it comes first.
    std::vector<std::string> nines;
    for (const auto& entry : sorted) {
        if (entry.multiCore == 9800) nines.push_back(entry.name + "/" + entry.chip);
    }
    EXPECT_EQ(nines, (std::vector<std::string>{"iPad Air M2/M2", "MacBook Air/M2", "Vision Pro/M2"}));
    EXPECT_EQ(all[0].name, "iPhone 15") << "sorting leaves the table alone";
    // A part of the name or of the chip is enough: "Studio" is found by name, "M4 Max" by chip.
    EXPECT_EQ(DeviceReferences::match("Studio")->chip, "M2 Ultra");
    EXPECT_EQ(DeviceReferences::match("M4 Max")->name, "MacBook Pro");
    EXPECT_FALSE(DeviceReferences::match("ThinkPad"));
    // Empty text is contained in every string, so it must be refused or it would match some
    // device.
    EXPECT_FALSE(DeviceReferences::match(""));
    EXPECT_EQ(DeviceReference::categoryFrom("Vision"), DeviceReference::DeviceCategory::vision);
    // Category names must match in case too.
    EXPECT_FALSE(DeviceReference::categoryFrom("vision"));
    EXPECT_NE(all[12].id, all[9].id);
    const auto first = DeviceReferences::currentDevice();
    const auto second = DeviceReferences::currentDevice();
    // Whether the test machine is in the table is not known here, so the test only asks that two
    // calls agree, down to the id.
    EXPECT_EQ(first.has_value(), second.has_value());
    if (first) {
        EXPECT_EQ(first->id, second->id);
    }
}

TEST(LeaderboardComparison, ScaleAndFractions) {
    std::vector<api::LeaderboardEntry> entries{{"a", "", 0, 0, "", 15000, 1}, {"b", "", 0, 0, "", 40, 1}};
    api::LeaderboardEntry mine{"m", "", 0, 0, "", 11500, 7};
    // The scale is the largest of the run's score, the device's median and the other medians: of
    // 12000, 11500, 15000 and 40 it is 15000.
    const double scale = comparisonScale(12000, mine, entries);
    EXPECT_DOUBLE_EQ(scale, 15000);
    EXPECT_DOUBLE_EQ(comparisonFraction(12000, scale), 0.8);
    EXPECT_NEAR(comparisonFraction(11500, scale), 0.7667, 1e-4);
    EXPECT_DOUBLE_EQ(comparisonFraction(15000, scale), 1.0);
    // 40 / 15000 is about 0.003, too short to see, so the fraction is raised to 0.02.
    EXPECT_DOUBLE_EQ(comparisonFraction(40, scale), 0.02);
    EXPECT_DOUBLE_EQ(comparisonScale(1, std::nullopt, {}), 1.0);
    EXPECT_DOUBLE_EQ(comparisonFraction(1, 1.0), 1.0);
    // The smallest bar is for scores above zero; a score of zero stays at no bar.
    EXPECT_DOUBLE_EQ(comparisonFraction(0, 1.0), 0.0);
}

TEST(LeaderboardComparison, CardLoadsRowsAndFailsQuietly) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    LoopbackBenchServer server;
    // The configuration is shared by the whole process, so the old one is kept and put back for
    // the tests that follow.
    const api::Config before = api::config();
    api::setConfig(server.config());
    server.answer(200,
                  "{\"mine\":{\"model\":\"Mac14,2\",\"chip\":\"M2\",\"cpu_cores\":8,\"gpu_cores\":10,"
                  "\"device_name\":\"MacBook Air\",\"median\":11500,\"count\":7},"
                  "\"results\":[{\"model\":\"Mac15,3\",\"device_name\":\"<b>Pro</b>\",\"median\":15000}]}");
    {
        // The card lives in a block of its own, so it is gone before the configuration is put back
        // and before the server stops.
        LeaderboardComparisonModel card;
        // Watching starts before the card is complete, so a load that ran too early would be
        // counted.
        QSignalSpy loaded(&card, &LeaderboardComparisonModel::loadFinished);
        card.classBegin();
        card.setMetric(QStringLiteral("gpu_score"));
        card.setBenchmarkVersion(QStringLiteral("4.1"));
        card.setMyScore(12000);
        EXPECT_EQ(loaded.count(), 0) << "nothing loads before the card is complete";
        card.componentComplete();
        // The state changes within the call itself, before any answer can have been handled.
        EXPECT_EQ(card.loadState(), LeaderboardComparisonModel::Loading);
        ASSERT_TRUE(waitUntil([&] { return loaded.count() == 1; }));
        EXPECT_EQ(card.loadState(), LeaderboardComparisonModel::Loaded);
        EXPECT_TRUE(server.targets.back().find("metric=gpu_score&limit=30") != std::string::npos);
        EXPECT_EQ(card.thisRow()[QStringLiteral("value")], QStringLiteral("12,000"));
        EXPECT_TRUE(card.thisRow()[QStringLiteral("label")].toString().startsWith(QStringLiteral("This Run · ")));
        // 12000 of 15000, the best median in the answer.
        EXPECT_DOUBLE_EQ(card.thisRow()[QStringLiteral("fraction")].toDouble(), 0.8);
        EXPECT_EQ(card.mineRow()[QStringLiteral("label")], QStringLiteral("MacBook Air M2 (8CPU+10GPU)"));
        EXPECT_EQ(card.mineSubtitle(), QStringLiteral("Median of 7 · v4.1"));
        const QVariantList others = card.otherRows();
        ASSERT_EQ(others.size(), 1);
        // Markup in a name from the server reaches the label unchanged, as text.
        EXPECT_EQ(others[0].toMap()[QStringLiteral("label")], QStringLiteral("<b>Pro</b>"));
        EXPECT_TRUE(others[0].toMap()[QStringLiteral("dimmed")].toBool());

        // A run held to four of fifteen processors, shown from its record: set beside
        // four-processor results, and named by the machine its record names.
        card.setRunProcessors(4);
        card.setRunLimit(QStringLiteral("4 of 15 processors"));
        card.setRunMachine(QStringLiteral("Workstation 7"));
        ASSERT_TRUE(waitUntil([&] { return loaded.count() == 2; }));
        // The query asks for the run's four processors, not for the count of the machine that
        // shows the card.
        EXPECT_NE(server.targets.back().find("&cpu_cores=4&"), std::string::npos) << server.targets.back();
        const QString held = card.thisRow()[QStringLiteral("label")].toString();
        EXPECT_TRUE(held.startsWith(QStringLiteral("This Run · Workstation 7"))) << held.toStdString();
        // The bracket is left open in the check because a GPU count may follow on the test
        // machine.
        EXPECT_TRUE(held.contains(QStringLiteral("(4CPU"))) << held.toStdString();
        EXPECT_TRUE(held.endsWith(QStringLiteral(" · 4 of 15 processors"))) << held.toStdString();

        // A new key loads afresh; an HTML answer fails with nothing kept.
        server.answer(200, "<html></html>");
        card.setMetric(QStringLiteral("disk_score"));
        EXPECT_EQ(card.loadState(), LeaderboardComparisonModel::Loading);
        ASSERT_TRUE(waitUntil([&] { return loaded.count() == 3; }));
        EXPECT_EQ(card.loadState(), LeaderboardComparisonModel::Failed);
        // The rows of the earlier load are dropped, so results for another metric do not stay
        // under the new one.
        EXPECT_TRUE(card.otherRows().isEmpty());
        EXPECT_TRUE(card.mineRow().isEmpty());
        // Only the run's own score is left to set the scale, so 12000 / 12000 fills the bar.
        EXPECT_DOUBLE_EQ(card.thisRow()[QStringLiteral("fraction")].toDouble(), 1.0);

        // Only the latest of two overlapping loads is kept.
        server.delayMs = 400;
        server.answer(200, "{\"results\":[{\"model\":\"slow\",\"median\":5}]}");
        card.load();
        card.setMetric(QStringLiteral("multi_core"));
        ASSERT_TRUE(waitUntil([&] { return loaded.count() == 4; }));
        // Waits longer than the 400 ms delay, so a late report from the replaced load would have
        // arrived before the count is checked.
        QTest::qWait(600);
        server.delayMs = 0;
        EXPECT_EQ(loaded.count(), 4) << "the replaced load must not report";
    }
    api::setConfig(before);
    QLocale::setDefault(QLocale::system());
}
