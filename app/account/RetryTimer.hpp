#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

namespace ZelkorPro {

/// A repeating timer whose time can be taken over by a test: on the machine's clock it is a
/// QTimer; on a manual clock it fires only when the test moves that clock on, as often as
/// the time moved covers its interval. GUI thread.
class RetryTimer : public QObject {
    Q_OBJECT

public:
    explicit RetryTimer(QObject* parent = nullptr) : QObject(parent) {
        connect(&m_timer, &QTimer::timeout, this, &RetryTimer::timeout);
    }

    void setInterval(std::chrono::milliseconds interval) {
        m_interval = interval;
        if (m_manual) {
            if (m_active) m_due = m_now + interval;
        } else {
            m_timer.setInterval(interval);
        }
    }
    std::chrono::milliseconds interval() const { return m_interval; }
    void start() {
        if (m_manual) {
            m_active = true;
            m_due = m_now + m_interval;
        } else {
            m_timer.start(m_interval);
        }
    }
    void stop() {
        m_active = false;
        m_timer.stop();
    }
    bool isActive() const { return m_manual ? m_active : m_timer.isActive(); }

    /// Tests: from now on the timer runs on a clock that only `advance` moves.
    void useManualClock() {
        m_timer.stop();
        m_manual = true;
    }
    /// Tests: moves the manual clock on by `by`, firing at every interval it passes; a
    /// handler that changes the interval or stops the timer is heeded from the next firing.
    void advance(std::chrono::milliseconds by) {
        const auto end = m_now + by;
        while (m_active && m_due <= end) {
            m_now = m_due;
            m_due = m_now + m_interval;
            emit timeout();
        }
        m_now = end;
    }

signals:
    void timeout();

private:
    QTimer m_timer;
    std::chrono::milliseconds m_interval{0};
    bool m_manual = false;
    bool m_active = false;
    std::chrono::milliseconds m_now{0};
    std::chrono::milliseconds m_due{0};
};

}  // namespace ZelkorPro
