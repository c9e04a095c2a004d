/*
 * Runs health check-ups off the GUI thread and keeps the latest findings for the health screens. A
 * worker collects and evaluates the input, then queues the result to the application's thread,
 * where the members are written; `changed` is emitted at the start and again at the end.
 */
#include "HealthCenter.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "HealthKit/HealthProbes.hpp"
#include "HealthKit/HealthRules.hpp"
#include "Platform/WorkerPool.hpp"

namespace ZelkorPro {

HealthCenter& HealthCenter::shared() {
    // Parented to the application, so the first call has to come after the application object
    // exists.
    static CheckupCenter* center = new CheckupCenter(QCoreApplication::instance());
    return *center;
}

CheckupCenter::CheckupCenter(QObject* parent) : HealthCenter(parent) {}

void CheckupCenter::refreshHealth() {
    if (m_refreshing) return;
    m_refreshing = true;
    emit changed();
    QPointer<CheckupCenter> self(this);
    // The probes run commands and read /proc and /sys for up to several seconds.
    Platform::WorkerPool::shared().post([self] {
        HealthKit::HealthInput input = HealthKit::collectHealthInput(std::nullopt);
        std::vector<HealthKit::HealthItem> items = HealthKit::HealthRules::evaluate(input);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, items = std::move(items)]() mutable {
                // The center is touched only here, on its own thread, in case it was destroyed
                // while the probes ran.
                if (!self) return;
                self->m_items = std::move(items);
                self->m_updatedAt = std::chrono::system_clock::now();
                self->m_refreshing = false;
                emit self->changed();
            },
            Qt::QueuedConnection);
    });
}

void CheckupCenter::clearAlerts() {
    if (m_alerts.empty()) return;
    m_alerts.clear();
    emit changed();
}

}  // namespace ZelkorPro
