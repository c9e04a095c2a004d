#include "DuplicateAutoShare.hpp"

#include "CleanerWhitelist.hpp"
#include "Defaults.hpp"
#include "Notifier.hpp"
#include "ProStorageStore.hpp"

#include <FullCleanerKit/FullCleanModel.hpp>
#include <HealthKit/MonitoringSettings.hpp>
#include <Platform/UserDefaults.hpp>
#include <Platform/WorkerPool.hpp>
#include <Platform/Xdg.hpp>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <QUuid>

#include <cmath>

namespace ZelkorPro {

namespace {

using DedupKit::AutoRun::Frequency;

}  // namespace

AutoShareSeams AutoShareSeams::standard() {
    AutoShareSeams seams;
    seams.conditions = [] { return DedupKit::AutoRun::Conditions::now(); };
    seams.executor = &Platform::WorkerPool::shared();
    seams.now = [] { return std::chrono::system_clock::now(); };
    seams.after = [](std::chrono::milliseconds delay, std::function<void()> task) {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(task));
    };
    seams.home = [] { return Platform::Xdg::homeDir(); };
    seams.excludes = [] { return CleanerWhitelist::shared().paths(); };
    seams.beginSuppression = [] { ProStorageStore::shared().beginSuppression(); };
    seams.endSuppression = [](std::vector<std::string> changed) {
        ProStorageStore::shared().endSuppressionAfterDelay(std::move(changed));
    };
    seams.notify = [](const DedupKit::ReclaimSummary& summary) {
        if (!HealthKit::MonitoringSettings::shared().notificationsEnabled()) return;
        DesktopNotifier().post({DuplicateAutoShare::notificationIdentifier(), DuplicateAutoShare::notificationTitle(),
                                DuplicateAutoShare::notificationBody(std::int64_t(summary.folded().size()),
                                                                     summary.foldedBytes()),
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
      m_alive(std::make_shared<DuplicateAutoShare*>(this)) {
    auto& store = m_defaults.store();
    m_frequency = DedupKit::AutoRun::frequencyFromRaw(store.stringValue(frequencyKey).value_or(std::string()))
                      .value_or(Frequency::off);
    // Written back through the setter: a value that is not a date leaves the key removed.
    setLastRun(store.dateValue(lastRunKey));
}

DuplicateAutoShare::~DuplicateAutoShare() { *m_alive = nullptr; }

void DuplicateAutoShare::start() {
    if (m_started) return;
    m_started = true;
    loopStep();
}

void DuplicateAutoShare::loopStep() {
    // The next check is planned only once this one has ended, so a long run never has a
    // check queued behind it.
    std::weak_ptr<DuplicateAutoShare*> alive = m_alive;
    tick([alive] {
        const auto self = alive.lock();
        if (!self || !*self) return;
        DuplicateAutoShare& me = **self;
        me.m_seams.after(std::chrono::duration_cast<std::chrono::milliseconds>(checkInterval), [alive] {
            const auto self = alive.lock();
            if (self && *self) (*self)->loopStep();
        });
    });
}

void DuplicateAutoShare::setFrequency(Frequency frequency) {
    m_defaults.store().setString(frequencyKey, DedupKit::AutoRun::rawValue(frequency));
    if (m_frequency == frequency) return;
    m_frequency = frequency;
    emit frequencyChanged();
    std::weak_ptr<DuplicateAutoShare*> alive = m_alive;
    QMetaObject::invokeMethod(
        this,
        [alive] {
            const auto self = alive.lock();
            if (self && *self) (*self)->tick();
        },
        Qt::QueuedConnection);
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
    std::weak_ptr<DuplicateAutoShare*> alive = m_alive;
    auto read = m_seams.conditions;
    m_seams.executor->post([read, alive, done]() mutable {
        auto conditions = std::make_shared<DedupKit::AutoRun::Conditions>(read());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, conditions, done] {
                const auto self = alive.lock();
                if (!self || !*self) return;
                DuplicateAutoShare& me = **self;
                const bool due = DedupKit::AutoRun::isDue(me.m_frequency, me.m_lastRun, me.m_seams.now(), *conditions);
                if (!due || me.m_isRunning) {
                    if (done) done();
                    return;
                }
                me.run(done);
            },
            Qt::QueuedConnection);
    });
}

void DuplicateAutoShare::run(std::function<void()> done) {
    setRunning(true);
    std::weak_ptr<DuplicateAutoShare*> alive = m_alive;
    auto finish = [alive, done] {
        const auto self = alive.lock();
        if (self && *self) (*self)->setRunning(false);
        if (done) done();
    };
    const bool started = m_model.scan(m_seams.home(), m_seams.excludes(), [alive, finish](bool ok) {
        const auto self = alive.lock();
        if (!self || !*self) return finish();
        DuplicateAutoShare& me = **self;
        // Only what this run's own scan found is folded: after a failed or cancelled scan
        // the model still holds an older result, which is the user's to act on.
        if (!ok || !me.m_model.report() || !me.m_model.isIdle()) return finish();
        // The automatic run shares every copy its scan found; the screen's own scans
        // leave the choice to the user.
        const auto copies = me.m_model.allCopies();
        if (copies.empty()) {
            me.setLastRun(me.m_seams.now());
            return finish();
        }
        me.m_model.setSelected(copies, true);
        me.m_seams.beginSuppression();
        me.m_model.fold(
            [alive, finish](std::optional<DedupKit::ReclaimSummary> summary) {
                const auto self = alive.lock();
                if (!self || !*self) return finish();
                DuplicateAutoShare& me = **self;
                std::vector<std::string> changed;
                if (summary)
                    for (const auto& result : summary->folded()) changed.push_back(result.path);
                me.m_seams.endSuppression(std::move(changed));
                me.setLastRun(me.m_seams.now());
                if (summary && !summary->folded().empty()) me.m_seams.notify(*summary);
                finish();
            },
            me.m_seams.excludes());
    }, /*shareFollows=*/true);
    if (!started) finish();
}

QString DuplicateAutoShare::notificationIdentifier() {
    return QStringLiteral("pro.dedup.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString DuplicateAutoShare::notificationTitle() {
    return QCoreApplication::translate("DuplicateAutoShare", "重复文件已自动共享");
}

QString DuplicateAutoShare::notificationBody(std::int64_t files, std::int64_t bytes) {
    return QCoreApplication::translate("DuplicateAutoShare", "%1 个文件共享了存储，释放 %2。可在「重复文件」页撤销。")
        .arg(files)
        .arg(QString::fromStdString(FullCleanerKit::fileByteCount(bytes)));
}

}  // namespace ZelkorPro
