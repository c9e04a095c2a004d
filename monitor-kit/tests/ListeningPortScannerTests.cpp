/*
 * Checks how listening sockets are joined to the processes that hold them, first on hand-made data
 * and then against the running system. The fixed tests feed made-up sockets, inode lists and a
 * fake /proc tree to the scanner and compare exact results. The live test opens sockets of its
 * own, runs the scan between two runs of ss, reduces both sides to the same rows and compares
 * them. It then looks up its own entries by id to check their addresses. Its sockets must stay
 * open until the last ss run has ended.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "CommandKit/CommandRunner.hpp"
#include "ProcFixture.hpp"
#include "MonitorKit/ListeningPortScanner.hpp"
#include "ZelkorTest/MountNamespace.hpp"

using namespace MonitorKit;
namespace Scanner = MonitorKit::ListeningPortScanner;

namespace {

// Linux keeps TCP state numbers for UDP too: an unconnected UDP socket sits in the close state, a
// connected one in established.
constexpr std::uint8_t kListen = 10, kEstablished = 1, kClose = 7;

// The address fills the first four bytes of `localAddress` in network order, while the ports are
// plain host-order numbers. A remote port of 0 stands for a socket without a peer.
Platform::InetSocket socket4(std::uint64_t inode, int protocol, std::uint8_t state, const char* address,
                             std::uint16_t port, std::uint16_t remotePort = 0) {
    Platform::InetSocket s;
    s.inode = inode;
    s.protocol = protocol;
    s.state = state;
    ::inet_pton(AF_INET, address, s.localAddress.data());
    s.localPort = port;
    s.remotePort = remotePort;
    return s;
}

// Builds on `socket4` with a placeholder address; the IPv6 text then overwrites all 16 bytes, so
// nothing of the placeholder remains.
Platform::InetSocket socket6(std::uint64_t inode, int protocol, std::uint8_t state, const char* address,
                             std::uint16_t port) {
    Platform::InetSocket s = socket4(inode, protocol, state, "0.0.0.0", port);
    s.isIPv6 = true;
    ::inet_pton(AF_INET6, address, s.localAddress.data());
    return s;
}

}  // namespace

// Parsing is case-sensitive and gives nullopt for unknown text. The id is made of pid, protocol,
// port and 4 or 6 but leaves the address out, so two entries that differ by address alone would
// share an id.
TEST(ListeningPortScannerTest, ProtocolRawValues) {
    EXPECT_EQ(rawValue(PortProtocol::tcp), "TCP");
    EXPECT_EQ(rawValue(PortProtocol::udp), "UDP");
    EXPECT_EQ(portProtocolFromRawValue("TCP"), PortProtocol::tcp);
    EXPECT_EQ(portProtocolFromRawValue("UDP"), PortProtocol::udp);
    EXPECT_EQ(portProtocolFromRawValue("tcp"), std::nullopt);
    EXPECT_EQ(portProtocolFromRawValue(""), std::nullopt);
    EXPECT_EQ((ListeningPort{812, PortProtocol::udp, "*", 5353, true}).id(), "812:UDP:5353:6");
    EXPECT_EQ((ListeningPort{7, PortProtocol::tcp, "127.0.0.1", 8080, false}).id(), "7:TCP:8080:4");
}

// The wildcard address of either family becomes "*", so afterwards `isIPv6` is what tells the two
// apart. An IPv4-mapped address keeps its IPv6 spelling.
TEST(ListeningPortScannerTest, AddressTexts) {
    auto v4 = [](const char* text) {
        std::array<std::uint8_t, 16> bytes{};
        ::inet_pton(AF_INET, text, bytes.data());
        return Scanner::addressText(bytes, false);
    };
    auto v6 = [](const char* text) {
        std::array<std::uint8_t, 16> bytes{};
        ::inet_pton(AF_INET6, text, bytes.data());
        return Scanner::addressText(bytes, true);
    };
    EXPECT_EQ(v4("0.0.0.0"), "*");
    EXPECT_EQ(v4("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(v6("::"), "*");
    EXPECT_EQ(v6("::1"), "::1");
    EXPECT_EQ(v6("fe80:0:0:0:0:0:0:1"), "fe80::1");
    EXPECT_EQ(v6("::ffff:127.0.0.1"), "::ffff:127.0.0.1");
}

// Pid 100 covers most of the rules: inodes 11 and 12 merge into one "*" entry on 8080, 13 stays
// apart as IPv6, 14 is not listening, 15 has a peer and 17 has port 0.
TEST(ListeningPortScannerTest, JoinsSocketsToProcesses) {
    const std::vector<Platform::InetSocket> sockets{
        socket4(11, IPPROTO_TCP, kListen, "127.0.0.1", 8080),
        socket4(12, IPPROTO_TCP, kListen, "0.0.0.0", 8080),  // same port, wider address
        socket6(13, IPPROTO_TCP, kListen, "::", 8080),
        socket4(14, IPPROTO_TCP, kEstablished, "10.0.0.2", 40000),
        socket4(15, IPPROTO_UDP, kEstablished, "10.0.0.2", 5000, 53),  // connected UDP
        socket4(16, IPPROTO_UDP, kClose, "0.0.0.0", 5353),
        socket4(17, IPPROTO_TCP, kListen, "0.0.0.0", 0),
        socket6(18, IPPROTO_UDP, kClose, "::1", 9999),
        socket4(19, IPPROTO_TCP, kListen, "0.0.0.0", 22),
        socket4(20, IPPROTO_TCP, kListen, "192.168.1.4", 7000),
        socket4(21, IPPROTO_TCP, kListen, "10.0.0.7", 7000),
        socket4(0, IPPROTO_TCP, kListen, "0.0.0.0", 1),  // no inode: nobody holds it
    };
    // Inode 16 is held through two descriptors but must give one entry. The 0 held by pid 100 must
    // not match the socket without an inode, or port 1 would be listed. Inode 999 belongs to no
    // known socket and is passed over.
    const std::vector<Platform::ProcessSocketInodes> processes{
        {100, {11, 12, 13, 14, 15, 16, 16, 17, 0}},
        {200, {19, 18}},
        {300, {19}},  // shared after fork: both holders are listed
        {400, {999, 21, 20}},
    };
    const std::vector<ListeningPort> expected{
        {100, PortProtocol::tcp, "*", 8080, false},        {100, PortProtocol::tcp, "*", 8080, true},
        {100, PortProtocol::udp, "*", 5353, false},        {200, PortProtocol::tcp, "*", 22, false},
        {200, PortProtocol::udp, "::1", 9999, true},       {300, PortProtocol::tcp, "*", 22, false},
        {400, PortProtocol::tcp, "10.0.0.7", 7000, false},  // neither is wider: the first stays
    };
    EXPECT_EQ(Scanner::listeningPorts(sockets, processes), expected);
    EXPECT_TRUE(Scanner::listeningPorts({}, processes).empty());
}

// Descriptor 10 is created before 3, yet the inodes are expected as 444, 555. A pipe's number and
// an unreadable socket number are left out, and pid 7, which holds no socket, gets no entry at
// all.
TEST(ListeningPortScannerTest, ReadsSocketInodesFromAFixtureTree) {
    TestSupport::ProcFixture proc;
    proc.link("42/fd/0", "/dev/null");
    proc.link("42/fd/10", "socket:[555]");
    proc.link("42/fd/3", "socket:[444]");
    proc.link("42/fd/4", "pipe:[123]");
    proc.link("42/fd/5", "socket:[junk]");
    proc.link("7/fd/1", "anon_inode:[eventfd]");
    // A folder in /proc whose name is not a number must not be taken for a process.
    std::filesystem::create_directories(proc.root() / "self");
    EXPECT_EQ(Platform::readProcessSocketInodes(proc.roots()),
              (std::vector<Platform::ProcessSocketInodes>{{42, {444, 555}}}));
}

namespace {

// Owns one descriptor and closes it at the end of its scope. A negative value from a failed
// `socket` call is accepted and not closed; copying is disabled because two owners would close the
// same number twice.
class Fd {
  public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

  private:
    int m_fd;
};

/// Binds a loopback socket to an ephemeral port (listening for TCP); returns the port, 0 on failure.
int bindLoopback(const Fd& fd, int family, int type) {
    // Zeroed storage leaves the port at 0, which asks the kernel to choose a free one.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        length = sizeof *a;
    }
    // A descriptor of -1, as when the machine lacks the address family, fails here too and so also
    // ends in 0.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&storage), length) != 0) return 0;
    if (type == SOCK_STREAM && ::listen(fd.get(), 4) != 0) return 0;
    // `getsockname` reads this as the room available, so it has to be reset to the whole buffer.
    length = sizeof storage;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&storage), &length);
    return ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                   : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
}

using Row = std::tuple<std::int32_t, std::string, int, bool>;  // pid, protocol, port, IPv6

/// The owned sockets of `ss -ltnup -H`: one row per (holder, socket).
std::set<Row> ssRows(const std::string& output) {
    std::set<Row> rows;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string netid, state, recvQ, sendQ, local;
        if (!(words >> netid >> state >> recvQ >> sendQ >> local)) continue;
        // IPv6 addresses contain colons themselves, so the last one is the separator: "[::1]:631"
        // splits into "[::1]" and 631.
        const auto colon = local.rfind(':');
        if (colon == std::string::npos) continue;
        const int port = std::stoi(local.substr(colon + 1));
        std::string address = local.substr(0, colon);
        // Drops an interface suffix, so that "*%eth0" becomes "*" and passes the wildcard test
        // below.
        if (const auto percent = address.find('%'); percent != std::string::npos) address.resize(percent);
        const bool isIPv6 = address.find(':') != std::string::npos || address == "*";
        const std::string protocol = netid == "tcp" ? "TCP" : "UDP";
        // A shared socket names several holders on one line: "pid=10,fd=3" and "pid=11,fd=3" give
        // two rows. `std::stoi` stops at the comma, and a line without a visible holder adds
        // nothing.
        for (auto at = line.find("pid="); at != std::string::npos; at = line.find("pid=", at + 4)) {
            rows.emplace(std::stoi(line.substr(at + 4)), protocol, port, isIPv6);
        }
    }
    return rows;
}

std::string runSs() {
    // `-n` keeps ports numeric, as `ssRows` needs for `std::stoi`; `-p` adds the holders and `-H`
    // drops the header line.
    const auto result = CommandKit::CommandRunner::run("/usr/bin/ss", {"-ltnup", "-H"}, 20, 8'388'608,
                                                       CommandKit::Environment{{"LC_ALL", "C"}}, 0.5);
    EXPECT_TRUE(result.succeeded()) << result.stderrText;
    return result.stdoutText;
}

/// Rows that one side saw and the other did not, over the window of two ss runs
/// around one scan: what ss saw both times must be found, and what was found must
/// have been seen by ss at least once.
std::vector<std::string> disagreements(const std::set<Row>& before, const std::vector<ListeningPort>& ports,
                                       const std::set<Row>& after) {
    // With A and B in `before`, A and C in `after`, and D alone found, A is "missed" and D is "not
    // in ss"; B and C came or went during the window and are ignored.
    std::set<Row> found;
    for (const auto& port : ports)
        found.emplace(port.pid, std::string(rawValue(port.proto)), port.port, port.isIPv6);
    std::vector<std::string> problems;
    auto describe = [](const char* what, const Row& row) {
        return std::string(what) + " pid " + std::to_string(std::get<0>(row)) + " " + std::get<1>(row) + " " +
               std::to_string(std::get<2>(row)) + (std::get<3>(row) ? " v6" : " v4");
    };
    for (const auto& row : before) {
        if (after.contains(row) && !found.contains(row)) problems.push_back(describe("missed", row));
    }
    for (const auto& row : found) {
        if (!before.contains(row) && !after.contains(row)) problems.push_back(describe("not in ss", row));
    }
    return problems;
}

}  // namespace

TEST(ListeningPortScannerLiveTest, FindsLoopbackListenersAndAgreesWithSs) {
    if (::access("/usr/bin/ss", X_OK) != 0) GTEST_SKIP() << "iproute2's ss is not installed";
    // Other programs open and close sockets all the time, so ss and the scan, a moment
    // apart, may each see one the other did not. In a network namespace of its own the
    // run's sockets are the only ones, open throughout: both read the same, and must
    // agree exactly. Without root it compares with the machine's, around a window.
    const bool isolated = ZelkorTest::inPrivateMountNamespace();
    if (!isolated && ::geteuid() == 0) {
        ZelkorTest::rerunInMountNamespace({"--net"});
        return;
    }
    if (isolated) {
        // A new network namespace starts with its loopback interface down, and the sockets below
        // need it.
        const auto up = CommandKit::CommandRunner::run("/usr/sbin/ip", {"link", "set", "lo", "up"}, 20);
        ASSERT_TRUE(up.succeeded()) << up.combinedOutput();
    }
    // SOCK_CLOEXEC keeps the ss child from inheriting these sockets; otherwise it could appear as
    // another holder of them.
    Fd tcp4(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    Fd tcp6(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    Fd udp4(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    Fd connectedUdp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int tcp4Port = bindLoopback(tcp4, AF_INET, SOCK_STREAM);
    const int tcp6Port = bindLoopback(tcp6, AF_INET6, SOCK_STREAM);
    const int udp4Port = bindLoopback(udp4, AF_INET, SOCK_DGRAM);
    ASSERT_NE(tcp4Port, 0);
    ASSERT_NE(udp4Port, 0);
    if (tcp6Port == 0) std::cout << "no IPv6 loopback here; TCP6 part skipped\n";
    // A UDP socket with a peer is not waiting for anyone.
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(static_cast<std::uint16_t>(udp4Port));
    // Connecting a UDP socket sends nothing: it records the peer and gives the socket a local
    // port, which is read back below.
    ASSERT_EQ(::connect(connectedUdp.get(), reinterpret_cast<sockaddr*>(&peer), sizeof peer), 0);
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    ::getsockname(connectedUdp.get(), reinterpret_cast<sockaddr*>(&local), &localLength);
    const int connectedPort = ntohs(local.sin_port);

    // The same port on loopback and on every address (SO_REUSEPORT): one entry, "*".
    Fd narrow(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    Fd wide(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Both sockets need the option before they are bound, or the second bind to the port is
    // refused.
    const int on = 1;
    ::setsockopt(narrow.get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    ::setsockopt(wide.get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    const int sharedPort = bindLoopback(narrow, AF_INET, SOCK_STREAM);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(static_cast<std::uint16_t>(sharedPort));
    // Without the check for 0, a failed first bind would let the kernel give `wide` an unrelated
    // port.
    const bool wideBound = sharedPort != 0 &&
                           ::bind(wide.get(), reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
                           ::listen(wide.get(), 4) == 0;

    // On the machine, other processes (parallel tests) open and close ports meanwhile; a
    // short-lived one can fall between the two ss runs, so a disagreement is retried.
    std::vector<ListeningPort> ports;
    std::vector<std::string> problems;
    // The scan has to stay between the two ss runs, since `disagreements` relies on that window.
    // Each try replaces `problems`, so just the last try's are reported.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto before = ssRows(runSs());
        ports = Scanner::scan();
        const auto after = ssRows(runSs());
        problems = disagreements(before, ports, after);
        // Nothing else opens sockets here, so one try must match exactly and a retry would only
        // hide a real difference.
        if (isolated) {
            std::set<Row> found;
            for (const auto& port : ports)
                found.emplace(port.pid, std::string(rawValue(port.proto)), port.port, port.isIPv6);
            EXPECT_EQ(before, after);
            EXPECT_EQ(found, before);
            break;
        }
        if (problems.empty()) break;
    }
    for (const auto& problem : problems) ADD_FAILURE() << problem;

    const std::int32_t self = ::getpid();
    // Keyed by id, so a failed insert reveals two entries for the same protocol, port and family,
    // such as an unmerged pair of addresses.
    std::map<std::string, ListeningPort> mine;
    for (const auto& port : ports) {
        if (port.pid == self) {
            EXPECT_TRUE(mine.emplace(port.id(), port).second) << "duplicate id " << port.id();
        }
    }
    // Looks up by id and then compares the whole entry, because the id does not show a wrong
    // address. A failed ASSERT leaves just this lambda, so the later ports are still checked.
    auto expectPort = [&](PortProtocol proto, int port, bool isIPv6, const char* address) {
        const ListeningPort expected{self, proto, address, port, isIPv6};
        const auto found = mine.find(expected.id());
        ASSERT_NE(found, mine.end()) << expected.id();
        EXPECT_EQ(found->second, expected);
        EXPECT_EQ(found->second.id(), std::to_string(self) + ":" + std::string(rawValue(proto)) + ":" +
                                          std::to_string(port) + (isIPv6 ? ":6" : ":4"));
    };
    expectPort(PortProtocol::tcp, tcp4Port, false, "127.0.0.1");
    expectPort(PortProtocol::udp, udp4Port, false, "127.0.0.1");
    if (tcp6Port != 0) {
        expectPort(PortProtocol::tcp, tcp6Port, true, "::1");
    }
    if (wideBound) {
        expectPort(PortProtocol::tcp, sharedPort, false, "*");
    } else {
        std::cout << "SO_REUSEPORT pair refused; widest-address check skipped\n";
    }
    // TCP and UDP number their ports apart: only a UDP entry can be the connected socket.
    for (const auto& [id, port] : mine)
        if (port.proto == PortProtocol::udp) {
            EXPECT_NE(port.port, connectedPort) << id;
        }
}
