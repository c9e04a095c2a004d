#pragma once

#include <QtQml/qqml.h>

#include <QObject>
#include <QString>

namespace ZelkorPro {

/// The figures of the process lists as text. Pure; any thread.
class ProcessText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;
    /// A CPU share without "%": "0", one decimal below 10, else whole.
    Q_INVOKABLE static QString share(double percent);
    /// A byte count in multiples of 1024: "512 bytes", "12 KB", "1.5 MB", "2.25 GB".
    Q_INVOKABLE static QString bytes(double count);
    /// A rate: the byte count of the whole bytes per second then "/s"; "0 KB/s"
    /// for zero, negative and not-a-number rates.
    Q_INVOKABLE static QString rate(double bytesPerSecond);
};

}  // namespace ZelkorPro
