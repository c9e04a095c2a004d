#include "SingleInstance.hpp"

#include <Platform/Xdg.hpp>

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

namespace ZelkorPro {

namespace {

constexpr std::string_view activateRequest = "activate\n";
constexpr std::string_view openRequestPrefix = "open ";
constexpr std::string_view activatedAnswer = "ok\n";
constexpr int claimAttempts = 3;
constexpr int clientSeconds = 2;
constexpr std::size_t maximumClients = 8;

InstanceServer* g_current = nullptr;

bool socketAddress(const std::filesystem::path& path, sockaddr_un& address) {
    const std::string text = path.string();
    if (text.empty() || text.size() >= sizeof address.sun_path) return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size());
    return true;
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

enum class Answer { activated, gone, silent };

// Waits for the running instance's answer on a connected socket.
Answer awaitAnswer(int fd, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string received;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Answer::silent;
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ready == 0 ? Answer::silent : Answer::gone;
        char chunk[16];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        // An instance that is quitting closes its socket with the request unanswered.
        if (n <= 0) return Answer::gone;
        received.append(chunk, static_cast<std::size_t>(n));
        if (received.size() >= activatedAnswer.size()) {
            return received.compare(0, activatedAnswer.size(), activatedAnswer) == 0 ? Answer::activated : Answer::gone;
        }
    }
}

}  // namespace

namespace SingleInstance {

std::filesystem::path defaultSocketPath() {
    const auto runtime = Platform::Xdg::runtimeDir();
    if (runtime.empty()) return {};
    return runtime / "zelkor-pro.socket";
}

Claim claim(const std::filesystem::path& socketPath, double answerSeconds, const std::string& openUrl) {
    std::string request(activateRequest);
    if (!openUrl.empty() && openUrl.size() <= maximumOpenUrlBytes && openUrl.find_first_of("\r\n") == std::string::npos)
        request = std::string(openRequestPrefix) + openUrl + "\n";
    Claim result;
    result.socketPath = socketPath;
    sockaddr_un address{};
    if (!socketAddress(socketPath, address)) {
        result.reason = socketPath.empty() ? "no runtime folder" : "socket path too long";
        return result;
    }
    const std::string lockPath = socketPath.string() + ".lock";
    for (int attempt = 0; attempt < claimAttempts; ++attempt) {
        // Two launches at the same moment must not both find the socket stale and both
        // become the instance: the check and the takeover happen under one lock.
        Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (lock.get() < 0) {
            result.reason = std::string("cannot open ") + lockPath + ": " + std::strerror(errno);
            return result;
        }
        while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (socket.get() < 0) {
            result.reason = std::strerror(errno);
            return result;
        }
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            ::close(lock.release());
            if (!writeAll(socket.get(), request)) continue;
            switch (awaitAnswer(socket.get(), answerSeconds)) {
            case Answer::activated:
                result.outcome = Outcome::handedOff;
                return result;
            case Answer::gone:
                continue;  // it was quitting: try to become the instance
            case Answer::silent:
                result.reason = "the running instance does not answer";
                return result;
            }
        }
        if (errno != ECONNREFUSED && errno != ENOENT) {
            result.reason = std::string("cannot reach ") + socketPath.string() + ": " + std::strerror(errno);
            return result;
        }
        // Nobody listens: whatever is left at the path belongs to an instance that ended.
        ::unlink(socketPath.c_str());
        Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const mode_t oldMask = ::umask(0077);
        const bool bound = listener.get() >= 0 &&
                           ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::umask(oldMask);
        if (!bound || ::listen(listener.get(), 8) != 0) {
            result.reason = std::string("cannot listen on ") + socketPath.string() + ": " + std::strerror(errno);
            return result;
        }
        result.outcome = Outcome::primary;
        result.listenFd = listener.release();
        return result;
    }
    result.reason = "the running instance kept going away";
    return result;
}

}  // namespace SingleInstance

struct InstanceServer::Client {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> deadline;
    std::string received;

    ~Client() {
        // Either may be the object whose signal is being handled right now.
        if (notifier) {
            notifier->setEnabled(false);  // before its descriptor is closed
            notifier.release()->deleteLater();
        }
        if (deadline) deadline.release()->deleteLater();
        if (fd >= 0) ::close(fd);
    }
};

InstanceServer::InstanceServer(SingleInstance::Claim claim, QObject* parent)
    : QObject(parent), m_path(std::move(claim.socketPath)) {
    if (claim.outcome == SingleInstance::Outcome::primary) listen(claim.listenFd);
    g_current = this;
}

InstanceServer::~InstanceServer() {
    release();
    if (g_current == this) g_current = nullptr;
}

InstanceServer* InstanceServer::current() { return g_current; }

void InstanceServer::listen(int fd) {
    m_listenFd = fd;
    struct stat info{};
    if (::stat(m_path.c_str(), &info) == 0) {
        m_socketDevice = info.st_dev;
        m_socketInode = info.st_ino;
    }
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { acceptClients(); });
}

void InstanceServer::release() {
    m_clients.clear();
    if (m_notifier) {
        m_notifier->setEnabled(false);  // before its descriptor is closed
        m_notifier.release()->deleteLater();
    }
    if (m_listenFd < 0) return;
    ::close(m_listenFd);
    m_listenFd = -1;
    // Only our own socket goes: a new instance may already have put its own there.
    struct stat info{};
    if (::stat(m_path.c_str(), &info) == 0 && info.st_dev == m_socketDevice && info.st_ino == m_socketInode)
        ::unlink(m_path.c_str());
}

bool InstanceServer::reclaim() {
    if (m_listenFd >= 0) return true;
    if (m_path.empty()) return false;
    auto again = SingleInstance::claim(m_path, 0.5);
    if (again.outcome != SingleInstance::Outcome::primary) return false;
    listen(again.listenFd);
    return true;
}

void InstanceServer::acceptClients() {
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        const bool sameUser = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
        if (!sameUser || m_clients.size() >= maximumClients) {
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        Client* raw = client.get();
        raw->fd = fd;
        raw->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(raw->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { readClient(raw); });
        // A client that connects and says nothing must not hold a slot for good.
        raw->deadline = std::make_unique<QTimer>();
        raw->deadline->setSingleShot(true);
        connect(raw->deadline.get(), &QTimer::timeout, this, [this, raw] { dropClient(raw); });
        raw->deadline->start(clientSeconds * 1000);
        m_clients.push_back(std::move(client));
    }
}

void InstanceServer::readClient(Client* client) {
    char chunk[512];
    const ssize_t n = ::recv(client->fd, chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        dropClient(client);
        return;
    }
    client->received.append(chunk, static_cast<std::size_t>(n));
    const std::size_t end = client->received.find('\n');
    if (end == std::string::npos) {
        if (client->received.size() > openRequestPrefix.size() + SingleInstance::maximumOpenUrlBytes + 1)
            dropClient(client);
        return;
    }
    const std::string line = client->received.substr(0, end + 1);
    std::optional<QString> url;
    bool understood = line == activateRequest;
    if (!understood && line.compare(0, openRequestPrefix.size(), openRequestPrefix) == 0) {
        url = QString::fromUtf8(line.data() + openRequestPrefix.size(),
                                static_cast<qsizetype>(line.size() - openRequestPrefix.size() - 1));
        understood = true;
    }
    if (understood) writeAll(client->fd, activatedAnswer);
    dropClient(client);
    if (!understood) return;
    emit activationRequested();
    if (url) emit openUrlRequested(*url);
}

void InstanceServer::dropClient(Client* client) {
    auto it = std::find_if(m_clients.begin(), m_clients.end(), [client](const auto& c) { return c.get() == client; });
    if (it == m_clients.end()) return;
    m_clients.erase(it);
}

}  // namespace ZelkorPro
