#pragma once

#include <QString>

#include <httplib.h>
#include "ZelkorTest/ServeOnThread.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ZelkorPro::Testing {

// An account server on the loopback interface: records every request and answers each
// "METHOD /path" with what the test set (404 with no body otherwise).
class LoopbackAccountServer {
public:
    struct Seen {
        std::string method;
        std::string target;  // path and query as sent
        std::multimap<std::string, std::string> headers;
        std::string body;

        // Names compare case-sensitively, as in any plain std::multimap. This tells an absent
        // header from one with an empty value, which header() does not.
        bool has(const std::string& name) const { return headers.count(name) > 0; }
        std::string header(const std::string& name) const {
            const auto it = headers.find(name);
            return it == headers.end() ? std::string() : it->second;
        }
    };
    struct Answer {
        int status = 200;
        std::string body;
        int delayMs = 0;
    };

    LoopbackAccountServer() {
        auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            Answer answer{404, {}, 0};
            {
                std::lock_guard lock(m_mutex);
                Seen seen{request.method, request.target, {}, request.body};
                for (const auto& [name, value] : request.headers) seen.headers.emplace(name, value);
                m_seen.push_back(std::move(seen));
                // The key leaves out the query: a request for /a?x=1 is stored with that target
                // but gets the answer set for "GET /a".
                const auto it = m_answers.find(request.method + " " + request.path);
                if (it != m_answers.end()) answer = it->second;
            }
            // Sleeps with m_mutex released, on a copy of the answer, so a delayed response does
            // not block seen(), answer() or other requests.
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
            response.status = answer.status;
            if (!answer.body.empty()) response.set_content(answer.body, "application/json");
        };
        m_server.Get(".*", handler);
        m_server.Post(".*", handler);
        m_server.Delete(".*", handler);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = ZelkorTest::serveOnThread(m_server);
    }
    ~LoopbackAccountServer() {
        // stop() ends the serving loop so that join() can return; a std::thread still joinable
        // when destroyed terminates the program.
        m_server.stop();
        m_thread.join();
    }

    void answer(const std::string& methodAndPath, int status, std::string body = {}, int delayMs = 0) {
        std::lock_guard lock(m_mutex);
        m_answers[methodAndPath] = Answer{status, std::move(body), delayMs};
    }
    std::vector<Seen> seen() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    void forget() {
        std::lock_guard lock(m_mutex);
        m_seen.clear();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    httplib::Server m_server;
    std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    std::vector<Seen> m_seen;
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace ZelkorPro::Testing
