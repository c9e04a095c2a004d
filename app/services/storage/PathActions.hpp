#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <filesystem>

namespace ZelkorPro {

/// The two actions every cleaner row offers for its path. GUI thread only.
class PathActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit PathActions(QObject* parent = nullptr) : QObject(parent) {}

    /// Opens the file manager with the item selected (FileManager1.ShowItems on the
    /// session bus, through platform/); without one, opens the folder that holds it. Never opens the
    /// item itself. `key` is a row's path key (OutsideText::key), so the file manager is
    /// shown the path byte for byte.
    Q_INVOKABLE static void reveal(const QString& key);
    /// Replaces the clipboard's content with the plain text `key` spells; a path key with
    /// bytes that are not UTF-8 is copied as that path (below).
    Q_INVOKABLE static void copyPath(const QString& key);

    /// The same actions for a path as the file system spells it: a name that is not
    /// UTF-8 reaches the file manager and the clipboard's file URL byte for byte.
    static void reveal(const std::filesystem::path& path);
    static void copyPath(const std::filesystem::path& path);
    /// "file://" and the path's bytes percent-encoded ("/" kept).
    static QByteArray fileUri(const std::filesystem::path& path);
};

}  // namespace ZelkorPro
