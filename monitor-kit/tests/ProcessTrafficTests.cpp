// Sockets of its own carry the traffic the monitor must see.
#include <algorithm>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "CommandKit/CommandRunner.hpp"
#include "MonitorKit/ProcessTraffic.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace MonitorKit;
using namespace std::chrono_literals;
using Platform::ProcessSocketInodes;
using Platform::TcpSocketCounters;

TEST(TrafficLedgerTest, ClosedSocketsKeepTheirBytesAndUnheldSocketsCountForNobody) {
    TrafficLedger ledger;
    const std::map<std::int32_t, std::uint64_t> starts{{10, 500}, {20, 600}};
    const std::vector<ProcessSocketInodes> holders{{10, {1, 2}}, {20, {3, 2}}};
    // Inode 2 is shared after a fork: it counts once, for the lower pid. Inode 9
    // has no holder at scan time (opened after it): nobody's.
    auto rows = ledger.fold({{1, 101, false, 100, 10}, {2, 102, false, 50, 5}, {3, 103, true, 7, 70},
                             {9, 109, false, 1000, 1000}},
                            holders, starts);
    ASSERT_EQ(rows, (std::vector<RawTrafficSample>{{10, "", 150, 15}, {20, "", 7, 70}}));

    // Pid 20's descriptors cannot be read this time: its socket keeps its last
    // figures and owner, and is not counted twice once it is seen again.
    rows = ledger.fold({{1, 101, false, 100, 10}, {2, 102, false, 50, 5}, {3, 103, true, 7, 75}}, {{10, {1, 2}}},
                       starts);
    ASSERT_EQ(rows, (std::vector<RawTrafficSample>{{10, "", 150, 15}, {20, "", 7, 70}}));

    // Socket 1 closes; socket 2 grows: pid 10 keeps the closed socket's bytes.
    rows = ledger.fold({{2, 102, false, 60, 6}, {3, 103, true, 8, 80}}, {{10, {2}}, {20, {3}}}, starts);
    EXPECT_EQ(rows, (std::vector<RawTrafficSample>{{10, "", 160, 16}, {20, "", 8, 80}}));
    EXPECT_EQ(ledger.trackedSockets(), 2u);

    // The other end (pid 20) closes: pid 10's total is untouched.
    rows = ledger.fold({{2, 102, false, 60, 6}}, {{10, {2}}}, starts);
    EXPECT_EQ(rows, (std::vector<RawTrafficSample>{{10, "", 160, 16}, {20, "", 8, 80}}));

    // Pid 20 now belongs to another process: the old bytes are not its.
    rows = ledger.fold({{2, 102, false, 60, 6}}, {{10, {2}}}, {{10, 500}, {20, 999}});
    EXPECT_EQ(rows, (std::vector<RawTrafficSample>{{10, "", 160, 16}}));
}

TEST(TrafficSamplerTest, RatesPriorsAndListeningRows) {
    TrafficSampler sampler;
    const auto t0 = TrafficSampler::Clock::time_point{} + 100s;
    auto rows = sampler.rows({{0x3ffffff1, "a", 1000, 2000}}, {}, t0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].downloadRate, 0);  // first sample of a pid

    rows = sampler.rows({{0x3ffffff1, "a", 3000, 1000}}, {}, t0 + 2s);
    EXPECT_DOUBLE_EQ(rows[0].downloadRate, 1000);
    EXPECT_EQ(rows[0].uploadRate, 0);  // the counter went down: 0, never negative

    rows = sampler.rows({{0x3ffffff1, "a", 9000, 9000}}, {}, t0 + 2s + 40ms);
    EXPECT_EQ(rows[0].totalRate(), 0);  // too soon; the prior is still replaced
    rows = sampler.rows({{0x3ffffff1, "a", 9100, 9000}}, {}, t0 + 3s + 40ms);
    EXPECT_DOUBLE_EQ(rows[0].downloadRate, 100);

    // Listening processes without traffic get one row each, named by their first
    // item; a port held over TCP and UDP appears twice; ports ascend.
    const std::vector<ListeningPortItem> listening{{0x3ffffff2, "srv", "*", 53, "UDP", {}},
                                                   {0x3ffffff2, "srv-other", "*", 22, "TCP", {}},
                                                   {0x3ffffff2, "srv", "*", 53, "TCP6", {}},
                                                   {0x3ffffff1, "a", "*", 80, "TCP", {}}};
    int asked = 0;
    rows = sampler.rows({{0x3ffffff1, "a", 9100, 9000}}, listening, t0 + 5s, [&](std::int32_t pid) {
        ++asked;
        return std::optional<std::string>("unit-" + std::to_string(pid));
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].listeningPorts, (std::vector<std::int64_t>{80}));
    EXPECT_EQ(rows[1].name, "srv");
    EXPECT_EQ(rows[1].listeningPorts, (std::vector<std::int64_t>{22, 53, 53}));
    EXPECT_EQ(rows[1].launchdService, "unit-" + std::to_string(0x3ffffff2));
    EXPECT_EQ(asked, 2);

    // Without listening items no service is asked for.
    asked = 0;
    sampler.rows({{0x3ffffff1, "a", 9100, 9000}}, {}, t0 + 6s, [&](std::int32_t) {
        ++asked;
        return std::optional<std::string>();
    });
    EXPECT_EQ(asked, 0);
}

TEST(TrafficSamplerTest, PriorsAreCutToTheSampleOnlyPast500) {
    TrafficSampler sampler;
    const auto t0 = TrafficSampler::Clock::time_point{} + 100s;
    std::vector<RawTrafficSample> many;
    for (int pid = 1; pid <= 500; ++pid) many.push_back({pid, "p", 1, 1});
    sampler.rows(many, {}, t0);
    sampler.rows({{7, "p", 2, 2}}, {}, t0 + 1s);
    EXPECT_EQ(sampler.priorCount(), 500u);
    sampler.rows({{1000, "p", 2, 2}}, {}, t0 + 2s);  // 501 entries
    EXPECT_EQ(sampler.priorCount(), 1u);
}

namespace {

struct SsFigures {
    std::uint64_t received = 0;
    std::uint64_t acked = 0;
};

/// The counters that ss reports for the established socket with this local port.
std::optional<SsFigures> ssFigures(int localPort) {
    const auto result = CommandKit::CommandRunner::run(
        "/usr/bin/ss", {"-tinH", "state", "established", "( sport = :" + std::to_string(localPort) + " )"}, 5);
    if (result.exitCode != 0) return std::nullopt;
    const std::regex received("bytes_received:(\\d+)");
    const std::regex acked("bytes_acked:(\\d+)");
    std::smatch match;
    SsFigures figures;
    const std::string& text = result.stdoutText;
    if (std::regex_search(text, match, received)) figures.received = std::stoull(match[1]);
    if (std::regex_search(text, match, acked)) figures.acked = std::stoull(match[1]);
    return figures;
}

const ProcessNetworkItem* rowOf(const std::vector<ProcessNetworkItem>& rows, pid_t pid) {
    for (const auto& row : rows) {
        if (row.pid == pid) return &row;
    }
    return nullptr;
}

bool readAll(int fd, std::size_t bytes) {
    std::vector<char> buffer(65536);
    while (bytes > 0) {
        const auto got = ::read(fd, buffer.data(), std::min(bytes, buffer.size()));
        if (got <= 0) return false;
        bytes -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

TEST(TrafficSamplerLiveTest, LoopbackTransferShowsOnBothEndsAndMatchesSs) {
    constexpr std::size_t kHalf = 4u << 20;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    // The second half goes only when told: the socket buffers of loopback hold megabytes,
    // so a sender let run would have the whole transfer in the receiver's counters before
    // the first sample, and no sample would see anything move.
    int more[2];
    ASSERT_EQ(::pipe(more), 0);

    const pid_t sender = ::fork();
    if (sender == 0) {
        ::close(listener);
        ::close(release[1]);
        ::close(more[1]);
        const int out = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(1);
        std::vector<char> chunk(65536, 'z');
        char byte;
        for (std::size_t sent = 0; sent < 2 * kHalf;) {
            if (sent == kHalf && ::read(more[0], &byte, 1) != 1) ::_exit(3);
            const auto wrote = ::write(out, chunk.data(), std::min(chunk.size(), (sent < kHalf ? kHalf : 2 * kHalf) - sent));
            if (wrote <= 0) ::_exit(2);
            sent += static_cast<std::size_t>(wrote);
        }
        (void)!::read(release[0], &byte, 1);  // keep the socket open until told
        ::_exit(0);
    }
    ::close(release[0]);
    ::close(more[0]);
    const int in = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    ASSERT_GE(in, 0);

    TrafficSampler sampler;
    ASSERT_TRUE(readAll(in, kHalf));
    sampler.sample({});
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(::write(more[1], "g", 1), 1);
    ::close(more[1]);
    ASSERT_TRUE(readAll(in, kHalf));

    // The last acknowledgements reach the sender shortly after the reads. A rate covers
    // the time since the sample before it, so the second half shows in the first sample
    // after it was read; a later one, taken while only acknowledgements are awaited, may
    // rightly show nothing moving.
    std::vector<ProcessNetworkItem> rows;
    double downloadRate = 0, uploadRate = 0;
    const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    while (std::chrono::steady_clock::now() < deadline) {
        rows = sampler.sample({});
        if (const auto* in = rowOf(rows, ::getpid())) downloadRate = std::max(downloadRate, double(in->downloadRate));
        const auto* out = rowOf(rows, sender);
        if (out) uploadRate = std::max(uploadRate, double(out->uploadRate));
        if (out && out->bytesOut >= 2 * kHalf) break;
        std::this_thread::sleep_for(20ms);
    }
    const auto* receiver = rowOf(rows, ::getpid());
    const auto* sending = rowOf(rows, sender);
    ASSERT_TRUE(receiver && sending);
    EXPECT_GE(receiver->bytesIn, 2 * kHalf);
    EXPECT_GE(sending->bytesOut, 2 * kHalf);
    EXPECT_GT(downloadRate, 0);
    EXPECT_GT(uploadRate, 0);

    // ss reads the same kernel counters: the sender holds one socket only.
    socklen_t peerLength = sizeof address;
    sockaddr_in peer{};
    ::getpeername(in, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    const auto ss = ssFigures(ntohs(peer.sin_port));
    ASSERT_TRUE(ss);
    EXPECT_EQ(ss->acked, sending->bytesOut);

    // The receiving end closes: neither side's total drops.
    ::close(in);
    rows = sampler.sample({});
    receiver = rowOf(rows, ::getpid());
    sending = rowOf(rows, sender);
    ASSERT_TRUE(receiver && sending);
    EXPECT_GE(receiver->bytesIn, 2 * kHalf);
    EXPECT_GE(sending->bytesOut, 2 * kHalf);

    ::close(release[1]);
    ::waitpid(sender, nullptr, 0);
}
