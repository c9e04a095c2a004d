#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace ZelkorPro {

/// Maps the SF Symbols names used by the screens to Material Icons ligatures, so that
/// `Text { font.family: "Material Icons"; text: Symbols.icon("cpu") }` draws the icon.
/// Stateless apart from remembering which unknown names were already reported.
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Symbols(QObject* parent = nullptr);

    /// The ligature for `sfName`; an unknown name gives the visible fallback
    /// "help_outline" and is reported once per name as a warning. Thread-safe.
    Q_INVOKABLE static QString icon(const QString& sfName);

    /// The ligature for `sfName`, or no value when the table has no row for it.
    static std::optional<QString> lookup(const QString& sfName);
};

}  // namespace ZelkorPro
