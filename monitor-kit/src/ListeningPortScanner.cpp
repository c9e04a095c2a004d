/*
 * Finds which process listens on which port by joining two lists on the socket inode: the
 * machine's sockets and the socket inodes each process holds. scan() gathers both lists and
 * listeningPorts() joins them without reading anything itself. Ports with the same id are merged
 * into one row that keeps the widest address.
 */
#include "MonitorKit/ListeningPortScanner.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <unordered_map>
#include <unordered_set>

namespace MonitorKit::ListeningPortScanner {

namespace {

constexpr std::uint8_t kTcpListen = 10;

bool isListening(const Platform::InetSocket& socket) {
    // Port 0 means the socket is not bound, and without an inode it could not be matched to a
    // process.
    if (socket.localPort == 0 || socket.inode == 0) return false;
    if (socket.protocol == IPPROTO_TCP) return socket.state == kTcpListen;
    // UDP has no listening state; a socket without a remote port is not connected to one peer and
    // can receive from any.
    if (socket.protocol == IPPROTO_UDP) return socket.remotePort == 0;
    return false;
}

/// How much of the machine an address accepts traffic from: the unspecified
/// address covers every interface, an unreadable one tells nothing.
int breadth(const std::string& address) {
    if (address == "*") return 2;
    if (address == "?") return 0;
    return 1;
}

}  // namespace

std::string addressText(const std::array<std::uint8_t, 16>& address, bool isIPv6) {
    char text[INET6_ADDRSTRLEN + 1] = {};
    // For IPv4 only the first four of the sixteen bytes are read.
    if (!::inet_ntop(isIPv6 ? AF_INET6 : AF_INET, address.data(), text, sizeof text)) return "?";
    std::string result(text);
    if ((isIPv6 && result == "::") || (!isIPv6 && result == "0.0.0.0")) return "*";
    return result;
}

std::vector<ListeningPort> listeningPorts(const std::vector<Platform::InetSocket>& sockets,
                                          const std::vector<Platform::ProcessSocketInodes>& processes) {
    // Holds pointers into sockets, which must stay unchanged during the join.
    std::unordered_map<std::uint64_t, const Platform::InetSocket*> byInode;
    for (const auto& socket : sockets) {
        if (isListening(socket)) byInode.emplace(socket.inode, &socket);
    }

    std::vector<ListeningPort> ports;
    // Stores positions, not pointers, because ports may reallocate as it grows.
    std::unordered_map<std::string, std::size_t> indexById;
    for (const auto& process : processes) {
        if (process.pid <= 0) continue;
        for (auto inode : process.inodes) {
            const auto found = byInode.find(inode);
            if (found == byInode.end()) continue;
            const auto& socket = *found->second;
            ListeningPort port{
                process.pid, socket.protocol == IPPROTO_TCP ? PortProtocol::tcp : PortProtocol::udp,
                addressText(socket.localAddress, socket.isIPv6), socket.localPort, socket.isIPv6};
            auto id = port.id();
            if (auto seen = indexById.find(id); seen != indexById.end()) {
                auto& kept = ports[seen->second];
                // The row keeps its place and only its address widens: a specific address gives
                // way to "*", and "?" gives way to both.
                if (breadth(port.address) > breadth(kept.address)) kept.address = std::move(port.address);
                continue;
            }
            indexById.emplace(std::move(id), ports.size());
            ports.push_back(std::move(port));
        }
    }
    return ports;
}

std::vector<ListeningPort> scan(const Platform::SystemRoots& roots) {
    const auto sockets = Platform::readInetSockets();
    if (!sockets) return {};
    // The real /proc's descriptors come from the cache the traffic sample shares.
    if (roots.proc != Platform::SystemRoots{}.proc) return listeningPorts(*sockets, Platform::readProcessSocketInodes(roots));
    // Only the inodes of listening sockets are asked for, as the join would discard the others
    // anyway.
    std::unordered_set<std::uint64_t> wanted;
    for (const auto& socket : *sockets)
        if (isListening(socket)) wanted.insert(socket.inode);
    return listeningPorts(*sockets, Platform::SocketInodeCache::shared().read(wanted));
}

}  // namespace MonitorKit::ListeningPortScanner
