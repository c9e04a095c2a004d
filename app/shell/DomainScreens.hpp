#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// Which screen each domain container shows for its sub-tab index. Every index outside the
/// listed ones, negative ones included, falls to the container's catch-all screen. The
/// results are QML component names; a container loads "<name>.qml". Stateless.
class DomainScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit DomainScreens(QObject* parent = nullptr);

    /// 0 overview, 1 inspector, 2 sensors, anything else health.
    Q_INVOKABLE static QString monitorScreen(qint64 index);
    /// 0 deep clean, 1 AI clean, 2 model slimming, 4 duplicates, anything else the disk explorer.
    Q_INVOKABLE static QString storageScreen(qint64 index);
    /// 0 uninstaller, anything else orphaned leftovers.
    Q_INVOKABLE static QString appsScreen(qint64 index);
    /// 0 fan and battery, 1 system tweaks, anything else maintenance.
    Q_INVOKABLE static QString tuningScreen(qint64 index);
    /// 0 benchmarks, anything else the speed test.
    Q_INVOKABLE static QString benchmarkScreen(qint64 index);
};

}  // namespace ZelkorPro
