#pragma once

#include <QObject>

#include <Platform/LocalSocket.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace ZelkorPro {

/// One application instance per user. The first instance listens on a Unix socket in
/// $XDG_RUNTIME_DIR; a later launch connects, asks it to show its window and exits once
/// it has answered. Claiming runs before the QApplication exists, so a second launch
/// costs little more than a connect.
namespace SingleInstance {

enum class Outcome {
    primary,    // this process is the instance; `listenFd` is its listening socket
    handedOff,  // the running instance took the request: exit now
    alone,      // no socket could be used (no runtime folder, an instance that does not answer)
};

struct Claim {
    Outcome outcome = Outcome::alone;
    int listenFd = -1;
    std::filesystem::path socketPath;
    std::string reason;  // why the outcome is `alone`
};

/// $XDG_RUNTIME_DIR/zelkor-pro.socket; empty without a runtime folder (the per-user
/// folder only the user can enter is what keeps other users off the socket).
std::filesystem::path defaultSocketPath();

/// The lock file beside the socket that serialises taking it over ("<socket>.lock").
std::filesystem::path lockPath(const std::filesystem::path& socketPath);

/// The longest address a later launch hands over (sign-in redirects are far shorter).
inline constexpr std::size_t maximumOpenUrlBytes = 4096;

/// Becomes the instance at `socketPath` or hands the launch to the one that runs. A
/// socket left behind by an instance that ended is replaced. An instance that accepts
/// but does not answer within `answerSeconds` makes this one run `alone`. A launch with
/// `openUrl` (a sign-in redirect the browser passed to the program) hands that address
/// to the running instance; one with a line break or over the size limit is not sent.
Claim claim(const std::filesystem::path& socketPath, double answerSeconds = 10.0, const std::string& openUrl = {});

}  // namespace SingleInstance

/// The running instance's side: answers later launches on the socket claimed at start.
/// GUI thread only.
class InstanceServer : public QObject {
    Q_OBJECT

public:
    /// Takes over the listening socket of a `primary` claim.
    explicit InstanceServer(SingleInstance::Claim claim, QObject* parent = nullptr);
    ~InstanceServer() override;

    /// The server of this process, if one runs.
    static InstanceServer* current();

    /// Stops answering and removes the socket, so a new instance started now becomes
    /// the instance itself instead of handing its launch back to this one.
    void release();
    /// Listens again after release(), unless another instance took the socket meanwhile.
    bool reclaim();
    bool listening() const { return m_listen.valid(); }

signals:
    /// A later launch asked this instance to show its window.
    void activationRequested();
    /// A later launch of the same user handed over an address to open (a sign-in redirect).
    void openUrlRequested(const QString& url);

private:
    struct Client;
    void listen(int fd);
    void acceptClients();
    void readClient(Client* client);
    void dropClient(Client* client);

    std::filesystem::path m_path;
    Platform::UniqueFd m_listen;
    std::optional<Platform::LocalSocket::FileIdentity> m_socket;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<std::unique_ptr<Client>> m_clients;
};

}  // namespace ZelkorPro
