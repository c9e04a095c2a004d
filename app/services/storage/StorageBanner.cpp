/*
 * Decides from a dirty flag and the time of the last scan whether the stale-result banner shows,
 * and with which text and symbol. The flag wins in each function, so the scan time matters only
 * while it is false.
 */
#include "StorageBanner.hpp"

#include "InterfaceFormat.hpp"

#include <QCoreApplication>
#include <QLocale>

namespace ZelkorPro {

bool StorageBanner::isShown(bool isDirty, const QDateTime& lastScan, const QDateTime& now) {
    if (isDirty) return true;
    if (!lastScan.isValid()) return false;
    // The comparison is in milliseconds and strict: 600000 ms stays hidden, 600001 ms shows. A
    // scan dated after `now` gives a negative age and stays hidden.
    return lastScan.msecsTo(now) > staleAfterSeconds * 1000;
}

QString StorageBanner::message(bool isDirty, const QDateTime& lastScan, const QDateTime& now) {
    if (isDirty) return QCoreApplication::translate("StorageStaleBanner", "检测到磁盘内容已变化，扫描结果可能已过期。");
    const auto toPoint = [](const QDateTime& t) {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
    };
    // An invalid scan date leaves the age text empty.
    const std::string relative =
        lastScan.isValid() ? relativeDateText(toPoint(lastScan), toPoint(now), interfaceLocaleName()) : "";
    return QCoreApplication::translate("StorageStaleBanner", "扫描结果来自 %1，磁盘内容可能已变化。")
        .arg(QString::fromStdString(relative));
}

QString StorageBanner::symbol(bool isDirty) {
    return isDirty ? QStringLiteral("exclamationmark.arrow.circlepath") : QStringLiteral("clock.arrow.circlepath");
}

}  // namespace ZelkorPro
