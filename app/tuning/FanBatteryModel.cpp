/*
 * Turns sensor snapshots and a single battery lookup into rows and flags for the fan and battery
 * screen. Each snapshot goes to applyFans, which resets the list when the set of fans differs and
 * otherwise signals just the rows whose shown speed moved. The battery is read on the shared
 * worker pool and its result returns through the gate, which the destructor closes. The free
 * functions at the top format titles and speeds and turn raw modes and levels into picker
 * positions.
 */
#include "FanBatteryModel.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "BaseKit/WorkerPool.hpp"
#include "GuiGate.hpp"
#include "MonitorKit/SensorMonitor.hpp"
#include "MonitorKit/SystemFacts.hpp"
#include "PrivilegedHelperKit/BatteryCareLevel.hpp"
#include "PrivilegedHelperKit/FanMode.hpp"
#include "RunTimeText.hpp"
#include "SensorMonitorModel.hpp"

namespace ZelkorPro {

namespace {

// The screen's own monitor: a snapshot every 2 s, up to 15 top processes.
constexpr double snapshotSeconds = 2.0;
constexpr int processLimit = 15;

// A string_view need not end in a null character, so its size is passed along.
QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

}  // namespace

// The index is widened before 1 is added, so even the largest int cannot overflow; index 0 gives
// number 1.
QString fanTitle(int index) {
    return QCoreApplication::translate("ZelkorPro::FanBatteryModel", "风扇 %1")
        .arg(static_cast<qlonglong>(index) + 1);
}

QString fanSpeedText(double actualRPM) {
    // Converting NaN or infinity to an integer is undefined, so both are shown as 0 RPM.
    const double whole = std::isfinite(actualRPM) ? std::trunc(actualRPM) : 0.0;
    return QCoreApplication::translate("ZelkorPro::FanBatteryModel", "%1 RPM")
        .arg(static_cast<qlonglong>(whole));
}

int fanModeIndex(const QVariantMap& fanModes, int fanIndex) {
    // The map is keyed by the fan index in decimal text: fan 2 is looked up under "2".
    const auto mode = PrivilegedHelperKit::fanModeFromRawValue(
        fanModes.value(QString::number(fanIndex)).toString().toStdString());
    if (!mode) return 0;
    const auto& all = PrivilegedHelperKit::allFanModes;
    // The result is a position in allFanModes, the same order fanModeNames and fanModeValues
    // follow, so it can select a picker entry directly.
    return static_cast<int>(std::find(all.begin(), all.end(), *mode) - all.begin());
}

int batteryCareIndex(int level) {
    const auto care = PrivilegedHelperKit::batteryCareLevelFromRawValue(level);
    // An unrecognised level gives the same position as the first entry, so callers cannot tell the
    // two apart.
    if (!care) return 0;
    const auto& all = PrivilegedHelperKit::allBatteryCareLevels;
    return static_cast<int>(std::find(all.begin(), all.end(), *care) - all.begin());
}

FanBatteryModel::FanBatteryModel(QObject* parent)
    : FanBatteryModel(std::make_shared<MonitorKit::MachineSensorSource>(), Platform::SystemRoots{},
                      parent) {}

FanBatteryModel::FanBatteryModel(std::shared_ptr<MonitorKit::SensorMonitorSource> source,
                                 Platform::SystemRoots roots, QObject* parent)
    : QAbstractListModel(parent),
      m_monitor(std::make_unique<SensorMonitorModel>(std::move(source), snapshotSeconds, processLimit,
                                                     [] { return true; })),
      m_roots(std::move(roots)),
      m_gate(GuiGate::make(this)) {
    connect(m_monitor.get(), &SensorMonitorModel::snapshotChanged, this, [this] {
        const auto& snapshot = m_monitor->current();
        if (!snapshot) return;
        // Read before the flag is set, because applyFans stays silent about hasFans when the first
        // snapshot lists no fans; the extra signal below then announces that fansKnown turned
        // true. The flag is set before applyFans so that handlers it triggers already see it.
        const bool first = !m_fansKnown;
        m_fansKnown = true;
        applyFans(snapshot->fans);
        if (first) emit hasFansChanged();
    });
    connect(m_monitor.get(), &SensorMonitorModel::runningChanged, this, &FanBatteryModel::runningChanged);
}

FanBatteryModel::~FanBatteryModel() {
    // A battery lookup may still be in flight with a raw pointer to this model. The gate is shared
    // with that work and outlives the model, so it is closed before any member is destroyed.
    m_gate->close();
}

int FanBatteryModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(m_fans.size());
}

QVariant FanBatteryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const auto& fan = m_fans[static_cast<std::size_t>(index.row())];
    switch (role) {
        case FanIndexRole:
            return fan.index;
        case TitleRole:
            return fanTitle(fan.index);
        case SpeedRole:
            return fanSpeedText(fan.actualRPM);
        case HardwareRole: {
            // Stays an empty map when the fan has no hardware entry, so the role yields a map
            // either way.
            QVariantMap hardware;
            if (fan.hardware) {
                hardware.insert(QStringLiteral("device"), QString::fromStdString(fan.hardware->device));
                hardware.insert(QStringLiteral("driver"), QString::fromStdString(fan.hardware->driver));
                hardware.insert(QStringLiteral("channel"), fan.hardware->channel);
            }
            return hardware;
        }
        default:
            return {};
    }
}

QHash<int, QByteArray> FanBatteryModel::roleNames() const {
    return {{FanIndexRole, "fanIndex"}, {TitleRole, "title"}, {SpeedRole, "speed"}, {HardwareRole, "hardware"}};
}

bool FanBatteryModel::running() const {
    return m_monitor->running();
}

QStringList FanBatteryModel::fanModeNames() const {
    QStringList names;
    for (auto mode : PrivilegedHelperKit::allFanModes)
        names << RunTimeText::fixed(PrivilegedHelperKit::displayName(mode));
    return names;
}

QStringList FanBatteryModel::fanModeValues() const {
    QStringList values;
    for (auto mode : PrivilegedHelperKit::allFanModes) values << text(PrivilegedHelperKit::rawValue(mode));
    return values;
}

QStringList FanBatteryModel::batteryCareNames() const {
    QStringList names;
    for (auto level : PrivilegedHelperKit::allBatteryCareLevels)
        names << RunTimeText::fixed(PrivilegedHelperKit::displayName(level));
    return names;
}

QList<int> FanBatteryModel::batteryCareValues() const {
    QList<int> values;
    for (auto level : PrivilegedHelperKit::allBatteryCareLevels)
        values << PrivilegedHelperKit::rawValue(level);
    return values;
}

void FanBatteryModel::start() {
    // Set before posting and not cleared by stop(), so later starts restart only the monitor.
    if (!m_batteryRequested) {
        m_batteryRequested = true;
        // Looked for once per screen: a battery does not come or go while it is shown.
        BaseKit::WorkerPool::shared().post([gate = m_gate, model = this, roots = m_roots] {
            const bool installed = MonitorKit::SystemFacts::battery(roots).isInstalled;
            gate->post([model, installed] {
                // Both values are in place before the one signal that covers them.
                model->m_batteryKnown = true;
                model->m_hasBattery = installed;
                emit model->batteryChanged();
            });
        });
    }
    m_monitor->start();
}

void FanBatteryModel::stop() {
    m_monitor->stop();
}

void FanBatteryModel::applyFans(const std::vector<MonitorKit::FanReading>& fans) {
    // Fans count as the same when index and hardware match in the same order; fans 0, 1 arriving
    // as 1, 0 cause a reset. The sizes are compared first because std::equal reads as many stored
    // fans as there are new ones.
    const bool sameFans = fans.size() == m_fans.size() &&
                          std::equal(fans.begin(), fans.end(), m_fans.begin(),
                                     [](const auto& a, const auto& b) { return a.index == b.index && a.hardware == b.hardware; });
    if (!sameFans) {
        // Taken before the rows are replaced, so the signal goes out only when the list turns
        // empty or stops being empty.
        const bool hadFans = hasFans();
        beginResetModel();
        m_fans = fans;
        endResetModel();
        if (hadFans != hasFans()) emit hasFansChanged();
        return;
    }
    for (std::size_t row = 0; row < fans.size(); ++row) {
        // Compares the shown text, not the raw speed: 1234.2 to 1234.9 reads "1234 RPM" both
        // times, so the row keeps its older reading and views are not disturbed, while 1235.0
        // updates it.
        if (fanSpeedText(fans[row].actualRPM) == fanSpeedText(m_fans[row].actualRPM)) continue;
        m_fans[row] = fans[row];
        const QModelIndex changed = index(static_cast<int>(row));
        emit dataChanged(changed, changed, {SpeedRole});
    }
}

}  // namespace ZelkorPro
