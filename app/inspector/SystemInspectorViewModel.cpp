#include "SystemInspectorViewModel.hpp"

#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "OutsideText.hpp"
#include "ProcessActionService.hpp"
#include "ProcessNetworkService.hpp"

namespace ZelkorPro {

using MonitorKit::ProcessGroup;
using Outcome = MonitorKit::TerminationOutcome;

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
    services.terminatePid = [](std::int32_t pid, std::uint64_t start, bool force, std::function<void(Outcome)> done) {
        ProcessActionService::shared().terminate(pid, start, force, std::move(done));
    };
    services.terminateGroup = [](const ProcessGroup& group, bool force,
                                 std::function<void(MonitorKit::GroupTermination)> done) {
        ProcessActionService::shared().terminateGroup(group, force, std::move(done));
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

QString SystemInspectorViewModel::outcomeText(Outcome outcome, const QString& rawName, std::int32_t pid, bool force) {
    const QString name = OutsideText::shown(rawName);
    switch (outcome) {
        case Outcome::exited: return tr("已终止 %1 (PID %2)").arg(name).arg(pid);
        case Outcome::zombie: return tr("%1 (PID %2) 已结束，但它的父进程尚未回收它（僵尸进程）").arg(name).arg(pid);
        case Outcome::stillRunning:
            return force ? tr("%1 (PID %2) 收到强制退出信号后仍在运行").arg(name).arg(pid)
                         : tr("%1 (PID %2) 仍在运行：它没有响应终止请求，可以强制退出").arg(name).arg(pid);
        case Outcome::gone: return tr("%1 (PID %2) 已经退出").arg(name).arg(pid);
        case Outcome::changed: return tr("%1 已退出，PID %2 现属于另一个进程：未发送信号").arg(name).arg(pid);
        case Outcome::notPermitted: return tr("无权终止 %1 (PID %2)：它属于另一个用户").arg(name).arg(pid);
        case Outcome::refused: return tr("不能终止 %1 (PID %2)").arg(name).arg(pid);
        case Outcome::failed: break;
    }
    return tr("终止 %1 失败").arg(name);
}

QString SystemInspectorViewModel::groupOutcomeText(const QString& rawName, const MonitorKit::GroupTermination& result) {
    const QString name = OutsideText::shown(rawName);
    if (result.outcomes.empty()) return tr("终止 %1 失败").arg(name);
    const auto n = [&](Outcome outcome) { return static_cast<int>(result.count(outcome)); };
    const int total = static_cast<int>(result.outcomes.size());
    const int before = n(Outcome::gone) + n(Outcome::changed);
    if (n(Outcome::exited) == total) return tr("已终止进程组: %1").arg(name);
    if (before == total) return tr("进程组 %1 已经退出，未发送信号").arg(name);
    QStringList parts;
    if (n(Outcome::exited) > 0) parts.append(tr("%n 个已结束", nullptr, n(Outcome::exited)));
    if (before > 0) parts.append(tr("%n 个此前已退出", nullptr, before));
    if (n(Outcome::zombie) > 0) parts.append(tr("%n 个已结束但尚未被父进程回收", nullptr, n(Outcome::zombie)));
    if (n(Outcome::stillRunning) > 0) parts.append(tr("%n 个仍在运行", nullptr, n(Outcome::stillRunning)));
    if (n(Outcome::notPermitted) > 0) parts.append(tr("%n 个属于其他用户，无权终止", nullptr, n(Outcome::notPermitted)));
    const int failed = n(Outcome::failed) + n(Outcome::refused);
    if (failed > 0) parts.append(tr("%n 个终止失败", nullptr, failed));
    return tr("进程组 %1：%2").arg(name, parts.join(tr("，")));
}

void SystemInspectorViewModel::dropRowsOf(const std::vector<std::int32_t>& pids) {
    const auto gone = [&](std::int32_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); };
    if (std::erase_if(m_listeningPorts, [&](const auto& item) { return gone(item.pid); }) > 0)
        emit listeningPortsChanged();
    if (std::erase_if(m_networkProcesses, [&](const auto& item) { return gone(item.pid); }) > 0)
        emit networkProcessesChanged();
}

void SystemInspectorViewModel::terminate(std::int32_t pid, std::uint64_t startTicks, const QString& name, bool force) {
    if (pid <= 1) {
        showToast(outcomeText(Outcome::refused, name, pid, force), false);
        return;
    }
    // Without the start time seen when the row was sampled nothing tells this
    // process from a newcomer under its pid.
    if (startTicks == 0) {
        showToast(outcomeText(Outcome::changed, name, pid, force), false);
        return;
    }
    QPointer<SystemInspectorViewModel> self(this);
    m_services.terminatePid(pid, startTicks, force, [self, pid, name, force](Outcome outcome) {
        if (!self) return;
        if (MonitorKit::ended(outcome)) self->dropRowsOf({pid});
        self->showToast(outcomeText(outcome, name, pid, force), outcome == Outcome::exited);
    });
}

void SystemInspectorViewModel::terminate(const ProcessGroup& group, const QString& name, bool force) {
    const bool anyEndable =
        std::any_of(group.members.begin(), group.members.end(), [](const auto& member) { return member.pid > 1; });
    if (!anyEndable) {
        showToast(tr("终止 %1 失败").arg(OutsideText::shown(name)), false);
        return;
    }
    QPointer<SystemInspectorViewModel> self(this);
    m_services.terminateGroup(group, force, [self, name](const MonitorKit::GroupTermination& result) {
        if (!self) return;
        std::vector<std::int32_t> ended;
        for (const auto& [pid, outcome] : result.outcomes)
            if (MonitorKit::ended(outcome)) ended.push_back(pid);
        self->dropRowsOf(ended);
        const bool all = !result.outcomes.empty() && result.count(Outcome::exited) == result.outcomes.size();
        self->showToast(groupOutcomeText(name, result), all);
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
                           : (reason.isEmpty() ? tr("未能释放未活跃内存") : tr("未能释放未活跃内存：%1").arg(reason)),
                        ok);
    });
}

void SystemInspectorViewModel::showToast(const QString& text, bool positive) {
    if (m_toastMessage != text || m_toastPositive != positive) {
        m_toastMessage = text;
        m_toastPositive = positive;
        emit toastMessageChanged();
    }
    m_services.schedule(this, toastLifetime, [this, text] {
        if (m_toastMessage != text) return;
        m_toastMessage.reset();
        emit toastMessageChanged();
    });
}

}  // namespace ZelkorPro
