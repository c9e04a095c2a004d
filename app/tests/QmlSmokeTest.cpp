// Reads the QML sources it checks (QFile::open).
// Every QML file of the module is compiled and instantiated offscreen; any error or
// warning fails the file's test. Files are listed from the resources at run time, so a
// new screen is covered as soon as it is added.
#include "QmlTestSupport.hpp"
#include "ZelkorApp.hpp"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

#include <memory>

using namespace ZelkorPro::Testing;

namespace {

// Initial properties for components that declare required properties, by file name.
// Add a row when a component cannot be created without them.
QVariantMap initialPropertiesFor(const QString& fileName) {
    static const QHash<QString, QVariantMap> table{
        {QStringLiteral("ScreenPlaceholder.qml"), {{QStringLiteral("screenName"), QStringLiteral("Probe")}}},
        {QStringLiteral("DiskExplorerRow.qml"),
         {{QStringLiteral("index"), 0}, {QStringLiteral("name"), QStringLiteral("Probe")},
          {QStringLiteral("sizeText"), QStringLiteral("1 KB")}, {QStringLiteral("isDirectory"), true},
          {QStringLiteral("countText"), QStringLiteral("3")}, {QStringLiteral("fraction"), 0.5},
          {QStringLiteral("symbol"), QStringLiteral("folder.fill")}, {QStringLiteral("dateText"), QString()},
          {QStringLiteral("hiddenName"), false}, {QStringLiteral("accent"), QStringLiteral("blue")}}},
    };
    return table.value(fileName);
}

std::vector<std::string> moduleQmlFiles() {
    std::vector<std::string> files;
    const QStringList names = QDir(QStringLiteral(":/qt/qml/ZelkorPro")).entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
    for (const QString& name : names) files.push_back(name.toStdString());
    return files;
}

bool isSingletonFile(const QString& fileName) {
    QFile file(QStringLiteral(":/qt/qml/ZelkorPro/") + fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return QString::fromUtf8(file.readAll()).contains(QRegularExpression(QStringLiteral("^\\s*pragma\\s+Singleton"),
                                                                         QRegularExpression::MultilineOption));
}

class QmlFileSmokeTest : public ::testing::TestWithParam<std::string> {};

TEST(QmlModule, ListsItsFiles) {
    const auto files = moduleQmlFiles();
    EXPECT_NE(std::find(files.begin(), files.end(), "Main.qml"), files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), "ScreenPlaceholder.qml"), files.end());
}

TEST_P(QmlFileSmokeTest, CreatesWithoutWarnings) {
    const QString fileName = QString::fromStdString(GetParam());
    WarningCollector warnings;
    {
        QQmlEngine engine;
        ZelkorPro::ZelkorApp::prepareEngine(engine);

        std::unique_ptr<QQmlComponent> component;
        if (isSingletonFile(fileName)) {
            const QString typeName = fileName.chopped(4);
            component = std::make_unique<QQmlComponent>(&engine);
            component->setData(QStringLiteral("import QtQuick\nimport ZelkorPro\nQtObject { property var instance: %1 }\n")
                                   .arg(typeName)
                                   .toUtf8(),
                               QUrl(moduleUrl + QStringLiteral("SingletonProbe.qml")));
        } else {
            component = std::make_unique<QQmlComponent>(&engine, QUrl(moduleUrl + fileName));
        }
        ASSERT_TRUE(component->isReady()) << component->errorString().toStdString();

        std::unique_ptr<QObject> object(component->createWithInitialProperties(initialPropertiesFor(fileName)));
        ASSERT_NE(object, nullptr) << component->errorString().toStdString();

        // Items are shown in a window of the main window's size so that layouts,
        // loaders and rendering run as they would in the app.
        std::unique_ptr<QQuickWindow> host;
        QQuickWindow* window = qobject_cast<QQuickWindow*>(object.get());
        if (auto* item = qobject_cast<QQuickItem*>(object.get())) {
            host = std::make_unique<QQuickWindow>();
            host->resize(1260, 740);
            item->setParentItem(host->contentItem());
            item->setSize(QSizeF(1260, 740));
            window = host.get();
        }
        if (window) {
            window->show();
            settle();
            const QImage frame = window->grabWindow();
            EXPECT_FALSE(frame.isNull());
            // Every scroll bar shown is the design system's: the style's own (a bare bar, or
            // the one a bare scroll view makes for itself) has no thumb of that name.
            std::function<void(QQuickItem*)> checkBars = [&](QQuickItem* at) {
                if (at->inherits("QQuickScrollBar") || at->inherits("QQuickScrollIndicator")) {
                    const auto* thumb = at->property("contentItem").value<QQuickItem*>();
                    EXPECT_EQ(thumb ? thumb->objectName() : QString(), QStringLiteral("scrollThumb"))
                        << fileName.toStdString() << " shows a scroll bar of the style";
                }
                for (QQuickItem* child : at->childItems()) checkBars(child);
            };
            checkBars(window->contentItem());
        }
        settle();
        object.reset();
        host.reset();
        settle();
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Qml, QmlFileSmokeTest, ::testing::ValuesIn(moduleQmlFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
