// The full-clean screen offscreen over a fixture home with the Linux layout, stage by
// stage: scan progress, results with the share bar, history and never-clean panels, the
// confirmation, and the stale banner. Each stage is checked for what it shows and saved
// as a PNG into $ZELKOR_STORAGE_SHOTS (a temporary folder when unset).
#include "CleanHistory.hpp"
#include "CleanerScreenFixtures.hpp"
#include "CleanerWhitelist.hpp"
#include "HistoryStore.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"

#include <Platform/Xdg.hpp>

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include "ZelkorTest/HangBound.hpp"

namespace fs = std::filesystem;
using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

TEST(StorageScreenShots, FullCleanStages) {
    WarningCollector warnings;
    const ShotFolder out("ZELKOR_STORAGE_SHOTS");
    const fs::path home = Platform::Xdg::homeDir();
    const fs::path cache = Platform::Xdg::cacheHome();
    writeFile(cache / "google-chrome/Default/Cache/data_1", 3'200'000);
    writeFile(cache / "mozilla/firefox/abc.default/cache2/entries/1", 1'400'000);
    writeFile(cache / "pip/http/a/b/c/d/e/0f1e", 900'000);
    writeFile(cache / "thumbnails/large/x.png", 250'000);
    writeFile(cache / "fontconfig/cache-1", 40'000);
    writeFile(cache / "weird \xE5\x90\x8D <b>name</b>/f", 60'000);
    writeFile(home / ".var/app/org.gimp.GIMP/cache/gegl/swap", 700'000);
    writeFile(home / ".var/app/com.spotify.Client/cache/storage/d", 1'100'000);
    writeFile(cache / "keep-me/f", 500'000);
    // A web UI started through uvx keeps its database in uv's cache: uv is offered in the
    // parts that hold none of it, each saying why the rest stays.
    writeFile(cache / "uv/archive-v0/Qm1/pygments/lexer.py", 800'000);
    writeFile(cache / "uv/archive-v0/Xw9/open_webui/main.py", 300'000);
    {
        std::filesystem::create_directories(cache / "uv/archive-v0/Xw9/open_webui/data");
        std::ofstream db(cache / "uv/archive-v0/Xw9/open_webui/data/webui.db", std::ios::binary);
        db << std::string("SQLite format 3\0", 16) << std::string(8192, '\1');
    }
    CleanerWhitelist::shared().add(cache / "keep-me");
    recordCleanHistory(HistoryStore::shared(), 734'003'200, 12, {QStringLiteral("User Caches (Full)")});
    recordCleanHistory(HistoryStore::shared(), 52'428'800, 3,
                       {QStringLiteral("App Container Caches"), QStringLiteral("Go Build Cache")});

    ScreenShooter s(out, {900, 720});
    ASSERT_TRUE(s.load("ProCleanerView.qml"));
    QObject* model = s.model();
    EXPECT_TRUE(s.shows(QStringLiteral("深度系统专清")));
    s.shoot("storage-1-scanning.png");

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return model->property("contentMode").toInt() == 3 && !model->property("scanning").toBool() &&
                   model->property("rowsCurrent").toBool();
        }, ZelkorTest::hangBoundMs));
    // The results: the categories with their rows, both panels with their entries, and
    // nothing ticked yet, so nothing to clean.
    for (const char* title : {"User Caches (Full)", "App Container Caches", "google-chrome", "mozilla", "pip",
                              "com.spotify.Client \u203A storage", "uv \u203A archive-v0 \u203A Xw9"})
        EXPECT_TRUE(s.shows(QString::fromUtf8(title))) << title;
    // uv is one row without the entry that holds the database, which is a row of its own.
    EXPECT_TRUE(s.showsPart(QStringLiteral(" — 除 1 项外全部")));
    EXPECT_EQ(s.find(QStringLiteral("uv \u203A archive-v0 \u203A Qm1")), nullptr) << "an entry of the cache is no row";
    EXPECT_EQ(s.find(QStringLiteral("keep-me")), nullptr) << "a never-clean folder is not offered";
    EXPECT_FALSE(model->property("shareSlices").toList().isEmpty());
    EXPECT_TRUE(s.shows(QStringLiteral("最近清理")));
    EXPECT_TRUE(s.shows(QStringLiteral("App Container Caches \u00B7 Go Build Cache")));
    EXPECT_TRUE(s.shows(QStringLiteral("永不清理白名单")));
    EXPECT_TRUE(s.showsPart(QStringLiteral("keep-me")));
    EXPECT_EQ(s.find(QStringLiteral("全系统深度专清")), nullptr) << "the empty page stays hidden";
    EXPECT_FALSE(model->property("cleanEnabled").toBool());
    const QString nothingTicked = model->property("footerRightText").toString();
    EXPECT_TRUE(s.shows(nothingTicked));
    // Ticking the first category enables the clean and the footer counts it.
    QMetaObject::invokeMethod(model, "setCategoryChecked", Q_ARG(int, 0), Q_ARG(bool, true));
    EXPECT_TRUE(model->property("cleanEnabled").toBool());
    EXPECT_NE(model->property("footerRightText").toString(), nothingTicked);
    EXPECT_TRUE(s.shows(model->property("footerRightText").toString()));
    s.shoot("storage-2-results.png");

    s.object->setProperty("showConfirm", true);
    EXPECT_TRUE(s.shows(model->property("confirmTitle").toString()));
    EXPECT_TRUE(s.shows(QStringLiteral("移到废纸篓")));
    s.shoot("storage-3-confirm.png");
    s.object->setProperty("showConfirm", false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.find(QStringLiteral("移到废纸篓")) == nullptr; }, ZelkorTest::hangBoundMs))
        << "the confirmation closes";

    // A change below a watched folder marks the result stale: the banner says so.
    const QString staleText = QStringLiteral("检测到磁盘内容已变化，扫描结果可能已过期。");
    EXPECT_EQ(s.find(staleText), nullptr);
    writeFile(cache / "pip/http/b", 1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->property("dirty").toBool(); }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(s.shows(staleText));
    s.shoot("storage-4-stale.png");
    settle();
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}
