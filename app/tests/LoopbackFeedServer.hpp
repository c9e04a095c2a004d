#pragma once

#include <QString>

#include <httplib.h>
#include "ZelkorTest/ServeOnThread.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace ZelkorPro::Testing {

// A feed host on the loopback interface answering with whatever the test sets.
class LoopbackFeedServer {
public:
    LoopbackFeedServer() {
        m_server.Get("/appcast-pro.json", [this](const httplib::Request&, httplib::Response& response) {
            // Counted before the delay, so a test can notice a request that is still waiting for
            // its response.
            ++requests;
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            // Locked only after the sleep: an answer() made during the delay is what this request
            // gets.
            std::lock_guard lock(m_mutex);
            response.status = m_status;
            if (!m_body.empty()) response.set_content(m_body, "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = ZelkorTest::serveOnThread(m_server);
    }
    ~LoopbackFeedServer() {
        m_server.stop();
        m_thread.join();
    }

    void answer(int status, std::string body) {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_body = std::move(body);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    std::atomic<int> requests{0};
    std::atomic<int> delayMs{0};

private:
    httplib::Server m_server;
    std::mutex m_mutex;
    int m_status = 200;
    std::string m_body;
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace ZelkorPro::Testing
