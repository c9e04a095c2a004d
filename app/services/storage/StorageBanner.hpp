#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// The decisions of the stale-result banner, for the banner component and its tests.
/// Stateless.
class StorageBanner : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    /// Results older than this (strictly) read as possibly out of date.
    static constexpr qint64 staleAfterSeconds = 600;

    explicit StorageBanner(QObject* parent = nullptr) : QObject(parent) {}

    /// Shown when the folders changed, or when the last scan is more than ten minutes
    /// before `now`; never without a scan date unless dirty.
    Q_INVOKABLE static bool isShown(bool isDirty, const QDateTime& lastScan, const QDateTime& now);
    /// The banner's message at `now`, the scan's age in the user's words.
    Q_INVOKABLE static QString message(bool isDirty, const QDateTime& lastScan, const QDateTime& now);
    /// The symbol of the banner: a changed disk or an old result.
    Q_INVOKABLE static QString symbol(bool isDirty);
};

}  // namespace ZelkorPro
