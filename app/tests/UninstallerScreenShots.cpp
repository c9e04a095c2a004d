// The uninstaller and orphan residue screens offscreen over fixture apps in the tests'
// home: a user's click-through of an uninstall and of the orphan list (no QML warning
// allowed), and their stages checked for what they show and saved as PNGs into
// $ZELKOR_STORAGE_SHOTS (a temporary folder when unset): the list while sizes fill in,
// the start page, the detail pane with its distribution bar, the confirmation, a
// protected app, no match, the orphan list, and the empty state.
#include "CleanerScreenFixtures.hpp"
#include "CleanerWhitelist.hpp"
#include "ProStorageStore.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"

#include <AppManagerKit/AppManager.hpp>
#include <Platform/Xdg.hpp>

#include <QAbstractItemModel>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "ZelkorTest/MountNamespace.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace fs = std::filesystem;
using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

// The orphan screen loaded and scanned until its list shows.
bool showOrphans(ScreenShooter& s) {
    // A screen that does not load ends here, so the scan below is not asked of its model.
    if (!s.load("OrphanResidueView.qml")) return false;
    // The method is found by name and argument type at run time, and a call that finds no match
    // does nothing but warn. Its result is not read here; the wait below is what notices.
    QMetaObject::invokeMethod(s.model(), "scan", Q_ARG(bool, true));
    // Mode 1 is the list and mode 2 the empty state, as the stages below use them. A home without
    // orphans therefore does not satisfy this wait, and false comes back once the hang bound has
    // passed.
    return QTest::qWaitFor([&] { return s.view("contentMode").toInt() == 1; }, ZelkorTest::hangBoundMs);
}

}  // namespace

// Works through two screens in turn, each in its own block so that the first is gone before the
// second loads. The uninstall goes through to the disk; the orphan part just ticks and unticks a
// row.
TEST(UninstallerFaces, AUserUninstallsAnAppAndReviewsOrphans) {
    // Made before any screen and read after both blocks, so warnings raised while a screen is torn
    // down count too.
    Testing::WarningCollector warnings;
    const fs::path home = Platform::Xdg::homeDir();
    const fs::path library = home / "Library";
    makeBundle(home / "Applications/Face Tool.app", "com.example.facetool", "Face Tool", "3.0", 200'000);
    // The folder carries the bundle's identifier, which ties it to Face Tool as its one leftover.
    // The next folder's identifier belongs to no bundle made here, and that makes it an orphan.
    writeFile(library / "Caches/com.example.facetool/c.bin", 50'000);
    writeFile(library / "Application Support/com.example.facegone/x.db", 30'000);
    // A bystander that matches neither app; it has to survive the uninstall.
    writeFile(home / "Documents/keep.txt", 10);
    {
        ScreenShooter s({});
        ASSERT_TRUE(s.load("AppManagerView.qml"));
        // The shared store may have listed the tests' home before these apps were made.
        QMetaObject::invokeMethod(s.model(), "refreshApps");
        ASSERT_TRUE(s.click(QStringLiteral("Face Tool")));
        // Leftovers arrive after the selection, so the checks for the leftover row have to wait
        // for them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.view("hasLeftovers").toBool(); }, ZelkorTest::hangBoundMs));
        // An app's key is the path of its bundle, the same form the later stages write to select
        // an app directly.
        EXPECT_EQ(s.model()->property("selectedAppKey").toString(),
                  QString::fromStdString((home / "Applications/Face Tool.app").string()));
        EXPECT_NE(s.find(QStringLiteral("支持彻底卸载")), nullptr);
        EXPECT_NE(s.find(QStringLiteral("com.example.facetool")), nullptr);  // the leftover row

        // This button just opens the confirmation. Bundle and leftover stay where they are until
        // the dialog's own, shorter-labelled button is clicked.
        ASSERT_TRUE(s.click(QStringLiteral("移到废纸篓并卸载")));
        EXPECT_TRUE(s.object->property("showConfirm").toBool());
        // Its button acts once what would go is measured as it is now.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.view("confirmReady").toBool(); }, ZelkorTest::hangBoundMs));
        ASSERT_TRUE(s.click(QStringLiteral("移到废纸篓")));
        // The disk is looked at after the result shows; checking earlier could find the files
        // still in place.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.object->property("showResult").toBool(); }, ZelkorTest::hangBoundMs));
        // Compared as a prefix because the freed size follows. The name stands between Unicode
        // isolate marks (U+2068 and U+2069), which are part of the text and must match, and the 1
        // counts the Caches folder.
        EXPECT_TRUE(s.model()->property("resultText").toString().startsWith(
            QStringLiteral("已将 \u2068Face Tool\u2069 及其 1 项残留文件移至废纸篓，共释放 ")));
        EXPECT_FALSE(fs::exists(home / "Applications/Face Tool.app"));
        EXPECT_FALSE(fs::exists(library / "Caches/com.example.facetool"));
        EXPECT_TRUE(fs::exists(home / "Documents/keep.txt"));
        ASSERT_TRUE(s.click(QStringLiteral("好")));
        EXPECT_FALSE(s.object->property("showResult").toBool());
        EXPECT_NE(s.find(QStringLiteral("应用管理与深度残留猎手")), nullptr);  // back to the start page
        Testing::settle();
    }
    {
        ScreenShooter s({});
        ASSERT_TRUE(s.load("OrphanResidueView.qml"));
        QMetaObject::invokeMethod(s.model(), "scan", Q_ARG(bool, true));
        // Waits for this very row instead of calling showOrphans, since list mode alone would not
        // prove that this orphan is among the rows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.find(QStringLiteral("com.example.facegone")) != nullptr; }, ZelkorTest::hangBoundMs));
        const QString before = s.view("selectedCountText").toString();
        EXPECT_EQ(before, QStringLiteral("已选 0 项残留")) << "nothing found by its name is ticked for the user";
        ASSERT_TRUE(s.click(QStringLiteral("com.example.facegone")));  // a tap on the row ticks it
        EXPECT_EQ(s.view("selectedCountText").toString(), QStringLiteral("已选 1 项残留"));
        // A second tap takes the tick back: the count goes 0, 1, 0. Nothing is removed, so the
        // folder stays in the home for later scans of the same run.
        ASSERT_TRUE(s.click(QStringLiteral("com.example.facegone")));
        EXPECT_EQ(s.view("selectedCountText").toString(), before);
        Testing::settle();
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

TEST(UninstallerScreenShots, AppManagerAndOrphanStages) {
    Testing::WarningCollector warnings;
    const ShotFolder out("ZELKOR_STORAGE_SHOTS");
    const fs::path home = Platform::Xdg::homeDir();
    const fs::path apps = home / "Applications";
    const fs::path library = home / "Library";
    makeBundle(apps / "Notes.app", "com.example.notes", "Notes", "2.1", 4'800'000);
    // Plays the protected app further down, where the detail pane must offer no removal.
    makeBundle(apps / "Calculator.app", "com.apple.calculator", "Calculator", "11.0", 900'000);
    makeBundle(apps / "Zed.app", "dev.zed.Zed", "Zed", "0.160.2", 12'000'000);
    makeBundle(apps / "Keynote.app", "com.apple.iWork.Keynote", "Keynote", "14.2", 2'500'000);
    // A long name with markup (escaped in the property list): shown as plain text.
    makeBundle(apps / "Long \xE5\x90\x8D <b>Name Editor.app", "org.example.longname",
           "Long \xE5\x90\x8D &lt;b&gt;Name&lt;/b&gt; Editor With A Name Longer Than The Column", "1.0", 300'000);
    // Lies under the XDG data folder instead of Applications, so the list has to gather apps from
    // both places. It is expected under its full name, not its identifier.
    makeFlatpak(Platform::Xdg::dataHome() / "flatpak", "org.gimp.GIMP", "GNU Image Manipulation Program", 7'000'000);
    // The leftovers of Notes cover four Library folders and three name forms: the bare identifier,
    // the identifier with .plist, and the identifier with a further .sync part.
    writeFile(library / "Application Support/com.example.notes/db.sqlite", 2'400'000);
    writeFile(library / "Caches/com.example.notes/cache.bin", 1'600'000);
    writeFile(library / "Preferences/com.example.notes.plist", 3'000);
    writeFile(library / "Logs/com.example.notes.sync/log.txt", 90'000);
    // No bundle here has the identifiers com.gone.writer, com.gone.player or com.gone.kept, so
    // their files count as orphans.
    writeFile(library / "Application Support/com.gone.writer/doc.db", 1'800'000);
    writeFile(library / "Caches/com.gone.player/x.bin", 700'000);
    writeFile(library / "Preferences/com.gone.writer.plist", 4'000);
    writeFile(library / "Caches/com.gone.kept/x.bin", 5'000);
    // Entered before the scan, because this entry is what sets com.gone.kept apart from the other
    // two orphans.
    CleanerWhitelist::shared().add(library / "Caches/com.gone.kept");

    {
        ScreenShooter s(out);
        ASSERT_TRUE(s.load("AppManagerView.qml"));
        // The shared store may have listed the tests' home before these apps were made.
        QMetaObject::invokeMethod(s.model(), "refreshApps");
        // Comes before the wait for hasApps, which would end the state the picture is meant to
        // show.
        s.shoot("apps-1-loading.png");
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.view("hasApps").toBool(); }, ZelkorTest::hangBoundMs));
        for (const char* name : {"Notes", "Calculator", "Zed", "Keynote", "GNU Image Manipulation Program"})
            EXPECT_TRUE(s.shows(QString::fromUtf8(name))) << name;
        // The bytes E5 90 8D in the fixture are U+540D in UTF-8, and the escaped tags in the
        // property list read back as literal ones. Just the beginning of the long name is looked
        // for.
        EXPECT_TRUE(s.showsPart(QStringLiteral("Long \u540D <b>Name</b> Editor"))) << "markup stays text";
        s.shoot("apps-2-list-sizing.png", 0);  // at once, while sizes still fill in
        // From here on the pictures no longer depend on how far the sizes have come.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.view("sizing").toBool(); }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(s.shows(QStringLiteral("应用管理与深度残留猎手")));
        EXPECT_TRUE(s.shows(QStringLiteral("已安装应用")));
        s.shoot("apps-3-start-page.png");

        // The detail pane of an app with leftovers: what it shows and the way to remove it.
        s.model()->setProperty("selectedAppKey", QString::fromStdString((apps / "Notes.app").string()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.view("hasLeftovers").toBool(); }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(s.shows(QStringLiteral("支持彻底卸载")));
        EXPECT_TRUE(s.shows(QStringLiteral("磁盘占用分布")));
        EXPECT_TRUE(s.shows(QStringLiteral("com.example.notes")));
        EXPECT_TRUE(s.shows(QStringLiteral("移到废纸篓并卸载")));
        EXPECT_EQ(s.find(QStringLiteral("应用管理与深度残留猎手")), nullptr) << "the start page gave way";
        s.shoot("apps-4-detail.png");

        // Opens the confirmation without the button and closes it again unconfirmed. Notes must
        // stay installed, since the orphan stage relies on its folders still having an owner.
        s.object->setProperty("showConfirm", true);
        // The title is taken from the view itself, so this checks that it is on screen, not how it
        // is worded.
        EXPECT_TRUE(s.shows(s.view("confirmTitle").toString()));
        EXPECT_TRUE(s.shows(QStringLiteral("移到废纸篓")));
        s.shoot("apps-5-confirm.png");
        s.object->setProperty("showConfirm", false);

        // A protected app offers no removal.
        s.model()->setProperty("selectedAppKey", QString::fromStdString((apps / "Calculator.app").string()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.view("isProtected").toBool(); }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(s.shows(QStringLiteral("系统保护组件")));
        EXPECT_TRUE(s.shows(QStringLiteral("系统核心组件已锁定保护，不可直接卸载")));
        EXPECT_EQ(s.find(QStringLiteral("移到废纸篓并卸载")), nullptr);
        s.shoot("apps-6-protected.png");

        s.model()->setProperty("selectedAppKey", QString());
        s.model()->setProperty("searchQuery", QStringLiteral("nothing"));
        const QString empty = s.view("emptyText").toString();
        // Checked first, as finding an empty text on screen would prove nothing.
        EXPECT_FALSE(empty.isEmpty());
        EXPECT_TRUE(s.shows(empty));
        EXPECT_TRUE(s.shows(QStringLiteral("清除搜索")));
        EXPECT_EQ(s.find(QStringLiteral("Notes")), nullptr) << "no app matches";
        s.shoot("apps-7-no-match.png");
        Testing::settle();
    }
    {
        ScreenShooter s(out);
        ASSERT_TRUE(showOrphans(s));
        EXPECT_TRUE(s.shows(QStringLiteral("孤立残留排查")));
        EXPECT_TRUE(s.shows(QStringLiteral("com.gone.writer")));
        EXPECT_TRUE(s.shows(QStringLiteral("com.gone.player")));
        EXPECT_EQ(s.find(QStringLiteral("com.gone.kept")), nullptr) << "a never-clean folder is not offered";
        EXPECT_EQ(s.find(QStringLiteral("com.example.notes")), nullptr) << "an installed app's folder is no orphan";
        EXPECT_TRUE(s.shows(QStringLiteral("移到废纸篓并释放")));
        s.shoot("orphans-1-list.png");
        // Each listed leftover goes on the never-clean list (the tests' home may hold
        // other tests' leftovers too), row by row, until the empty state shows.
        auto* rows = qobject_cast<QAbstractItemModel*>(s.model()->property("rows").value<QObject*>());
        ASSERT_TRUE(rows);
        // Stops when the list gives way, when no row is left, or after 200 rounds, so a row that
        // cannot be cleared does not loop forever.
        for (int guard = 0; guard < 200 && s.view("contentMode").toInt() == 1 && rows->rowCount() > 0; ++guard) {
            const int before = rows->rowCount();
            QMetaObject::invokeMethod(s.model(), "whitelistRow", Q_ARG(int, 0));
            // Row 0 must be gone before the next round names row 0 again: with 3 rows before, this
            // waits for 2. The switch to the empty state also counts, whatever the row count says
            // then.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return rows->rowCount() < before || s.view("contentMode").toInt() == 2; }, ZelkorTest::hangBoundMs));
        }
        // The loop may end on an empty model just before the mode changes, so the mode gets its
        // own wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.view("contentMode").toInt() == 2; }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(s.shows(QStringLiteral("系统干干净净，未发现孤立残留")));
        EXPECT_EQ(s.find(QStringLiteral("com.gone.writer")), nullptr);
        s.shoot("orphans-2-empty.png");
        Testing::settle();
    }
    // The list is shared by the whole process. Left filled, it would hide com.gone.writer and
    // com.gone.player from later tests that use the same folders.
    CleanerWhitelist::shared().clear();
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

// A leftover and an orphan that each hold a bind-mounted volume, as the screens show
// them before anything is confirmed: apart, unticked, with the Trash's reason.
TEST(UninstallerScreenShots, FoldersHoldingAMountBeforeTheConfirmation) {
    // Decided before any fixture is made, so a run outside the namespace leaves nothing in the
    // home and takes its outcome from the rerun.
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    Testing::WarningCollector warnings;
    const ShotFolder out("ZELKOR_STORAGE_SHOTS");
    const fs::path home = Platform::Xdg::homeDir();
    const fs::path apps = home / "Applications";
    const fs::path library = home / "Library";
    makeBundle(apps / "Notes.app", "com.example.notes", "Notes", "2.1", 4'800'000);
    writeFile(library / "Application Support/com.example.notes/db.sqlite", 2'400'000);
    writeFile(library / "Caches/com.example.notes/cache.bin", 1'600'000);
    writeFile(library / "Application Support/com.gone.writer/doc.db", 1'800'000);
    writeFile(library / "Caches/com.gone.player/x.bin", 700'000);
    writeFile(home / "volume/big", 40'000'000);
    // Both mounts show the same volume folder, which lies outside Library. They are held in locals
    // because they have to last through both screens.
    const auto leftoverMount = ZelkorTest::ScopedMount::bind(home / "volume", library / "Caches/com.example.notes/usb");
    const auto orphanMount =
        ZelkorTest::ScopedMount::bind(home / "volume", library / "Application Support/com.gone.writer/usb");
    // Without the mounts these would be ordinary folders, and no refusal would appear for the
    // checks below.
    ASSERT_TRUE(leftoverMount.mounted() && orphanMount.mounted());
    {
        ScreenShooter s(out);
        ASSERT_TRUE(s.load("AppManagerView.qml"));
        QMetaObject::invokeMethod(s.model(), "refreshApps");
        // Both conditions are needed: sizing being over says nothing while there is no list yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.view("hasApps").toBool() && !s.view("sizing").toBool(); }, ZelkorTest::hangBoundMs));
        s.model()->setProperty("selectedAppKey", QString::fromStdString((apps / "Notes.app").string()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.view("hasLeftovers").toBool(); }, ZelkorTest::hangBoundMs));
        // Waited for apart from hasLeftovers, because the reason may show later than the leftovers
        // do.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.showsPart(QStringLiteral("mount point")); }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(s.shows(QStringLiteral("无法移至废纸篓")));
        EXPECT_EQ(s.find(QStringLiteral("AppImage")), nullptr) << "no AppImage is involved";
        s.shoot("apps-8-refused-leftover.png");
        Testing::settle();
    }
    {
        ScreenShooter s(out);
        ASSERT_TRUE(showOrphans(s));
        EXPECT_TRUE(s.shows(QStringLiteral("com.gone.writer")));
        EXPECT_TRUE(s.showsPart(QStringLiteral("mount point")));
        // The one place is com.gone.writer, whose folder holds the mount.
        EXPECT_TRUE(s.shows(QStringLiteral("1 处无法移至废纸篓，未计入")));
        // Of the two orphans made here, com.gone.player gets ticked and com.gone.writer is passed
        // over, hence 1. The count holds as long as this home has no other orphan that can be
        // moved.
        QMetaObject::invokeMethod(s.model(), "toggleSelectAll");
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.shows(QStringLiteral("已选 1 项残留")); }, ZelkorTest::hangBoundMs));
        s.shoot("orphans-3-refused.png");
        Testing::settle();
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

