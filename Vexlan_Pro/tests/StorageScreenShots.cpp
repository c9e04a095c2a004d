// Renders the full-clean screen offscreen over a fixture home with the Linux layout and
// saves PNGs of its stages into $ZELKOR_STORAGE_SHOTS (skipped when unset), for looking
// at the screen without a desktop: scan progress, results with the share bar, history and
// never-clean panels, and the confirmation.
#include "CleanHistory.hpp"
#include "CleanerWhitelist.hpp"
#include "HistoryStore.hpp"
#include "QmlTestSupport.hpp"

#include <Platform/Xdg.hpp>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace ZelkorPro;

namespace {

// Fills `path` with `bytes` copies of one letter, creating its parent folders first and replacing
// an existing file. The temporary stream closes at the end of the statement, so the full size is
// on disk before the next step.
void writeFile(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << std::string(bytes, 'x');
}

}  // namespace

TEST(StorageScreenShots, FullCleanStages) {
    const QString out = qEnvironmentVariable("ZELKOR_STORAGE_SHOTS");
    if (out.isEmpty()) GTEST_SKIP() << "set ZELKOR_STORAGE_SHOTS to a folder to take the screenshots";
    const fs::path home = Platform::Xdg::homeDir();
    const fs::path cache = Platform::Xdg::cacheHome();
    writeFile(cache / "google-chrome/Default/Cache/data_1", 3'200'000);
    writeFile(cache / "mozilla/firefox/abc.default/cache2/entries/1", 1'400'000);
    writeFile(cache / "pip/http/a", 900'000);
    writeFile(cache / "thumbnails/large/x.png", 250'000);
    writeFile(cache / "fontconfig/cache-1", 40'000);
    // A space, a multi-byte UTF-8 character and tag-like text in one folder name bring the rows'
    // text handling into the picture.
    writeFile(cache / "weird \xE5\x90\x8D <b>name</b>/f", 60'000);
    writeFile(home / ".var/app/org.gimp.GIMP/cache/gegl/swap", 700'000);
    writeFile(home / ".var/app/com.spotify.Client/cache/storage/d", 1'100'000);
    writeFile(cache / "keep-me/f", 500'000);
    // Listed before the view is created, so the screen finds the entry from its first scan on.
    CleanerWhitelist::shared().add(cache / "keep-me");
    // 734'003'200 bytes is 700 MiB and the 52'428'800 below is 50 MiB, so the history shows two
    // clearly different sizes.
    recordCleanHistory(HistoryStore::shared(), 734'003'200, 12, {QStringLiteral("User Caches (Full)")});
    recordCleanHistory(HistoryStore::shared(), 52'428'800, 3,
                       {QStringLiteral("App Container Caches"), QStringLiteral("Go Build Cache")});

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("ProCleanerView.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* item = qobject_cast<QQuickItem*>(object.get());
    QQuickWindow window;
    window.resize(900, 720);
    // This sets only the visual parent; `object` still owns the item. The window is declared later
    // and so is destroyed first, which detaches the item before its owner deletes it.
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(900, 720));
    window.show();

    // The wait runs the event loop, so bindings and animations advance before the grab. The folder
    // must already exist, because saving an image creates none.
    const auto shoot = [&](const char* name) {
        QTest::qWait(300);
        window.grabWindow().save(out + QLatin1Char('/') + QString::fromLatin1(name));
    };
    shoot("storage-1-scanning.png");
    QObject* model = object->property("model").value<QObject*>();
    // Both conditions must hold in the same poll. It is fatal on timeout, since the later pictures
    // need finished results.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->property("contentMode").toInt() == 3 && !model->property("scanning").toBool(); }, 60000));
    shoot("storage-2-results.png");
    // Opens the confirmation through the root's property and never accepts it, so the fixture
    // files remain for the stale stage.
    object->setProperty("showConfirm", true);
    shoot("storage-3-confirm.png");
    object->setProperty("showConfirm", false);
    // A change below a watched folder marks the result stale.
    writeFile(cache / "pip/http/b", 1000);
    // Polling runs the event loop, which lets the change notification arrive. A timeout is not
    // fatal here, so the last picture is still saved.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->property("dirty").toBool(); }, 10000));
    shoot("storage-4-stale.png");
}
