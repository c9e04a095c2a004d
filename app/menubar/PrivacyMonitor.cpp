/*
 * Watches the camera and microphone by polling, and posts a notification when a sensor goes into
 * use. Each poll hands the blocking probe to the offload function, and the completion records both
 * answers, signals the change and arms a single-shot timer for the next poll. The map of latest
 * answers feeds the state and status texts and is also the baseline for spotting a new use.
 * Switching off empties that map and advances a generation counter, so a poll still running then
 * has its answers dropped.
 */
#include "PrivacyMonitor.hpp"

#include <unistd.h>

#include <QCoreApplication>
#include <charconv>
#include <chrono>

#include "BaseKit/WorkerPool.hpp"
#include "Defaults.hpp"
#include "GuiGate.hpp"
#include "Notifier.hpp"
#include "Platform/OwnProcess.hpp"

namespace ZelkorPro {

using Platform::CaptureUse;

QString rawValue(PrivacySensor sensor) {
    return sensor == PrivacySensor::camera ? QStringLiteral("camera") : QStringLiteral("microphone");
}

std::optional<PrivacySensor> privacySensorFromRawValue(const QString& raw) {
    if (raw == QLatin1String("camera")) return PrivacySensor::camera;
    if (raw == QLatin1String("microphone")) return PrivacySensor::microphone;
    return std::nullopt;
}

CaptureUse DefaultCaptureProbe::isInUse(PrivacySensor sensor) {
    return sensor == PrivacySensor::camera ? Platform::readCameraUse(Platform::ownProcessId())
                                           : Platform::readMicrophoneUse(Platform::ownProcessId());
}

// The gate is made once, when the offload is created, and shared by each posted job. The work runs
// on the pool, and only after it returns is its completion posted through the gate.
PrivacyMonitor::Offload PrivacyMonitor::workerOffload(QObject* owner) {
    return [gate = GuiGate::make(owner)](std::function<void()> work, std::function<void()> done) {
        BaseKit::WorkerPool::shared().post([gate, work = std::move(work), done = std::move(done)] {
            work();
            gate->post(done);
        });
    };
}

PrivacyMonitor::PrivacyMonitor(std::chrono::milliseconds interval, std::shared_ptr<CaptureProbe> probe,
                               Defaults& defaults, Notifier& notifier, Offload offload, WallClock wallClock,
                               QObject* parent)
    : QObject(parent),
      m_interval(interval),
      m_probe(std::move(probe)),
      m_defaults(defaults),
      m_notifier(notifier),
      m_offload(std::move(offload)),
      m_wallClock(std::move(wallClock)) {
    if (!m_wallClock) {
        m_wallClock = [] {
            return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
    }
    // Single-shot, and rearmed only after answers are recorded, so a slow probe lengthens the
    // period instead of letting polls pile up.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PrivacyMonitor::poll);
    m_enabled = m_defaults.boolValue(QString::fromLatin1(enabledKey), false);
    if (m_enabled) startPolling();
}

// A completion may still be pending. It holds its own reference to the gate and checks it before
// touching any member, so closing it here keeps that completion away from the destroyed monitor.
PrivacyMonitor::~PrivacyMonitor() { m_gate->close(); }

void PrivacyMonitor::setEnabled(bool on) {
    const bool changed = on != m_enabled;
    m_enabled = on;
    m_defaults.setBool(QString::fromLatin1(enabledKey), on);
    if (on) {
        startPolling();
    } else {
        // A poll started at generation 0 finds 1 when it completes and is dropped, even if the
        // switch is on again by then.
        ++m_generation;
        m_timer.stop();
        // The dropped completion returns before its own reset of this flag; left set, it would
        // make poll() return at once after switching on again.
        m_pollInFlight = false;
        if (!m_inUse.empty()) {
            m_inUse.clear();
            emit inUseChanged();
        }
        emit pollingChanged();
    }
    if (changed) emit enabledChanged();
}

void PrivacyMonitor::startPolling() {
    // Asking for notification permission has no counterpart here: the desktop's
    // notification service takes what it is given, so polling starts at once.
    if (!m_enabled || polling()) return;
    poll();
}

void PrivacyMonitor::poll() {
    if (!m_enabled || m_pollInFlight) return;
    m_pollInFlight = true;
    emit pollingChanged();
    struct Answers {
        CaptureUse camera = CaptureUse::notObservable;
        CaptureUse microphone = CaptureUse::notObservable;
    };
    // Shared by both closures: the work fills it in, and the completion reads it afterwards.
    auto answers = std::make_shared<Answers>();
    const std::uint64_t generation = m_generation;
    m_offload(
        [probe = m_probe, answers] {
            answers->camera = probe->isInUse(PrivacySensor::camera);
            answers->microphone = probe->isInUse(PrivacySensor::microphone);
        },
        [this, gate = m_gate, answers, generation] {
            if (!gate->isOpen()) return;
            // A poll that was running when the switch went off is not recorded.
            if (generation != m_generation || !m_enabled) return;
            m_pollInFlight = false;
            record(PrivacySensor::camera, answers->camera);
            record(PrivacySensor::microphone, answers->microphone);
            emit inUseChanged();
            m_timer.start(m_interval);
        });
}

// The previous answer is read before it is overwritten. A missing one counts as not in use, so a
// sensor already busy at the first poll is announced. The sequence inUse, notObservable, inUse
// announces twice, while inUse, inUse announces once.
void PrivacyMonitor::record(PrivacySensor sensor, CaptureUse answer) {
    const auto previous = m_inUse.find(sensor);
    const bool wasInUse = previous != m_inUse.end() && previous->second == CaptureUse::inUse;
    m_inUse[sensor] = answer;
    if (!wasInUse && answer == CaptureUse::inUse) announce(sensor);
}

void PrivacyMonitor::announce(PrivacySensor sensor) {
    Notification notification;
    // The time in the identifier tells apart announcements of the same sensor made at different
    // moments.
    notification.identifier = notificationIdentifier(sensor, m_wallClock());
    const bool camera = sensor == PrivacySensor::camera;
    notification.title = camera ? QCoreApplication::translate("PrivacyMonitor", "Camera in use")
                                : QCoreApplication::translate("PrivacyMonitor", "Microphone in use");
    notification.body = camera
                            ? QCoreApplication::translate("PrivacyMonitor", "An app just started using your camera.")
                            : QCoreApplication::translate("PrivacyMonitor", "An app just started using your microphone.");
    notification.sound = true;
    m_notifier.post(notification);
}

std::optional<CaptureUse> PrivacyMonitor::inUse(PrivacySensor sensor) const {
    const auto found = m_inUse.find(sensor);
    if (found == m_inUse.end()) return std::nullopt;
    return found->second;
}

namespace {
QString stateName(std::optional<CaptureUse> use) {
    if (!use) return {};
    switch (*use) {
        case CaptureUse::inUse: return QStringLiteral("inUse");
        case CaptureUse::notInUse: return QStringLiteral("notInUse");
        case CaptureUse::notObservable: return QStringLiteral("notObservable");
    }
    return {};
}
}  // namespace

QString PrivacyMonitor::cameraState() const { return stateName(inUse(PrivacySensor::camera)); }
QString PrivacyMonitor::microphoneState() const { return stateName(inUse(PrivacySensor::microphone)); }

QString PrivacyMonitor::statusText() const {
    const auto camera = inUse(PrivacySensor::camera);
    const auto microphone = inUse(PrivacySensor::microphone);
    if (!camera || !microphone) return {};
    auto word = [](CaptureUse use) {
        switch (use) {
            case CaptureUse::inUse: return tr("使用中");
            case CaptureUse::notInUse: return tr("未使用");
            case CaptureUse::notObservable: return tr("无法观测");
        }
        return QString();
    };
    // The two-argument form substitutes both words in one pass, so neither is searched for place
    // markers.
    return tr("摄像头: %1 · 麦克风: %2").arg(word(*camera), word(*microphone));
}

QString PrivacyMonitor::notificationIdentifier(PrivacySensor sensor, double seconds) {
    char buffer[64];
    // Writes the shortest text that reads back as the same double, whatever the locale: camera at
    // 12.5 gives "privacy.camera.12.5". No terminator is written, so the length comes from the
    // returned pointer; 64 bytes hold any double in this form.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return QStringLiteral("privacy.") + rawValue(sensor) + QLatin1Char('.') +
           QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

}  // namespace ZelkorPro
