#include "Platform/NetworkPathWatcher.hpp"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "Platform/UniqueFd.hpp"

namespace Platform {

namespace {

// linux/if.h defines it but cannot be included together with net/if.h.
constexpr unsigned int lowerUpFlag = 0x10000;

template <typename Visitor>
void forEachAttribute(const rtattr* attribute, int length, Visitor visit) {
    for (; RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) visit(attribute);
}

std::string attributeText(const rtattr* attribute) {
    const char* data = static_cast<const char*>(RTA_DATA(attribute));
    std::size_t length = RTA_PAYLOAD(attribute);
    return std::string(data, strnlen(data, length));
}

template <typename T>
bool attributeValue(const rtattr* attribute, T& out) {
    if (RTA_PAYLOAD(attribute) < sizeof(T)) return false;
    std::memcpy(&out, RTA_DATA(attribute), sizeof(T));
    return true;
}

void parseLink(const nlmsghdr* header, NetworkPathState& state) {
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
    NetworkLinkState link;
    link.index = info->ifi_index;
    link.flags = info->ifi_flags;
    link.hardwareType = info->ifi_type;
    forEachAttribute(IFLA_RTA(info), static_cast<int>(IFLA_PAYLOAD(header)), [&](const rtattr* attribute) {
        if (attribute->rta_type == IFLA_IFNAME) {
            link.name = attributeText(attribute);
        } else if (attribute->rta_type == IFLA_STATS64) {
            rtnl_link_stats64 stats{};
            if (attributeValue(attribute, stats))
                link.counters = LinkCounters{stats.rx_bytes, stats.tx_bytes, stats.rx_packets, stats.tx_packets};
        } else if (attribute->rta_type == IFLA_STATS && !link.counters) {
            // Kernels before 2.6.35 send only the 32-bit record; those counters wrap.
            rtnl_link_stats stats{};
            if (attributeValue(attribute, stats))
                link.counters = LinkCounters{stats.rx_bytes, stats.tx_bytes, stats.rx_packets, stats.tx_packets};
        } else if (attribute->rta_type == IFLA_LINKINFO) {
            forEachAttribute(static_cast<const rtattr*>(RTA_DATA(attribute)),
                             static_cast<int>(RTA_PAYLOAD(attribute)), [&](const rtattr* nested) {
                                 if (nested->rta_type == IFLA_INFO_KIND) link.kind = attributeText(nested);
                             });
        }
    });
    state.links.push_back(std::move(link));
}

void parseRoute(const nlmsghdr* header, NetworkPathState& state) {
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
    if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) return;
    if (route->rtm_family != AF_INET && route->rtm_family != AF_INET6) return;
    std::uint32_t table = route->rtm_table;
    int outputIndex = 0;
    std::uint32_t priority = 0;
    std::vector<int> hops;
    forEachAttribute(RTM_RTA(route), static_cast<int>(RTM_PAYLOAD(header)), [&](const rtattr* attribute) {
        switch (attribute->rta_type) {
            case RTA_TABLE:
                attributeValue(attribute, table);
                break;
            case RTA_OIF:
                attributeValue(attribute, outputIndex);
                break;
            case RTA_PRIORITY:
                attributeValue(attribute, priority);
                break;
            case RTA_MULTIPATH: {
                const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(attribute));
                int remaining = static_cast<int>(RTA_PAYLOAD(attribute));
                while (remaining >= static_cast<int>(sizeof(rtnexthop)) &&
                       hop->rtnh_len >= sizeof(rtnexthop) && hop->rtnh_len <= remaining) {
                    hops.push_back(hop->rtnh_ifindex);
                    remaining -= RTNH_ALIGN(hop->rtnh_len);
                    hop = RTNH_NEXT(hop);
                }
                break;
            }
            default:
                break;
        }
    });
    if (table != RT_TABLE_MAIN) return;
    if (outputIndex > 0) hops.push_back(outputIndex);
    for (int hop : hops) state.defaultRoutes.push_back({route->rtm_family, hop, priority});
}

unsigned nextSequence() {
    static std::atomic<unsigned> sequence{0};
    return ++sequence;
}

bool sendRequest(int fd, const nlmsghdr& header) {
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        if (::sendto(fd, &header, header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) >= 0)
            return true;
        if (errno != EINTR) return false;
    }
}

enum class Answer { done, refused, failed };

// Reads the answers to request `sequence` up to its NLMSG_DONE and hands each to
// `visit`. Anything else that arrives meanwhile (on a subscribed socket: the
// kernel's announcements of changes) sets `*announced`.
template <typename Visitor>
Answer readAnswers(int fd, unsigned sequence, std::vector<char>& buffer, bool* announced, Visitor visit) {
    for (;;) {
        // MSG_TRUNC: the datagram's whole length even when it did not fit.
        ssize_t received = ::recv(fd, buffer.data(), buffer.size(), MSG_TRUNC);
        if (received > static_cast<ssize_t>(buffer.size())) {
            // Part of the answer is lost; a larger buffer takes it next time.
            buffer.resize((static_cast<std::size_t>(received) + 4095) / 4096 * 4096);
            return Answer::failed;
        }
        if (received < 0) {
            if (errno == EINTR) continue;
            // Announcements were lost; the answer itself goes on.
            if (errno == ENOBUFS && announced != nullptr) {
                *announced = true;
                continue;
            }
            return Answer::failed;
        }
        if (received == 0) return Answer::failed;
        int length = static_cast<int>(received);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_seq != sequence) {
                if (announced != nullptr) *announced = true;
                continue;
            }
            if (header->nlmsg_type == NLMSG_DONE) return Answer::done;
            if (header->nlmsg_type == NLMSG_ERROR) return Answer::refused;
            visit(header);
        }
    }
}

// Sends one dump request on `fd` and feeds every answer to `state`. Dumps on one
// socket run one after the other, so each reads to its own NLMSG_DONE.
bool dump(int fd, int type, unsigned char family, NetworkPathState& state, std::vector<char>& buffer,
          bool* announced = nullptr) {
    struct {
        nlmsghdr header;
        union {
            ifinfomsg link;
            rtmsg route;
        } body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(type == RTM_GETLINK ? sizeof(ifinfomsg) : sizeof(rtmsg));
    request.header.nlmsg_type = static_cast<unsigned short>(type);
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = nextSequence();
    if (type == RTM_GETLINK)
        request.body.link.ifi_family = family;
    else
        request.body.route.rtm_family = family;
    if (!sendRequest(fd, request.header)) return false;
    return readAnswers(fd, request.header.nlmsg_seq, buffer, announced, [&](const nlmsghdr* header) {
               if (header->nlmsg_type == RTM_NEWLINK)
                   parseLink(header, state);
               else if (header->nlmsg_type == RTM_NEWROUTE)
                   parseRoute(header, state);
           }) == Answer::done;
}

bool dumpRoutes(int fd, NetworkPathState& state, std::vector<char>& buffer, bool* announced = nullptr) {
    if (!dump(fd, RTM_GETROUTE, AF_INET, state, buffer, announced)) return false;
    // A kernel built without IPv6 refuses the IPv6 dump; IPv4 alone still decides.
    dump(fd, RTM_GETROUTE, AF_INET6, state, buffer, announced);
    return true;
}

constexpr std::size_t answerBuffer = 64 * 1024;
// The kernel sizes each part of a dump by the largest buffer the socket ever read
// with (up to 32 KiB): a part beyond 8 KiB is a multi-page allocation. A kept socket
// reads with one page, which holds the counters of a few dozen links; a part that
// does not fit (a link message larger than a page) grows the buffer and the read is
// made again on a fresh socket.
constexpr std::size_t keptAnswerBuffer = 4096;

}  // namespace

bool NetworkLinkState::isUpWithCarrier() const {
    return (flags & IFF_UP) != 0 && (flags & lowerUpFlag) != 0;
}

std::optional<NetworkPathState> readNetworkPathState(bool withRoutes) {
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (fd.get() < 0) return std::nullopt;
    std::vector<char> buffer(answerBuffer);
    NetworkPathState state;
    if (!dump(fd.get(), RTM_GETLINK, AF_UNSPEC, state, buffer)) return std::nullopt;
    if (!withRoutes) return state;
    if (!dumpRoutes(fd.get(), state, buffer)) return std::nullopt;
    return state;
}

NetworkLinkReader::NetworkLinkReader() = default;

NetworkLinkReader::~NetworkLinkReader() { closeSocket(); }

bool NetworkLinkReader::open() {
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_fd < 0) return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK;
    // Without the subscription nothing says when the kept links went stale: every
    // read then dumps them whole.
    m_subscribed = ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    if (m_buffer.size() < keptAnswerBuffer) m_buffer.resize(keptAnswerBuffer);
    m_stale = true;
    return true;
}

void NetworkLinkReader::closeSocket() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_subscribed = false;
    m_stale = true;
}

bool NetworkLinkReader::dumpLinks() {
    NetworkPathState state;
    bool announced = false;
    if (!dump(m_fd, RTM_GETLINK, AF_UNSPEC, state, m_buffer, &announced)) return false;
    m_links = std::move(state.links);
    ++m_generation;
    // A change announced during the dump may or may not be in it: the next read dumps again.
    m_stale = announced;
    return true;
}

bool NetworkLinkReader::readCounters(bool& complete) {
    struct {
        nlmsghdr header;
        if_stats_msg body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(if_stats_msg));
    request.header.nlmsg_type = RTM_GETSTATS;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = nextSequence();
    request.body.family = AF_UNSPEC;
    request.body.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
    if (!sendRequest(m_fd, request.header)) return false;

    bool announced = false;
    bool unknown = false;
    std::size_t matched = 0;
    std::size_t hint = 0;
    const Answer answer = readAnswers(m_fd, request.header.nlmsg_seq, m_buffer, &announced, [&](const nlmsghdr* header) {
        if (header->nlmsg_type != RTM_NEWSTATS || header->nlmsg_len < NLMSG_LENGTH(sizeof(if_stats_msg))) return;
        const auto* record = static_cast<const if_stats_msg*>(NLMSG_DATA(header));
        // The counters come in the order of the link dump; look there first.
        std::size_t at = hint;
        if (at >= m_links.size() || m_links[at].index != static_cast<int>(record->ifindex)) {
            at = 0;
            while (at < m_links.size() && m_links[at].index != static_cast<int>(record->ifindex)) ++at;
        }
        if (at == m_links.size()) {
            unknown = true;
            return;
        }
        hint = at + 1;
        ++matched;
        std::optional<LinkCounters> counters;
        const auto* attributes = reinterpret_cast<const rtattr*>(static_cast<const char*>(NLMSG_DATA(header)) +
                                                                 NLMSG_ALIGN(sizeof(if_stats_msg)));
        forEachAttribute(attributes, static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(if_stats_msg))),
                         [&](const rtattr* attribute) {
                             rtnl_link_stats64 stats{};
                             if (attribute->rta_type == IFLA_STATS_LINK_64 && attributeValue(attribute, stats))
                                 counters = LinkCounters{stats.rx_bytes, stats.tx_bytes, stats.rx_packets,
                                                         stats.tx_packets};
                         });
        m_links[at].counters = counters;
    });
    if (answer == Answer::failed) return false;
    if (answer == Answer::refused) {
        // A kernel before 4.7: the whole dump carries the counters too.
        m_countersRefused = true;
        complete = false;
        return true;
    }
    complete = !announced && !unknown && matched == m_links.size();
    return true;
}

std::optional<NetworkPathState> NetworkLinkReader::read(bool withRoutes) {
    // A socket that failed once is opened afresh, once per read.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_fd < 0 && !open()) return std::nullopt;
        // Announcements queue up ahead of the answers to the next request: reading the
        // counters meets every change announced since the previous read.
        if (!m_subscribed || m_countersRefused) m_stale = true;
        bool ok = true;
        if (!m_stale) {
            bool complete = false;
            ok = readCounters(complete);
            if (ok && !complete) m_stale = true;
        }
        if (ok && m_stale) ok = dumpLinks();
        NetworkPathState state;
        if (ok) {
            state.links = m_links;
            if (withRoutes) ok = dumpRoutes(m_fd, state, m_buffer);
        }
        if (ok) return state;
        closeSocket();
    }
    return std::nullopt;
}

std::optional<std::vector<DefaultRoute>> NetworkLinkReader::readDefaultRoutes() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_fd < 0 && !open()) return std::nullopt;
        NetworkPathState state;
        bool announced = false;
        if (dumpRoutes(m_fd, state, m_buffer, &announced)) {
            if (announced) m_stale = true;
            return std::move(state.defaultRoutes);
        }
        closeSocket();
    }
    return std::nullopt;
}

NetworkPathWatcher::NetworkPathWatcher(Handler handler) : m_handler(std::move(handler)) {}

NetworkPathWatcher::~NetworkPathWatcher() {
    stop();
}

bool NetworkPathWatcher::start() {
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable()) return true;
    UniqueFd netlink(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    if (netlink.get() < 0) return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(netlink.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
    // The wake descriptor belongs to the watcher, not to the thread: it is closed only
    // after the join, so stop() never writes to a number the thread already closed
    // (and the process may have reused).
    std::optional<WakeEvent> wake(std::in_place);
    if (!wake->valid()) return false;
    try {
        m_thread = std::thread(&NetworkPathWatcher::run, this, netlink.get(), wake->descriptor());
    } catch (const std::system_error&) {
        return false;
    }
    netlink.release();
    m_wake = std::move(wake);
    return true;
}

void NetworkPathWatcher::stop() {
    std::thread thread;
    std::optional<WakeEvent> wake;
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable()) return;
        m_wake->signal();
        thread = std::move(m_thread);
        wake = std::move(m_wake);
        m_wake.reset();
    }
    thread.join();
}

bool NetworkPathWatcher::isRunning() const {
    std::lock_guard lock(m_mutex);
    return m_thread.joinable();
}

void NetworkPathWatcher::run(int netlinkFd, int wakeFd) {
    UniqueFd netlink(netlinkFd);
    std::vector<char> buffer(64 * 1024);
    bool changed = true;
    for (;;) {
        if (changed) {
            changed = false;
            // The subscription was opened before this dump, so no change between the
            // dump and the next poll can be missed.
            if (auto state = readNetworkPathState()) m_handler(*state);
        }
        pollfd fds[2] = {{netlink.get(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (fds[0].revents & POLLIN) == 0) return;
        // Drain the whole burst; the notifications themselves are not parsed, a fresh
        // dump is the truth. ENOBUFS means notifications were lost: dump as well.
        for (;;) {
            ssize_t received = ::recv(netlink.get(), buffer.data(), buffer.size(), 0);
            if (received > 0 || (received < 0 && errno == ENOBUFS)) {
                changed = true;
                continue;
            }
            if (received < 0 && errno == EINTR) continue;
            break;
        }
    }
}

}  // namespace Platform
