// Loads the main window offscreen, walks the six domains and every sub-tab, and saves
// one PNG per view into the folder given on the command line ("--dark" for the dark
// appearance). Used to look at the interface without a desktop session.
#include "AppearanceSettings.hpp"
#include "ProAppModel.hpp"
#include "QmlTestSupport.hpp"
#include "WorkspaceCatalog.hpp"
#include "ZelkorApp.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(ZelkorProPlugin)

namespace {

void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// True while a shown part of the view says it is still loading (a running busy
// indicator, as the overview shows until the first sensor sample).
bool loading(QQuickItem* item) {
    if (!item->isVisible()) return false;
    if (item->inherits("QQuickBusyIndicator") && item->property("running").toBool()) return true;
    for (QQuickItem* child : item->childItems()) {
        if (loading(child)) return true;
    }
    return false;
}

// A view is shot once it has settled: its first layout passes are done and nothing on
// it is still loading, or after ten seconds for a view that loads for longer.
void settleView(QQuickWindow* window) {
    settle(150);
    QElapsedTimer waited;
    waited.start();
    while (loading(window->contentItem()) && waited.elapsed() < 10000) settle(100);
    settle(150);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments().mid(1);
    const bool dark = args.removeAll(QStringLiteral("--dark")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zelkor-pro-shots [--dark] <output folder>\n");
        return 2;
    }
    const QDir out(args.first());
    if (!QDir().mkpath(out.absolutePath())) {
        std::fprintf(stderr, "zelkor-pro-shots: cannot create %s\n", qPrintable(out.absolutePath()));
        return 1;
    }
    ZelkorPro::ZelkorApp::configureAppearance();
    // The interface language as the application picks it, so the pictures show its texts.
    ZelkorPro::AppearanceSettings::shared().installTranslator(app);
    if (dark) QApplication::setPalette(ZelkorPro::Testing::darkPalette());

    ZelkorPro::ZelkorApp zelkor;
    if (!zelkor.start()) {
        std::fprintf(stderr, "zelkor-pro-shots: the main window could not be loaded\n");
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(zelkor.engine().rootObjects().constFirst());
    if (!window) return 1;

    auto& model = ZelkorPro::ProAppModel::shared();
    int shot = 0;
    for (const auto& entry : ZelkorPro::WorkspaceCatalog::entries()) {
        model.setSelectedDomain(entry.domain);
        for (int tab = 0; tab < static_cast<int>(entry.subTabs.size()); ++tab) {
            model.setSubTab(entry.domain, tab);
            settleView(window);
            const QString file = out.filePath(QStringLiteral("%1-%2-%3.png")
                                                  .arg(++shot, 2, 10, QLatin1Char('0'))
                                                  .arg(QString::fromUtf8(ZelkorPro::rawValue(entry.domain).data()))
                                                  .arg(tab));
            if (!window->grabWindow().save(file)) {
                std::fprintf(stderr, "zelkor-pro-shots: cannot write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("%s\n", qPrintable(file));
        }
    }
    return 0;
}
