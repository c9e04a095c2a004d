#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <vector>

#include "Platform/SystemRoots.hpp"
#include "MonitorKit/FanReading.hpp"
#include "MonitorKit/SensorMonitorSource.hpp"

namespace ZelkorPro {

class GuiGate;
class SensorMonitorModel;

/// "风扇 N" for the fan of controller index `index` (numbered from 1).
QString fanTitle(int index);
/// "N RPM" with the speed truncated to a whole number ("1234 RPM" for 1234.9).
QString fanSpeedText(double actualRPM);
/// The position of a fan's mode in the mode list (auto, cool, quiet) given the daemon's
/// forced fans as HelperClient::fanModes publishes them; automatic when the fan has no entry.
int fanModeIndex(const QVariantMap& fanModes, int fanIndex);
/// The position of a charge limit in percent in the level list (off, 80 %, 90 %); 0 when unknown.
int batteryCareIndex(int level);

/// The fan and battery screen's data: the fans of its own sensor monitor (a snapshot
/// every 2 s, up to 15 processes, while started) as a list of rows, and whether the
/// machine has an internal battery, read once on the first start off the GUI thread.
/// The fan modes and the charge limit come from the helper client, not from here.
/// Rows: `fanIndex` (int), `title` ("风扇 1"), `speed` ("2400 RPM"), keyed by fan index.
/// GUI thread only.
class FanBatteryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    /// True while the latest snapshot lists at least one fan.
    Q_PROPERTY(bool hasFans READ hasFans NOTIFY hasFansChanged)
    /// False until the first snapshot has come back: until then nothing is said of fans.
    Q_PROPERTY(bool fansKnown READ fansKnown NOTIFY hasFansChanged)
    /// False until the battery has been looked for.
    Q_PROPERTY(bool batteryKnown READ batteryKnown NOTIFY batteryChanged)
    Q_PROPERTY(bool hasBattery READ hasBattery NOTIFY batteryChanged)
    /// The modes' and levels' names and raw values, in the order the pickers list them.
    Q_PROPERTY(QStringList fanModeNames READ fanModeNames CONSTANT)
    Q_PROPERTY(QStringList fanModeValues READ fanModeValues CONSTANT)
    Q_PROPERTY(QStringList batteryCareNames READ batteryCareNames CONSTANT)
    Q_PROPERTY(QList<int> batteryCareValues READ batteryCareValues CONSTANT)

  public:
    enum Role { FanIndexRole = Qt::UserRole + 1, TitleRole, SpeedRole, HardwareRole };

    /// This machine's sensors and battery.
    explicit FanBatteryModel(QObject* parent = nullptr);
    /// Sensors from `source` and the battery below `roots` (tests and screenshots).
    FanBatteryModel(std::shared_ptr<MonitorKit::SensorMonitorSource> source,
                    Platform::SystemRoots roots, QObject* parent = nullptr);
    ~FanBatteryModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool running() const;
    bool hasFans() const { return !m_fans.empty(); }
    bool fansKnown() const { return m_fansKnown; }
    bool batteryKnown() const { return m_batteryKnown; }
    bool hasBattery() const { return m_hasBattery; }
    QStringList fanModeNames() const;
    QStringList fanModeValues() const;
    QStringList batteryCareNames() const;
    QList<int> batteryCareValues() const;

    /// QML entry points of the free functions above.
    Q_INVOKABLE int modeIndex(const QVariantMap& fanModes, int fanIndex) const {
        return fanModeIndex(fanModes, fanIndex);
    }
    Q_INVOKABLE int careIndex(int level) const { return batteryCareIndex(level); }

    /// Starts the sensor monitor (an immediate snapshot, then one every 2 s); the first
    /// start also looks for the battery.
    Q_INVOKABLE void start();
    /// Stops the sensor monitor; the rows stay as last sampled.
    Q_INVOKABLE void stop();

  signals:
    void runningChanged();
    void hasFansChanged();
    void batteryChanged();

  private:
    void applyFans(const std::vector<MonitorKit::FanReading>& fans);

    std::unique_ptr<SensorMonitorModel> m_monitor;
    Platform::SystemRoots m_roots;
    std::shared_ptr<GuiGate> m_gate;
    std::vector<MonitorKit::FanReading> m_fans;
    bool m_fansKnown = false;
    bool m_batteryRequested = false;
    bool m_batteryKnown = false;
    bool m_hasBattery = false;
};

}  // namespace ZelkorPro
