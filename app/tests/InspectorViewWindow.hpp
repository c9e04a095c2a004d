#pragma once

// The inspector's QML view over a screen state of the test's own, in a window of its
// own (not yet shown, so a test can watch it from its first frame).
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "QmlTestSupport.hpp"
#include "SystemInspectorScreen.hpp"

namespace ZelkorPro::Testing {

struct InspectorViewWindow {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> object;  ///< the view; released before the window and the engine

    InspectorViewWindow(SystemInspectorScreen& screen, QSize size) {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(moduleUrl + QStringLiteral("SystemInspectorView.qml")));
        object.reset(
            component.createWithInitialProperties({{"externalScreen", QVariant::fromValue(&screen)}}));
        EXPECT_TRUE(object) << component.errorString().toStdString();
        window.resize(size);
        if (auto* view = qobject_cast<QQuickItem*>(object.get())) {
            view->setParentItem(window.contentItem());
            view->setSize(QSizeF(size));
        }
    }
    bool ready() const { return object != nullptr; }
};

}  // namespace ZelkorPro::Testing
