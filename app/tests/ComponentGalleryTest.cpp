// Renders the component gallery (tests/gallery/ComponentGallery.qml) offscreen in the light
// and the dark appearance and fails on any QML warning. With ZELKOR_GALLERY_OUT set to a
// folder, the two frames are saved there as gallery-light.png and gallery-dark.png for
// looking at (tests/gallery/shoot.sh does that).
#include "QmlTestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace ZelkorPro::Testing;

namespace {

// Sets the application palette for one test and puts the previous one back.
class ScopedPalette {
public:
    explicit ScopedPalette(const QPalette& palette) : m_previous(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~ScopedPalette() { QApplication::setPalette(m_previous); }

private:
    QPalette m_previous;
};

class ComponentGallery : public ::testing::TestWithParam<bool> {};

TEST_P(ComponentGallery, RendersEveryComponentWithoutWarnings) {
    const bool dark = GetParam();
    ScopedPalette palette(dark ? darkPalette() : QApplication::palette());
    WarningCollector warnings;
    QImage frame;
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(ZELKOR_APP_SOURCE_DIR "/tests/gallery/ComponentGallery.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        std::unique_ptr<QObject> object(component.create());
        auto* item = qobject_cast<QQuickItem*>(object.get());
        ASSERT_NE(item, nullptr) << component.errorString().toStdString();

        QQuickWindow window;
        window.setColor(QApplication::palette().color(QPalette::Window));
        window.resize(static_cast<int>(item->implicitWidth()), static_cast<int>(item->implicitHeight()));
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(item->implicitWidth(), item->implicitHeight()));
        window.show();
        // Long enough for the springs and fades to come to rest.
        QTest::qWait(1200);
        settle();
        frame = window.grabWindow();
        object.reset();
        settle();
    }
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();

    const QString out = qEnvironmentVariable("ZELKOR_GALLERY_OUT");
    if (!out.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(out));
        const QString file = QDir(out).filePath(dark ? QStringLiteral("gallery-dark.png") : QStringLiteral("gallery-light.png"));
        EXPECT_TRUE(frame.save(file)) << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Appearance, ComponentGallery, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
