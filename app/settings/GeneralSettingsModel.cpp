/*
 * Exposes the general settings to QML without keeping copies of the setting values: getters read
 * the monitoring settings, the defaults or the helper status at the moment of the call, and
 * setters write straight to the store behind them. A setter emits nothing itself. The store's own
 * change notice comes back through the observer or connection made in the constructor and becomes
 * preferencesChanged, so a write made elsewhere updates the page in the same way. The state held
 * here is the observer's id, the last relaunch error and the two callables that relaunch() runs in
 * turn.
 */
#include "GeneralSettingsModel.hpp"

#include "Defaults.hpp"
#include "HelperStatus.hpp"
#include "Relaunch.hpp"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <HealthKit/MonitoringSettings.hpp>
#include <HealthKit/SamplingProfile.hpp>
#include <MonitorKit/MenuBarReadout.hpp>

#include <algorithm>
#include <array>

namespace ZelkorPro {

namespace {

Q_LOGGING_CATEGORY(settingsLog, "zelkor.settings")

// In the order of MonitorKit::allMenuBarReadouts.
constexpr std::array<const char*, 7> readoutTexts{
    QT_TRANSLATE_NOOP("GeneralSettingsModel", "CPU"),  QT_TRANSLATE_NOOP("GeneralSettingsModel", "内存"),
    QT_TRANSLATE_NOOP("GeneralSettingsModel", "GPU"),  QT_TRANSLATE_NOOP("GeneralSettingsModel", "ANE"),
    QT_TRANSLATE_NOOP("GeneralSettingsModel", "下载"), QT_TRANSLATE_NOOP("GeneralSettingsModel", "上传"),
    QT_TRANSLATE_NOOP("GeneralSettingsModel", "功耗"),
};

// In the order of HealthKit::allSamplingProfiles.
constexpr std::array<const char*, 3> profileTexts{
    QT_TRANSLATE_NOOP("GeneralSettingsModel", "节能"),
    QT_TRANSLATE_NOOP("GeneralSettingsModel", "标准"),
    QT_TRANSLATE_NOOP("GeneralSettingsModel", "诊断"),
};

// Gives the zero-based position of `value`, so the third option yields 2, or -1 when `options`
// does not contain it. The setters ignore -1, so writing such a position back changes nothing.
template <typename Options, typename Value>
int positionOf(const Options& options, Value value) {
    const auto it = std::find(options.begin(), options.end(), value);
    return it == options.end() ? -1 : static_cast<int>(it - options.begin());
}

QString key(const char* name) {
    return QString::fromUtf8(name);
}

}  // namespace

// Delegates with the real process actions. Taking the launcher and the quit step as callables lets
// relaunch() run in full without starting or ending a process.
GeneralSettingsModel::GeneralSettingsModel(QObject* parent)
    : GeneralSettingsModel(
          Defaults::shared(), HealthKit::MonitoringSettings::shared(), HelperStatus::shared(),
          [] { return Relaunch::start(); }, [] { QCoreApplication::quit(); }, parent) {}

// Keeps references to the three services and owns none of them, so they must outlive the model;
// the destructor still calls into `monitoring`.
GeneralSettingsModel::GeneralSettingsModel(Defaults& defaults, HealthKit::MonitoringSettings& monitoring,
                                           HelperStatus& helper, Launcher launcher, std::function<void()> quit,
                                           QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_monitoring(monitoring),
      m_helper(helper),
      m_launcher(std::move(launcher)),
      m_quit(std::move(quit)) {
    m_monitoringObserver = m_monitoring.addObserver([this](HealthKit::MonitoringSettings::Field field) {
        using Field = HealthKit::MonitoringSettings::Field;
        // The profile also decides samplingDescription, which shares this signal, so its text is
        // re-read as well. Changes to other fields are ignored.
        if (field == Field::menuBarReadout || field == Field::profile) emit preferencesChanged();
    });
    // Runs for writes by the setters below too, and is the only place where they lead to a signal.
    // Keys belonging to other users of the store match no name and are dropped.
    connect(&m_defaults, &Defaults::valueChanged, this, [this](const QString& changed) {
        for (const char* name : {launchAtLoginKey, keepBackgroundMonitorKey, apfsSnapshotGuardKey}) {
            if (changed == QLatin1String(name)) {
                emit preferencesChanged();
                return;
            }
        }
    });
    // The status text is built from both the installed flag and the version, so a change of either
    // makes QML read the row again.
    connect(&m_helper, &HelperStatus::installedChanged, this, &GeneralSettingsModel::helperChanged);
    connect(&m_helper, &HelperStatus::versionChanged, this, &GeneralSettingsModel::helperChanged);
}

GeneralSettingsModel::~GeneralSettingsModel() {
    // The observer is not a Qt connection, so QObject's destructor would not drop it, and its
    // callback holds a raw `this`.
    m_monitoring.removeObserver(m_monitoringObserver);
}

int GeneralSettingsModel::menuBarReadout() const {
    return positionOf(MonitorKit::allMenuBarReadouts, m_monitoring.menuBarReadout());
}

void GeneralSettingsModel::setMenuBarReadout(int index) {
    // Checked while still signed: a negative index cast to size_t would become a huge one. An
    // index equal to the size is refused too, as the last valid one is size - 1.
    if (index < 0 || index >= static_cast<int>(MonitorKit::allMenuBarReadouts.size())) return;
    m_monitoring.setMenuBarReadout(MonitorKit::allMenuBarReadouts[static_cast<std::size_t>(index)]);
}

int GeneralSettingsModel::samplingProfile() const {
    return positionOf(HealthKit::allSamplingProfiles, m_monitoring.profile());
}

void GeneralSettingsModel::setSamplingProfile(int index) {
    if (index < 0 || index >= static_cast<int>(HealthKit::allSamplingProfiles.size())) return;
    m_monitoring.setProfile(HealthKit::allSamplingProfiles[static_cast<std::size_t>(index)]);
}

QString GeneralSettingsModel::samplingDescription() const {
    const HealthKit::SamplingProfile profile = m_monitoring.profile();
    // Both numbers go in with one arg() call: with intervals of 2 and 10, %1 becomes 2 and %2
    // becomes 10.
    return QCoreApplication::translate("GeneralSettingsModel", "窗口打开时每 %1 秒采样一次，其余时间每 %2 秒一次")
        .arg(QString::number(HealthKit::visibleInterval(profile)), QString::number(HealthKit::hiddenInterval(profile)));
}

bool GeneralSettingsModel::launchAtLogin() const {
    // The fallback is true, so the switch shows on until false has been stored; the next two
    // preferences work alike.
    return m_defaults.boolValue(key(launchAtLoginKey), true);
}

void GeneralSettingsModel::setLaunchAtLogin(bool on) {
    m_defaults.setBool(key(launchAtLoginKey), on);
}

bool GeneralSettingsModel::keepBackgroundMonitor() const {
    return m_defaults.boolValue(key(keepBackgroundMonitorKey), true);
}

void GeneralSettingsModel::setKeepBackgroundMonitor(bool on) {
    m_defaults.setBool(key(keepBackgroundMonitorKey), on);
}

bool GeneralSettingsModel::apfsSnapshotGuard() const {
    return m_defaults.boolValue(key(apfsSnapshotGuardKey), true);
}

void GeneralSettingsModel::setApfsSnapshotGuard(bool on) {
    m_defaults.setBool(key(apfsSnapshotGuardKey), on);
}

QStringList GeneralSettingsModel::menuBarReadoutNames() const {
    QStringList names;
    // The table holds only marked source texts; the lookup happens here, on each call. Entry i
    // must describe option i, since the pickers exchange bare positions with the setters.
    for (const char* text : readoutTexts) names.append(QCoreApplication::translate("GeneralSettingsModel", text));
    return names;
}

QStringList GeneralSettingsModel::samplingProfileNames() const {
    QStringList names;
    for (const char* text : profileTexts) names.append(QCoreApplication::translate("GeneralSettingsModel", text));
    return names;
}

bool GeneralSettingsModel::helperRunning() const {
    return m_helper.running();
}

QString GeneralSettingsModel::helperStatusText() const {
    return helperStatusText(m_helper.installed(), m_helper.running(), m_helper.version());
}

QString GeneralSettingsModel::helperStatusText(bool installed, bool running, const QString& version) {
    // Tested first, so a helper that answers but is not installed still reads as not fully
    // installed.
    if (!installed) return QCoreApplication::translate("GeneralSettingsModel", "未完全安装");
    // Enabled in systemd, but the daemon gave no reply to the last call.
    if (!running) return QCoreApplication::translate("GeneralSettingsModel", "已启用，未运行");
    // Avoids an empty "(v)". With version "1.2", the line below gives "运行中 (v1.2)".
    if (version.isEmpty()) return QCoreApplication::translate("GeneralSettingsModel", "运行中");
    return QCoreApplication::translate("GeneralSettingsModel", "运行中 (v%1)").arg(version);
}

bool GeneralSettingsModel::relaunch() {
    // Launching comes before quitting, and an empty text is the only sign of success.
    const QString failure = m_launcher();
    if (!failure.isEmpty()) {
        // Quitting now would leave the user with no application at all.
        qCWarning(settingsLog).noquote() << "cannot start a new instance:" << failure;
        m_relaunchError = QCoreApplication::translate("GeneralSettingsModel", "无法重新启动：%1").arg(failure);
        emit relaunchErrorChanged();
        return false;
    }
    // Clears the message of an earlier failed attempt, and signals only if there was one.
    if (!m_relaunchError.isEmpty()) {
        m_relaunchError.clear();
        emit relaunchErrorChanged();
    }
    m_quit();
    return true;
}

void GeneralSettingsModel::testHelperConnection() {
    // Returns nothing to the caller; a changed status arrives later through the helper signals
    // connected in the constructor.
    m_helper.requestRefresh();
}

}  // namespace ZelkorPro
