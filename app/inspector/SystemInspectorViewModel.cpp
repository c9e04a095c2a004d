#include "SystemInspectorViewModel.hpp"

#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "ProcessActionService.hpp"
#include "ProcessNetworkService.hpp"

namespace ZelkorPro {

using MonitorKit::ProcessGroup;

InspectorServices InspectorServices::live() {
    InspectorServices services;
    services.scanListeningPorts = [](std::function<void(Ports)> done) {
        ProcessActionService::shared().scanListeningPorts(std::move(done));
    };
    services.sampleTraffic = [](Ports ports, std::function<void(Traffic)> done) {
        ProcessNetworkService::shared().sample(std::move(ports), [done = std::move(done)](const Traffic& rows) {
            done(rows);
        });
    };
    services.terminatePid = [](std::int32_t pid, std::function<void(bool)> done) {
        ProcessActionService::shared().terminate(pid, std::nullopt, false,
                                                 [done = std::move(done)](MonitorKit::TerminationOutcome outcome) {
                                                     done(MonitorKit::accepted(outcome));
                                                 });
    };
    services.terminateGroup = [](const ProcessGroup& group, std::function<void(bool)> done) {
        ProcessActionService::shared().terminateGroup(group, false, std::move(done));
    };
    services.purge = [](std::function<void(bool, QString)> done) {
        ProcessActionService::shared().purgeInactiveMemory(std::move(done));
    };
    services.now = [] { return std::chrono::steady_clock::now(); };
    services.schedule = [](QObject* context, std::chrono::milliseconds delay, std::function<void()> task) {
        QTimer::singleShot(delay, context, std::move(task));
    };
    return services;
}

SystemInspectorViewModel::SystemInspectorViewModel(QObject* parent)
    : SystemInspectorViewModel(InspectorServices::live(), parent) {}

SystemInspectorViewModel::SystemInspectorViewModel(InspectorServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

void SystemInspectorViewModel::setSelectedDomain(InspectorDomain domain) {
    if (m_selectedDomain == domain) return;
    m_selectedDomain = domain;
    emit selectedDomainChanged();
}

void SystemInspectorViewModel::setSelectedDomainRaw(const QString& raw) {
    if (auto domain = inspectorDomainFromRaw(raw)) setSelectedDomain(*domain);
}

void SystemInspectorViewModel::setSearchQuery(const QString& query) {
    if (m_searchQuery == query) return;
    m_searchQuery = query;
    emit searchQueryChanged();
}

void SystemInspectorViewModel::setNetworkSort(NetworkSortOrder order) {
    if (m_networkSort == order) return;
    m_networkSort = order;
    emit networkSortChanged();
}

void SystemInspectorViewModel::setNetworkSortIndex(int index) {
    if (index < 0 || index >= static_cast<int>(allNetworkSortOrders.size())) return;
    setNetworkSort(allNetworkSortOrders[static_cast<std::size_t>(index)]);
}

QStringList SystemInspectorViewModel::networkSortTitles() const {
    QStringList titles;
    for (auto order : allNetworkSortOrders) titles.append(title(order));
    return titles;
}

QStringList SystemInspectorViewModel::domainTitles() const {
    QStringList titles;
    for (auto domain : allInspectorDomains) titles.append(title(domain));
    return titles;
}

QStringList SystemInspectorViewModel::domainRawValues() const {
    QStringList values;
    for (auto domain : allInspectorDomains) values.append(rawValue(domain));
    return values;
}

void SystemInspectorViewModel::setScanning(bool scanning) {
    if (m_isScanningNetwork == scanning) return;
    m_isScanningNetwork = scanning;
    emit isScanningNetworkChanged();
}

void SystemInspectorViewModel::refresh(bool force) {
    const auto now = m_services.now();
    if (!force && m_lastNetworkScan && now - *m_lastNetworkScan <= refreshThrottle) return;
    m_lastNetworkScan = now;
    if (m_isScanningNetwork) return;
    setScanning(true);
    QPointer<SystemInspectorViewModel> self(this);
    m_services.scanListeningPorts([self](InspectorServices::Ports ports) {
        if (!self) return;
        if (self->m_listeningPorts != ports) {
            self->m_listeningPorts = ports;
            emit self->listeningPortsChanged();
        }
        self->m_services.sampleTraffic(std::move(ports), [self](InspectorServices::Traffic traffic) {
            if (!self) return;
            if (self->m_networkProcesses != traffic) {
                self->m_networkProcesses = std::move(traffic);
                emit self->networkProcessesChanged();
            }
            self->setScanning(false);
        });
    });
}

void SystemInspectorViewModel::terminate(std::int32_t pid, const QString& name) {
    const QString failed = tr("终止 %1 失败").arg(name);
    if (pid <= 1) {
        showToast(failed);
        return;
    }
    QPointer<SystemInspectorViewModel> self(this);
    m_services.terminatePid(pid, [self, pid, name, failed](bool ok) {
        if (!self) return;
        if (!ok) {
            self->showToast(failed);
            return;
        }
        std::erase_if(self->m_listeningPorts, [pid](const auto& item) { return item.pid == pid; });
        emit self->listeningPortsChanged();
        std::erase_if(self->m_networkProcesses, [pid](const auto& item) { return item.pid == pid; });
        emit self->networkProcessesChanged();
        self->showToast(tr("已终止 %1 (PID %2)").arg(name).arg(pid));
    });
}

void SystemInspectorViewModel::terminate(const ProcessGroup& group) {
    const QString name = QString::fromStdString(group.name);
    const bool anyEndable =
        std::any_of(group.members.begin(), group.members.end(), [](const auto& member) { return member.pid > 1; });
    if (!anyEndable) {
        showToast(tr("终止 %1 失败").arg(name));
        return;
    }
    QPointer<SystemInspectorViewModel> self(this);
    m_services.terminateGroup(group, [self, name](bool ok) {
        if (!self) return;
        self->showToast(ok ? tr("已终止进程组: %1").arg(name) : tr("终止 %1 失败").arg(name));
    });
}

void SystemInspectorViewModel::purgeInactiveMemory() {
    if (m_isPurgingMemory) return;
    m_isPurgingMemory = true;
    emit isPurgingMemoryChanged();
    QPointer<SystemInspectorViewModel> self(this);
    m_services.purge([self](bool ok, const QString& reason) {
        if (!self) return;
        self->m_isPurgingMemory = false;
        emit self->isPurgingMemoryChanged();
        // Nothing runs when the purge is refused, so saying a request was started
        // would report a failure as success: the reason is shown instead.
        self->showToast(ok ? tr("已成功释放未活跃内存")
                           : (reason.isEmpty() ? tr("未能释放未活跃内存") : tr("未能释放未活跃内存：%1").arg(reason)));
    });
}

void SystemInspectorViewModel::showToast(const QString& text) {
    if (m_toastMessage != text) {
        m_toastMessage = text;
        emit toastMessageChanged();
    }
    m_services.schedule(this, toastLifetime, [this, text] {
        if (m_toastMessage != text) return;
        m_toastMessage.reset();
        emit toastMessageChanged();
    });
}

}  // namespace ZelkorPro
