/*
 * Keeps the GUI thread's picture of the privileged daemon and carries the user's commands to it. A
 * refresh probes the service status on a worker thread, maps it to an install state on the GUI
 * thread and, when the daemon is enabled, queues a socket read of its live state and version. A
 * command takes the same queue and is followed there by a state read, so the screen shows what the
 * hardware reads afterwards. Worker tasks use only the shared backend and copied values; the
 * client's members change in callbacks that come back through the gate. Install and uninstall
 * chain these steps and hold the busy flag from start to end. The remaining functions turn the
 * daemon's replies into sentences for the screen.
 */
#include "HelperClient.hpp"

#include <unistd.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <mutex>

#include "AppBuildInfo.hpp"
#include "CommandKit/CommandRunner.hpp"
#include "GuiGate.hpp"
#include "HelperInstaller.hpp"
#include "HelperStatus.hpp"
#include "Platform/HelperSocketClient.hpp"
#include "Platform/OwnProcess.hpp"
#include "PrivilegedHelperKit/BatteryCareLevel.hpp"
#include "PrivilegedHelperKit/FanMode.hpp"
#include "PrivilegedHelperKit/HelperBuild.hpp"
#include "RunTimeText.hpp"
#include "SerialTaskQueue.hpp"
#include "WorkThreads.hpp"

namespace ZelkorPro {

using PrivilegedHelperKit::HelperInstallState;
using PrivilegedHelperKit::HelperState;
using PrivilegedHelperKit::PrivilegedCommand;

// The daemon's socket and the queue that owns it: every socket call runs on the queue,
// so one client never has two requests in flight and replies come back in order.
struct HelperClient::Backend {
    // Built on the same helper threads that the status probe and the installer are posted to
    // directly. Only work posted to this queue is serialized, so a probe may well run beside a
    // socket call.
    std::shared_ptr<SerialTaskQueue> queue = SerialTaskQueue::make(WorkThreads::helper());
    // Default-made here and replaced in the client's constructor before the first task is queued;
    // from then on only queue tasks touch it.
    Platform::HelperSocketClient socket;
    // Numbers every socket call in the order the queue runs them.
    std::uint64_t sequence = 0;
};

namespace {

// What one state read brings back from the queue to the GUI thread. An empty state with an empty
// connectionError means the daemon answered with bytes that did not decode; the other fields then
// keep their defaults.
struct StateRead {
    // The place of this read among all socket calls; applyStateRead compares it with the newest
    // command and the newest read already seen.
    std::uint64_t sequence = 0;
    std::optional<HelperState> state;
    bool journalUntrusted = false;
    bool fansOutOfReach = false;
    std::vector<std::int64_t> unsettledFans;
    std::vector<Platform::HelperSocketClient::StateReply::Battery> batteries;
    // Why the daemon could not be asked; empty when it answered (even with bad bytes).
    BaseKit::Sentence connectionError;
    // The server sent a reply message, an error reply included: it runs.
    bool replied = false;
};

// The length is passed on because a string_view need not end in a NUL.
QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// Must run on the backend's queue: the sequence is a plain integer without a lock, and the
// socket's last-call details belong to whichever call came last. The number is drawn before the
// call, so a read that fails uses one up too.
StateRead readDaemonState(Platform::HelperSocketClient& socket, std::uint64_t& sequence) {
    StateRead read;
    read.sequence = ++sequence;
    auto reply = socket.readState();
    read.replied = socket.lastCallReplied();
    if (!reply) {
        read.connectionError = socket.lastError();
        return read;
    }
    // Bytes that do not decode change nothing and record nothing.
    auto decoded = HelperState::decode(reply->state);
    // The flags and lists are taken over only together with a decoded state, so a caller that
    // tests `state` first never pairs them with bytes it could not read.
    if (decoded.ok()) {
        read.state = std::move(*decoded.value);
        read.journalUntrusted = reply->journalUntrusted;
        read.fansOutOfReach = reply->fansOutOfReach > 0;
        read.unsettledFans = std::move(reply->unsettledFans);
        read.batteries = std::move(reply->batteries);
    }
    return read;
}

}  // namespace

// The values for the real system. The daemon to compare against is looked for beside the
// installer: an installer at /a/b/setup gives /a/b/zelkor-pro-helper. A process already running as
// root starts the installer without pkexec, and an empty build text becomes "0" so the mapper gets
// a non-empty build.
HelperClient::Config HelperClient::defaultConfig() {
    Config config;
    config.socketPath = std::filesystem::path(Platform::HelperWire::defaultSocketPath);
    config.installerPath = HelperInstaller::defaultPath();
    config.shippedDaemonPath = std::filesystem::path(config.installerPath).parent_path() / "zelkor-pro-helper";
    config.runInstallerDirectly = Platform::ownEffectiveUserId() == 0;
    const QString build = AppBuildInfo::build();
    config.bundledBuild = build.isEmpty() ? std::string("0") : build.toStdString();
    return config;
}

// Made on the first call and never deleted, so references to it stay valid until the process ends.
// The mirroring is set up inside the initializer, so no caller gets the client before HelperStatus
// is connected to it.
HelperClient& HelperClient::shared() {
    static HelperClient* instance = [] {
        auto* client = new HelperClient;
        client->mirrorInto(HelperStatus::shared());
        return client;
    }();
    return *instance;
}

// The signals fire only on a change, so the install state and the answer are also pushed once by
// hand; otherwise `status` would keep its own starting values until the next change. `status` is
// the context object of the three connections that capture it by reference, which Qt drops when it
// is destroyed. The last connection runs the other way and lets the status ask for a refresh.
void HelperClient::mirrorInto(HelperStatus& status) {
    connect(this, &HelperClient::installStateChanged, &status,
            [this, &status] { status.setInstallState(m_installState); });
    status.setInstallState(m_installState);
    connect(this, &HelperClient::daemonVersionChanged, &status,
            [this, &status] { status.setVersion(m_daemonVersion); });
    connect(this, &HelperClient::daemonAnswerChanged, &status,
            [this, &status] { status.setAnswering(m_daemonAnswer == DaemonAnswer::answering); });
    status.setAnswering(m_daemonAnswer == DaemonAnswer::answering);
    connect(&status, &HelperStatus::refreshRequested, this, [this] { refreshState(); });
}

HelperClient::HelperClient(QObject* parent) : HelperClient(defaultConfig(), parent) {}

// The socket gets its path and the uid its peer must have before refreshState, the first call here
// that can lead to queued socket work. The constructor does not wait for the probe, so the members
// hold their initial values until its callback runs.
HelperClient::HelperClient(Config config, QObject* parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_backend(std::make_shared<Backend>()),
      m_gate(GuiGate::make(this)) {
    m_backend->socket = Platform::HelperSocketClient(m_config.socketPath);
    m_backend->socket.requirePeerUid(m_config.daemonUid);
    refreshState();
}

// Pending tasks carry a raw pointer to this client and use it only inside callbacks posted through
// the gate. It is closed here, while the members still exist; the backend is shared, so a socket
// call already under way keeps its queue and socket alive.
HelperClient::~HelperClient() {
    m_gate->close();
}

QString HelperClient::installStateName() const {
    return text(PrivilegedHelperKit::rawValue(m_installState));
}

// The keys are the daemon's own fan indices as text, because a QVariantMap takes only string keys:
// the first fan is "0" here, though the sentences for the user call it 1.
QVariantMap HelperClient::fanModes() const {
    QVariantMap modes;
    for (const auto& [index, mode] : m_liveState.fanModes) {
        modes.insert(QString::number(index), text(PrivilegedHelperKit::rawValue(mode)));
    }
    return modes;
}

QVariantList HelperClient::unsettledFans() const {
    QVariantList fans;
    for (std::int64_t index : m_unsettledFans) fans.append(static_cast<int>(index));
    return fans;
}

int HelperClient::batteryCare() const {
    return PrivilegedHelperKit::rawValue(m_liveState.batteryCare);
}

// Like the other setters, stores the value before it emits and emits only on a real change, so a
// slot that reads the property back sees the new value and repeated refreshes with the same result
// cause no signals.
void HelperClient::setInstallState(HelperInstallState state) {
    if (state == m_installState) return;
    m_installState = state;
    emit installStateChanged();
}

// No value means no error, and it compares unequal to an empty string, so going from one to the
// other counts as a change and emits.
void HelperClient::setLastError(std::optional<QString> error) {
    if (error == m_lastError) return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

void HelperClient::setLastNotice(const QString& notice) {
    if (notice == m_lastNotice) return;
    m_lastNotice = notice;
    emit lastNoticeChanged();
}

void HelperClient::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    emit busyChanged();
}

void HelperClient::setDaemonVersion(const QString& version) {
    if (version == m_daemonVersion) return;
    m_daemonVersion = version;
    emit daemonVersionChanged();
}

// `silent` leaves the switch and shares the final return, so the function returns a name on every
// path without a default case.
QString HelperClient::daemonAnswerName() const {
    switch (m_daemonAnswer) {
        case DaemonAnswer::none: return QStringLiteral("none");
        case DaemonAnswer::checking: return QStringLiteral("checking");
        case DaemonAnswer::answering: return QStringLiteral("answering");
        case DaemonAnswer::silent: break;
    }
    return QStringLiteral("silent");
}

void HelperClient::setDaemonAnswer(DaemonAnswer answer) {
    if (answer == m_daemonAnswer) return;
    m_daemonAnswer = answer;
    emit daemonAnswerChanged();
}

// Records whether the daemon spoke, from a state read or from a command. In other install states
// the answer is left alone; the refresh that found such a state has set it to none.
void HelperClient::noteDaemonAnswer(bool answered) {
    // Only an enabled daemon is asked about: a restore-all sent while it is not enabled
    // says nothing the card shows.
    if (m_installState != HelperInstallState::enabled && m_installState != HelperInstallState::requiresUpdate) return;
    setDaemonAnswer(answered ? DaemonAnswer::answering : DaemonAnswer::silent);
}

void HelperClient::setApprovalNote(const QString& note) {
    if (note == m_approvalNote) return;
    m_approvalNote = note;
    emit approvalNoteChanged();
}

void HelperClient::refreshState() {
    refreshState({});
}

// Takes its number on the GUI thread, then probes on a worker. If refresh 2 comes back before
// refresh 1, m_refreshApplied is 2 and the late 1 changes nothing. `done` runs once the install
// state is applied, but before the live state read that this refresh may queue has answered.
void HelperClient::refreshState(std::function<void()> done) {
    const std::uint64_t number = ++m_refreshIssued;
    WorkThreads::helper().post(
        [gate = m_gate, client = this, probe = m_config.probe, number, done = std::move(done)] {
            // Runs off the GUI thread on a copy of the probe settings, so a slow probe does not
            // freeze the screen.
            HelperServiceStatus status = readHelperServiceStatus(probe);
            gate->post([client, status, number, done] {
                // Two refreshes may finish out of order on the pool; the older answer loses.
                if (number > client->m_refreshApplied) {
                    client->m_refreshApplied = number;
                    // Stored before the next two steps, since mappedInstallState and approvalText
                    // both read it.
                    client->m_serviceStatus = status;
                    client->setInstallState(client->mappedInstallState());
                    // Only a note already on screen is brought up to date. When the gap has closed
                    // the new text is empty, which takes the note away.
                    if (!client->m_approvalNote.isEmpty()) client->setApprovalNote(client->approvalText());
                    if (client->m_installState == HelperInstallState::enabled ||
                        client->m_installState == HelperInstallState::requiresUpdate) {
                        // An earlier answer stands until this call's comes back.
                        if (client->m_daemonAnswer == DaemonAnswer::none) client->setDaemonAnswer(DaemonAnswer::checking);
                        client->syncLiveState();
                    } else {
                        // Without an enabled daemon its version, its answer and the verdict on its
                        // build no longer apply. Were the verdict kept, a daemon enabled later
                        // would start out as requiresUpdate because of the one before it.
                        client->setDaemonVersion(QString());
                        client->setDaemonAnswer(DaemonAnswer::none);
                        client->m_daemonCurrent.reset();
                    }
                }
                // Outside the number check on purpose: install and uninstall clear the busy flag
                // in `done`, and an overtaken refresh that skipped it would leave them busy for
                // good.
                if (done) done();
            });
        });
}

// The service status decides first; the digest verdict can only turn enabled into requiresUpdate.
// An unknown verdict is an empty optional, which is not equal to false, so it leaves the state at
// enabled.
HelperInstallState HelperClient::mappedInstallState() const {
    const HelperInstallState state =
        PrivilegedHelperKit::HelperInstallMapper::map(m_serviceStatus.rawValue, std::nullopt, m_config.bundledBuild);
    if (state == HelperInstallState::enabled && m_daemonCurrent == false) return HelperInstallState::requiresUpdate;
    return state;
}

// Reads state and version in one queue task, so no command can slip in between the two calls. The
// version is asked for only if the state read reached the daemon, which spares a second failing
// call.
void HelperClient::syncLiveState() {
    m_backend->queue->post([backend = m_backend, gate = m_gate, client = this,
                            shipped = m_config.shippedDaemonPath] {
        StateRead read = readDaemonState(backend->socket, backend->sequence);
        std::optional<std::string> version;
        // Stays empty when no version came back; the callback then leaves the earlier verdict as
        // it is.
        std::optional<bool> current;
        if (read.connectionError.empty()) {
            if (auto answer = backend->socket.getVersion()) {
                version = answer->version;
                std::optional<std::string> shippedDigest;
                // The shipped file is hashed afresh on each sync, here on the worker, so a daemon
                // file replaced on disk is noticed by the next refresh.
                if (!shipped.empty()) shippedDigest = PrivilegedHelperKit::HelperBuild::fileDigest(shipped);
                current = PrivilegedHelperKit::HelperBuild::daemonIsCurrent(answer->executableDigest, shippedDigest);
            }
        }
        gate->post([client, read = std::move(read), version = std::move(version), current] {
            // A connection error is shown, but a read that succeeds does not clear the error text,
            // which may still describe a refused command.
            if (!read.connectionError.empty()) client->setLastError(RunTimeText::shown(read.connectionError));
            // Enablement only says systemd will start the daemon; a reply says it runs.
            client->noteDaemonAnswer(read.replied || version.has_value());
            if (read.state)
                client->applyStateRead(read.sequence, *read.state, read.journalUntrusted,
                                       read.fansOutOfReach, read.batteries, read.unsettledFans);
            if (version) client->setDaemonVersion(QString::fromStdString(*version));
            // The verdict arrives after the probe's result was applied, so the stored service
            // status is mapped again; this is where enabled can become requiresUpdate without
            // another probe.
            if (current) {
                client->m_daemonCurrent = current;
                client->setInstallState(client->mappedInstallState());
            }
        });
    });
}

// Drops a read that is older than the newest finished command or the newest applied read. With
// command 5 noted, a read numbered 4 shows the time before it and is ignored, while the read taken
// right after the command has number 6 and passes.
void HelperClient::applyStateRead(std::uint64_t sequence, const HelperState& state, bool journalUntrusted,
                                  bool fansOutOfReach,
                                  const std::vector<Platform::HelperSocketClient::StateReply::Battery>& batteries,
                                  const std::vector<std::int64_t>& unsettledFans) {
    if (sequence < m_newestCommandSequence || sequence < m_newestStateSequence) return;
    m_newestStateSequence = sequence;
    // Has a signal of its own, so it is handled before the early return below; a change in this
    // flag alone would otherwise be lost.
    if (journalUntrusted != m_journalUntrusted) {
        m_journalUntrusted = journalUntrusted;
        emit journalUntrustedChanged();
    }
    // These four values share one signal. It is emitted once, after all four are stored, so a slot
    // never sees a new state beside old battery readings.
    if (state == m_liveState && fansOutOfReach == m_fansOutOfReach && batteries == m_batteries &&
        unsettledFans == m_unsettledFans)
        return;
    m_liveState = state;
    m_fansOutOfReach = fansOutOfReach;
    m_batteries = batteries;
    m_unsettledFans = unsettledFans;
    emit liveStateChanged();
}

bool HelperClient::batteryCareMixed() const {
    // The journal keeps one level for all batteries; what they read is the truth.
    const int level = static_cast<int>(PrivilegedHelperKit::rawValue(m_liveState.batteryCare));
    // An unreadable battery has no percent, and an empty optional differs from every level, so it
    // counts as mixed. With a level of 80, readings of 80 and 80 are not mixed, while 80 and 60
    // are; with no batteries the result is false.
    return std::any_of(m_batteries.begin(), m_batteries.end(),
                       [level](const auto& battery) { return !battery.present || battery.percent != level; });
}

// Empty while all batteries agree with the journal. As soon as one differs, each battery gets a
// line, those at the expected level too, so the user sees the whole picture.
QStringList HelperClient::batteryStates() const {
    QStringList lines;
    if (!batteryCareMixed()) return lines;
    for (const auto& battery : m_batteries) {
        const QString name = QString::fromStdString(battery.battery);
        if (!battery.present) {
            lines << tr("%1 不在：它仍受设置的充电上限限制，装回后恢复之前的限制。").arg(name);
        } else if (battery.percent) {
            lines << tr("%1 现在的充电上限为 %2%。").arg(name).arg(*battery.percent);
        } else {
            lines << tr("%1 现在的充电上限无法读取。").arg(name);
        }
    }
    return lines;
}

// The permission check uses the install state at the time of the call. A command refused there
// never reaches the queue, and `done(false)` runs before perform returns; otherwise `done` runs
// later on the GUI thread. Callers have to cope with both.
void HelperClient::perform(const PrivilegedCommand& command, std::function<void(bool)> done) {
    if (!PrivilegedHelperKit::PrivilegedGate::canPerform(command, m_installState)) {
        setLastError(tr("Helper not installed"));
        setLastNotice(QString());
        if (done) done(false);
        return;
    }
    // The command becomes JSON here on the GUI thread, so the task carries plain text and needs
    // nothing from the client while it runs.
    m_backend->queue->post([backend = m_backend, gate = m_gate, client = this, json = command.toJson(),
                            done = std::move(done)] {
        const std::uint64_t commandSequence = ++backend->sequence;
        auto reply = backend->socket.perform(json);
        // The error and the replied flag are fetched before the state read below, which is a
        // socket call of its own and would replace them.
        BaseKit::Sentence connectionError = reply ? BaseKit::Sentence() : backend->socket.lastError();
        const bool replied = backend->socket.lastCallReplied();
        std::optional<StateRead> read;
        // Read after a refusal too: a command refused part-way (one battery handed back,
        // another absent) changed what some of the hardware reads, and the screen shows that.
        if (reply) read = readDaemonState(backend->socket, backend->sequence);
        gate->post([client, commandSequence, reply = std::move(reply), replied,
                     connectionError = std::move(connectionError), read = std::move(read), done] {
            // Noted before the read is applied, so that any state read from before this command is
            // turned away from now on. The maximum keeps the number from ever going back.
            client->m_newestCommandSequence = std::max(client->m_newestCommandSequence, commandSequence);
            // Each finished command replaces what the last one had to say.
            client->setLastNotice(reply && reply->success ? noticeText(*reply) : QString());
            // A refused command, or an error reply, is still the daemon speaking.
            client->noteDaemonAnswer(replied);
            if (!reply) {
                client->setLastError(RunTimeText::shown(connectionError));
            } else if (!reply->success) {
                // A refused command leaves the state as last read; a later success does not clear this.
                client->setLastError(shownReply(reply->message, reply->staysAt, reply->failed));
            }
            if (read) {
                if (!read->connectionError.empty())
                    client->setLastError(RunTimeText::shown(read->connectionError));
                if (read->state)
                    client->applyStateRead(read->sequence, *read->state, read->journalUntrusted,
                                           read->fansOutOfReach, read->batteries, read->unsettledFans);
            }
            // Comes last, so the callback finds the error and the live state already updated;
            // uninstall reads m_lastError there.
            if (done) done(reply && reply->success);
        });
    });
}

// Builds the error text for a refused command: one line for each failure that has a wording, or
// the daemon's own message if none has. The batteries left at a limit are then added, one line
// each, whichever of the two was used.
QString HelperClient::shownReply(const std::string& message,
                                 const std::vector<Platform::HelperSocketClient::BatteryLimit>& staysAt,
                                 const std::vector<Platform::HelperSocketClient::Failure>& failed) {
    QStringList reasons;
    for (const auto& failure : failed) {
        if (QString reason = failureText(failure); !reason.isEmpty()) reasons << reason;
    }
    // A daemon that gives no reason this build knows is shown in its own text (its command's
    // label and error); only a case name with a wording of its own is swapped, as a whole
    // word ("writeRefusedUnreadable" is another case).
    static const QRegularExpression refused(QStringLiteral("\\bwriteRefused\\b"));
    // Both patterns are static, so they are compiled once, on the first refused command, and
    // reused after that.
    static const QRegularExpression notTaken(QStringLiteral("\\bdidNotTake\\b"));
    QString shown = reasons.join(QLatin1Char('\n'));
    if (reasons.isEmpty()) {
        shown = QString::fromStdString(message);
        shown.replace(refused, tr("写入被拒绝（文件只读、被锁定或位于只读挂载上）"));
        shown.replace(notTaken, tr("写入已被接受，但读回的是另一个值：设置没有生效"));
    }
    for (const auto& battery : staysAt) {
        const QString name = QString::fromStdString(battery.battery);
        // The restore button's own text, so the user knows which one to press.
        const QString stays =
            battery.percent
                ? tr("%1 仍停在 %2% 的充电上限；“恢复所有风扇与电池至系统托管”会恢复之前的上限。")
                      .arg(name)
                      .arg(*battery.percent)
                : tr("%1 仍停在无法读取的充电上限；“恢复所有风扇与电池至系统托管”会恢复之前的上限。")
                      .arg(name);
        shown += QLatin1Char('\n') + stays;
    }
    return shown;
}

// Tells what a successful command could not put back as it was: first the settings that were lost,
// then those another program had taken over, one sentence per line. With both lists empty the text
// is empty, and setLastNotice then clears the old notice.
QString HelperClient::noticeText(const Platform::HelperSocketClient::PerformReply& reply) {
    // The daemon counts fans from 0, the screen from 1.
    auto fanNumber = [](const Platform::HelperSocketClient::Setting& setting) {
        // Reads the fan without a check, so it may be called only where `setting.fan` is known to
        // hold a value; both loops test that first. Fan 0 becomes 1.
        return static_cast<qlonglong>(*setting.fan) + 1;
    };
    auto names = [](const Platform::HelperSocketClient::Setting& setting) {
        QStringList list;
        for (const auto& battery : setting.batteries) list << QString::fromStdString(battery);
        return list.join(QStringLiteral(", "));
    };
    QStringList sentences;
    for (const auto& setting : reply.lost) {
        sentences
            << (setting.fan
                    ? tr("风扇 %1 被强制前的设置已丢失，已交由其驱动程序自动控制。").arg(fanNumber(setting))
                    : tr("%1 在设置充电上限前的充电限制已丢失，已取消充电上限。").arg(names(setting)));
    }
    for (const auto& setting : reply.takenOver) {
        // A setting without a fan is about batteries. The last argument of tr is the number of
        // batteries, which lets a translation choose between singular and plural.
        sentences
            << (setting.fan
                    ? tr("风扇 %1 在被强制后已由其他程序重新设置，因此保持原样。").arg(fanNumber(setting))
                    : tr("%1 在设置充电上限后已由其他程序设为其他上限，因此保持原样。", nullptr,
                         static_cast<int>(setting.batteries.size()))
                          .arg(names(setting)));
    }
    return sentences.join(QLatin1Char('\n'));
}

// Gives the sentence for one failure code. A branch is taken only if the fields its sentence needs
// are filled in; an unknown code, or a known one with too little detail, falls through to the
// empty result.
QString HelperClient::failureText(const Platform::HelperSocketClient::Failure& failure) {
    const QString code = QString::fromStdString(failure.code);
    // Carries names that come from the daemon, such as drivers, devices and batteries, into the
    // sentence unchanged; they are not translated.
    auto outside = [](const std::string& part) { return QString::fromStdString(part); };
    // The controller's error cases are the daemon's names; one it may add later stays a name.
    auto error = [&outside](const std::string& name) {
        if (name == "writeRefused") return tr("写入被拒绝（文件只读、被锁定或位于只读挂载上）");
        if (name == "notFound") return tr("控制器中没有它");
        if (name == "readFailed") return tr("无法读取");
        if (name == "writeRefusedUnreadable") return tr("写入被拒绝，且无法读取");
        if (name == "outOfRange") return tr("数值超出范围");
        if (name == "open") return tr("控制器不可用");
        if (name == "noSafeLowSpeed") return tr("此风扇的驱动程序没有给出安全的低转速");
        if (name == "noSpeedControl") return tr("此风扇的驱动程序不提供可设置的转速控制");
        if (name == "controlUnreachable") return tr("无法访问它的控制文件");
        if (name == "noAutomaticMode") return tr("它原来的设置已丢失，而它的驱动程序没有说明可交还的自动控制模式");
        // Accepted, but the hardware reads back something else: no file was read-only.
        if (name == "didNotTake") return tr("写入已被接受，但读回的是另一个值：设置没有生效");
        if (name == "noTachometer")
            return tr("它的转速计在全速时读不到转速，或转速不随占空比变化，因此无法测出它能安全运行的最低转速");
        if (name == "temperatureRose") return tr("测量期间温度升高超过限度，风扇已回到全速");
        if (name == "startThresholdRefused") return tr("电池的充电起始阈值高于所选上限，且无法调低");
        if (name == "temperatureLost") return tr("测量期间有一个温度读数消失了，测量已停止，风扇已交还");
        return tr("控制器错误 %1").arg(outside(name));
    };
    // The daemon counts fans from 0, the screen from 1.
    const qlonglong fan = failure.fan ? static_cast<qlonglong>(*failure.fan) + 1 : 0;
    // The chip is named only when driver, device and channel are all known; with one of them
    // absent, the branches below use a sentence without it or do not match.
    const bool hardware = !failure.driver.empty() && !failure.device.empty() && failure.channel;
    if (code == QLatin1String("fanGone") && hardware) {
        // The two strings fill %1 and %2 in one pass; the number then takes the lowest placeholder
        // left, %3.
        return tr("该风扇已不在（%1 驱动的 %2，通道 %3）。")
            .arg(outside(failure.driver), outside(failure.device))
            .arg(*failure.channel);
    }
    if (code == QLatin1String("journalNotSaved")) {
        const QString why = RunTimeText::shown(failure.sentence);
        // The same code covers two outcomes: with `restored` set the hardware has already been
        // handed back and only the record failed, without it nothing was changed.
        return failure.restored ? tr("风扇与电池已交还系统托管，但无法保存恢复记录：%1").arg(why)
                                : tr("无法保存恢复记录，因此没有做任何更改：%1").arg(why);
    }
    if (code == QLatin1String("controllerUnavailable")) return tr("无法恢复：控制器不可用。");
    if (code == QLatin1String("fanNotRestored") && failure.fan && !failure.error.empty()) {
        return tr("无法恢复风扇 %1（%2）。").arg(fan).arg(error(failure.error));
    }
    if (code == QLatin1String("chargeLimitNotRestored") && !failure.error.empty()) {
        return tr("无法恢复充电上限（%1）。").arg(error(failure.error));
    }
    if (code == QLatin1String("fanChipAbsent") && failure.fan) {
        if (!hardware)
            return tr("无法恢复风扇 %1：旧版特权助手只按位置记录了它，无法确定是哪块芯片。").arg(fan);
        return tr("无法恢复风扇 %1：找不到它的芯片（%2 驱动的 %3，通道 %4）。")
            .arg(fan)
            .arg(outside(failure.driver), outside(failure.device))
            .arg(*failure.channel);
    }
    if (code == QLatin1String("batteriesAbsent") && !failure.batteries.empty()) {
        QStringList names;
        for (const auto& battery : failure.batteries) names << outside(battery);
        // Starts with the absent batteries as one sentence; the loop below adds a line for each
        // limit the daemon reported.
        QString absent = tr("%1 不在：设置充电上限前的限制会在电池装回时恢复。", nullptr,
                            static_cast<int>(failure.batteries.size()))
                             .arg(names.join(QStringLiteral(", ")));
        // The batteries that are here were handed back: what they read now, not the level asked for.
        for (const auto& limit : failure.limits) {
            absent += QLatin1Char('\n') +
                      (limit.percent
                           ? tr("%1 现在的充电上限为 %2%。").arg(outside(limit.battery)).arg(*limit.percent)
                           : tr("%1 现在的充电上限无法读取。").arg(outside(limit.battery)));
        }
        return absent;
    }
    if (code == QLatin1String("fanRefused") && failure.fan && !failure.error.empty()) {
        // A mode this build does not know is shown by the daemon's raw name instead of a
        // translated one.
        const auto mode = PrivilegedHelperKit::fanModeFromRawValue(failure.mode);
        const QString modeName =
            mode ? RunTimeText::fixed(PrivilegedHelperKit::displayName(*mode)) : outside(failure.mode);
        return tr("无法将风扇 %1 设为“%2”：%3。").arg(fan).arg(modeName, error(failure.error));
    }
    if (code == QLatin1String("batteryCareRefused") && !failure.error.empty()) {
        const auto level =
            failure.level ? PrivilegedHelperKit::batteryCareLevelFromRawValue(*failure.level) : std::nullopt;
        const QString levelName =
            level ? RunTimeText::fixed(PrivilegedHelperKit::displayName(*level)) : QString();
        // The key the daemon looked for is the battery's charge limit: none here means the
        // machine's batteries give no limit to set.
        if (failure.error == "notFound")
            return tr("无法设置“%1”：这台机器的电池没有可设置的充电上限。").arg(levelName);
        return tr("无法设置“%1”：%2。").arg(levelName, error(failure.error));
    }
    if (code == QLatin1String("fanControlUnreachable") && failure.fan) {
        if (!hardware) {
            return tr("无法恢复风扇 "
                      "%1：无法访问它的控制文件。文件恢复后，“恢复所有风扇与电池至系统托管”会把它交还系统。")
                .arg(fan);
        }
        return tr("无法恢复风扇 %1：无法访问它的控制文件（%2 驱动的 %3，通道 "
                  "%4）。文件恢复后，“恢复所有风扇与电池至系统托管”会把它交还系统。")
            .arg(fan)
            .arg(outside(failure.driver), outside(failure.device))
            .arg(*failure.channel);
    }
    // An empty text is the signal for shownReply to leave this failure out and, if no other has a
    // wording, to show the daemon's message.
    return {};
}

// `index` counts from 0, as the daemon does. An unknown mode or a negative index is ignored
// without an error. The fan's identity is sent along only if `hardware` has both device and
// driver; a map with those two but no channel gives channel 0.
void HelperClient::setFanMode(int index, const QString& mode, const QVariantMap& hardware) {
    const auto parsed = PrivilegedHelperKit::fanModeFromRawValue(mode.toStdString());
    if (!parsed || index < 0) return;
    std::optional<Platform::SmcFanIdentity> fan;
    if (hardware.contains(QStringLiteral("device")) && hardware.contains(QStringLiteral("driver"))) {
        fan = Platform::SmcFanIdentity{hardware.value(QStringLiteral("device")).toString().toStdString(),
                                       hardware.value(QStringLiteral("driver")).toString().toStdString(),
                                       hardware.value(QStringLiteral("channel")).toInt()};
    }
    perform(PrivilegedCommand::setFan(index, *parsed, std::move(fan)));
}

// `level` has to be the raw value of an existing care level; any other number is ignored and no
// command is sent.
void HelperClient::setBatteryCare(int level) {
    const auto parsed = PrivilegedHelperKit::batteryCareLevelFromRawValue(level);
    if (!parsed) return;
    perform(PrivilegedCommand::setBatteryCare(*parsed));
}

void HelperClient::restoreAll() {
    perform(PrivilegedCommand::restoreAll());
}

// Does nothing while another install or uninstall runs. The old error is cleared first, so what is
// shown at the end belongs to this run. Busy lasts through the installer and the refresh after it,
// but not until the live state read has answered.
void HelperClient::install() {
    if (m_busy) return;
    setLastError(std::nullopt);
    setBusy(true);
    runInstaller("install", [this](std::optional<QString> failure) {
        // The installer restarts the daemon: whether it is current is read anew.
        m_daemonCurrent.reset();
        // The installer's own result is not enough to judge the run, so the failure waits here
        // until the fresh probe has set m_installState.
        refreshState([this, failure] {
            // A refused or half-finished run that still left the daemon enabled, or only
            // waiting for this account's approval, is not a failure worth showing.
            const bool settled = m_installState == HelperInstallState::enabled ||
                                 m_installState == HelperInstallState::requiresApproval;
            if (failure && !settled) setLastError(failure);
            setBusy(false);
        });
    });
}

// Hands fans and batteries back before the daemon is removed, because the restore command needs a
// running daemon to carry it out. The installer is started only after that succeeded. Busy spans
// all the steps and is cleared on both ways out: here after a failed restore, or in
// finishUninstall.
void HelperClient::uninstall() {
    if (m_busy) return;
    setBusy(true);
    perform(PrivilegedCommand::restoreAll(), [this](bool restored) {
        if (!restored) {
            // Copied before setLastError replaces it: perform has just stored why the restore
            // failed, and the new message quotes that reason.
            const QString reason = m_lastError.value_or(QString());
            setLastError(
                tr("未能把风扇与电池交还系统托管（%1）。为避免风扇停留在强制状态，已停止移除特权助手。"
                   "请在问题解决后重试；若确认风扇已恢复自动，也可在终端运行 “sudo %2 uninstall”。")
                    .arg(reason, QString::fromStdString(m_config.installerPath)));
            setBusy(false);
            return;
        }
        // The refresh follows even when the installer failed, since the probe, not the exit of the
        // installer, tells what is still installed.
        runInstaller("uninstall", [this](std::optional<QString> failure) {
            if (failure) setLastError(failure);
            finishUninstall();
        });
    });
}

// The disconnect is queued before the refresh starts, so a live state read that the refresh leads
// to stands behind it in the queue and opens a new connection.
void HelperClient::finishUninstall() {
    // Drop the connection: a new daemon (or none) answers the next call.
    m_backend->queue->post([backend = m_backend] { backend->socket.disconnect(); });
    refreshState([this] { setBusy(false); });
}

// Runs on a helper thread outside the socket queue, so a password prompt left open does not hold
// up socket calls in that queue. The config is copied for the worker. `done` comes back on the GUI
// thread through the gate, with no value when there is no failure to report.
void HelperClient::runInstaller(const std::string& action, std::function<void(std::optional<QString>)> done) {
    WorkThreads::helper().post([gate = m_gate, config = m_config, action, done = std::move(done)] {
        std::optional<QString> failure;
        std::error_code error;
        // The error_code form does not throw: a path that cannot be examined counts as not found
        // and gets the same message as an absent installer.
        if (config.installerPath.empty() || !std::filesystem::is_regular_file(config.installerPath, error)) {
            failure = QCoreApplication::translate("ZelkorPro::HelperClient", "找不到特权助手安装程序 %1。")
                          .arg(QString::fromStdString(config.installerPath));
        } else {
            // pkexec asks for the administrator password through the desktop's polkit
            // agent; the installer takes the daemon and its units from its own folder.
            // Root needs no one's approval, and pkexec may not be installed at all.
            const bool direct = config.runInstallerDirectly;
            const std::string& program = direct ? config.installerPath : config.pkexecPath;
            std::vector<std::string> arguments{action};
            // For the action "install", a direct run starts the installer with {install};
            // otherwise pkexec is started with {installer path, install}.
            if (!direct) arguments.insert(arguments.begin(), config.installerPath);
            const auto result = CommandKit::CommandRunner::run(program, arguments, config.installTimeoutSeconds,
                                                               1'048'576, std::nullopt, 0.5);
            failure = HelperInstaller::describeFailure(result, program, !direct);
        }
        gate->post([failure, done] { done(failure); });
    });
}

// Opens no window: it puts the approval steps on the page as a note. Each applied refresh rewrites
// that note while it is not empty.
void HelperClient::openLoginItemsSettings() {
    setApprovalNote(approvalText());
}

// Explains why this account cannot reach the daemon yet, using the user name and the gap from the
// last applied probe. With no gap the text is empty, which clears the note when passed to
// setApprovalNote.
QString HelperClient::approvalText() const {
    const QString user = QString::fromStdString(m_serviceStatus.userName);
    const QString group = QString::fromStdString(m_config.probe.helperGroup);
    switch (m_serviceStatus.approvalGap) {
        case HelperApprovalGap::newLogin:
            return tr("当前账户（%1）已加入 %2 "
                      "用户组，但这次登录会话还没有获得该组。请注销并重新登录（或重启电脑），"
                      "然后回到本页面点击“我已批准，重新检查”。")
                .arg(user, group);
        case HelperApprovalGap::notMember:
            // Both placeholders occur twice and each occurrence is filled: for account user1 and
            // group grp the command reads "usermod -a -G grp user1".
            return tr("当前账户（%1）不在 %2 "
                      "用户组中，无法连接守护进程。请用这个账户重新安装特权助手（安装时会把它加入该组），"
                      "或请管理员运行 “usermod -a -G %2 %1”，然后注销并重新登录。")
                .arg(user, group);
        case HelperApprovalGap::none:
            break;
    }
    return {};
}

}  // namespace ZelkorPro
