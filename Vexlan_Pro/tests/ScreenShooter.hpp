#pragma once

// One QML screen of the module in its own offscreen window, for the screenshot tests:
// load it, find and click what shows a text, read its model's view, and save PNGs into
// `out` (an empty folder saves nothing worth keeping; callers skip when it is unset).
#include "QmlTestSupport.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ZelkorPro::Testing {

struct ScreenShooter {
    explicit ScreenShooter(QString folder, QSize size = {1040, 700}) : out(std::move(folder)), size(size) {}
    QString out;
    QSize size;
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow window;

    bool load(const char* file) {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QString::fromLatin1(file)));
        object.reset(component.create());
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return false;
        }
        auto* item = qobject_cast<QQuickItem*>(object.get());
        window.resize(size);
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(size));
        window.show();
        return true;
    }
    QObject* model() const { return object->property("model").value<QObject*>(); }
    // The first visible item showing `text` (a Text, or a control by its own text).
    QQuickItem* find(const QString& text, QQuickItem* from = nullptr) const {
        if (!from) from = window.contentItem();
        if (from->isVisible() && from->width() > 0 && from->property("text").toString() == text) return from;
        for (QQuickItem* child : from->childItems())
            if (child->isVisible())
                if (QQuickItem* found = find(text, child)) return found;
        return nullptr;
    }
    bool click(const QString& text) {
        QQuickItem* item = nullptr;
        if (!QTest::qWaitFor([&] { return (item = find(text)) != nullptr; }, 10000)) {
            ADD_FAILURE() << "nothing shows " << text.toStdString();
            return false;
        }
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    }
    QVariant view(const char* key) const { return model()->property("view").toMap().value(QString::fromLatin1(key)); }
    void shoot(const char* name, int settleMs = 300) {
        QTest::qWait(settleMs);
        window.grabWindow().save(out + QLatin1Char('/') + QString::fromLatin1(name));
    }
};

}  // namespace ZelkorPro::Testing
