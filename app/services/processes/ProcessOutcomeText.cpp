/*
 * Turns the outcome of a request to end a process into one translated sentence for the user. A
 * single process gets a sentence chosen by its outcome, and the overload that takes a full result
 * steps in only when it can name the program now running, leaving the rest to the plain one. A
 * group first tries the sentences that fit all its members alike, then falls back to a list of
 * counts. Shown names pass through `OutsideText::inSentence` before they enter a sentence.
 */
#include "ProcessOutcomeText.hpp"

#include <QStringList>

#include "OutsideText.hpp"

namespace ZelkorPro {

using Outcome = MonitorKit::TerminationOutcome;

QString ProcessOutcomeText::single(Outcome outcome, const QString& shownName, std::int32_t pid, bool force) {
    const QString name = OutsideText::inSentence(shownName);
    switch (outcome) {
        case Outcome::exited: return tr("已终止 %1 (PID %2)").arg(name).arg(pid);
        case Outcome::zombie: return tr("%1 (PID %2) 已结束，但它的父进程尚未回收它（僵尸进程）").arg(name).arg(pid);
        case Outcome::stillRunning:
            // Only an unforced request suggests forcing; after a forced one there is nothing
            // stronger to offer.
            return force ? tr("%1 (PID %2) 收到强制退出信号后仍在运行").arg(name).arg(pid)
                         : tr("%1 (PID %2) 仍在运行：它没有响应终止请求，可以强制退出").arg(name).arg(pid);
        case Outcome::gone: return tr("%1 (PID %2) 已经退出").arg(name).arg(pid);
        case Outcome::changed: return tr("%1 已退出，PID %2 现属于另一个进程：未发送信号").arg(name).arg(pid);
        case Outcome::otherProgram:
            return tr("%1 (PID %2) 现在运行的是另一个程序：未发送信号").arg(name).arg(pid);
        case Outcome::unpinned:
            return tr("无法确认 PID %2 仍是所见的 %1：未发送信号").arg(name).arg(pid);
        case Outcome::leftGroup:
            return tr("%1 (PID %2) 现已属于另一个应用：未发送信号").arg(name).arg(pid);
        case Outcome::notListening:
            return tr("%1 (PID %2) 已不再监听该端口：未发送信号").arg(name).arg(pid);
        case Outcome::notPermitted: return tr("无权终止 %1 (PID %2)：它属于另一个用户").arg(name).arg(pid);
        case Outcome::refused: return tr("不能终止 %1 (PID %2)").arg(name).arg(pid);
        // Leaves the switch for the general failure sentence below, which also answers a value
        // outside the enumerators.
        case Outcome::failed: break;
    }
    return tr("终止 %1 失败").arg(name);
}

QString ProcessOutcomeText::single(const MonitorKit::Termination& result, const QString& shownName, std::int32_t pid,
                                   bool force) {
    // Without a program to name, `otherProgram` still gets its general sentence from the switch.
    if (result.outcome != Outcome::otherProgram || result.nowRuns.empty())
        return single(result.outcome, shownName, pid, force);
    return tr("%1 (PID %2) 现在运行的是 %3：未发送信号")
        .arg(OutsideText::inSentence(shownName))
        .arg(pid)
        .arg(OutsideText::inSentence(OutsideText::shown(result.nowRuns)));
}

QString ProcessOutcomeText::group(const QString& shownName, const MonitorKit::GroupTermination& result) {
    const QString name = OutsideText::inSentence(shownName);
    // Must come before the comparisons with `total`: with no outcomes, 0 exited would equal a
    // total of 0 and read as success.
    if (result.outcomes.empty()) return tr("终止 %1 失败").arg(name);
    const auto n = [&](Outcome outcome) { return static_cast<int>(result.count(outcome)); };
    const int total = static_cast<int>(result.outcomes.size());
    // In both cases the process the user saw had ended before any signal, so they count as one: 2
    // gone and 1 changed of 3 members give the "already exited" sentence.
    const int before = n(Outcome::gone) + n(Outcome::changed);
    if (n(Outcome::exited) == total) return tr("已终止进程组: %1").arg(name);
    if (before == total) return tr("进程组 %1 已经退出，未发送信号").arg(name);
    // Mixed results: of 5 members with 3 exited, 1 gone and 1 still running, three parts are
    // joined. A group of zombies alone also lands here, with one part.
    QStringList parts;
    if (n(Outcome::exited) > 0) parts.append(tr("%n 个已结束", nullptr, n(Outcome::exited)));
    if (before > 0) parts.append(tr("%n 个此前已退出", nullptr, before));
    if (n(Outcome::zombie) > 0) parts.append(tr("%n 个已结束但尚未被父进程回收", nullptr, n(Outcome::zombie)));
    if (n(Outcome::stillRunning) > 0) parts.append(tr("%n 个仍在运行", nullptr, n(Outcome::stillRunning)));
    if (n(Outcome::notPermitted) > 0) parts.append(tr("%n 个属于其他用户，无权终止", nullptr, n(Outcome::notPermitted)));
    if (n(Outcome::otherProgram) > 0) {
        // One such member is named by what it runs now; several are counted.
        parts.append(result.nowRuns.size() == 1
                         ? tr("PID %1 现在运行的是 %2，未发送信号")
                               .arg(result.nowRuns.front().first)
                               .arg(OutsideText::inSentence(OutsideText::shown(result.nowRuns.front().second)))
                         : tr("%n 个现在运行的是另一个程序，未发送信号", nullptr, n(Outcome::otherProgram)));
    }
    if (n(Outcome::unpinned) > 0) parts.append(tr("%n 个无法确认仍是所见的进程，未发送信号", nullptr, n(Outcome::unpinned)));
    if (n(Outcome::leftGroup) > 0)
        parts.append(tr("%n 个现已属于另一个应用，未发送信号", nullptr, n(Outcome::leftGroup)));
    if (n(Outcome::notListening) > 0)
        parts.append(tr("%n 个已不再监听该端口，未发送信号", nullptr, n(Outcome::notListening)));
    // A refusal has its own sentence for a single process but is counted as a failure here.
    const int failed = n(Outcome::failed) + n(Outcome::refused);
    if (failed > 0) parts.append(tr("%n 个终止失败", nullptr, failed));
    return tr("进程组 %1：%2").arg(name, parts.join(tr("，")));
}

}  // namespace ZelkorPro
