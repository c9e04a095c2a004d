#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// The two actions every cleaner row offers for its path. GUI thread only.
class PathActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit PathActions(QObject* parent = nullptr) : QObject(parent) {}

    /// Opens the file manager with the item selected (FileManager1.ShowItems on the
    /// session bus); without one, opens the folder that holds it. Never opens the
    /// item itself.
    Q_INVOKABLE static void reveal(const QString& path);
    /// Replaces the clipboard's content with the plain path.
    Q_INVOKABLE static void copyPath(const QString& path);
};

}  // namespace ZelkorPro
