#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

class QQuickItem;

namespace ZelkorPro::Testing {

/// Collects every warning that reaches Qt's message handler while it exists (QML engine
/// warnings go there too: binding loops, type errors, unknown symbols) and still prints them.
class WarningCollector {
public:
    WarningCollector();
    ~WarningCollector();
    WarningCollector(const WarningCollector&) = delete;
    WarningCollector& operator=(const WarningCollector&) = delete;

    const QStringList& messages() const;
    QString joined() const { return messages().join(QLatin1Char('\n')); }
};

/// The folder of the QML module in the resources.
inline const QString moduleUrl = QStringLiteral("qrc:/qt/qml/ZelkorPro/");

/// Lets queued work, deferred deletes and pending frames run.
void settle(int rounds = 5);

/// Calls `visit` on `item` and every item below it, in tree order.
void visitItems(QQuickItem* item, const std::function<void(QQuickItem*)>& visit);

/// The dark appearance's application palette, as a dark desktop gives it.
QPalette darkPalette();

}  // namespace ZelkorPro::Testing

// Readable GoogleTest output for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
