/*
 * Decides when duplicates are shared without the user asking, and drives the duplicate model
 * through a scan followed by a fold. A check goes from loopStep() to tick(), which reads the
 * conditions on the executor, comes back through the gate and calls run() if a run is due. The
 * done callback is handed along that whole path, because the next timer is set from it. Callbacks
 * that may outlive the scheduler hold its gate and ask it before touching members.
 */
#include "DuplicateAutoShare.hpp"

#include <BaseKit/WorkerPool.hpp>
#include <FullCleanerKit/FullCleanModel.hpp>
#include <HealthKit/MonitoringSettings.hpp>
#include <Platform/UserDefaults.hpp>
#include <Platform/Xdg.hpp>
#include <QCoreApplication>
#include <QTimer>
#include <QUuid>
#include <cmath>

#include "CleanerWhitelist.hpp"
#include "Defaults.hpp"
#include "GuiGate.hpp"
#include "Notifier.hpp"
#include "ProStorageStore.hpp"

namespace ZelkorPro {

namespace {

using DedupKit::AutoRun::Frequency;

}  // namespace

// Apart from the executor, the shared objects are looked up when a lambda is called, so the home
// folder and the never-clean list are read as they stand at that moment.
AutoShareSeams AutoShareSeams::standard() {
    AutoShareSeams seams;
    seams.conditions = [] { return DedupKit::AutoRun::Conditions::now(); };
    seams.executor = &BaseKit::WorkerPool::shared();
    seams.now = [] { return std::chrono::system_clock::now(); };
    seams.after = [](std::chrono::milliseconds delay, std::function<void()> task) {
        // The application object is the timer's context: the task runs on its thread, and is
        // dropped if that object is destroyed first.
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(task));
    };
    seams.home = [] { return Platform::Xdg::homeDir(); };
    seams.excludes = [] { return CleanerWhitelist::shared().paths(); };
    seams.beginSuppression = [] { ProStorageStore::shared().beginSuppression(); };
    seams.endSuppression = [](std::vector<std::string> changed) {
        ProStorageStore::shared().endSuppressionAfterDelay(std::move(changed));
    };
    seams.notify = [](const DedupKit::ReclaimSummary& summary) {
        // The setting is read when the outcome is known, so turning notifications off during a
        // long run silences that run too.
        if (!HealthKit::MonitoringSettings::shared().notificationsEnabled()) return;
        DesktopNotifier().post(
            {DuplicateAutoShare::notificationIdentifier(), DuplicateAutoShare::notificationTitle(),
             DuplicateAutoShare::notificationBody(summary.sharedCount(), summary.freedShown(),
                                                  summary.recordNotUpdated, summary.creditEstimated()),
             false});
    };
    return seams;
}

DuplicateAutoShare& DuplicateAutoShare::shared() {
    static DuplicateAutoShare* scheduler =
        new DuplicateAutoShare(Defaults::shared(), DuplicateFoldModel::shared(), AutoShareSeams::standard());
    return *scheduler;
}

DuplicateAutoShare::DuplicateAutoShare(Defaults& defaults, DuplicateFoldModel& model, AutoShareSeams seams,
                                       QObject* parent)
    : QObject(parent), m_defaults(defaults), m_model(model), m_seams(std::move(seams)),
      m_gate(GuiGate::make(this)) {
    // The member is assigned directly because setFrequency() would also start a check, before
    // start() was called. A missing or unknown stored value means off.
    auto& store = m_defaults.store();
    m_frequency = DedupKit::AutoRun::frequencyFromRaw(store.stringValue(frequencyKey).value_or(std::string()))
                      .value_or(Frequency::off);
    // Written back through the setter: a value that is not a date leaves the key removed.
    setLastRun(store.dateValue(lastRunKey));
}

DuplicateAutoShare::~DuplicateAutoShare() { m_gate->close(); }

void DuplicateAutoShare::start() {
    // Each loopStep() plans its own successor, so a second start would leave two loops running
    // side by side.
    if (m_started) return;
    m_started = true;
    loopStep();
}

void DuplicateAutoShare::loopStep() {
    // The next check is planned only once this one has ended, so a long run never has a
    // check queued behind it.
    tick([this, gate = m_gate] {
        // run() calls done even when the scheduler is gone, so the gate is asked before m_seams is
        // read. The second test covers a destruction during the 900 s wait.
        if (!gate->isOpen()) return;
        m_seams.after(std::chrono::duration_cast<std::chrono::milliseconds>(checkInterval), [this, gate] {
            if (gate->isOpen()) loopStep();
        });
    });
}

void DuplicateAutoShare::setFrequency(Frequency frequency) {
    // Stored even when the value is unchanged, so an unknown stored text that was read as off gets
    // replaced by a valid one.
    m_defaults.store().setString(frequencyKey, DedupKit::AutoRun::rawValue(frequency));
    if (m_frequency == frequency) return;
    m_frequency = frequency;
    emit frequencyChanged();
    // This check carries no done callback, so it sets no timer and the periodic loop keeps its own
    // rhythm.
    m_gate->post([](DuplicateAutoShare& self) { self.tick(); });
}

void DuplicateAutoShare::setLastRun(std::optional<std::chrono::system_clock::time_point> when) {
    if (when)
        m_defaults.store().setDate(lastRunKey, *when);
    else
        m_defaults.store().remove(lastRunKey);
    if (m_lastRun == when) return;
    m_lastRun = when;
    emit lastRunChanged();
}

void DuplicateAutoShare::setRunning(bool running) {
    if (m_isRunning == running) return;
    m_isRunning = running;
    emit isRunningChanged();
}

void DuplicateAutoShare::tick(std::function<void()> done) {
    if (m_isRunning || !m_model.isIdle() || m_frequency == Frequency::off) {
        if (done) done();
        return;
    }
    m_seams.executor->post([read = m_seams.conditions, gate = m_gate, done]() mutable {
        const DedupKit::AutoRun::Conditions conditions = read();
        gate->post([conditions, done](DuplicateAutoShare& me) {
            const bool due = DedupKit::AutoRun::isDue(me.m_frequency, me.m_lastRun, me.m_seams.now(), conditions);
            // Two checks can overlap, one from the loop and one from setFrequency(), and the other
            // may have begun a run while the conditions were read. A model that became busy
            // meanwhile is caught later, when scan() refuses.
            if (!due || me.m_isRunning) {
                if (done) done();
                return;
            }
            me.run(done);
        });
    });
}

void DuplicateAutoShare::run(std::function<void()> done) {
    setRunning(true);
    // The model answers on this thread; the gate says whether this scheduler still lives.
    auto finish = [this, gate = m_gate, done] {
        if (gate->isOpen()) setRunning(false);
        if (done) done();
    };
    const bool started = m_model.scan(m_seams.home(), m_seams.excludes(), [this, gate = m_gate, finish](bool ok) {
        if (!gate->isOpen()) return finish();
        // Only what this run's own scan found is folded: after a failed or cancelled scan
        // the model still holds an older result, which is the user's to act on.
        if (!ok || !m_model.report() || !m_model.isIdle()) return finish();
        // The automatic run shares every copy its scan found; the screen's own scans
        // leave the choice to the user.
        const auto copies = m_model.allCopies();
        // Finding nothing still counts as a run and is stamped. A failed scan is not, so a later
        // check can try again.
        if (copies.empty()) {
            setLastRun(m_seams.now());
            return finish();
        }
        // The scan emptied the selection before calling back, so adding its copies selects what
        // this scan found.
        m_model.setSelected(copies, true);
        // fold() calls back even when it refuses, then without a summary, so the suppression
        // raised here is lowered in that case too.
        m_seams.beginSuppression();
        m_model.fold(
            [this, gate, finish](std::optional<DedupKit::ReclaimSummary> summary) {
                if (!gate->isOpen()) return finish();
                // A copy shared in part changed on disk and is in the record: it is news too.
                m_seams.endSuppression(summary ? summary->sharedPaths() : std::vector<std::string>{});
                setLastRun(m_seams.now());
                if (summary && summary->sharedAny()) m_seams.notify(*summary);
                finish();
            },
            m_seams.excludes());
    }, /*shareFollows=*/true);
    // A scan that is refused returns false without calling back, so the run has to be ended here
    // or the loop would stop.
    if (!started) finish();
}

QString DuplicateAutoShare::notificationIdentifier() {
    return QStringLiteral("pro.dedup.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString DuplicateAutoShare::notificationTitle() {
    return QCoreApplication::translate("DuplicateAutoShare", "重复文件已自动共享");
}

QString DuplicateAutoShare::notificationBody(std::int64_t files, std::int64_t bytes, bool recordNotUpdated,
                                             bool estimated) {
    // The macros only mark the texts for extraction; the lookup happens in translate(). With 3
    // files, translate() first puts 3 in place of %n, and arg() then puts the size in place of %1.
    const char* text = recordNotUpdated
                           ? QT_TRANSLATE_N_NOOP("DuplicateAutoShare",
                                                 "%n 个文件共享了存储，释放 %1。这次共享的记录未能写完（磁盘已满或记录文件夹无法写入），暂时无法撤销；腾出空间后打开「重复文件」页会补全记录。")
                           : QT_TRANSLATE_N_NOOP("DuplicateAutoShare", "%n 个文件共享了存储，释放 %1。可在「重复文件」页撤销。");
    return QCoreApplication::translate("DuplicateAutoShare", text, nullptr, static_cast<int>(files))
        .arg(estimated ? QCoreApplication::translate("DuplicateAutoShare", "约 %1")
                             .arg(QString::fromStdString(FullCleanerKit::fileByteCount(bytes)))
                       : QString::fromStdString(FullCleanerKit::fileByteCount(bytes)));
}

}  // namespace ZelkorPro
