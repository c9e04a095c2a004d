#include "QmlTestSupport.hpp"

#include <QCoreApplication>
#include <QEvent>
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
}

}  // namespace ZelkorPro::Testing
