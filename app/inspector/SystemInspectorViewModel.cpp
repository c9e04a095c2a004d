/*
 * Holds the state behind the inspector screen and turns user actions into asynchronous requests on
 * m_services, whose answers update the lists, busy flags and toast. A refresh chains a port scan
 * into a traffic sample, while a port release chains scan, termination and second scan. Each
 * service answer checks the gate before touching the object, and the toast timer relies on its
 * context object instead. Setters and list updates emit only on a real change, so bindings are not
 * woken for nothing.
 */
#include "SystemInspectorViewModel.hpp"

#include <QTimer>
#include <algorithm>

#include "OutsideText.hpp"
#include "Platform/ProcessStatLine.hpp"
#include "ProcessActionService.hpp"
#include "ProcessNetworkService.hpp"
#include "ProcessOutcomeText.hpp"

namespace ZelkorPro {

using MonitorKit::ProcessGroup;
using Outcome = MonitorKit::TerminationOutcome;

// Fills each slot with a thin forwarder to the shared process services, so the view model never
// names them itself and can run on substitutes.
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
    services.terminatePid = [](const MonitorKit::ShownProcess& shown, bool force,
                               std::function<void(MonitorKit::Termination)> done) {
        ProcessActionService::shared().terminate(shown, force, std::move(done));
    };
    services.terminateGroup = [](const ProcessGroup& group, bool force,
                                 std::function<void(MonitorKit::GroupTermination)> done) {
        ProcessActionService::shared().terminateGroup(group, force, std::move(done));
    };
    services.purge = [](std::function<void(bool, QString)> done) {
        ProcessActionService::shared().purgeInactiveMemory(std::move(done));
    };
    // A steady clock keeps the refresh throttle unaffected when the wall clock is set forward or
    // back.
    services.now = [] { return std::chrono::steady_clock::now(); };
    // Passing the context to singleShot ties the task to that object: once it is destroyed, the
    // task does not run.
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

// A raw value that matches no domain is ignored and the current selection stays.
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

// An index outside the table is dropped, which also keeps the lookup in bounds. The getter casts
// the enum value to int while this setter indexes allNetworkSortOrders, so the table must list the
// orders in enum order for the two to agree.
void SystemInspectorViewModel::setNetworkSortIndex(int index) {
    if (index < 0 || index >= static_cast<int>(allNetworkSortOrders.size())) return;
    setNetworkSort(allNetworkSortOrders[static_cast<std::size_t>(index)]);
}

// Titles follow allNetworkSortOrders, the same table setNetworkSortIndex reads, so the position of
// a title is the index to write back.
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

// Built in the same order as domainTitles, so entry n of one list belongs to entry n of the other.
QStringList SystemInspectorViewModel::domainRawValues() const {
    QStringList values;
    for (auto domain : allInspectorDomains) values.append(rawValue(domain));
    return values;
}

// Keeps the derived showsScanProgress in step with the busy flag: its value is taken before the
// change and compared afterwards, so its signal goes out only when the visible result differs.
void SystemInspectorViewModel::setScanning(bool scanning) {
    if (m_isScanningNetwork == scanning) return;
    const bool shown = showsScanProgress();
    m_isScanningNetwork = scanning;
    // The request mark belongs to one scan. Left set, it would make the next unforced rescan show
    // progress.
    if (!scanning) m_scanAsked = false;
    emit isScanningNetworkChanged();
    if (showsScanProgress() != shown) emit showsScanProgressChanged();
}

// Two steps share one busy period: the ports are published as soon as they arrive, then handed to
// the traffic sample, and the busy flag falls only when that sample answers.
void SystemInspectorViewModel::refresh(bool force) {
    const auto now = m_services.now();
    // The limit itself is still throttled: 1200 ms after the last accepted call is skipped,
    // anything longer passes. With no earlier scan there is nothing to compare and the call goes
    // through.
    if (!force && m_lastNetworkScan && now - *m_lastNetworkScan <= refreshThrottle) return;
    m_lastNetworkScan = now;
    // Marked before setScanning(true), so that call sees the progress indicator turn on. If an
    // unforced scan is already running, setScanning will not be called, so the signal is sent here
    // and the running scan becomes a visible one.
    if (force && !m_scanAsked) {
        m_scanAsked = true;
        if (m_isScanningNetwork) emit showsScanProgressChanged();
    }
    if (m_isScanningNetwork) return;
    setScanning(true);
    m_services.scanListeningPorts([this, gate = m_gate](InspectorServices::Ports ports) {
        if (!gate->isOpen()) return;
        // Passes a copy, because the same ports are moved into the traffic sample next.
        takeListeningPorts(ports);
        m_services.sampleTraffic(std::move(ports), [this, gate = m_gate](InspectorServices::Traffic traffic) {
            if (!gate->isOpen()) return;
            if (m_networkProcesses != traffic) {
                m_networkProcesses = std::move(traffic);
                emit networkProcessesChanged();
            }
            setScanning(false);
        });
    });
}

void SystemInspectorViewModel::takeListeningPorts(std::vector<MonitorKit::ListeningPortItem> ports) {
    if (m_listeningPorts == ports) return;
    m_listeningPorts = std::move(ports);
    emit listeningPortsChanged();
}

// The toast names the release by the first holder's command. A single outcome gets the one-process
// sentence, any other number the group sentence, and the port's state is appended. With pids 12
// and 15 still listening, the ending lists "12, 15".
QString SystemInspectorViewModel::releaseText(std::int64_t port, const MonitorKit::GroupTermination& result,
                                              const std::vector<MonitorKit::ListeningPortItem>& holders,
                                              const std::vector<std::int32_t>& stillHeld) {
    const QString name = holders.empty() ? QString() : OutsideText::shown(holders.front().command);
    // Repacks the only entry of the group result as a single termination, including the program it
    // now runs if one was reported. Valid only when there is exactly one outcome.
    const auto one = [&] {
        MonitorKit::Termination single{result.outcomes.front().second};
        if (!result.nowRuns.empty()) single.nowRuns = result.nowRuns.front().second;
        return single;
    };
    QString ended = result.outcomes.size() == 1
                        ? ProcessOutcomeText::single(one(), name, result.outcomes.front().first, false)
                        : ProcessOutcomeText::group(name, result);
    if (stillHeld.empty()) return tr("%1；端口 :%2 已空闲，不再有进程监听").arg(ended).arg(port);
    QStringList pids;
    for (auto pid : stillHeld) pids.append(QString::number(pid));
    return tr("%1；端口 :%2 仍被 PID %3 监听").arg(ended).arg(port).arg(pids.join(QStringLiteral(", ")));
}

void SystemInspectorViewModel::releasePort(std::int64_t port, const std::vector<MonitorKit::ListeningPortItem>& holders,
                                           bool force) {
    // Rows for other ports are discarded here. If none remain, nothing is scanned, signalled or
    // shown.
    std::vector<MonitorKit::ListeningPortItem> asked;
    for (const auto& item : holders)
        if (item.port == port) asked.push_back(item);
    if (asked.empty()) return;
    // Who holds the port is read again at the click: a holder that has let go of it
    // since the confirmation was shown is no longer what the release is about, and is
    // not signalled.
    m_services.scanListeningPorts([this, gate = m_gate, port, holders, asked, force](InspectorServices::Ports now) {
        if (!gate->isOpen()) return;
        // One request for every holder: a pre-forked server's workers share the
        // listening socket, and ending the master alone can leave the port open.
        MonitorKit::ProcessGroup group;
        // Holders that will get no signal, with the reason. Each distinct pid ends up either here
        // or in group.members.
        std::vector<std::pair<std::int32_t, Outcome>> letGo;
        for (const auto& item : asked) {
            // One pid can have several rows for the same port. Only its first row counts, so it is
            // asked to end once and reported once.
            const bool seen =
                std::any_of(letGo.begin(), letGo.end(), [&](const auto& entry) { return entry.first == item.pid; }) ||
                std::any_of(group.members.begin(), group.members.end(),
                            [&](const auto& member) { return member.pid == item.pid; });
            if (seen) continue;
            // The same process (pid and start time) still on the port; whether it still
            // runs the program shown is the end's own check.
            const bool holds = std::any_of(now.begin(), now.end(), [&](const auto& held) {
                // A start time of 0 on either side cannot contradict the match, so pid and port
                // alone then decide.
                return held.port == port && held.pid == item.pid &&
                       (held.startTicks == 0 || item.startTicks == 0 || held.startTicks == item.startTicks);
            });
            if (!holds) {
                // Told apart from a holder that ended, or whose pid another process took.
                const auto startNow = Platform::readProcessStartTicks(item.pid);
                // Example with a sampled start of 500: no start time readable now gives gone, 900
                // gives changed, and 500 gives notListening. A sampled start of 0 cannot show a
                // change, so a live pid is then notListening.
                letGo.emplace_back(item.pid, !startNow ? Outcome::gone
                                             : item.startTicks != 0 && *startNow != item.startTicks
                                                 ? Outcome::changed
                                                 : Outcome::notListening);
                continue;
            }
            // Identity comes from the confirmed row, not the fresh scan, so the later checks
            // compare against what the user agreed to end.
            group.members.push_back({item.pid, item.command, 0, 0, 0, std::nullopt, std::nullopt, item.startTicks});
            group.members.back().executable = item.executable;
            group.members.back().lifetime = item.lifetime;
        }
        // Merges the termination answer with the holders already set aside. If 10, 20 and 30 were
        // confirmed and 20 had let go, the answer covers 10 and 30, and the merged list reads 10,
        // 20, 30.
        const auto finish = [this, gate, port, holders, asked, letGo, force](MonitorKit::GroupTermination ended) {
            if (!gate->isOpen()) return;
            // In the order the confirmation named them.
            MonitorKit::GroupTermination result;
            result.nowRuns = std::move(ended.nowRuns);
            for (const auto& item : asked) {
                if (std::any_of(result.outcomes.begin(), result.outcomes.end(),
                                [&](const auto& entry) { return entry.first == item.pid; }))
                    continue;
                if (const auto it = std::find_if(letGo.begin(), letGo.end(),
                                                 [&](const auto& entry) { return entry.first == item.pid; });
                    it != letGo.end()) {
                    result.outcomes.push_back(*it);
                    continue;
                }
                for (const auto& entry : ended.outcomes)
                    if (entry.first == item.pid) result.outcomes.push_back(entry);
            }
            afterRelease(port, holders, std::move(result), force);
        };
        // With nobody left to signal, the release still goes through the merge and the rescan, so
        // the user learns what became of each holder and of the port.
        if (group.members.empty()) return finish({});
        m_services.terminateGroup(group, force, finish);
    });
}

// Publishes the fresh ports, reports the outcomes and, for an unforced release, offers to force
// the holders that stayed.
void SystemInspectorViewModel::afterRelease(std::int64_t port, const std::vector<MonitorKit::ListeningPortItem>& holders,
                                            MonitorKit::GroupTermination result, bool force) {
    // Whether the port is free is read again, never assumed from the signals.
    m_services.scanListeningPorts([this, gate = m_gate, port, holders, result, force](InspectorServices::Ports ports) {
        if (!gate->isOpen()) return;
        // Collects every listener on the port, not just the confirmed holders, so a process that
        // took the port over meanwhile also counts as holding it. Repeated rows of a pid are
        // listed once.
        std::vector<std::int32_t> stillHeld;
        for (const auto& item : ports)
            if (item.port == port && std::find(stillHeld.begin(), stillHeld.end(), item.pid) == stillHeld.end())
                stillHeld.push_back(item.pid);
        std::vector<std::int32_t> ended;
        for (const auto& [pid, outcome] : result.outcomes)
            if (MonitorKit::ended(outcome)) ended.push_back(pid);
        // Done after stillHeld is built, since the rows are moved away here, and before
        // dropRowsOf, which would otherwise have its port removals overwritten by the new list.
        takeListeningPorts(std::move(ports));
        // The traffic list was not sampled again, so rows of ended processes must be removed from
        // it by hand.
        dropRowsOf(ended);
        // These outcomes mean the rows no longer matched the processes, so both lists are read
        // again.
        if (result.count(Outcome::otherProgram) > 0 || result.count(Outcome::leftGroup) > 0) refresh(true);
        // The toast is positive by the port alone: it must be free, whatever the individual
        // outcomes were.
        showToast(releaseText(port, result, holders, stillHeld), stillHeld.empty());
        // A forced release has no stronger step left to offer.
        if (force) return;
        // Who ignored the request and still holds the port, pinned to the start times
        // of the scan the user confirmed.
        std::vector<MonitorKit::ListeningPortItem> outlived;
        // A holder must pass both tests. If 10 is still running and listening while 20 is still
        // running but has closed the port, only 10 is offered.
        for (const auto& [pid, outcome] : result.outcomes) {
            if (outcome != Outcome::stillRunning) continue;
            if (std::find(stillHeld.begin(), stillHeld.end(), pid) == stillHeld.end()) continue;
            for (const auto& item : holders)
                if (item.pid == pid && item.port == port) outlived.push_back(item);
        }
        if (!outlived.empty()) emit releaseOutlived(port, outlived);
    });
}

QString SystemInspectorViewModel::outcomeText(const MonitorKit::Termination& result, const QString& rawName,
                                              std::int32_t pid, bool force) {
    return ProcessOutcomeText::single(result, OutsideText::shown(rawName), pid, force);
}

QString SystemInspectorViewModel::groupOutcomeText(const QString& rawName, const MonitorKit::GroupTermination& result) {
    return ProcessOutcomeText::group(OutsideText::shown(rawName), result);
}

// Each list signals only if it lost rows, so an empty pid list changes nothing and emits nothing.
void SystemInspectorViewModel::dropRowsOf(const std::vector<std::int32_t>& pids) {
    const auto gone = [&](std::int32_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); };
    if (std::erase_if(m_listeningPorts, [&](const auto& item) { return gone(item.pid); }) > 0)
        emit listeningPortsChanged();
    if (std::erase_if(m_networkProcesses, [&](const auto& item) { return gone(item.pid); }) > 0)
        emit networkProcessesChanged();
}

void SystemInspectorViewModel::terminate(const MonitorKit::ShownProcess& shown, const QString& name, bool force) {
    const std::int32_t pid = shown.pid;
    // Checked before any request is made: to kill(), pid 0 and negative values address process
    // groups or many processes at once, and pid 1 is init.
    if (pid <= 1) {
        showToast(outcomeText({Outcome::refused, {}}, name, pid, force), false);
        return;
    }
    // Without the start time seen when the row was sampled nothing tells this
    // process from a newcomer under its pid.
    if (shown.startTicks == 0) {
        showToast(outcomeText({Outcome::unpinned, {}}, name, pid, force), false);
        return;
    }
    m_services.terminatePid(shown, force, [this, gate = m_gate, pid, name, force](const MonitorKit::Termination& result) {
        if (!gate->isOpen()) return;
        // Rows go for any outcome MonitorKit::ended accepts, while the toast below is positive
        // only for exited.
        if (MonitorKit::ended(result.outcome)) dropRowsOf({pid});
        // The row showed a program the process no longer runs: it is read again.
        if (result.outcome == Outcome::otherProgram) refresh(true);
        showToast(outcomeText(result, name, pid, force), result.outcome == Outcome::exited);
    });
}

void SystemInspectorViewModel::terminate(const ProcessGroup& group, const QString& name, bool force) {
    // One member above pid 1 is enough to proceed. The group is then passed on whole, so skipping
    // the low pids is left to the service.
    const bool anyEndable =
        std::any_of(group.members.begin(), group.members.end(), [](const auto& member) { return member.pid > 1; });
    if (!anyEndable) {
        showToast(tr("终止 %1 失败").arg(OutsideText::inSentence(name)), false);
        return;
    }
    m_services.terminateGroup(group, force, [this, gate = m_gate, name](const MonitorKit::GroupTermination& result) {
        if (!gate->isOpen()) return;
        std::vector<std::int32_t> ended;
        for (const auto& [pid, outcome] : result.outcomes)
            if (MonitorKit::ended(outcome)) ended.push_back(pid);
        dropRowsOf(ended);
        if (result.count(Outcome::otherProgram) > 0 || result.count(Outcome::leftGroup) > 0) refresh(true);
        showToast(groupOutcomeText(name, result), ProcessOutcomeText::positive(result));
    });
}

void SystemInspectorViewModel::purgeInactiveMemory() {
    if (m_isPurgingMemory) return;
    // Raised before the request, so a second call is turned away until the answer arrives. Success
    // and failure both lower it.
    m_isPurgingMemory = true;
    emit isPurgingMemoryChanged();
    m_services.purge([this, gate = m_gate](bool ok, const QString& reason) {
        if (!gate->isOpen()) return;
        m_isPurgingMemory = false;
        emit isPurgingMemoryChanged();
        // Nothing runs when the purge is refused, so saying a request was started
        // would report a failure as success: the reason is shown instead.
        showToast(ok ? tr("已成功释放未活跃内存")
                           : (reason.isEmpty() ? tr("未能释放未活跃内存") : tr("未能释放未活跃内存：%1").arg(reason)),
                        ok);
    });
}

// Every call starts its own timer, even when the toast is unchanged, and no earlier timer is
// cancelled.
void SystemInspectorViewModel::showToast(const QString& text, bool positive) {
    if (m_toastMessage != text || m_toastPositive != positive) {
        m_toastMessage = text;
        m_toastPositive = positive;
        emit toastMessageChanged();
    }
    m_services.schedule(this, toastLifetime, [this, text] {
        // The captured text tells a timer whether its toast is still up. With A shown at 0 ms and
        // B at 1000 ms, A's timer at 2500 ms finds B and leaves it, and B's own timer clears it at
        // 3500 ms. A toast already cleared also compares unequal.
        if (m_toastMessage != text) return;
        m_toastMessage.reset();
        emit toastMessageChanged();
    });
}

}  // namespace ZelkorPro
