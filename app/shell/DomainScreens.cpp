// Wires the screens: names each domain's screen components.
#include "DomainScreens.hpp"

namespace ZelkorPro {

DomainScreens::DomainScreens(QObject* parent) : QObject(parent) {}

// The returned names must match the QML file names, so renaming a screen's file means changing its
// text here too.
QString DomainScreens::monitorScreen(qint64 index) {
    switch (index) {
    case 0: return QStringLiteral("SystemOverviewView");
    case 1: return QStringLiteral("SystemInspectorView");
    case 2: return QStringLiteral("SensorsView");
    // Index 3 lands here, and so do -1 and 7: an unexpected index still names a screen.
    default: return QStringLiteral("HealthView");
    }
}

QString DomainScreens::storageScreen(qint64 index) {
    switch (index) {
    case 0: return QStringLiteral("ProCleanerView");
    case 1: return QStringLiteral("AICleanView");
    case 2: return QStringLiteral("AIModelSlimView");
    // Index 3 has no case of its own and goes to the default below, so the numbering skips from 2
    // to 4.
    case 4: return QStringLiteral("DuplicateFoldView");
    default: return QStringLiteral("DiskExplorerView");
    }
}

QString DomainScreens::appsScreen(qint64 index) {
    // Only 0 selects the first screen; 1, 2 and -1 all give the second.
    return index == 0 ? QStringLiteral("AppManagerView") : QStringLiteral("OrphanResidueView");
}

QString DomainScreens::tuningScreen(qint64 index) {
    switch (index) {
    case 0: return QStringLiteral("FanBatteryView");
    case 1: return QStringLiteral("DebloatView");
    default: return QStringLiteral("OptimizeView");
    }
}

QString DomainScreens::benchmarkScreen(qint64 index) {
    return index == 0 ? QStringLiteral("BenchmarkView") : QStringLiteral("SpeedtestView");
}

}  // namespace ZelkorPro
