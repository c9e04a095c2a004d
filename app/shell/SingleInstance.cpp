/*
 * Makes one process the instance on a Unix socket and lets later launches pass it a one-line
 * request. A launch claims the path under a file lock: it either connects, sends its request and
 * waits for the answer, or finds nobody listening and becomes the listener itself. The server then
 * adopts that descriptor and handles each client through a notifier and a deadline timer,
 * answering a complete line before emitting signals. Releasing and reclaiming the socket lets a
 * restarted process take over, or this one resume.
 */
#include "SingleInstance.hpp"

#include <Platform/LocalSocket.hpp>
#include <Platform/Xdg.hpp>

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>

namespace ZelkorPro {

namespace LocalSocket = Platform::LocalSocket;

namespace {

constexpr std::string_view activateRequest = "activate\n";
constexpr std::string_view openRequestPrefix = "open ";
constexpr std::string_view activatedAnswer = "ok\n";
constexpr int claimAttempts = 3;
constexpr int clientSeconds = 2;
constexpr std::size_t maximumClients = 8;

InstanceServer* g_current = nullptr;

enum class Answer { activated, gone, silent };

// Waits for the running instance's answer on a connected socket.
Answer awaitAnswer(int fd, double seconds) {
    // One deadline covers the whole answer. Each receive gets only the time left, so bytes
    // trickling in cannot prolong the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string received;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Answer::silent;
        std::array<char, 16> chunk;
        const auto receipt = LocalSocket::receive(fd, chunk, left);
        if (receipt.status == LocalSocket::Received::nothingYet) continue;
        // An instance that is quitting closes its socket with the request unanswered.
        if (receipt.status != LocalSocket::Received::data) return Answer::gone;
        received.append(chunk.data(), receipt.bytes);
        // The answer may arrive in pieces: "o" is one byte of three, so the loop goes on; with
        // "k\n" added it can be compared. A different answer counts as gone, which makes claim try
        // again.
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

std::filesystem::path lockPath(const std::filesystem::path& socketPath) { return socketPath.string() + ".lock"; }

Claim claim(const std::filesystem::path& socketPath, double answerSeconds, const std::string& openUrl) {
    std::string request(activateRequest);
    // A request ends at its first newline, so a line break inside the address would cut it short.
    // An address that fails these tests is left out and the plain activation request is sent
    // instead.
    if (!openUrl.empty() && openUrl.size() <= maximumOpenUrlBytes && openUrl.find_first_of("\r\n") == std::string::npos)
        request = std::string(openRequestPrefix) + openUrl + "\n";
    Claim result;
    result.socketPath = socketPath;
    if (!LocalSocket::addressable(socketPath)) {
        result.reason = socketPath.empty() ? "no runtime folder" : "socket path too long";
        return result;
    }
    const std::filesystem::path lockFilePath = SingleInstance::lockPath(socketPath);
    for (int attempt = 0; attempt < claimAttempts; ++attempt) {
        // Two launches at the same moment must not both find the socket stale and both
        // become the instance: the check and the takeover happen under one lock.
        std::string why;
        // The lock lives for one attempt. On the path that becomes primary it is held until the
        // listener exists, so a competing launch then finds someone to connect to.
        Platform::UniqueFd lock = LocalSocket::lockFile(lockFilePath, &why);
        if (!lock.valid()) {
            result.reason = "cannot open " + lockFilePath.string() + ": " + why;
            return result;
        }
        auto connection = LocalSocket::connect(socketPath);
        if (connection.outcome == LocalSocket::ConnectOutcome::noSocket) {
            result.reason = connection.error;
            return result;
        }
        if (connection.outcome == LocalSocket::ConnectOutcome::connected) {
            // Released before waiting for the answer, which can take the full answerSeconds; other
            // launches need not queue behind this one.
            lock.reset();
            // A failed send is treated like an instance that is going away and uses up one
            // attempt.
            if (!LocalSocket::sendAll(connection.fd.get(), request)) continue;
            switch (awaitAnswer(connection.fd.get(), answerSeconds)) {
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
        if (connection.outcome == LocalSocket::ConnectOutcome::failed) {
            result.reason = "cannot reach " + socketPath.string() + ": " + connection.error;
            return result;
        }
        // Nobody listens: whatever is left at the path belongs to an instance that ended.
        Platform::UniqueFd listener = LocalSocket::listen(socketPath, 8, &why);
        if (!listener.valid()) {
            result.reason = "cannot listen on " + socketPath.string() + ": " + why;
            return result;
        }
        result.outcome = Outcome::primary;
        // Ownership of the descriptor leaves the UniqueFd here. The receiver of the claim must
        // close it; InstanceServer does so by storing it in m_listen.
        result.listenFd = listener.release();
        return result;
    }
    result.reason = "the running instance kept going away";
    return result;
}

}  // namespace SingleInstance

struct InstanceServer::Client {
    Platform::UniqueFd fd;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> deadline;
    std::string received;

    ~Client() {
        // Either may be the object whose signal is being handled right now.
        if (notifier) {
            notifier->setEnabled(false);  // before its descriptor is closed
            // Ownership passes to the event loop, which deletes the object after the current
            // handler has returned. The fd member is destroyed only after this destructor body, so
            // the notifier is already disabled by then.
            notifier.release()->deleteLater();
        }
        if (deadline) deadline.release()->deleteLater();
    }
};

InstanceServer::InstanceServer(SingleInstance::Claim claim, QObject* parent)
    : QObject(parent), m_path(std::move(claim.socketPath)) {
    // With any other outcome the server exists without a socket: listening() is false and
    // release() has nothing to remove. Only the path was moved out of the claim, so outcome and
    // descriptor are still readable.
    if (claim.outcome == SingleInstance::Outcome::primary) listen(claim.listenFd);
    g_current = this;
}

InstanceServer::~InstanceServer() {
    release();
    // A server created later may have replaced this one as the current server; its entry must
    // stay.
    if (g_current == this) g_current = nullptr;
}

InstanceServer* InstanceServer::current() { return g_current; }

void InstanceServer::listen(int fd) {
    m_listen.reset(fd);
    // The identity is taken while the path still holds our socket, so release() can later tell it
    // from a successor's.
    m_socket = LocalSocket::identityOf(m_path);
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { acceptClients(); });
}

void InstanceServer::release() {
    // Clients not yet answered are disconnected, which a waiting launch sees as an instance that
    // is gone and tries to claim the path again.
    m_clients.clear();
    if (m_notifier) {
        m_notifier->setEnabled(false);  // before its descriptor is closed
        m_notifier.release()->deleteLater();
    }
    // A second call stops here, such as the destructor's after an explicit release(), and leaves
    // the path and lock file alone.
    if (!m_listen.valid()) return;
    m_listen.reset();
    // Only our own socket goes: a new instance may already have put its own there.
    if (m_socket) LocalSocket::removeIfSame(m_path, *m_socket);
    LocalSocket::removeLockFile(SingleInstance::lockPath(m_path));
}

bool InstanceServer::reclaim() {
    if (m_listen.valid()) return true;
    if (m_path.empty()) return false;
    // This is a full claim on the GUI thread, so the wait for an answer is cut to half a second.
    // If another instance holds the socket, it receives an activation request and this call
    // returns false.
    auto again = SingleInstance::claim(m_path, 0.5);
    if (again.outcome != SingleInstance::Outcome::primary) return false;
    listen(again.listenFd);
    return true;
}

void InstanceServer::acceptClients() {
    // One notification can stand for several waiting connections, so accepting goes on until no
    // descriptor comes back.
    for (;;) {
        auto accepted = LocalSocket::accept(m_listen.get());
        if (!accepted.fd.valid()) return;
        // A refused connection is closed when accepted goes out of scope at the end of this pass.
        if (!accepted.sameUser || m_clients.size() >= maximumClients) continue;
        auto client = std::make_unique<Client>();
        // The handlers capture this pointer. It stays valid while the vector grows, because only
        // the unique_ptrs move, not the clients they own.
        Client* raw = client.get();
        raw->fd = std::move(accepted.fd);
        raw->notifier = std::make_unique<QSocketNotifier>(raw->fd.get(), QSocketNotifier::Read);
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
    std::array<char, 512> chunk;
    // A zero wait keeps the GUI thread from blocking; a partial request stays in received until
    // the next notification.
    const auto receipt = LocalSocket::receive(client->fd.get(), chunk, std::chrono::milliseconds(0));
    if (receipt.status == LocalSocket::Received::nothingYet) return;
    if (receipt.status != LocalSocket::Received::data) {
        dropClient(client);
        return;
    }
    client->received.append(chunk.data(), receipt.bytes);
    const std::size_t end = client->received.find('\n');
    if (end == std::string::npos) {
        // The longest acceptable request is 5 + 4096 + 1 = 4102 bytes, newline included. More than
        // that without a newline cannot become one.
        if (client->received.size() > openRequestPrefix.size() + SingleInstance::maximumOpenUrlBytes + 1)
            dropClient(client);
        return;
    }
    const std::string line = client->received.substr(0, end + 1);
    std::optional<QString> url;
    bool understood = line == activateRequest;
    if (!understood && line.compare(0, openRequestPrefix.size(), openRequestPrefix) == 0) {
        // Prefix and newline are cut off: "open x\n" has 7 bytes, so 7 - 5 - 1 = 1 byte remains,
        // "x".
        url = QString::fromUtf8(line.data() + openRequestPrefix.size(),
                                static_cast<qsizetype>(line.size() - openRequestPrefix.size() - 1));
        understood = true;
    }
    // The answer goes out before the signals, so the launch that waits for it does not depend on
    // how long the connected slots take.
    if (understood) LocalSocket::sendAll(client->fd.get(), activatedAnswer);
    // The client is destroyed here and must not be used below; line and url are copies. The
    // signals come last, so a slot that calls release() finds no client still in use.
    dropClient(client);
    if (!understood) return;
    emit activationRequested();
    if (url) emit openUrlRequested(*url);
}

void InstanceServer::dropClient(Client* client) {
    auto it = std::find_if(m_clients.begin(), m_clients.end(), [client](const auto& c) { return c.get() == client; });
    // Only addresses are compared, so a pointer to a client already removed is ignored without
    // being dereferenced.
    if (it == m_clients.end()) return;
    m_clients.erase(it);
}

}  // namespace ZelkorPro
