#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetworkTestKit/SpeedtestServer.hpp"

namespace httplib {
class Server;
}

namespace NetworkTestKit::Testing {

/// Faults the server injects; set them before the run that should meet them.
struct Faults {
    int downloadStatus = 200;
    int uploadStatus = 200;
    int pingStatus = 200;
    int metaStatus = 200;
    std::string metaBody = R"({"colo":"LHR","city":"London","country":"GB","asOrganization":"Loopback Ltd"})";
    /// Milliseconds before a ping or download answer starts.
    int pingDelayMs = 0;
    int downloadDelayMs = 0;
    /// Download announces its full length but the connection closes after this many bytes.
    std::int64_t truncateDownloadAt = -1;
    /// Download announces and sends only this many bytes, ending cleanly.
    std::int64_t shortDownloadAt = -1;
    /// The upload connection is reset (RST) after this many body bytes arrive.
    std::int64_t resetUploadAfter = -1;
    /// Milliseconds between reading the whole upload and answering it.
    int uploadAnswerDelayMs = 0;
    /// Download and upload are paced to this many bytes per second; 0 for unpaced.
    std::int64_t rateLimit = 0;
    /// The upload's body is never read (nor answered) while the server runs.
    bool neverReadUpload = false;
    /// Download sends this many bytes of its announced length, then nothing more while
    /// the server runs.
    std::int64_t stallDownloadAfter = -1;
};

/// An HTTP server on 127.0.0.1 with a random port that serves the speed-test path
/// kinds: the API ("/__down?bytes=", "/__up", "/meta"), LibreSpeed
/// ("/backend/garbage.php?ckSize=", "/backend/empty.php", and the same at the root)
/// and a fixed file ("/100mb.test"). It records what it was asked.
class LoopbackSpeedServer {
public:
    /// `receiveBuffer` > 0 pins the kernel's receive buffer of every connection, so
    /// a paced upload is held back by the window as on a slow link instead of being
    /// acknowledged into megabytes of buffer.
    explicit LoopbackSpeedServer(std::int64_t fixedFileSize = 8 * 1024 * 1024, int receiveBuffer = 0);
    ~LoopbackSpeedServer();

    std::string baseURL() const;
    int port() const { return m_port; }

    /// Servers of the three kinds, pointing here.
    SpeedtestServer apiServer(const std::string& name = "Loopback API") const;
    SpeedtestServer fileServer(const std::string& name = "Loopback File") const;
    SpeedtestServer libreSpeedServer(const std::string& name = "Loopback LibreSpeed") const;

    /// Changes the faults under the server's lock; requests already being served keep
    /// the faults they started with.
    void updateFaults(const std::function<void(Faults&)>& change);

    struct Seen {
        std::string method;
        std::string path;
        std::map<std::string, std::string> params;
        std::multimap<std::string, std::string> headers;
    };
    std::vector<Seen> requests() const;
    std::int64_t uploadBytesReceived() const { return m_uploadBytes.load(); }
    /// Seconds from the start of the last upload's handling to its last body read.
    double lastUploadReadSeconds() const { return m_uploadReadSeconds.load(); }
    /// Uploads whose reading has ended: body whole, connection closed or reset.
    int uploadReadsEnded() const { return m_uploadReadsEnded.load(); }
    std::int64_t downloadBytesSent() const { return m_downloadBytes.load(); }

private:
    Faults currentFaults() const;
    void record(const std::string& method, const std::string& path, const std::map<std::string, std::string>& params,
                const std::multimap<std::string, std::string>& headers);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::int64_t m_fixedFileSize;
    Faults m_faults;
    mutable std::mutex m_mutex;
    std::vector<Seen> m_requests;
    std::atomic<std::int64_t> m_uploadBytes{0};
    std::atomic<std::int64_t> m_downloadBytes{0};
    std::atomic<double> m_uploadReadSeconds{0};
    std::atomic<int> m_uploadReadsEnded{0};
    std::atomic<bool> m_stopping{false};
};

/// A speed-test server of the API kind on 127.0.0.1 written on bare sockets, for what a
/// server library cannot do: answer an upload before reading its body. Pings and the
/// download are answered plainly (the server information with 404).
class EarlyAnswerServer {
public:
    enum class Then {
        /// Keeps the connection open and never reads the body.
        neverRead,
        /// Closes the connection with the body unread (the kernel resets it).
        close,
    };
    explicit EarlyAnswerServer(Then then);
    ~EarlyAnswerServer();
    EarlyAnswerServer(const EarlyAnswerServer&) = delete;
    EarlyAnswerServer& operator=(const EarlyAnswerServer&) = delete;

    SpeedtestServer server() const;
    /// Uploads answered so far.
    int uploadsAnswered() const { return m_uploadsAnswered.load(); }

private:
    void serve(int connection);

    Then m_then;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_uploadsAnswered{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
};

/// A listening socket on 127.0.0.1 that nobody accepts from: the kernel completes the
/// connections and takes the requests, and no answer ever comes.
class Tarpit {
public:
    Tarpit();
    ~Tarpit();
    Tarpit(const Tarpit&) = delete;
    Tarpit& operator=(const Tarpit&) = delete;

    /// A server of the API kind whose every address points here.
    SpeedtestServer server() const;
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

}  // namespace NetworkTestKit::Testing
