/*
 * Turns what the user picks on a table row, in the detail panel or among the quick actions into a
 * question, and the confirmed answer into a call on the model. A menu entry carries an action
 * string, which rowAction reads back together with the row's key. Ending a process or freeing a
 * port goes through askGroup, askPid or askPort, which fill a Pending and store it with
 * setPending; nothing is ended before confirmTermination runs. One question is held at a time, so
 * a new one replaces the last. Copying and revealing happen at once, without a question.
 */
#include "SystemInspectorScreen.hpp"

#include <QCoreApplication>
#include <algorithm>

#include "OutsideText.hpp"
#include "PathActions.hpp"

namespace ZelkorPro {

using MonitorKit::ProcessGroup;
using MonitorKit::ProcessNetworkItem;
using MonitorKit::ProcessSort;

// Builds the menu from the present data, so a key that matches nothing gives an empty list. A
// network process 812 with a bundle path and ports 80 and 443 gets terminate, forceQuit,
// releasePort:80, releasePort:443, reveal, copyPid, copyPort:80 and copyPort:443, in that order.
// These strings must stay in step with the ones rowAction compares.
QVariantList SystemInspectorScreen::rowMenu(const QString& key) const {
    QVariantList items;
    auto add = [&](const QString& title, const QString& action, bool destructive = false) {
        items.append(QVariantMap{{"title", title}, {"action", action}, {"destructive", destructive}});
    };
    switch (m_model->selectedDomain()) {
        case InspectorDomain::network: {
            for (const auto& row : m_model->networkProcesses()) {
                if (QString::number(row.pid) != key) continue;
                add(tr("终止进程 (PID %1)").arg(row.pid), QStringLiteral("terminate"), true);
                add(tr("强制退出 (PID %1)").arg(row.pid), QStringLiteral("forceQuit"), true);
                for (auto port : row.listeningPorts)
                    add(tr("释放端口 :%1").arg(port), QStringLiteral("releasePort:%1").arg(port), true);
                if (row.bundlePath) add(tr("在访达中显示"), QStringLiteral("reveal"));
                add(tr("拷贝 PID"), QStringLiteral("copyPid"));
                for (auto port : row.listeningPorts)
                    add(tr("拷贝端口 :%1").arg(port), QStringLiteral("copyPort:%1").arg(port));
                break;
            }
            break;
        }
        // Rows of these two domains get no menu entries, yet rowAction still handles `button` for
        // both.
        case InspectorDomain::ane: break;
        case InspectorDomain::gpu: break;
        case InspectorDomain::memory:
        case InspectorDomain::cpu: {
            const ProcessGroup* group = sampledGroup(key);
            if (!group) break;
            const bool cpu = m_model->selectedDomain() == InspectorDomain::cpu;
            // The same test decides in groupRow between a button and a dash, and askGroup repeats
            // it, so menu, table and question agree on what can be ended.
            if (group->canEnd()) {
                add(tr("终止进程"), QStringLiteral("terminate"), true);
                add(tr("强制退出"), QStringLiteral("forceQuit"), true);
            }
            if (group->bundlePath) add(tr("在访达中显示"), QStringLiteral("reveal"));
            if (!cpu && group->primaryPID()) add(tr("拷贝 PID"), QStringLiteral("copyPid"));
            break;
        }
    }
    return items;
}

void SystemInspectorScreen::rowAction(const QString& key, const QString& action) {
    const bool force = action == QStringLiteral("forceQuit");
    // A forced quit is also a termination: `terminate` picks the branch and `force` the manner.
    // The action `button` ends without force.
    const bool terminate = force || action == QStringLiteral("terminate") || action == QStringLiteral("button");
    switch (m_model->selectedDomain()) {
        case InspectorDomain::network: {
            // The pid comes from the typed row, never from the texts shown.
            const ProcessNetworkItem* found = nullptr;
            for (const auto& row : m_model->networkProcesses())
                if (QString::number(row.pid) == key) found = &row;
            if (!found) return;
            // Copied because the ask functions emit a signal, and a handler that refreshes the
            // model's list would leave a pointer into it dangling.
            const ProcessNetworkItem row = *found;
            if (terminate)
                askPid(row.shown(), OutsideText::shown(nameOf(row)), force);
            else if (action.startsWith(QStringLiteral("releasePort:"))) {
                // The prefix is 12 characters long, so `releasePort:8080` leaves 8080.
                const auto port = action.mid(12).toLongLong();
                // Pid and port must both match a present listening entry, so a port the process
                // has closed in the meantime raises no question.
                for (const auto& item : m_model->listeningPorts())
                    if (item.pid == row.pid && item.port == port)
                        return askPort(item, OutsideText::shown(nameOf(row)));
            } else if (action == QStringLiteral("reveal") && row.bundlePath)
                PathActions::reveal(OutsideText::key(row.bundlePath));
            else if (action == QStringLiteral("copyPid")) PathActions::copyPath(QString::number(row.pid));
            else if (action.startsWith(QStringLiteral("copyPort:"))) {
                const auto port = action.mid(9).toLongLong();
                // The number came in as text, so it is copied only if the row still lists that
                // port.
                if (std::find(row.listeningPorts.begin(), row.listeningPorts.end(), port) != row.listeningPorts.end())
                    PathActions::copyPath(QString::number(port));
            }
            return;
        }
        case InspectorDomain::ane: {
            // An item without a pid is passed over, in line with aneRow, which gives it no button.
            for (const auto& item : aneRows())
                if (item.id == key && item.pid && terminate) askPid(shownOf(*item.pid), item.name, force);
            return;
        }
        default: {
            // The group as the row drawn from it showed it: its members as that sample saw them.
            const ProcessGroup* group = sampledGroup(key);
            if (!group) return;
            const ProcessGroup copy = *group;
            if (terminate) askGroup(copy, force);
            else if (action == QStringLiteral("reveal") && copy.bundlePath)
                PathActions::reveal(OutsideText::key(copy.bundlePath));
            else if (action == QStringLiteral("copyPid") && copy.primaryPID())
                PathActions::copyPath(QString::number(*copy.primaryPID()));
            return;
        }
    }
}

// Asks about the group rebuildDetail holds, which is the one the panel shows, and always with
// force.
void SystemInspectorScreen::terminateDetail() {
    if (m_detail) askGroup(*m_detail, true);
}

// A quick target carries a group, a pid or neither; with neither, as for a neural engine item
// without a process, nothing is asked.
void SystemInspectorScreen::quickTerminate() {
    if (!m_quick) return;
    if (m_quick->group) askGroup(*m_quick->group, false);
    else if (m_quick->pid) askPid(m_quick->shown, m_quick->name, false);
}

void SystemInspectorScreen::askGroup(const ProcessGroup& group, bool force) {
    if (!group.canEnd()) return;
    // Only members above pid 1 count towards the number in the sentence: members 1, 400 and 401
    // give 2. The group itself goes into the Pending whole.
    const auto count = static_cast<int>(
        std::count_if(group.members.begin(), group.members.end(), [](const auto& member) { return member.pid > 1; }));
    Pending pending;
    pending.name = displayName(group);
    pending.group = group;
    pending.force = force;
    pending.title =
        (force ? tr("强制退出“%1”？") : tr("终止“%1”？")).arg(OutsideText::inSentence(pending.name));
    pending.text = force ? tr("%n 个进程将被立即结束，未保存的内容会丢失。", nullptr, count)
                         : tr("将请求 %n 个进程退出，未保存的内容可能会丢失。", nullptr, count);
    pending.action = force ? tr("强制退出") : tr("终止");
    setPending(std::move(pending));
}

void SystemInspectorScreen::askPid(const MonitorKit::ShownProcess& shown, const QString& rawName, bool force) {
    const QString name = OutsideText::shown(rawName);
    const std::int32_t pid = shown.pid;
    Pending pending;
    // Group and port stay unset, which is how confirmTermination tells a single process from the
    // other two kinds.
    pending.shown = shown;
    pending.name = name;
    pending.force = force;
    pending.title = (force ? tr("强制退出“%1”(PID %2)？") : tr("终止“%1”(PID %2)？"))
                        .arg(OutsideText::inSentence(name))
                        .arg(pid);
    pending.text = force ? tr("%n 个进程将被立即结束，未保存的内容会丢失。", nullptr, 1)
                         : tr("将请求 %n 个进程退出，未保存的内容可能会丢失。", nullptr, 1);
    pending.action = force ? tr("强制退出") : tr("终止");
    setPending(std::move(pending));
}

// Asks about all processes listening on the port, not just the one whose row was used. `holders`,
// when given, takes the place of the model's present list.
void SystemInspectorScreen::askPort(const MonitorKit::ListeningPortItem& port, const QString& rawName,
                                    bool force, const std::vector<MonitorKit::ListeningPortItem>* holders) {
    const QString name = OutsideText::shown(rawName);
    Pending pending;
    pending.shown = port.shown();
    pending.name = name;
    pending.port = port.port;
    pending.force = force;
    // Every process listening on the port holds it, each named with its pid (the
    // workers of a pre-forked server share the master's socket).
    QStringList named;
    for (const auto& item : holders ? *holders : m_model->listeningPorts()) {
        if (item.port != port.port) continue;
        // A process may appear in several entries for one port. Each entry is kept as a holder,
        // but its name is listed once: two entries of pid 500 on port 8080 give two holders, one
        // name and the singular sentence.
        const bool seen = std::any_of(pending.holders.begin(), pending.holders.end(),
                                      [&](const auto& held) { return held.pid == item.pid; });
        pending.holders.push_back(item);
        if (!seen) named.append(tr("%1 (PID %2)").arg(OutsideText::inSentence(item.command)).arg(item.pid));
    }
    // With no matching entry in the list, the port's own entry is used, so there is always at
    // least one holder and `named.front()` below is valid.
    if (pending.holders.empty()) {
        pending.holders.push_back(port);
        named.append(tr("%1 (PID %2)").arg(OutsideText::inSentence(name)).arg(port.pid));
    }
    // The forced wording says the processes did not answer a request to quit, so it fits only
    // after such a request.
    if (force) {
        pending.title = tr("强制释放端口 :%1？").arg(port.port);
        pending.text =
            named.size() == 1
                ? tr("监听该端口的 %1 没有响应退出请求，将被立即结束，未保存的内容会丢失。")
                      .arg(named.front())
                : tr("监听该端口的 %n 个进程没有响应退出请求，将被立即结束：%1。未保存的内容会丢失。", nullptr,
                     static_cast<int>(named.size()))
                      .arg(named.join(tr("、")));
        pending.action = tr("强制退出");
    } else {
        pending.title = tr("释放端口 :%1？").arg(port.port);
        pending.text = named.size() == 1
                           ? tr("监听该端口的 %1 将被请求退出，未保存的内容可能会丢失。").arg(named.front())
                           : tr("监听该端口的 %n 个进程将被请求退出：%1。未保存的内容可能会丢失。", nullptr,
                                static_cast<int>(named.size()))
                                 .arg(named.join(tr("、")));
        pending.action = tr("释放端口");
    }
    setPending(std::move(pending));
}

void SystemInspectorScreen::setPending(std::optional<Pending> pending) {
    // Clearing when nothing is pending changes nothing and stays silent; replacing one question
    // with another does emit.
    if (!pending && !m_pending) return;
    m_pending = std::move(pending);
    emit confirmationChanged();
}

void SystemInspectorScreen::confirmTermination() {
    if (!m_pending) return;
    // The question is taken out and cleared before the model is called, so a new question raised
    // during that call is not wiped afterwards.
    const Pending pending = std::move(*m_pending);
    setPending(std::nullopt);
    // The port is tested first because askPort fills `shown` as well; testing for a single process
    // before it would end one process instead of freeing the port.
    if (pending.port) m_model->releasePort(*pending.port, pending.holders, pending.force);
    else if (pending.group) m_model->terminate(*pending.group, pending.name, pending.force);
    else m_model->terminate(pending.shown, pending.name, pending.force);
}

void SystemInspectorScreen::cancelTermination() { setPending(std::nullopt); }

void SystemInspectorScreen::quickReveal() {
    if (m_quick && !m_quick->bundlePath.isEmpty()) PathActions::reveal(m_quick->bundlePath);
}

}  // namespace ZelkorPro
