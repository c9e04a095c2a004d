/*
 * Captures Qt messages for the QML tests, drives the event loop and walks item trees. The
 * collector's state is file-wide, so only one may exist at a time: its constructor installs the
 * handler that fills the list, and its destructor restores the earlier one.
 */
#include "QmlTestSupport.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QtTest/QTest>

#include <mutex>

namespace ZelkorPro::Testing {

namespace {

std::mutex collectorMutex;
QStringList* collected = nullptr;
QtMessageHandler previousHandler = nullptr;

void collectMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) {
        std::lock_guard lock(collectorMutex);
        // Null once the collector is gone, so a handler call still running on another thread
        // appends nothing.
        if (collected) collected->append(message);
    }
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

WarningCollector::WarningCollector() {
    std::lock_guard lock(collectorMutex);
    collected = new QStringList;
    previousHandler = qInstallMessageHandler(collectMessage);
}

WarningCollector::~WarningCollector() {
    qInstallMessageHandler(previousHandler);
    std::lock_guard lock(collectorMutex);
    delete collected;
    collected = nullptr;
}

const QStringList& WarningCollector::messages() const {
    return *collected;
}

void settle(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        // Deferred deletes are sent explicitly because processEvents alone skips them outside a
        // running event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
}

void visitItems(QQuickItem* item, const std::function<void(QQuickItem*)>& visit) {
    // Parent first, then its subtree; the item must not be null.
    visit(item);
    for (QQuickItem* child : item->childItems()) visitItems(child, visit);
}

QPalette darkPalette() {
    QPalette p;
    // Without a colour group, setColor covers active, inactive and disabled alike.
    p.setColor(QPalette::Window, QColor(30, 30, 32));
    p.setColor(QPalette::WindowText, QColor(235, 235, 240));
    p.setColor(QPalette::Base, QColor(40, 40, 43));
    p.setColor(QPalette::AlternateBase, QColor(48, 48, 52));
    p.setColor(QPalette::Text, QColor(235, 235, 240));
    p.setColor(QPalette::Button, QColor(50, 50, 54));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    p.setColor(QPalette::PlaceholderText, QColor(140, 140, 146));
    return p;
}

}  // namespace ZelkorPro::Testing
