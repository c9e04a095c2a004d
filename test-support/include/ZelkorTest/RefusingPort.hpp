#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace ZelkorTest {

/// A loopback TCP port that refuses every connection for as long as this object lives:
/// bound here and never listened on, so no other program on the machine can be serving
/// it (a fixed "closed" port such as 1 or 9 may be served by something else).
class RefusingPort {
public:
    RefusingPort() {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() {
        if (m_socket >= 0) ::close(m_socket);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    /// 0 when no port could be bound.
    unsigned short port() const { return m_port; }
    /// "http://127.0.0.1:<port>"
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_socket = -1;
    unsigned short m_port = 0;
};

}  // namespace ZelkorTest
