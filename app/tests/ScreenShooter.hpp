#pragma once

// One QML screen of the module in its own offscreen window, for the screen tests: load
// it, find and click what shows a text, read its model's view, and save PNGs of what it
// shows into a ShotFolder.
#include "QmlTestSupport.hpp"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include "ZelkorTest/HangBound.hpp"

namespace ZelkorPro::Testing {

/// Where a screen test saves its PNGs: the folder the environment variable `variable`
/// names (made when missing, kept for people to look at), else a temporary folder
/// removed with this object.
class ShotFolder {
public:
    explicit ShotFolder(const char* variable) : m_named(qEnvironmentVariable(variable)) {
        if (m_named.isEmpty()) {
            m_temporary.emplace();
            EXPECT_TRUE(m_temporary->isValid()) << "cannot make a temporary folder for the shots";
        } else {
            EXPECT_TRUE(QDir().mkpath(m_named)) << m_named.toStdString();
        }
    }
    QString path() const { return m_temporary ? m_temporary->path() : m_named; }
    operator QString() const { return path(); }

private:
    QString m_named;
    std::optional<QTemporaryDir> m_temporary;
};

/// Whether `image` holds more than one colour: a blank frame means nothing was drawn.
inline bool hasContent(const QImage& image) {
    if (image.isNull()) return false;
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); x += 2)
            if (line[x] != first) return true;
    }
    return false;
}

/// Grabs `window` and saves it as `folder`/`name`; fails the test when the frame is
/// empty or blank, or cannot be written.
inline QImage saveShot(QQuickWindow& window, const QString& folder, const QString& name) {
    const QImage frame = window.grabWindow();
    EXPECT_FALSE(frame.isNull()) << name.toStdString() << ": nothing was rendered";
    EXPECT_TRUE(hasContent(frame)) << name.toStdString() << ": the frame is blank";
    EXPECT_TRUE(frame.save(QDir(folder).filePath(name))) << name.toStdString();
    return frame;
}

/// The first visible item below `from` whose own `text` is `text` (a Text, or a control).
/// A name from outside shows between the two invisible isolates that keep it apart from the
/// text around it; the user reads the name.
inline QQuickItem* findShown(QQuickItem* from, const QString& text) {
    if (!from || !from->isVisible()) return nullptr;
    const QString shown = from->property("text").toString();
    if (from->width() > 0 && (shown == text || shown == QChar(0x2068) + text + QChar(0x2069))) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findShown(child, text)) return found;
    return nullptr;
}

/// The first visible item below `from` whose text contains `part`.
inline QQuickItem* findShownContaining(QQuickItem* from, const QString& part) {
    if (!from || !from->isVisible()) return nullptr;
    if (from->width() > 0 && from->property("text").toString().contains(part)) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findShownContaining(child, part)) return found;
    return nullptr;
}

/// Every non-empty text shown below `from`, in item order (for failure messages).
inline QStringList shownTexts(QQuickItem* from) {
    QStringList texts;
    if (!from || !from->isVisible()) return texts;
    const QString text = from->property("text").toString();
    if (from->width() > 0 && !text.isEmpty()) texts.append(text);
    for (QQuickItem* child : from->childItems()) texts.append(shownTexts(child));
    return texts;
}

/// The first item below `from` with the object name `name`, visible or not.
inline QQuickItem* findNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findNamed(child, name)) return found;
    return nullptr;
}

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
        return findShown(from ? from : window.contentItem(), text);
    }
    // Waits until something shows `text`; fails the test when nothing ever does.
    bool shows(const QString& text) const {
        if (QTest::qWaitFor([&] { return find(text) != nullptr; }, ZelkorTest::hangBoundMs)) return true;
        ADD_FAILURE() << "nothing shows " << text.toStdString() << "; shown: "
                      << shownTexts(window.contentItem()).join(QStringLiteral(" | ")).toStdString();
        return false;
    }
    // Waits until something shows a text containing `part`.
    bool showsPart(const QString& part) const {
        if (QTest::qWaitFor([&] { return findShownContaining(window.contentItem(), part) != nullptr; }, ZelkorTest::hangBoundMs))
            return true;
        ADD_FAILURE() << "nothing shows a text with " << part.toStdString() << "; shown: "
                      << shownTexts(window.contentItem()).join(QStringLiteral(" | ")).toStdString();
        return false;
    }
    bool click(const QString& text) {
        QQuickItem* item = nullptr;
        if (!QTest::qWaitFor([&] { return (item = find(text)) != nullptr; }, ZelkorTest::hangBoundMs)) {
            ADD_FAILURE() << "nothing shows " << text.toStdString();
            return false;
        }
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    }
    QVariant view(const char* key) const { return model()->property("view").toMap().value(QString::fromLatin1(key)); }
    // Lets animations come to rest, then saves the window as `name`. Without a folder
    // (a click-through that keeps no pictures) nothing is saved.
    void shoot(const char* name, int settleMs = 300) {
        QTest::qWait(settleMs);
        if (!out.isEmpty()) saveShot(window, out, QString::fromLatin1(name));
    }
};

/// Every text shown below `root` that reads below 4.5:1 (3:1 for large text and for
/// symbols of the icon font) against what is drawn under it: `surface`, then each filled
/// rectangle among its ancestors and each control's own background on the way, at the
/// opacities they are drawn with. One line per failure: the text, its colour, the ratio.
inline QStringList unreadableTexts(QQuickItem* root, const QColor& surface) {
    auto over = [](const QColor& top, double alpha, const QColor& under) {
        auto channel = [&](double t, double u) { return static_cast<float>(t * alpha + u * (1 - alpha)); };
        return QColor::fromRgbF(channel(top.redF(), under.redF()), channel(top.greenF(), under.greenF()),
                                channel(top.blueF(), under.blueF()));
    };
    auto luminance = [](const QColor& c) {
        auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    auto ratio = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    auto opacityOf = [](const QQuickItem* item) {
        double o = 1;
        for (; item; item = item->parentItem()) o *= item->opacity();
        return o;
    };
    auto paint = [&](const QQuickItem* item, const QColor& under) {
        if (!item || !item->inherits("QQuickRectangle") || !item->isVisible()) return under;
        const QColor fill = item->property("color").value<QColor>();
        return over(fill, fill.alphaF() * opacityOf(item), under);
    };
    QStringList failures;
    std::function<void(QQuickItem*, QColor)> walk = [&](QQuickItem* item, QColor under) {
        if (!item->isVisible() || item->opacity() == 0) return;
        if (item->inherits("QQuickControl")) under = paint(item->property("background").value<QQuickItem*>(), under);
        under = paint(item, under);
        const QString text = item->property("text").toString();
        if (item->inherits("QQuickText") && !text.trimmed().isEmpty() && item->width() > 0) {
            const QFont font = item->property("font").value<QFont>();
            const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
            const bool large = font.family() == QStringLiteral("Material Icons") || px >= 24 ||
                               (font.weight() >= QFont::Bold && px >= 18.66);
            const QColor color = item->property("color").value<QColor>();
            const double r = ratio(over(color, color.alphaF() * opacityOf(item), under), under);
            if (r < (large ? 3.0 : 4.5))
                failures << QStringLiteral("\"%1\" %2 on %3: %4")
                                .arg(text.left(40), color.name(QColor::HexArgb), under.name())
                                .arg(r, 0, 'f', 2);
        }
        for (QQuickItem* child : item->childItems()) walk(child, under);
    };
    walk(root, surface);
    return failures;
}

}  // namespace ZelkorPro::Testing
