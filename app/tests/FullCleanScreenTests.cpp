// Reads fixture files the test wrote (QFile::open).
// The full-clean screen over the real full cleaner on a fixture home: what the list
// shows, what a confirmed clean moves to the Trash and records, and the stale banner.
#include "CleanHistory.hpp"
#include "CleanerWhitelist.hpp"
#include "FullCleanScreenModel.hpp"
#include "HistoryStore.hpp"
#include "ProStorageStore.hpp"
#include "StorageBanner.hpp"

#include <FullCleanerKit/FullCleaner.hpp>
#include <Platform/UserDefaults.hpp>
#include <Platform/Xdg.hpp>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include "ZelkorTest/HangBound.hpp"

namespace fs = std::filesystem;
using namespace ZelkorPro;

namespace {

// Creates the parent folders first, because std::ofstream makes a file but no folders. The byte
// count matters to the list tests: items are ordered by size, so 40000 bytes put app-alpha ahead
// of app-beta with 20000.
void writeFile(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << std::string(bytes, 'x');
}

// Path -> SHA-256 of every file below `root`.
std::map<QString, QByteArray> checksums(const QString& root) {
    std::map<QString, QByteArray> out;
    // QDir::Hidden is needed because the cache items sit below `.cache`, a dot folder. Without it
    // the walk would pass over them and the before/after comparison would miss what a clean does
    // there.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that can't be opened gets no entry, so one that becomes unreadable between two
        // snapshots shows up as a difference in the maps.
        if (!file.open(QIODevice::ReadOnly)) continue;
        out[path] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    return out;
}

// Member order matters. `home`, `defaults` and `history` take their paths from `dir`, so it comes
// first; the model is built on the store, the history and the whitelist, so it comes last.
// Destruction runs the other way: the model goes before what it was built on, and the temporary
// folder is removed at the end.
struct ScreenFixture {
    QTemporaryDir dir;
    fs::path home = fs::path(dir.path().toStdString()) / "home";
    Platform::UserDefaults defaults{fs::path(dir.path().toStdString()) / "defaults.json"};
    CleanerWhitelist whitelist{defaults};
    HistoryStore history{dir.filePath(QStringLiteral("history.sqlite"))};
    std::unique_ptr<ProStorageStore> store;
    std::unique_ptr<FullCleanScreenModel> model;

    ScreenFixture() {
        writeFile(home / ".cache/app-alpha/blob", 40000);
        writeFile(home / ".cache/app-beta/blob", 20000);
        writeFile(home / ".cache/app-keep/blob", 30000);
        writeFile(home / "Documents/notes.txt", 100);
        // Listed before the store and the model exist, so the first scan already meets a protected
        // folder. The engine still reports it as an item, which lets tests tick something the
        // screen hides.
        whitelist.add(home / ".cache/app-keep");
        StorageStoreSeams seams;
        // Points the cleaner at the fixture home instead of the user's own. The lambda keeps
        // `this`, so the fixture has to stay where it was built for as long as the store lives.
        seams.layout = [this] { return Platform::HomeLayout(home); };
        // The watch seam does nothing with the folders it is given, so files that a test writes or
        // removes raise no change reports through it.
        seams.watch = [](std::vector<fs::path>) {};
        store = std::make_unique<ProStorageStore>(home, whitelist, std::move(seams));
        model = std::make_unique<FullCleanScreenModel>(*store, history, whitelist);
    }
    FullCleanerKit::FullCleaner& engine() { return *store->fullCleaner(); }
    // Compares with the text the screen shows: the path wrapped in U+2068 and U+2069, the Unicode
    // marks that isolate its writing direction. Returns -1 when no row carries that path, which is
    // how tests check that an item is hidden.
    int rowOf(const fs::path& path) const {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->data(model->index(r), FullCleanScreenModel::PathRole).toString().toStdString() == "\u2068" + path.string() + "\u2069")
                return r;
        return -1;
    }
    // Sets a state rather than flipping it: the toggle runs just where the current tick differs
    // from `on`, so the result does not depend on what the scan preselected. It goes through the
    // engine and so reaches hidden items too; a path the scan did not find changes nothing.
    void select(const fs::path& path, bool on) {
        for (const auto& result : engine().results())
            for (const auto& item : result.items)
                if (item.url == path && (engine().selectedItems().count(item.id) > 0) != on)
                    engine().toggleSelection(item.id);
    }
    bool scanned() {
        // Starts the scan as opening the screen does. The wait then needs three things at once: a
        // finished scan, none running, and rows rebuilt from its results. The last comes later
        // because the rows are built on another thread.
        model->appear();
        return QTest::qWaitFor(
            [&] { return model->hasScanned() && !model->scanning() && model->rowsCurrent(); }, ZelkorTest::hangBoundMs);
    }
    // The rows are built off the GUI thread: a change shows once they are.
    bool shown() {
        return QTest::qWaitFor([&] { return model->rowsCurrent(); }, ZelkorTest::hangBoundMs);
    }
};

}  // namespace

TEST(FullCleanScreen, ListsVisibleItemsAndTicksByCategory) {
    ScreenFixture f;
    EXPECT_EQ(f.model->contentMode(), 1);
    EXPECT_EQ(f.model->scanTitle(), QStringLiteral("开始扫描"));
    ASSERT_TRUE(f.scanned());
    ASSERT_EQ(f.model->contentMode(), 3);
    EXPECT_EQ(f.model->scanTitle(), QStringLiteral("重新扫描"));

    // The whitelisted folder is hidden; the others follow their category row, largest first.
    EXPECT_EQ(f.rowOf(f.home / ".cache/app-keep"), -1);
    const int alpha = f.rowOf(f.home / ".cache/app-alpha");
    const int beta = f.rowOf(f.home / ".cache/app-beta");
    // Greater than 0, not just found: the category row stands above its items, so row 0 can't be
    // an item and `alpha - 1` below is a valid row.
    ASSERT_GT(alpha, 0);
    EXPECT_EQ(beta, alpha + 1);
    const int category = alpha - 1;
    EXPECT_EQ(f.model->data(f.model->index(category), FullCleanScreenModel::KindRole).toString(),
              QStringLiteral("category"));
    ASSERT_FALSE(f.model->shareSlices().isEmpty());
    // The line under the title says what the sweep covers here, never another system's folders.
    EXPECT_EQ(f.model->data(f.model->index(category), FullCleanScreenModel::InfoRole).toString(),
              FullCleanScreenModel::categorySubtitle(FullCleanerKit::FullCleanCategory::userSystemCaches));
    // Gathers the subtitles in a set, which drops repeats. Its size equals the number of
    // categories just when no two categories share a line.
    QSet<QString> lines;
    for (const auto c : FullCleanerKit::allFullCleanCategories()) {
        const QString line = FullCleanScreenModel::categorySubtitle(c);
        EXPECT_FALSE(line.isEmpty()) << static_cast<int>(c);
        EXPECT_FALSE(line.contains(QStringLiteral("Library/")) || line.contains(QStringLiteral("DiskCleanerKit")))
            << line.toStdString();
        lines.insert(line);
    }
    EXPECT_EQ(lines.size(), static_cast<qsizetype>(FullCleanerKit::allFullCleanCategories().size()));

    // The category tick reaches only the visible items.
    f.select(f.home / ".cache/app-keep", true);
    // The hidden app-keep was ticked through the engine just before. Unticking the category clears
    // alpha and beta but not it, so one selected item remains below instead of none.
    f.model->setCategoryChecked(category, false);
    EXPECT_FALSE(f.model->data(f.model->index(alpha), FullCleanScreenModel::CheckedRole).toBool());
    EXPECT_FALSE(f.model->data(f.model->index(category), FullCleanScreenModel::CheckedRole).toBool());
    EXPECT_EQ(f.engine().selectedCount(), 1u);  // the hidden one stays as it was
    f.model->setCategoryChecked(category, true);
    EXPECT_TRUE(f.model->data(f.model->index(category), FullCleanScreenModel::CheckedRole).toBool());
    // Unticks one of the two visible items. The category row counts as checked only while its
    // visible items are all ticked, so it loses its tick as well.
    f.model->toggleRow(alpha);
    EXPECT_FALSE(f.model->data(f.model->index(category), FullCleanScreenModel::CheckedRole).toBool());

    // Whitelisting from the row's menu hides the item.
    f.model->toggleWhitelist(beta);
    ASSERT_TRUE(f.shown());
    EXPECT_EQ(f.rowOf(f.home / ".cache/app-beta"), -1);
}

TEST(FullCleanScreen, ConfirmedCleanMovesTheChosenItemsRecordsItAndDropsWhatWasAlreadyGone) {
    ScreenFixture f;
    ASSERT_TRUE(f.scanned());
    for (const char* name : {"app-alpha", "app-beta", "app-keep"}) f.select(f.home / ".cache" / name, true);
    // Clears whatever else the scan may have preselected, so that the three named folders are the
    // whole selection and the record's item count can be predicted.
    for (const auto& result : f.engine().results())
        for (const auto& item : result.items)
            if (item.url.filename() != "app-alpha" && item.url.filename() != "app-beta" &&
                item.url.filename() != "app-keep")
                f.select(item.url, false);
    // Gone between the scan and the clean: already gone, which is no failure.
    fs::remove_all(f.home / ".cache/app-beta");
    // Taken after app-beta is removed, so its absence is not counted as an effect of the clean.
    // The one difference left to expect is app-alpha's blob.
    const auto before = checksums(QString::fromStdString(f.home.string()));

    f.model->performClean();
    // Read straight after the call, before the event loop turns again: the clean has begun and
    // holds one level of the store's suppression.
    EXPECT_EQ(f.store->suppressDepth(), 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !f.model->busy() && !f.history.cleanRecords().isEmpty() && f.model->rowsCurrent(); }, ZelkorTest::hangBoundMs));

    const auto records = f.history.cleanRecords();
    ASSERT_EQ(records.size(), 1);
    // Three folders were ticked, but app-beta no longer exists and app-keep is whitelisted, which
    // leaves app-alpha as the one item cleaned.
    EXPECT_EQ(records[0].itemsCleaned, 1);
    EXPECT_FALSE(fs::exists(f.home / ".cache/app-alpha"));
    EXPECT_TRUE(fs::exists(f.home / ".cache/app-keep/blob"));
    // The Trash belongs to the process's XDG data home, not to the fixture home. The moved blob
    // therefore does not turn up again in the second snapshot.
    EXPECT_TRUE(fs::exists(Platform::Xdg::dataHome() / "Trash/files/app-alpha/blob"));

    // It leaves the list, with no reason shown.
    EXPECT_EQ(f.rowOf(f.home / ".cache/app-beta"), -1);
    EXPECT_FALSE(f.model->failureText().contains(QStringLiteral("app-beta"))) << f.model->failureText().toStdString();

    // Nothing else below the home changed.
    auto after = checksums(QString::fromStdString(f.home.string()));
    auto expected = before;
    expected.erase(QString::fromStdString((f.home / ".cache/app-alpha/blob").string()));
    EXPECT_EQ(after, expected);

    // The Trash as the desktop's own tool lists it.
    if (QFile::exists(QStringLiteral("/usr/bin/gio")) && QFile::exists(QStringLiteral("/usr/bin/dbus-run-session"))) {
        QProcess gio;
        // Runs gio inside a session bus of its own, so the listing needs no desktop session. It is
        // matched against the original path, which shows that the Trash entry also records where
        // the folder came from.
        gio.start(QStringLiteral("/usr/bin/dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("/usr/bin/gio"), QStringLiteral("trash"), QStringLiteral("--list")});
        ASSERT_TRUE(gio.waitForFinished(ZelkorTest::hangBoundMs));
        const QString listing = QString::fromUtf8(gio.readAllStandardOutput());
        EXPECT_TRUE(listing.contains(QString::fromStdString((f.home / ".cache/app-alpha").string()))) << listing.toStdString();
        EXPECT_FALSE(listing.contains(QStringLiteral("app-keep")));
    }
}

// A folder name that is not UTF-8 (Latin-1 "café") has no exact display text: the row
// menu lists the item's own bytes, so the next clean leaves it where it is.
TEST(FullCleanScreen, ANonUtf8FolderProtectedFromItsRowIsNotMovedByTheNextClean) {
    ScreenFixture f;
    // The explicit length counts bytes: three for "caf", one for \xE9 and six for "-cache" make
    // 10.
    const fs::path odd = f.home / ".cache" / std::string("caf\xE9-cache", 10);
    writeFile(odd / "blob", 25000);
    ASSERT_TRUE(f.scanned());
    int row = -1;
    // Searches by the start of the title, because rowOf can't help here: the invalid byte does not
    // survive the conversion to QString, so the path text would never equal the original bytes.
    for (int r = 0; r < f.model->rowCount(); ++r)
        if (f.model->data(f.model->index(r), FullCleanScreenModel::TitleRole).toString().startsWith(QStringLiteral("\u2068caf")))
            row = r;
    ASSERT_GE(row, 0);

    f.model->toggleWhitelist(row);
    ASSERT_TRUE(f.shown());
    EXPECT_TRUE(f.whitelist.isEntry(odd));
    EXPECT_TRUE(f.whitelist.contains(odd / "blob"));
    for (int r = 0; r < f.model->rowCount(); ++r)
        EXPECT_FALSE(f.model->data(f.model->index(r), FullCleanScreenModel::TitleRole).toString().startsWith(QStringLiteral("\u2068caf")));
    // The list as stored and read again keeps the bytes.
    f.whitelist.flush();
    EXPECT_TRUE(CleanerWhitelist(f.defaults).isEntry(odd));

    ASSERT_TRUE(f.store->rescanFullClean());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model->busy() && f.model->rowsCurrent(); }, ZelkorTest::hangBoundMs));
    // Ticks the protected folder behind the screen's back, so the clean itself has to refuse it.
    // app-alpha is ticked as well so that something is cleaned and a history record appears, which
    // the wait below depends on.
    f.select(odd, true);
    f.select(f.home / ".cache/app-alpha", true);
    f.model->performClean();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model->busy() && !f.history.cleanRecords().isEmpty(); }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(fs::exists(odd / "blob"));
    EXPECT_FALSE(fs::exists(f.home / ".cache/app-alpha"));
}

TEST(FullCleanScreen, ACleanThatRemovesNothingRecordsNoHistory) {
    ScreenFixture f;
    ASSERT_TRUE(f.scanned());
    // Drops the scan's own preselection, so the whitelisted folder is the single ticked item and
    // the clean has nothing it may remove.
    f.engine().deselectAll();
    f.select(f.home / ".cache/app-keep", true);  // only a whitelisted item
    f.model->performClean();
    // The engine answers on the store's thread; the screen hears of it through its gate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model->busy(); }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(f.history.cleanRecords().isEmpty());
    EXPECT_TRUE(fs::exists(f.home / ".cache/app-keep/blob"));
    EXPECT_EQ(f.engine().selectedCount(), 0u);
}

TEST(StorageStaleBanner, ShowsForChangesOrResultsOlderThanTenMinutes) {
    const QDateTime scan = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    EXPECT_TRUE(StorageBanner::isShown(true, QDateTime(), scan));
    EXPECT_FALSE(StorageBanner::isShown(false, QDateTime(), scan));
    EXPECT_FALSE(StorageBanner::isShown(false, scan, scan.addSecs(5)));
    // The limit itself is still fresh: at exactly 600 seconds nothing shows, at 601 the banner
    // appears.
    EXPECT_FALSE(StorageBanner::isShown(false, scan, scan.addSecs(600)));
    EXPECT_TRUE(StorageBanner::isShown(false, scan, scan.addSecs(601)));
    EXPECT_EQ(StorageBanner::symbol(true), QStringLiteral("exclamationmark.arrow.circlepath"));
    EXPECT_EQ(StorageBanner::message(true, QDateTime(), scan), QStringLiteral("检测到磁盘内容已变化，扫描结果可能已过期。"));
    const QString old = StorageBanner::message(false, scan, scan.addSecs(601));
    EXPECT_TRUE(old.startsWith(QStringLiteral("扫描结果来自 "))) << old.toStdString();
    // The comparison text is the same sentence with the time left out, so a longer result means a
    // time was filled in.
    EXPECT_GT(old.size(), QStringLiteral("扫描结果来自 ，磁盘内容可能已变化。").size());
}
