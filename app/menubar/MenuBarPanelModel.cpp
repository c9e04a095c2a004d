/*
 * Turns the controller's system, sensor and traffic readings into the figures and row lists of the
 * tray panel, and carries a request to end processes from the row to the banner. refresh() builds
 * everything in locals, stores it and signals only what changed; its group and neural-engine rows
 * come from m_drawn, which index() fills at once or through the worker. Each refresh also keeps
 * the groups and processes behind the rows in m_shownGroups and m_shownProcesses, and termination
 * requests look their targets up there, so they act on what was displayed. A request passes ask(),
 * waits in m_pending until confirmTermination(), and ends in report(), which may put a force
 * question back into m_pending. Worker code reaches the model only through m_gate.
 */
#include "MenuBarPanelModel.hpp"

#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "MenuBarController.hpp"
#include "MonitorKit/ANEClientLabel.hpp"
#include "MonitorKit/ProcessActions.hpp"
#include "OutsideText.hpp"
#include "PopoverFormat.hpp"
#include "ProcessActionService.hpp"
#include "ProcessOutcomeText.hpp"
#include "ProcessText.hpp"
#include "BaseKit/WorkerPool.hpp"
#include "SensorMonitorModel.hpp"
#include "SystemMonitorModel.hpp"
#include "Platform/OwnProcess.hpp"

namespace ZelkorPro {

namespace {

constexpr int statusClearMs = 2200;
// Used for the text of anePowerLine() alone: the section's fraction comes from the reported
// utilization, not from watts divided by this peak.
constexpr double anePeakWatts = 8.0;

// QString::number writes the "C" locale's point whatever LC_NUMERIC says, as every
// other figure of the panel does; printf would write "0,42" under de_DE.
QString watts(double value, int decimals) {
    return QString::number(value, 'f', decimals) + QStringLiteral(" W");
}

}  // namespace

MenuBarPanelModel::MenuBarPanelModel(QObject* parent)
    : MenuBarPanelModel(
          [](const MonitorKit::ShownProcess& shown, bool force, std::function<void(MonitorKit::Termination)> done) {
              ProcessActionService::shared().terminate(shown, force, std::move(done));
          },
          static_cast<int>(Platform::ownProcessId()), parent) {}

// hardware_concurrency() may return 0 when the count is unknown, so the core count is held at 1 or
// more before it is used for the CPU shares.
MenuBarPanelModel::MenuBarPanelModel(Terminator terminator, int ownPid, QObject* parent)
    : QObject(parent),
      m_terminator(std::move(terminator)),
      m_ownPid(ownPid),
      m_logicalCores(std::max(1, static_cast<int>(std::thread::hardware_concurrency()))),
      m_queue(SerialTaskQueue::make(BaseKit::WorkerPool::shared())) {}

MenuBarPanelModel::~MenuBarPanelModel() {
    // Closed before anything else goes: answers to confirmTermination() can arrive after the model
    // is gone, and they test this gate before they touch it.
    m_gate->close();
    // The last share of a snapshot of every process is let go on the worker.
    if (m_drawn) m_queue->post([old = std::move(m_drawn)]() mutable { old.reset(); });
}

// Static and free of member access, so the same code can run on the GUI thread for a small
// snapshot and on the worker for a large one.
std::shared_ptr<const MenuBarPanelModel::Drawn> MenuBarPanelModel::drawnOf(
    std::shared_ptr<const MonitorKit::SensorSnapshot> snapshot, std::uint64_t request) {
    auto drawn = std::make_shared<Drawn>();
    drawn->byCpu = PopoverFormat::topGroups(snapshot->processGroups, false);
    drawn->byMemory = PopoverFormat::topGroups(snapshot->processGroups, true);
    drawn->sampled = RankedGroups::Sampled::of(snapshot);
    // Moved only now, since the three steps above still read through the pointer.
    drawn->snapshot = std::move(snapshot);
    drawn->request = request;
    return drawn;
}

void MenuBarPanelModel::index(const std::shared_ptr<const MonitorKit::SensorSnapshot>& sensor) {
    // Snapshots are told apart by pointer, so the many refreshes between two samples cost nothing
    // here. It also ends the round trip: the worker's answer calls refresh(), which comes back
    // with the same snapshot and stops at this test.
    if (m_drawn && m_drawn->snapshot == sensor) return;
    if (m_indexing == sensor) return;  // asked already
    // Numbered on the GUI thread before the path is chosen, so the numbers follow the order of
    // asking even when the answers do not.
    const std::uint64_t request = ++m_requests;
    // A snapshot of a few hundred groups is drawn in this step: the trip to the worker
    // would cost more, and its rows stand at once.
    bool small = sensor->processGroups.size() <= RankedGroups::rankedInPlace;
    // A few groups can still hold very many processes, and the index by pid covers the processes,
    // so both counts have to be low. The members are added up only once the group count has
    // passed.
    if (small) {
        std::size_t members = 0;
        for (const auto& group : sensor->processGroups) members += group.members.size();
        small = members <= RankedGroups::membersInPlace;
    }
    if (small) {
        // A snapshot still on the worker is no longer awaited. Say it was request 4 and this one
        // is 5: when the answer to 4 arrives, take() finds 5 already drawn and drops it.
        m_indexing.reset();
        take(drawnOf(sensor, request));
        return;
    }
    // Marked before the work is posted, so that further refreshes with this snapshot do not queue
    // it again.
    m_indexing = sensor;
    // Captures the gate and the snapshot but not the model, which may be destroyed while the
    // worker is still busy.
    m_queue->post([gate = m_gate, sensor, request] {
        auto drawn = drawnOf(sensor, request);
        gate->post([drawn = std::move(drawn)](MenuBarPanelModel& self) mutable {
            // Cleared only if this snapshot is still the one awaited; a newer one may have been
            // posted meanwhile and must stay marked.
            if (self.m_indexing == drawn->snapshot) self.m_indexing.reset();
            self.take(std::move(drawn));
            // With the panel closed the answer is just kept in m_drawn; opening the panel
            // refreshes and picks it up.
            if (self.m_controller && self.m_controller->popoverOpen()) self.refresh();
        });
    });
}

void MenuBarPanelModel::take(std::shared_ptr<const Drawn> drawn) {
    // An answer older than the one drawn (a small snapshot drawn at once meanwhile) is dropped.
    if (m_drawn && m_drawn->request > drawn->request) {
        m_queue->post([old = std::move(drawn)]() mutable { old.reset(); });
        return;
    }
    // The old snapshot may hold every process of the machine, so releasing its last share here
    // would stall the GUI thread.
    if (m_drawn) m_queue->post([old = std::move(m_drawn)]() mutable { old.reset(); });
    m_drawn = std::move(drawn);
}

void MenuBarPanelModel::setController(MenuBarController* controller) {
    if (m_controller == controller) return;
    // Without this the former controller's monitor, sensors and ticks would go on triggering
    // refreshes of this model.
    for (const auto& connection : m_connections) disconnect(connection);
    m_connections.clear();
    m_controller = controller;
    if (controller) {
        // A hidden panel keeps its window and this model: its lists are rebuilt only
        // while it is shown, and once when it opens.
        auto update = [this] {
            if (m_controller && m_controller->popoverOpen()) refresh();
        };
        m_connections.push_back(connect(controller->monitor(), &SystemMonitorModel::snapshotChanged, this, update));
        m_connections.push_back(connect(controller->sensors(), &SensorMonitorModel::snapshotChanged, this, update));
        m_connections.push_back(connect(controller, &MenuBarController::networkProcessesChanged, this, update));
        m_connections.push_back(connect(controller, &MenuBarController::ticked, this, update));
        m_connections.push_back(connect(controller, &MenuBarController::popoverOpenChanged, this, update));
        // setSelectedDomain() reports a section only when it changes, so a newly attached
        // controller has to be told the current one here.
        controller->setTrafficShown(m_selectedDomain == QStringLiteral("network"));
    }
    // Runs whether or not the panel is open, and for a null controller too, where it resets the
    // figures to zero and empties the lists. It comes before the signal so that handlers of
    // controllerChanged already read the new state.
    refresh();
    emit controllerChanged();
}

void MenuBarPanelModel::setSelectedDomain(const QString& domain) {
    if (m_selectedDomain == domain) return;
    m_selectedDomain = domain;
    // The traffic rows are drawn only in the network section, open.
    if (m_controller) m_controller->setTrafficShown(domain == QStringLiteral("network"));
    emit selectedDomainChanged();
}

void MenuBarPanelModel::toggle(const QString& domain) {
    setSelectedDomain(m_selectedDomain == domain ? QString() : domain);
}

void MenuBarPanelModel::postStatus(const QString& text) {
    if (m_statusMessage != text) {
        m_statusMessage = text;
        emit statusMessageChanged();
    }
    // Passing the model as context drops the callback if the model is destroyed before the delay
    // ends.
    QTimer::singleShot(statusClearMs, this, [this, text] {
        // A newer message is left alone; this timer only clears its own text.
        if (m_statusMessage != text) return;
        m_statusMessage.clear();
        emit statusMessageChanged();
    });
}

QString MenuBarPanelModel::cpuPercent() const { return PopoverFormat::percent(m_cpuFraction); }
QString MenuBarPanelModel::memoryPercent() const { return PopoverFormat::percent(m_memoryFraction); }
QString MenuBarPanelModel::downloadText() const { return QStringLiteral("↓ ") + PopoverFormat::formatByteRate(m_download); }
QString MenuBarPanelModel::uploadText() const { return QStringLiteral("↑ ") + PopoverFormat::formatByteRate(m_upload); }
QString MenuBarPanelModel::anePercent() const { return PopoverFormat::percent(m_aneFraction); }
QString MenuBarPanelModel::anePower() const {
    // The negated form also returns empty text for NaN, which a plain test for <= 0 would let
    // through.
    if (!(m_anePowerWatts > 0)) return {};
    return watts(m_anePowerWatts, 2);
}
QString MenuBarPanelModel::anePowerLine() const {
    // A power figure the accelerator does not report is left out, not drawn as 0 W.
    if (!m_anePowerKnown) return {};
    return watts(m_anePowerWatts, 2) + QStringLiteral(" / ") + watts(anePeakWatts, 1) + QLatin1Char(' ') +
           tr("额定峰值");
}

// Two text forms go into a row: key() for the fields that identify something, shown() for the name
// people read. The id must keep the form that requestGroupTermination() compares against, or a
// click would no longer find its group.
QVariantList MenuBarPanelModel::groupRows(const std::vector<MonitorKit::ProcessGroup>& groups,
                                          bool byMemory) const {
    QVariantList rows;
    for (const auto& group : groups) {
        // The path is that of the first member; a group without members gets an empty one, as
        // front() on an empty vector is undefined.
        const QString path = group.members.empty() ? QString() : OutsideText::key(group.members.front().path);
        rows.append(QVariantMap{
            {QStringLiteral("id"), OutsideText::key(group.id)},
            {QStringLiteral("name"), OutsideText::shown(group.name)},
            {QStringLiteral("bundlePath"), OutsideText::key(group.bundlePath)},
            {QStringLiteral("applicationId"), OutsideText::key(group.applicationId)},
            {QStringLiteral("path"), path},
            {QStringLiteral("processCount"), QVariant::fromValue(group.processCount)},
            {QStringLiteral("canEnd"), group.canEnd()},
            {QStringLiteral("valueText"),
             byMemory            ? ProcessText::bytes(static_cast<double>(group.footprintBytes))
             : group.cpuMeasured ? PopoverFormat::cpuShare(group.cpuFraction, m_logicalCores)
                                 : QStringLiteral("—")},
        });
    }
    return rows;
}

// The locals start at their empty values, so a reading that has gone away clears its old figure
// instead of leaving it on display.
void MenuBarPanelModel::refresh() {
    QString hottest;
    double cpu = 0;
    double memory = 0;
    QString used;
    double download = 0;
    double upload = 0;
    bool anePresent = false;
    double ane = 0;
    double anePowerWatts = 0;
    bool anePowerKnown = false;
    QVariantList cpuGroups;
    QVariantList memoryGroups;
    QVariantList networkRows;
    QVariantList aneClients;
    std::vector<MonitorKit::ProcessGroup> shown;
    std::vector<MonitorKit::ShownProcess> shownProcesses;

    if (m_controller) {
        if (const auto& system = m_controller->monitor()->current()) {
            if (system->cpuValue()) cpu = system->cpuValue()->overallUsage;
            if (const auto& mem = system->memoryValue()) {
                // A total of 0 would divide by zero and gives 0 instead; 12 GB used of 16 GB gives
                // 0.75.
                memory = mem->total == 0 ? 0.0 : static_cast<double>(mem->used) / static_cast<double>(mem->total);
                used = ProcessText::bytes(static_cast<double>(mem->used));
            }
        }
        const auto& sensor = m_controller->sensors()->current();
        // Has to run before m_drawn is read below: for a small snapshot it replaces m_drawn within
        // this call, and a raw pointer taken earlier could be left dangling.
        if (sensor) index(sensor);
        if (sensor) {
            if (auto reading = sensor->hottest()) hottest = PopoverFormat::temperature(reading->celsius);
            if (sensor->ane && sensor->ane->isAvailable) {
                anePresent = true;
                // The reading is in percent and the panel wants a fraction, so 35 becomes 0.35; a
                // missing value counts as 0.
                ane = sensor->ane->utilizationPercent.value_or(0) / 100;
                anePowerWatts = sensor->ane->powerWatts.value_or(0);
                // Kept apart from the watts, where missing and 0 look alike: a reported 0 gives
                // the line "0.00 W / 8.0 W", a missing one gives no line.
                anePowerKnown = sensor->ane->powerWatts.has_value();
            }
            // The rows come from the snapshot last drawn, looked up in its index: the
            // clients' pins from the same sample as their labels, the top groups as
            // ordered with it.
            const Drawn* drawn = m_drawn.get();
            // While the worker is still busy with the newest sample, the figures above already
            // come from it and these rows from the one before. The conditional yields a temporary,
            // which the const reference keeps alive through the loop.
            const auto& clientsOf = drawn ? drawn->snapshot->ane : std::optional<MonitorKit::ANEReading>{};
            if (drawn && clientsOf && clientsOf->isAvailable) {
                for (const auto& label : clientsOf->activeClients) {
                    const QString text = QString::fromStdString(label);
                    const auto parsed = MonitorKit::parseANEClientLabel(label);
                    // The start time comes from the same sample as the label, so the
                    // row names one process lifetime.
                    std::uint64_t start = 0;
                    if (parsed.pid)
                        if (const auto* member = drawn->sampled->member(*parsed.pid)) {
                            // Row and remembered process take pid and start time from the same
                            // member, so requestProcessTermination() can match them again. Without
                            // a member the start stays 0 and ask() refuses the row.
                            start = member->startTicks;
                            shownProcesses.push_back(MonitorKit::ShownProcess::of(*member));
                        }
                    aneClients.append(QVariantMap{{QStringLiteral("label"), text},
                                                  {QStringLiteral("name"), OutsideText::shown(QString::fromStdString(parsed.name))},
                                                  {QStringLiteral("pid"), parsed.pid.value_or(0)},
                                                  {QStringLiteral("startTicks"), QVariant::fromValue(qint64(start))}});
                }
            }
            if (drawn) {
                cpuGroups = groupRows(drawn->byCpu, false);
                memoryGroups = groupRows(drawn->byMemory, true);
                // Both lists go into one vector for the lookup by id. A group that ranks in both
                // appears twice, and the first copy found will do, as both stem from the same
                // snapshot.
                shown = drawn->byCpu;
                shown.insert(shown.end(), drawn->byMemory.begin(), drawn->byMemory.end());
            }
        }
        // The sampled name where the drawn snapshot has the process: the start time tells
        // the sampled process from a newcomer under its pid.
        const auto sampledNameOf = [&](const MonitorKit::ProcessNetworkItem& item) {
            const auto* member = m_drawn ? m_drawn->sampled->member(item.pid) : nullptr;
            return member && item.startTicks != 0 && member->startTicks == item.startTicks ? member->name : item.name;
        };
        const auto readings = m_controller->statusValues();
        double processDown = 0;
        double processUp = 0;
        for (const auto& item : m_controller->networkProcesses()) {
            processDown += item.downloadRate;
            processUp += item.uploadRate;
        }
        // The larger of the measured total and the sum over the processes is taken, so the header
        // does not fall below the rows under it: 900 B/s measured against 1200 B/s summed shows
        // 1200. The sum covers the whole list, not just the top rows.
        download = std::max(readings.downloadBytesPerSecond.value_or(0), processDown);
        upload = std::max(readings.uploadBytesPerSecond.value_or(0), processUp);
        for (const auto& item : PopoverFormat::topTraffic(m_controller->networkProcesses())) {
            // Strictly above, so exactly 512 bytes per second is still hidden. Both directions can
            // be hidden at once; the row then keeps its total.
            const bool showDown = item.downloadRate > 512;
            const bool showUp = item.uploadRate > 512;
            shownProcesses.push_back(item.shown());
            networkRows.append(QVariantMap{
                {QStringLiteral("pid"), item.pid},
                {QStringLiteral("startTicks"), QVariant::fromValue(qint64(item.startTicks))},
                {QStringLiteral("name"),
                 OutsideText::shown(sampledNameOf(item))},
                {QStringLiteral("bundlePath"), OutsideText::key(item.bundlePath)},
                {QStringLiteral("showDown"), showDown},
                {QStringLiteral("showUp"), showUp},
                {QStringLiteral("downText"),
                 QStringLiteral("↓") + PopoverFormat::formatByteRate(item.downloadRate)},
                {QStringLiteral("upText"),
                 QStringLiteral("↑") + PopoverFormat::formatByteRate(item.uploadRate)},
                {QStringLiteral("totalText"), ProcessText::bytes(static_cast<double>(item.totalBytes()))},
            });
        }
    }

    // Must be worked out before the assignments below, which overwrite the old values it compares
    // with.
    const bool figures = hottest != m_hottest || cpu != m_cpuFraction || memory != m_memoryFraction ||
                         used != m_memoryUsed || download != m_download || upload != m_upload ||
                         ane != m_aneFraction || anePowerWatts != m_anePowerWatts ||
                         anePowerKnown != m_anePowerKnown || anePresent != m_anePresent;
    m_anePresent = anePresent;
    m_hottest = hottest;
    m_cpuFraction = cpu;
    m_memoryFraction = memory;
    m_memoryUsed = used;
    m_download = download;
    m_upload = upload;
    m_aneFraction = ane;
    m_anePowerWatts = anePowerWatts;
    m_anePowerKnown = anePowerKnown;
    if (figures) emit figuresChanged();

    // Stored before the early return below: the rows can look the same while the members behind a
    // group have changed, and a termination must use the members of the snapshot drawn last.
    m_shownGroups = std::move(shown);
    m_shownProcesses = std::move(shownProcesses);
    const bool lists = cpuGroups != m_cpuGroups || memoryGroups != m_memoryGroups || networkRows != m_networkRows ||
                       aneClients != m_aneClients;
    // Identical rows send no signal, so views bound to the lists are not rebuilt on each tick.
    if (!lists) return;
    m_cpuGroups = std::move(cpuGroups);
    m_memoryGroups = std::move(memoryGroups);
    m_networkRows = std::move(networkRows);
    m_aneClients = std::move(aneClients);
    emit listsChanged();
}

void MenuBarPanelModel::ask(Pending pending) {
    // Never init, the idle task or this application itself.
    const auto refused = [this](const auto& target) { return target.pid < 2 || target.pid == m_ownPid; };
    if (pending.single && !pending.targets.empty() && refused(pending.targets.front())) {
        // An older question is withdrawn along with the refusal, so that a confirm meant for this
        // row cannot end another process.
        cancelTermination();
        postStatus(ProcessOutcomeText::single(MonitorKit::TerminationOutcome::refused, pending.name,
                                              pending.targets.front().pid, pending.force));
        return;
    }
    // In a group the refused processes are dropped without a message and the rest is still asked
    // about; if nothing is left, any open question is withdrawn as well.
    std::erase_if(pending.targets, refused);
    if (pending.targets.empty()) {
        cancelTermination();
        return;
    }
    // A row without the start time of its sample cannot tell its process from a
    // newcomer under the same pid: nothing is asked and nothing will be sent.
    if (pending.single && pending.targets.front().startTicks == 0) {
        cancelTermination();
        postStatus(ProcessOutcomeText::single(MonitorKit::TerminationOutcome::unpinned, pending.name,
                                              pending.targets.front().pid, pending.force));
        return;
    }
    // Replaces a question that is still open; there is one pending confirmation at a time.
    m_pending = std::move(pending);
    emit confirmationChanged();
}

void MenuBarPanelModel::requestGroupTermination(const QString& id, const QString& rawName) {
    const QString displayName = OutsideText::shown(rawName);
    // The targets come from the groups as last drawn, while the name passed in serves the wording
    // only. An id that has left the lists since the click, or a group that may not be ended, is
    // ignored and leaves any open question as it is.
    const auto found = std::find_if(m_shownGroups.begin(), m_shownGroups.end(),
                                    [&](const auto& group) { return OutsideText::key(group.id) == id; });
    if (found == m_shownGroups.end() || found->members.empty() || !found->canEnd()) return;
    Pending pending;
    pending.name = displayName;
    for (const auto& member : found->members) pending.targets.push_back(MonitorKit::ShownProcess::of(member));
    // tr() fills %n from its count argument and picks the plural form; arg() then puts the name in
    // for %1.
    pending.question = found->members.size() > 1
                           ? tr("结束“%1”的 %n 个进程？", nullptr, static_cast<int>(found->members.size()))
                                 .arg(OutsideText::inSentence(displayName))
                           : tr("结束“%1”？").arg(OutsideText::inSentence(displayName));
    ask(std::move(pending));
}

void MenuBarPanelModel::requestProcessTermination(int pid, qint64 startTicks, const QString& rawName,
                                                  bool refreshesTraffic) {
    const QString name = OutsideText::shown(rawName);
    Pending pending;
    pending.name = name;
    pending.single = true;
    pending.refreshesTraffic = refreshesTraffic;
    // Negative values become 0 before the cast. Otherwise -1 would wrap to 18446744073709551615
    // and pass the test for 0 in ask() as if it were a real start time.
    const auto start = static_cast<std::uint64_t>(std::max<qint64>(startTicks, 0));
    // The program the row showed, not one read now: a row without it sends nothing.
    MonitorKit::ShownProcess target{pid, start, {}, std::nullopt};
    // The loop runs on after a match, so the last one wins: for a process in both lists that is
    // the traffic row, which refresh() adds after the neural-engine clients.
    for (const auto& process : m_shownProcesses)
        if (process.pid == pid && process.startTicks == start) target = process;
    pending.targets.push_back(std::move(target));
    pending.question = tr("结束“%1”(PID %2)？").arg(OutsideText::inSentence(name)).arg(pid);
    ask(std::move(pending));
}

void MenuBarPanelModel::cancelTermination() {
    if (!m_pending) return;
    m_pending.reset();
    emit confirmationChanged();
}

void MenuBarPanelModel::confirmTermination() {
    if (!m_pending) return;
    const Pending pending = *m_pending;
    // Cleared before anything is sent, so a second confirm finds nothing to send. Clearing it
    // after the loop could wipe the force question, which report() stores here if the answers come
    // back at once.
    m_pending.reset();
    emit confirmationChanged();

    struct Tally {
        std::size_t left = 0;
        MonitorKit::GroupTermination result;
    };
    // Shared by the callbacks, as this function may have returned long before they run. Plain
    // counters are enough because the answers arrive on the GUI thread.
    auto tally = std::make_shared<Tally>();
    // Set to the full count before the first send: with three targets that answer at once it goes
    // 2, 1, 0, and the report comes after the third, not after each.
    tally->left = pending.targets.size();
    tally->result.outcomes.resize(pending.targets.size());
    for (std::size_t i = 0; i < pending.targets.size(); ++i) {
        const auto& target = pending.targets[i];
        tally->result.outcomes[i].first = target.pid;
        // Each callback writes to its own index, so the outcomes keep the order of the targets
        // whatever order the answers come in; report() relies on that to pair them.
        m_terminator(target, pending.force,
                     [this, gate = m_gate, tally, pending, i](const MonitorKit::Termination& answer) {
                         if (!gate->isOpen()) return;
                         tally->result.outcomes[i].second = answer.outcome;
                         if (answer.outcome == MonitorKit::TerminationOutcome::otherProgram)
                             tally->result.nowRuns.emplace_back(pending.targets[i].pid, answer.nowRuns);
                         // Every target has to answer once, whatever its outcome, since the banner
                         // waits for the last one.
                         if (--tally->left > 0) return;
                         report(pending, tally->result);
                     });
    }
}

void MenuBarPanelModel::report(const Pending& pending, const MonitorKit::GroupTermination& result) {
    using MonitorKit::TerminationOutcome;
    const bool anyEnded = std::any_of(result.outcomes.begin(), result.outcomes.end(),
                                      [](const auto& entry) { return MonitorKit::ended(entry.second); });
    // A row that showed a program its process no longer runs is read again too.
    const bool otherProgram = result.count(TerminationOutcome::otherProgram) > 0 ||
                              result.count(TerminationOutcome::leftGroup) > 0;
    if ((anyEnded || otherProgram) && pending.refreshesTraffic && m_controller) m_controller->refreshNetworkProcesses();
    // Brings the one entry of the group result back into the form the wording for a single process
    // takes, with the program now running under the pid if one was noted.
    const auto singleResult = [&] {
        MonitorKit::Termination one{result.outcomes.front().second, {}};
        if (!result.nowRuns.empty()) one.nowRuns = result.nowRuns.front().second;
        return one;
    };
    postStatus(pending.single && result.outcomes.size() == 1
                   ? ProcessOutcomeText::single(singleResult(), pending.name, result.outcomes.front().first,
                                                pending.force)
                   : ProcessOutcomeText::group(pending.name, result));
    // A forced attempt is the last step: whatever it leaves running is told in the banner but not
    // asked about again.
    if (pending.force) return;
    // What outlived the request is offered the force quit, still pinned to the
    // start times the rows showed.
    Pending force = pending;
    force.force = true;
    force.targets.clear();
    // Outcomes and targets share their indices. If 2 of 5 processes are still running, only those
    // 2 are carried over and the question names 2.
    for (std::size_t i = 0; i < result.outcomes.size(); ++i)
        if (result.outcomes[i].second == TerminationOutcome::stillRunning) force.targets.push_back(pending.targets[i]);
    if (force.targets.empty()) return;
    force.question = pending.single ? tr("“%1”(PID %2) 仍在运行，强制退出？未保存的内容会丢失。")
                                          .arg(OutsideText::inSentence(pending.name))
                                          .arg(force.targets.front().pid)
                                    : tr("“%1”仍有 %n 个进程在运行，强制退出？未保存的内容会丢失。", nullptr,
                                         static_cast<int>(force.targets.size()))
                                          .arg(OutsideText::inSentence(pending.name));
    // Stored directly instead of through ask(), since these targets already passed its checks the
    // first time.
    m_pending = std::move(force);
    emit confirmationChanged();
}

// The number is written as plain digits without group separators, so it can be pasted into a
// command line as it is.
void MenuBarPanelModel::copyPid(int pid) {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::number(pid));
}

}  // namespace ZelkorPro
