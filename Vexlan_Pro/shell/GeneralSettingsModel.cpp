/*
 * Backs the general settings screen. Preferences are read from and written to Defaults on each
 * call, with no copy kept in the model, and a change comes back through the valueChanged signal of
 * Defaults, which becomes preferencesChanged. Helper state is taken from HelperStatus in the same
 * way. Relaunching starts a second process with this one's arguments and then quits, in that
 * order.
 */
#include "GeneralSettingsModel.hpp"

#include "Defaults.hpp"
#include "HelperStatus.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>

#include <array>

namespace ZelkorPro {

namespace {

Q_LOGGING_CATEGORY(settingsLog, "zelkor.settings")

constexpr std::array<const char*, 3> menuBarStyleTexts{
    QT_TRANSLATE_NOOP("GeneralSettingsModel", "全能四项仪表"),
    QT_TRANSLATE_NOOP("GeneralSettingsModel", "紧凑数值"),
    QT_TRANSLATE_NOOP("GeneralSettingsModel", "仅Zelkor图标"),
};

struct IntervalOption {
    double seconds;
    const char* text;
};

// The option lists shown to the user and telemetryIntervalIndex() all walk this table, so names,
// values and index stay aligned by position. A new row needs the array size raised as well.
constexpr std::array<IntervalOption, 3> intervalOptions{{
    {1.0, QT_TRANSLATE_NOOP("GeneralSettingsModel", "1.0 秒 (低延迟)")},
    {2.0, QT_TRANSLATE_NOOP("GeneralSettingsModel", "2.0 秒 (标准)")},
    {5.0, QT_TRANSLATE_NOOP("GeneralSettingsModel", "5.0 秒 (节能)")},
}};

QString key(const char* name) {
    return QString::fromUtf8(name);
}

}  // namespace

// Wires the model to the shared objects and the real process functions. The arguments are read
// when a relaunch is asked for, not here.
GeneralSettingsModel::GeneralSettingsModel(QObject* parent)
    : GeneralSettingsModel(
          Defaults::shared(), HelperStatus::shared(), [] { return launchSelf(originalArguments()); },
          [] { QCoreApplication::quit(); }, parent) {}

// Takes its collaborators from outside, so a caller can replace the process start and the quit.
// The launcher returns an empty string on success and the reason otherwise. Defaults and helper
// are used by reference and must outlive the model.
GeneralSettingsModel::GeneralSettingsModel(Defaults& defaults, HelperStatus& helper, Launcher launcher,
                                           std::function<void()> quit, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_helper(helper), m_launcher(std::move(launcher)), m_quit(std::move(quit)) {
    // The setters emit nothing themselves and rely on this signal, so changes written elsewhere
    // are noticed too. One signal stands for all five keys; a new preference must be added to this
    // list or its changes go unannounced. Other keys are ignored.
    connect(&m_defaults, &Defaults::valueChanged, this, [this](const QString& changed) {
        for (const char* name : {menuBarStyleKey, telemetryIntervalKey, launchAtLoginKey, keepBackgroundMonitorKey,
                                 apfsSnapshotGuardKey}) {
            if (changed == QLatin1String(name)) {
                emit preferencesChanged();
                return;
            }
        }
    });
    connect(&m_helper, &HelperStatus::installedChanged, this, &GeneralSettingsModel::helperChanged);
    connect(&m_helper, &HelperStatus::versionChanged, this, &GeneralSettingsModel::helperChanged);
}

int GeneralSettingsModel::menuBarStyle() const {
    return static_cast<int>(m_defaults.integerValue(key(menuBarStyleKey), 0));
}

void GeneralSettingsModel::setMenuBarStyle(int style) {
    m_defaults.setInteger(key(menuBarStyleKey), style);
}

double GeneralSettingsModel::telemetryInterval() const {
    return m_defaults.doubleValue(key(telemetryIntervalKey), 2.0);
}

void GeneralSettingsModel::setTelemetryInterval(double seconds) {
    m_defaults.setDouble(key(telemetryIntervalKey), seconds);
}

bool GeneralSettingsModel::launchAtLogin() const {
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

QStringList GeneralSettingsModel::menuBarStyleNames() const {
    QStringList names;
    // The table holds only marked source texts; translating here, at call time, uses the
    // translators installed at that moment.
    for (const char* text : menuBarStyleTexts) names.append(QCoreApplication::translate("GeneralSettingsModel", text));
    return names;
}

QStringList GeneralSettingsModel::telemetryIntervalNames() const {
    QStringList names;
    for (const IntervalOption& option : intervalOptions)
        names.append(QCoreApplication::translate("GeneralSettingsModel", option.text));
    return names;
}

QVariantList GeneralSettingsModel::telemetryIntervalValues() const {
    QVariantList values;
    for (const IntervalOption& option : intervalOptions) values.append(option.seconds);
    return values;
}

// Gives the position in menuBarStyleNames(), or -1 when the stored number has no entry: 2 stays 2,
// while 3 or -4 becomes -1. menuBarStyle() itself returns the number unchecked.
int GeneralSettingsModel::menuBarStyleIndex() const {
    const int style = menuBarStyle();
    return style >= 0 && style < static_cast<int>(menuBarStyleTexts.size()) ? style : -1;
}

int GeneralSettingsModel::telemetryIntervalIndex() const {
    const double seconds = telemetryInterval();
    for (std::size_t i = 0; i < intervalOptions.size(); ++i) {
        // Exact comparison works because 1.0, 2.0 and 5.0 have exact binary forms. A stored 3.0
        // matches no row and ends as -1.
        if (intervalOptions[i].seconds == seconds) return static_cast<int>(i);
    }
    return -1;
}

bool GeneralSettingsModel::helperRunning() const {
    return m_helper.installed();
}

QString GeneralSettingsModel::helperStatusText() const {
    return helperStatusText(m_helper.installed(), m_helper.version());
}

// Depends on its arguments alone. The install flag is tested first, so a version is ignored while
// the helper is not installed; version "1.2" with the flag set gives "运行中 (v1.2)".
QString GeneralSettingsModel::helperStatusText(bool installed, const QString& version) {
    if (!installed) return QCoreApplication::translate("GeneralSettingsModel", "未完全安装");
    if (version.isEmpty()) return QCoreApplication::translate("GeneralSettingsModel", "运行中");
    return QCoreApplication::translate("GeneralSettingsModel", "运行中 (v%1)").arg(version);
}

// Starts the new instance first and quits only once that succeeded. On failure the application
// keeps running and the reason is left in m_relaunchError for display.
bool GeneralSettingsModel::relaunch() {
    const QString failure = m_launcher();
    if (!failure.isEmpty()) {
        // Quitting now would leave the user with no application at all.
        qCWarning(settingsLog).noquote() << "cannot start a new instance:" << failure;
        m_relaunchError = QCoreApplication::translate("GeneralSettingsModel", "无法重新启动：%1").arg(failure);
        emit relaunchErrorChanged();
        return false;
    }
    // Drops the message of an earlier failed attempt, and signals only if there was one.
    if (!m_relaunchError.isEmpty()) {
        m_relaunchError.clear();
        emit relaunchErrorChanged();
    }
    m_quit();
    return true;
}

void GeneralSettingsModel::testHelperConnection() {
    m_helper.requestRefresh();
}

QString GeneralSettingsModel::launchSelf(const QStringList& arguments) {
    QProcess process;
    // This link names the binary of the running process, so the restart depends neither on PATH
    // nor on how the program was first called.
    process.setProgram(QStringLiteral("/proc/self/exe"));
    process.setArguments(arguments);
    process.setWorkingDirectory(QDir::currentPath());
    // startDetached() returns only once the new program has been executed (or failed to).
    if (!process.startDetached()) return process.errorString();
    return {};
}

// Reads the kernel's record of the command line because Qt removes the options it handles itself,
// such as -platform, from its own list. That shortened list is the fallback when the file cannot
// be opened. Both ways leave out the program name.
QStringList GeneralSettingsModel::originalArguments() {
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly)) return QCoreApplication::arguments().mid(1);
    return parseCmdline(cmdline.readAll());
}

QStringList GeneralSettingsModel::parseCmdline(const QByteArray& cmdline) {
    QByteArray data = cmdline;
    // Each argument ends with a NUL, so exactly one is cut before splitting. Cutting more would
    // lose empty arguments at the end: "app\0-x\0\0" becomes "app\0-x\0", splits into "app", "-x"
    // and "", and returns "-x" and "".
    if (data.endsWith('\0')) data.chop(1);
    if (data.isEmpty()) return {};
    QStringList arguments;
    for (const QByteArray& part : data.split('\0')) arguments.append(QString::fromLocal8Bit(part));
    arguments.removeFirst();
    return arguments;
}

}  // namespace ZelkorPro
