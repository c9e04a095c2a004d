// The space explorer: sorting and row texts, home-folder access, and the screen model
// over the real store and analyzer on a fixture home (first listing, walking in, the
// stale flag and the watcher, hidden items, and a move into a temporary Trash), and the
// screen's stages on fixture trees, saved as PNGs into $ZELKOR_EXPLORER_SHOTS (a
// temporary folder when unset).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <BaseKit/ByteFormat.hpp>
#include <DiskAnalyzerKit/FastDiskUsage.hpp>
#include <Platform/UserDefaults.hpp>
#include <Platform/Xdg.hpp>
#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <fstream>
#include <functional>
#include <set>
#include <string_view>
#include <thread>

#include "BookmarkManager.hpp"
#include "ByteText.hpp"
#include "CleanerWhitelist.hpp"
#include "DiskExplorerModel.hpp"
#include "ExplorerFormat.hpp"
#include "InterfaceLanguageScope.hpp"
#include "OutsideText.hpp"
#include "ProStorageStore.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"
#include "ZelkorTest/FullDisk.hpp"
#include "ZelkorTest/HostileNames.hpp"
#include "ZelkorTest/MountNamespace.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace fs = std::filesystem;
using namespace ZelkorPro;
using DiskAnalyzerKit::DiskEntry;
using DiskAnalyzerKit::FileDate;

namespace {

void writeFile(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << std::string(bytes, 'x');
}

DiskEntry entry(const std::string& name, std::int64_t bytes, bool folder = false,
                std::optional<FileDate> date = std::nullopt) {
    return DiskEntry::make("/h/" + name, name, bytes, folder, date, folder ? 4 : 0);
}

std::vector<std::string> names(const std::vector<DiskEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.name);
    return out;
}

}  // namespace

TEST(ExplorerFormat, SortOrdersAreStableAndNamesIgnoreCase) {
    const FileDate day{std::chrono::hours(24 * 20000)};
    const std::vector<DiskEntry> list{entry("b", 10, false, day), entry("Banana", 30, true),
                                      entry("apple", 10, false, day + std::chrono::hours(1)),
                                      entry("c", 20, false, day)};
    using O = ExplorerSortOption;
    EXPECT_EQ(names(sortEntries(list, O::sizeDescending)), (std::vector<std::string>{"Banana", "c", "b", "apple"}));
    EXPECT_EQ(names(sortEntries(list, O::sizeAscending)), (std::vector<std::string>{"b", "apple", "c", "Banana"}));
    EXPECT_EQ(names(sortEntries(list, O::nameAscending)), (std::vector<std::string>{"apple", "b", "Banana", "c"}));
    // Undated entries last; equal dates keep the analyzer's order.
    EXPECT_EQ(names(sortEntries(list, O::dateDescending)), (std::vector<std::string>{"apple", "b", "c", "Banana"}));

    EXPECT_EQ(sortOptionFromRawValue("Name (A-Z)"), O::nameAscending);
    EXPECT_EQ(sortOptionFromRawValue("Name (A\u2013Z)"), std::nullopt);
    EXPECT_STREQ(sortInfo(O::nameAscending).label, "Name, A\u2013Z");
}

TEST(ExplorerFormat, DisplayPathColoursAndSymbols) {
    const fs::path home = "/home/ann";
    struct PathCase {
        fs::path folder;
        std::optional<fs::path> home;
        QString shown;
    };
    for (const auto& c : std::vector<PathCase>{{home, home, "~"},
                                               {home / "Pictures", home, "\u2068~/Pictures\u2069"},
                                               {home / "Documents/Work/", home, "\u2068~/Documents/Work\u2069"},
                                               {"/home/ann2/x", home, "\u2068x\u2069"},
                                               {"/home/ann2", home, "\u2068ann2\u2069"},
                                               {"/usr/share", std::nullopt, "\u2068/usr/share\u2069"}})
        EXPECT_EQ(displayPath(c.folder, c.home), c.shown) << c.folder;

    EXPECT_EQ(summaryText(0, -5), summaryText(0, 0));
    EXPECT_NE(summaryText(2, 4096), summaryText(2, 0));

    struct ColourCase {
        DiskEntry e;
        std::int64_t total;
        std::string colour;
    };
    for (const auto& c : std::vector<ColourCase>{
             {entry("d", 30, true), 100, "orange"},
             {entry("d", 31, true), 100, "red"},
             {entry("d", 10, true), 100, "blue"},
             {entry("d", 11, true), 100, "orange"},
             {entry("d", 0, true), 0, "blue"},
             {entry("f", DiskEntry::largeFileThreshold), 1, "secondary"},
             {entry("f", DiskEntry::largeFileThreshold + 1), 1, "orange"},
         })
        EXPECT_EQ(entryColor(c.e, c.total), c.colour) << c.e.sizeBytes << "/" << c.total;
    EXPECT_EQ(sizeFraction(entry("d", 0, true), 0), 0.0);
    EXPECT_DOUBLE_EQ(sizeFraction(entry("d", 25, true), 100), 0.25);

    for (const auto& [name, symbol] : std::vector<std::pair<std::string, std::string>>{
             {"Photo.JPG", "photo"},
             {"archive.tar.gz", "archivebox"},
             {"Makefile", "doc"},
             {".bashrc", "doc"},
             {"main.cpp", "chevron.left.forwardslash.chevron.right"},
             {"talk.PDF", "doc.text.fill"},
             {"disk.iso", "opticaldiscdrive"}})
        EXPECT_EQ(entrySymbolName(entry(name, 1)), symbol) << name;
    EXPECT_STREQ(entrySymbolName(entry("photos.png", 1, true)), "folder.fill");
}

TEST(BookmarkManager, GrantsTheStoredFolderOrTheHomeFolder) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fs::create_directories(root / "home");
    fs::create_directories(root / "chosen");
    Platform::UserDefaults defaults(root / "defaults.json");
    const auto store = [&](const fs::path& p) {
        defaults.setData(BookmarkManager::bookmarkKey, std::vector<std::uint8_t>(p.native().begin(), p.native().end()));
    };

    BookmarkManager plain(defaults, root / "home");
    EXPECT_EQ(plain.grantedURL(), root / "home");
    EXPECT_FALSE(plain.isAccessing());
    plain.stopAccessing();  // before any start: nothing
    EXPECT_EQ(plain.startAccessing(), root / "home");
    EXPECT_EQ(plain.startAccessing(), root / "home");
    EXPECT_TRUE(plain.isAccessing());
    plain.stopAccessing();
    EXPECT_FALSE(plain.isAccessing());

    store(root / "chosen");
    EXPECT_EQ(BookmarkManager(defaults, root / "home").grantedURL(), root / "chosen");

    // A stored folder that is gone is forgotten.
    store(root / "moved-away");
    EXPECT_EQ(BookmarkManager(defaults, root / "home").grantedURL(), root / "home");
    EXPECT_FALSE(defaults.dataValue(BookmarkManager::bookmarkKey));

    BookmarkManager none(defaults, {});
    EXPECT_FALSE(none.grantedURL());
    EXPECT_FALSE(none.startAccessing());
}

namespace {

struct ExplorerFixture {
    QTemporaryDir dir;
    fs::path home = fs::path(dir.path().toStdString()) / "home";
    Platform::UserDefaults defaults{fs::path(dir.path().toStdString()) / "defaults.json"};
    CleanerWhitelist whitelist{defaults};
    std::vector<std::vector<fs::path>> watched;
    std::unique_ptr<ProStorageStore> store;
    std::unique_ptr<BookmarkManager> bookmarks;
    std::unique_ptr<DiskExplorerModel> model;

    /// `throughLink`: the home folder is a symbolic link to the folder on disk, as where
    /// "/home" leads to another disk.
    explicit ExplorerFixture(bool throughLink = false) {
        if (throughLink) {
            fs::create_directories(fs::path(dir.path().toStdString()) / "disk/home");
            fs::create_directory_symlink(fs::path(dir.path().toStdString()) / "disk/home", home);
        }
        writeFile(home / "Documents/report.pdf", 300'000);
        writeFile(home / "Documents/notes.txt", 20'000);
        writeFile(home / "Music/song.mp3", 800'000);
        writeFile(home / "photo.png", 50'000);
        writeFile(home / ".secret/key", 10'000);
        StorageStoreSeams seams;
        seams.layout = [this] { return Platform::HomeLayout(home); };
        seams.watch = [this](std::vector<fs::path> folders) { watched.push_back(std::move(folders)); };
        store = std::make_unique<ProStorageStore>(home, whitelist, std::move(seams));
        bookmarks = std::make_unique<BookmarkManager>(defaults, home);
        model = makeModel();
    }
    std::unique_ptr<DiskExplorerModel> makeModel() {
        return std::make_unique<DiskExplorerModel>(*store, *bookmarks, defaults);
    }
    bool settled() {
        return QTest::qWaitFor([&] { return !model->scanning() && !model->trashing(); }, ZelkorTest::hangBoundMs);
    }
    /// Chooses the row for the Trash and waits for the verdict the confirmation shows.
    bool choose(int row) {
        model->requestTrash(row);
        return QTest::qWaitFor([&] { return model->pendingReady() || !model->pendingRefusal().isEmpty(); }, ZelkorTest::hangBoundMs);
    }
    /// The row names as read, without the isolate each name is shown in.
    std::vector<QString> rows() const {
        std::vector<QString> out;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString shown = model->data(model->index(r), DiskExplorerModel::NameRole).toString();
            EXPECT_TRUE(shown.startsWith(QChar(0x2068)) && shown.endsWith(QChar(0x2069))) << shown.toStdString();
            out.push_back(shown.mid(1, shown.size() - 2));
        }
        return out;
    }
    int rowOf(const QString& name) const {
        const auto all = rows();
        const auto it = std::find(all.begin(), all.end(), name);
        return it == all.end() ? -1 : static_cast<int>(it - all.begin());
    }
};

}  // namespace

TEST(DiskExplorer, ListsTheHomeFolderWalksInAndKeepsTheWatcherOnTheShownFolder) {
    ExplorerFixture f;
    EXPECT_FALSE(f.model->hasAccess());
    f.model->appear();
    EXPECT_TRUE(f.model->hasAccess());
    EXPECT_TRUE(f.model->scanning());
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.rows(), (std::vector<QString>{"Music", "Documents", "photo.png", ".secret"}));
    EXPECT_EQ(f.model->displayPath(), "~");
    EXPECT_EQ(f.model->data(f.model->index(0), DiskExplorerModel::SymbolRole), "folder.fill");
    EXPECT_EQ(f.model->data(f.model->index(1), DiskExplorerModel::CountTextRole), "2");
    EXPECT_TRUE(f.model->data(f.model->index(3), DiskExplorerModel::HiddenNameRole).toBool());
    // The first listing's folder became the watched analyzer folder.
    ASSERT_FALSE(f.watched.empty());
    EXPECT_EQ(f.watched.back().back(), f.home);

    // A change below the shown folder marks it stale and drops its cached listing.
    f.store->handleFileChanges({(f.home / "Documents/new.txt").string()});
    EXPECT_TRUE(f.model->stale());
    EXPECT_TRUE(f.store->diskAnalyzer()->cache().empty());

    // Walking in restarts the watcher on the new folder and clears the stale mark at once.
    const auto watches = f.watched.size();
    f.model->open(f.rowOf("Documents"));
    EXPECT_FALSE(f.model->stale());
    EXPECT_EQ(f.watched.size(), watches + 1);
    EXPECT_EQ(f.watched.back().back(), f.home / "Documents");
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.model->displayPath(), "\u2068~/Documents\u2069");
    EXPECT_TRUE(f.model->canGoBack());
    f.model->open(f.rowOf("notes.txt"));  // a file: nothing
    EXPECT_EQ(f.model->displayPath(), "\u2068~/Documents\u2069");

    // A second screen shows the last folder without measuring again.
    auto second = f.makeModel();
    second->appear();
    EXPECT_FALSE(second->scanning());
    EXPECT_EQ(second->displayPath(), "\u2068~/Documents\u2069");
    EXPECT_EQ(second->rowCount(), 2);

    f.model->goBack();
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.model->displayPath(), "~");

    // Hiding hidden items lists the folder again without them, and is remembered.
    f.model->setShowHidden(false);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.rowOf(".secret"), -1);
    EXPECT_FALSE(f.defaults.boolOr(DiskExplorerModel::showHiddenKey, true));

    f.model->setSortOption(int(ExplorerSortOption::nameAscending));
    EXPECT_EQ(f.rows(), (std::vector<QString>{"Documents", "Music", "photo.png"}));
}

// A home reached through a symbolic link lists what it holds and acts on it.
TEST(DiskExplorer, AHomeReachedThroughALinkListsItsEntries) {
    ExplorerFixture f(true);
    ASSERT_TRUE(fs::is_symlink(f.home));
    f.model->appear();
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.rows(), (std::vector<QString>{"Music", "Documents", "photo.png", ".secret"}));
    EXPECT_EQ(f.model->displayPath(), "~");
    EXPECT_EQ(f.model->unreadableFolders(), 0);
    f.model->open(f.rowOf("Documents"));
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.model->displayPath(), "\u2068~/Documents\u2069");
    ASSERT_TRUE(f.choose(f.rowOf("notes.txt")));
    f.model->confirmTrash();
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.rows(), std::vector<QString>{"report.pdf"});
    EXPECT_TRUE(f.model->trashFailure().isEmpty()) << f.model->trashFailure().toStdString();
    EXPECT_FALSE(fs::exists(f.home / "Documents/notes.txt"));
    f.model->goBack();
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.rowOf("Documents"), 1);
}

TEST(DiskExplorer, MovesAnEntryToTheTrashAndReportsAFailure) {
    ExplorerFixture f;
    f.model->appear();
    ASSERT_TRUE(f.settled());
    f.model->open(f.rowOf("Documents"));
    ASSERT_TRUE(f.settled());
    ASSERT_EQ(f.rows(), (std::vector<QString>{"report.pdf", "notes.txt"}));
    const std::int64_t before = f.store->diskAnalyzer()->totalSize();
    const std::int64_t reportSize = f.model->entryAt(0)->sizeBytes;

    ASSERT_TRUE(f.choose(0));
    EXPECT_TRUE(f.model->pendingMessage().contains("\"\u2068report.pdf\u2069\""));
    EXPECT_TRUE(f.model->pendingRefusal().isEmpty());
    f.model->confirmTrash();
    EXPECT_EQ(f.store->suppressDepth(), 1);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.rows(), std::vector<QString>{"notes.txt"});
    EXPECT_EQ(f.store->diskAnalyzer()->totalSize(), before - reportSize);
    EXPECT_TRUE(f.model->trashFailure().isEmpty());
    EXPECT_FALSE(fs::exists(f.home / "Documents/report.pdf"));
    EXPECT_TRUE(fs::exists(Platform::Xdg::dataHome() / "Trash/files/report.pdf"));
    // The home listing holds the Trash folder only when the data folder is inside it;
    // here it is not, so the home listing was corrected in place and is still cached.
    EXPECT_TRUE(f.store->diskAnalyzer()->cache().count({DiskAnalyzerKit::standardizedPath(f.home), true}));
    EXPECT_FALSE(f.model->stale());

    // An item that vanished meanwhile: the listing stays and the reason is shown.
    fs::remove(f.home / "Documents/notes.txt");
    ASSERT_TRUE(f.choose(0));
    f.model->confirmTrash();
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.rows(), std::vector<QString>{"notes.txt"});
    EXPECT_TRUE(f.model->trashFailure().contains("notes.txt"));
    EXPECT_EQ(f.store->suppressDepth(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.store->suppressDepth() == 0; }, ZelkorTest::hangBoundMs));
}

// What is confirmed is what moves: an entry that grew beyond its confirmed size while the
// confirmation was open stays, with both sizes named; a little growth or a shrink moves.
TEST(DiskExplorer, AnEntryThatGrewSinceItsConfirmationStays) {
    ExplorerFixture f;
    struct Case {
        const char* name;
        const char* grows;  // the file written into it (or the file itself) after the confirmation
        std::int64_t bytes;
        bool moves;
    };
    const std::vector<Case> cases = {
        {"growme", "growme/big", 8 << 20, false},
        {"log.bin", "log.bin", 8 << 20, false},
        {"within", "within/more", 256 << 10, true},
        {"shrinks", nullptr, 0, true},
    };
    writeFile(f.home / "growme/small", 12'000);
    writeFile(f.home / "log.bin", 12'000);
    writeFile(f.home / "within/small", 12'000);
    writeFile(f.home / "shrinks/a", 200'000);
    writeFile(f.home / "shrinks/b", 200'000);
    f.model->appear();
    ASSERT_TRUE(f.settled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = f.rowOf(c.name);
        ASSERT_GE(row, 0);
        const std::int64_t confirmed = f.model->entryAt(row)->sizeBytes;
        ASSERT_TRUE(f.choose(row));
        if (c.grows)
            writeFile(f.home / c.grows, static_cast<std::size_t>(c.bytes));
        else
            fs::remove(f.home / "shrinks/b");
        f.model->confirmTrash();
        ASSERT_TRUE(f.settled());
        const QString failure = f.model->trashFailure();
        EXPECT_EQ(fs::exists(f.home / c.name), !c.moves);
        EXPECT_EQ(f.rowOf(c.name) >= 0, !c.moves);
        if (c.moves) {
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            continue;
        }
        const std::string now =
            BaseKit::ByteFormat::size(DiskAnalyzerKit::FastDiskUsage::measure(f.home / c.name, false).bytes,
                                      BaseKit::ByteUnits::decimal);
        EXPECT_TRUE(failure.contains(c.name)) << failure.toStdString();
        EXPECT_TRUE(failure.contains(QStringLiteral("It holds %1 now, more than the %2 confirmed")
                                         .arg(OutsideText::shown(now), OutsideText::shown(bytesText(confirmed)))))
            << failure.toStdString();
    }
}

TEST(DiskExplorer, TrashingBelowAFolderThatHoldsTheTrashMarksItStale) {
    ExplorerFixture f;
    // The listing of the data folder's parent holds the Trash folder.
    const fs::path data = Platform::Xdg::dataHome();
    writeFile(data / "explorer-probe/big", 100'000);
    f.model->setShowHidden(true);
    f.store->diskAnalyzer()->scan(data, true, false);
    ASSERT_TRUE(f.settled());
    f.model->appear();
    const int row = f.rowOf("explorer-probe");
    ASSERT_GE(row, 0);
    ASSERT_TRUE(f.choose(row));
    f.model->confirmTrash();
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.rowOf("explorer-probe"), -1);
    EXPECT_TRUE(f.model->stale());
    EXPECT_FALSE(f.store->diskAnalyzer()->cache().count({DiskAnalyzerKit::standardizedPath(data), true}));
}

// `mount --bind` of a volume below a folder of the home: moving that folder to the
// Trash would take the volume's files along, to be deleted when the Trash is emptied.
// The confirmation says so before anyone confirms, and confirming does nothing.
TEST(DiskExplorer, AFolderHoldingABindMountIsRefusedAndNothingMoves) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    ExplorerFixture f;
    const fs::path volume = fs::path(f.dir.path().toStdString()) / "volume";
    writeFile(volume / "precious", 40'000);
    writeFile(f.home / "projects/notes.txt", 1'000);
    const auto bind = ZelkorTest::ScopedMount::bind(volume, f.home / "projects/usb");
    ASSERT_TRUE(bind.mounted());
    f.model->appear();
    ASSERT_TRUE(f.settled());
    {
        const fs::path chosen = "projects";
        const QString name = QString::fromStdString(chosen.filename().string());
        ASSERT_GE(f.rowOf(name), 0) << chosen;
        ASSERT_TRUE(f.choose(f.rowOf(name))) << chosen;
        EXPECT_FALSE(f.model->pendingReady()) << chosen;
        EXPECT_TRUE(f.model->pendingRefusal().contains(QStringLiteral("mount point")))
            << f.model->pendingRefusal().toStdString();
        f.model->confirmTrash();
        EXPECT_EQ(f.store->suppressDepth(), 0) << chosen;
        ASSERT_TRUE(f.settled());
        EXPECT_GE(f.rowOf(name), 0) << chosen;
        EXPECT_TRUE(fs::exists(f.home / chosen));
        // Its size is its own files', not the volume's.
        EXPECT_LT(f.model->entryAt(f.rowOf(name))->sizeBytes, 40'000);
    }
    // The mount point itself is no row of its folder: nothing there to offer.
    f.model->open(f.rowOf("projects"));
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.rows(), std::vector<QString>{"notes.txt"});
    EXPECT_TRUE(fs::exists(volume / "precious"));
    EXPECT_TRUE(fs::exists(f.home / "projects/usb/precious"));
    EXPECT_TRUE(fs::exists(f.home / "projects/notes.txt"));
    EXPECT_FALSE(fs::exists(Platform::Xdg::dataHome() / "Trash/files/projects"));
    EXPECT_FALSE(fs::exists(Platform::Xdg::dataHome() / "Trash/files/usb"));
}

// On a full disk the Trash can still rename an entry into its "files" folder but not
// write the record it is restored from: the entry stays listed where it was, the failure
// names the reason, and the Trash keeps neither the entry nor a broken record.
TEST(DiskExplorer, AnEntryTheTrashCannotRecordStaysWithTheReason) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    // The user's home, where the Trash is, is a small volume of its own, and the explored
    // folder is on it.
    const fs::path user = std::getenv("HOME");
    const ZelkorTest::FullTmpfs disk(user, "size=4m");
    ASSERT_TRUE(disk.mounted());
    fs::create_directories(Platform::Xdg::dataHome());
    fs::create_directories(user / "tmp");
    const char* tmp = std::getenv("TMPDIR");
    const std::optional<std::string> tmpBefore = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    ::setenv("TMPDIR", (user / "tmp").c_str(), 1);
    ExplorerFixture f;
    if (tmpBefore)
        ::setenv("TMPDIR", tmpBefore->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    const fs::path dataHome = Platform::Xdg::dataHome();
    writeFile(f.home / "image.iso", 200'000);
    f.model->appear();
    ASSERT_TRUE(f.settled());
    const int row = f.rowOf("image.iso");
    ASSERT_GE(row, 0);
    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(f.choose(row));
    f.model->confirmTrash();
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.model->trashFailure().contains(QStringLiteral("disk is full")))
        << f.model->trashFailure().toStdString();
    EXPECT_GE(f.rowOf("image.iso"), 0);
    EXPECT_TRUE(fs::exists(f.home / "image.iso"));
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(dataHome / "Trash/files", ec) || ec);
    EXPECT_TRUE(fs::is_empty(dataHome / "Trash/info", ec) || ec);
}

// A btrfs subvolume below a folder of the home is no mount, yet the folder's move would
// take it along. The confirmation names it before anyone confirms, the size shown leaves
// it out, and confirming moves nothing; with hidden entries not listed, a subvolume
// inside a hidden folder is found all the same. A folder without one still goes.
TEST(DiskExplorer, AFolderHoldingASubvolumeIsRefusedBeforeTheConfirmation) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    const ZelkorTest::BtrfsTemporaryFolder btrfs;
    if (!btrfs.mounted()) GTEST_SKIP() << btrfs.why();
    ExplorerFixture f;
    writeFile(f.home / "projects/notes.txt", 1'000'000);
    writeFile(f.home / "dotted/file", 20'000);
    writeFile(f.home / "plain/file", 20'000);
    fs::create_directories(f.home / "projects/deep");
    fs::create_directories(f.home / "dotted/.cache");
    ASSERT_TRUE(ZelkorTest::ScopedMount::btrfsSubvolume(f.home / "projects/deep/sub"));
    ASSERT_TRUE(ZelkorTest::ScopedMount::btrfsSubvolume(f.home / "dotted/.cache/sub"));
    writeFile(f.home / "projects/deep/sub/data", 5'000'000);
    writeFile(f.home / "dotted/.cache/sub/data", 1'000'000);
    const auto refusalOf = [&](const char* name) {
        EXPECT_TRUE(f.choose(f.rowOf(name))) << name;
        EXPECT_FALSE(f.model->pendingReady()) << name;
        return f.model->pendingRefusal();
    };
    f.model->appear();
    ASSERT_TRUE(f.settled());
    ASSERT_GE(f.rowOf("projects"), 0);
    EXPECT_LT(f.model->entryAt(f.rowOf("projects"))->sizeBytes, 2'000'000);
    const QString subvolume = OutsideText::shown(fs::canonical(f.home / "projects/deep/sub").string());
    EXPECT_TRUE(
        refusalOf("projects").contains(QStringLiteral("Holds %1, which is another volume").arg(subvolume)))
        << f.model->pendingRefusal().toStdString();
    f.model->confirmTrash();
    EXPECT_EQ(f.store->suppressDepth(), 0);
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(fs::exists(f.home / "projects/notes.txt"));
    EXPECT_TRUE(fs::exists(f.home / "projects/deep/sub/data"));

    f.model->setShowHidden(false);
    ASSERT_TRUE(f.settled());
    const QString hidden = OutsideText::shown(fs::canonical(f.home / "dotted/.cache/sub").string());
    EXPECT_TRUE(refusalOf("dotted").contains(hidden)) << f.model->pendingRefusal().toStdString();
    f.model->confirmTrash();
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(fs::exists(f.home / "dotted/.cache/sub/data"));

    ASSERT_TRUE(f.choose(f.rowOf("plain")));
    EXPECT_TRUE(f.model->pendingReady());
    f.model->confirmTrash();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(f.home / "plain"); }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.model->trashFailure().isEmpty()) << f.model->trashFailure().toStdString();

    // A subvolume made after a listing that saw everything: the move itself looks again.
    writeFile(f.home / "later/file", 20'000);
    f.model->setShowHidden(true);
    ASSERT_TRUE(f.settled());
    f.model->rescan();
    ASSERT_TRUE(f.settled());
    ASSERT_TRUE(ZelkorTest::ScopedMount::btrfsSubvolume(f.home / "later/sub"));
    ASSERT_TRUE(f.choose(f.rowOf("later")));
    EXPECT_TRUE(f.model->pendingReady());
    f.model->confirmTrash();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model->trashFailure().isEmpty(); }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(f.model->trashFailure().contains(QStringLiteral("which is another volume")))
        << f.model->trashFailure().toStdString();
    EXPECT_TRUE(fs::exists(f.home / "later/sub"));
}

// The screen over the fixture home and over a second fixture tree outside it: what each
// stage shows, saved as PNGs into $ZELKOR_EXPLORER_SHOTS (a temporary folder when unset).
TEST(DiskExplorerShots, FixtureHomeAndAnotherTree) {
    Testing::WarningCollector warnings;
    const Testing::ShotFolder out("ZELKOR_EXPLORER_SHOTS");
    const fs::path home = Platform::Xdg::homeDir();
    writeFile(home / "Videos/holiday.mkv", 150'000'000);
    writeFile(home / "Pictures/2024/IMG_0001.JPG", 4'200'000);
    writeFile(home / "Pictures/2024/IMG_0002.JPG", 3'900'000);
    writeFile(home / "Documents/thesis.pdf", 2'300'000);
    writeFile(home / "Documents/notes.md", 12'000);
    writeFile(home / "Downloads/debian.iso", 60'000'000);
    writeFile(home / "src/app/main.cpp", 40'000);
    writeFile(home / ".cache/thumbs/a", 900'000);
    writeFile(home / "archive.tar.gz", 8'000'000);
    writeFile(home / "weird \xE5\x90\x8D <b>name.txt", 30'000);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const fs::path tree = fs::path(elsewhere.path().toStdString()) / "system";
    writeFile(tree / "lib/libbig.so", 9'000'000);
    writeFile(tree / "share/doc/readme", 200'000);
    writeFile(tree / "bin/tool", 1'500'000);

    Testing::ScreenShooter s(out, {900, 720});
    ASSERT_TRUE(s.load("DiskExplorerView.qml"));
    auto* model = qobject_cast<DiskExplorerModel*>(s.model());
    ASSERT_TRUE(model);
    const auto settled = [&] { return QTest::qWaitFor([&] { return !model->scanning(); }, ZelkorTest::hangBoundMs); };
    // Names show between the isolates that keep them apart from the text around them.
    const auto iso = [](const QString& name) { return QChar(0x2068) + name + QChar(0x2069); };
    const auto firstRow = [&] {
        const QString shown = model->data(model->index(0), DiskExplorerModel::NameRole).toString();
        return shown.mid(1, shown.size() - 2);
    };
    const auto rowOf = [&](const QString& name) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->data(model->index(row), DiskExplorerModel::NameRole).toString() == iso(name)) return row;
        return -1;
    };
    ASSERT_TRUE(settled());
    // The home folder, biggest first (other tests may have left bigger folders in it),
    // names with markup as plain text.
    EXPECT_TRUE(s.shows(QStringLiteral("Space Explorer")));
    EXPECT_TRUE(s.shows(model->displayPath()));
    EXPECT_TRUE(s.shows(model->summaryText()));
    const int videos = rowOf(QStringLiteral("Videos"));
    ASSERT_GE(videos, 0);
    EXPECT_LT(videos, rowOf(QStringLiteral("Downloads")));
    EXPECT_LT(rowOf(QStringLiteral("Downloads")), rowOf(QStringLiteral("Pictures")));
    for (const char* name : {"Videos", "Downloads", "Pictures", "archive.tar.gz"}) EXPECT_TRUE(s.shows(iso(QString::fromUtf8(name))));
    EXPECT_TRUE(s.shows(iso(QStringLiteral("weird \u540D <b>name.txt"))));
    EXPECT_EQ(s.find(QStringLiteral("Scanning...")), nullptr);
    s.shoot("explorer-1-home.png");

    model->requestTrash(videos);
    s.object->setProperty("showDeleteConfirm", true);
    EXPECT_TRUE(s.shows(QStringLiteral("Move to Trash?")));
    EXPECT_TRUE(model->pendingMessage().contains(QStringLiteral("Videos"))) << model->pendingMessage().toStdString();
    EXPECT_TRUE(s.shows(model->pendingMessage()));
    s.shoot("explorer-2-confirm.png");
    s.object->setProperty("showDeleteConfirm", false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.find(QStringLiteral("Move to Trash?")) == nullptr; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(fs::exists(home / "Videos/holiday.mkv")) << "only a confirmed move removes anything";

    EXPECT_EQ(s.find(QStringLiteral("重新测量")), nullptr);
    ProStorageStore::shared().setDiskDirty(true);
    EXPECT_TRUE(s.shows(QStringLiteral("检测到此文件夹内容已变化，测量结果可能已过期。")));
    EXPECT_TRUE(s.shows(QStringLiteral("重新测量")));
    s.shoot("explorer-3-stale.png");

    model->analyzer().navigate(tree, true);
    s.shoot("explorer-4-tree-scanning.png", 0);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstRow() == QStringLiteral("lib"); }, ZelkorTest::hangBoundMs)) << firstRow().toStdString();
    for (const char* name : {"lib", "bin", "share"}) EXPECT_TRUE(s.shows(iso(QString::fromUtf8(name)))) << name;
    EXPECT_EQ(s.find(QStringLiteral("Videos")), nullptr);
    s.shoot("explorer-5-tree.png");

    model->setSortOption(int(ExplorerSortOption::nameAscending));
    EXPECT_EQ(firstRow(), QStringLiteral("bin"));
    model->open(0);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstRow() == QStringLiteral("tool"); }, ZelkorTest::hangBoundMs)) << firstRow().toStdString();
    EXPECT_TRUE(s.shows(iso(QStringLiteral("tool"))));
    EXPECT_TRUE(model->canGoBack());
    EXPECT_TRUE(s.shows(QStringLiteral("Back")));
    s.shoot("explorer-6-tree-child.png");
    ProStorageStore::shared().setDiskDirty(false);
    Testing::settle();
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

// The way a user meets a bind mount: the real screen, a right click on the folder that
// holds it, "Move to Trash" in the row's menu, the confirmation's button. The screen says
// why nothing moved, in the interface's language with the mount point as it is, the row
// stays, and the volume keeps its files.
TEST(DiskExplorerShots, TrashThroughTheRowMenuRefusesAFolderHoldingABindMount) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    Testing::WarningCollector warnings;
    const Testing::ShotFolder out("ZELKOR_EXPLORER_SHOTS");
    const fs::path home = Platform::Xdg::homeDir();
    QTemporaryDir elsewhere;
    const fs::path volume = fs::path(elsewhere.path().toStdString()) / "volume";
    writeFile(volume / "precious", 400'000);
    writeFile(home / "projects/notes.txt", 1'000);
    const auto ui = [](const char* text) { return QCoreApplication::translate("DiskExplorerView", text); };
    for (const char* lang : {"en_US.UTF-8", "zh_CN.UTF-8"}) {
        SCOPED_TRACE(lang);
        const bool chinese = std::string_view(lang).starts_with("zh");
        const Testing::InterfaceLanguageScope language(lang);
        ASSERT_TRUE(language.installed());
        const auto bind = ZelkorTest::ScopedMount::bind(volume, home / "projects/usb");
        ASSERT_TRUE(bind.mounted());
        const auto shot = [chinese](const char* stem) {
            return std::string(stem) + (chinese ? "-zh.png" : ".png");
        };

        Testing::ScreenShooter s(out, {900, 720});
        ASSERT_TRUE(s.load("DiskExplorerView.qml"));
        auto* model = qobject_cast<DiskExplorerModel*>(s.model());
        ASSERT_TRUE(model);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->scanning(); }, ZelkorTest::hangBoundMs));
        const QString projects = QChar(0x2068) + QStringLiteral("projects") + QChar(0x2069);
        // The second round finds the listing in the store at once; a refresh after the
        // first round's refusal may still replace its rows, so the click is repeated
        // on the row shown until its menu opens.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QQuickItem* name = s.find(projects);
                if (!name) return false;
                QTest::mouseClick(&s.window, Qt::RightButton, Qt::NoModifier,
                                  name->mapToScene(QPointF(name->width() / 2, name->height() / 2)).toPoint());
                return QTest::qWaitFor([&] { return s.find(ui("Show in File Manager")) != nullptr; }, 500);
            }, ZelkorTest::hangBoundMs));
        s.shoot(shot("explorer-7-row-menu").c_str());
        ASSERT_TRUE(s.click(ui("Move to Trash")));
        ASSERT_TRUE(s.shows(ui("Move to Trash?")));
        EXPECT_TRUE(model->pendingMessage().contains(QStringLiteral("projects")))
            << model->pendingMessage().toStdString();
        // The platform's refusal, told before anyone confirms, its mount point an outside
        // part of the sentence; the confirmation's button cannot be pressed.
        const QString mountPoint = OutsideText::shown(fs::canonical(home / "projects/usb").string());
        const QString refusal =
            chinese ? QStringLiteral(
                          "“%1”无法移到废纸篓：内含挂载点 %2；未移到废纸篓，否则挂载卷中的文件会被一并带走")
                    : QStringLiteral(
                          "\"%1\" stays where it is: Holds the mount point %2; not moved to the "
                          "Trash, which would take the mounted volume's files along");
        ASSERT_TRUE(s.showsPart(chinese ? QStringLiteral("挂载点") : QStringLiteral("mount point")));
        EXPECT_EQ(model->pendingRefusal(),
                  refusal.arg(OutsideText::shown(std::string("projects")), mountPoint));
        EXPECT_FALSE(model->pendingReady());
        QQuickItem* button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                button = s.find(ui("Move to Trash"));
                return button && button->parentItem() && s.find(ui("Show in File Manager")) == nullptr;
            }, ZelkorTest::hangBoundMs));
        QQuickItem* control = button;
        while (control && !QByteArray(control->metaObject()->className()).contains("Button"))
            control = control->parentItem();
        ASSERT_TRUE(control);
        EXPECT_FALSE(control->isEnabled());
        s.shoot(shot("explorer-8-confirm-mount").c_str());
        model->confirmTrash();
        EXPECT_TRUE(model->trashFailure().isEmpty());
        EXPECT_FALSE(model->trashing());
        EXPECT_TRUE(fs::exists(home / "projects/usb/precious"));
        EXPECT_TRUE(fs::exists(home / "projects/notes.txt"));
        EXPECT_FALSE(fs::exists(Platform::Xdg::dataHome() / "Trash/files/projects"));
        Testing::settle();
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

// A listing is published as the analyzer made it: the rows point into the analyzer's
// own entries, nothing is copied. A large one sorted otherwise than largest first is
// put in order on a worker; until the order arrives the previous rows stay whole.
TEST(DiskExplorerModel, LargeListingsAreSharedAndSortedOffTheGuiThread) {
    ExplorerFixture f;
    constexpr int count = int(DiskExplorerModel::inlineSortLimit) + 1000;
    auto* analyzer = f.store->diskAnalyzer();
    analyzer->setLister([](const fs::path&, const fs::path& url, bool, const DiskAnalyzerKit::CancelFlag&) {
        std::vector<DiskEntry> out;
        for (int i = 0; i < count; ++i) {
            // Sizes fall with i; names run the other way round ("n0000" is the smallest).
            char name[16];
            std::snprintf(name, sizeof name, "n%04d", count - 1 - i);
            out.push_back(DiskEntry::make(url / name, name, 10'000'000 - i, false, FileDate(std::chrono::seconds(i)), 0));
        }
        return DiskAnalyzerKit::DiskListing(std::move(out));
    });
    analyzer->scan(f.home, true, true);
    ASSERT_TRUE(f.settled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->rowCount() == count; }, ZelkorTest::hangBoundMs));
    for (int r : {0, 1, count / 2, count - 1})
        EXPECT_EQ(f.model->entryAt(r), &analyzer->entries()[std::size_t(r)]) << r;

    QSignalSpy reset(f.model.get(), &QAbstractItemModel::modelReset);
    f.model->setSortOption(int(ExplorerSortOption::nameAscending));
    EXPECT_EQ(f.model->data(f.model->index(0), DiskExplorerModel::NameRole).toString(),
              QStringLiteral("\u2068n%1\u2069").arg(count - 1, 4, 10, QLatin1Char('0')))
        << "the rows change only when the new order is complete";
    ASSERT_TRUE(reset.wait(ZelkorTest::hangBoundMs));
    EXPECT_EQ(f.model->data(f.model->index(0), DiskExplorerModel::NameRole).toString(), QStringLiteral("\u2068n0000\u2069"));
    EXPECT_EQ(f.model->entryAt(0), &analyzer->entries().back());
    // Orders asked for in quick succession: only the last one is shown.
    f.model->setSortOption(int(ExplorerSortOption::sizeAscending));
    f.model->setSortOption(int(ExplorerSortOption::dateDescending));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->entryAt(0) == &analyzer->entries().back(); }, ZelkorTest::hangBoundMs));
    QTest::qWait(200);
    EXPECT_EQ(f.model->entryAt(0), &analyzer->entries().back());
    EXPECT_EQ(f.model->entryAt(1), &analyzer->entries()[std::size_t(count - 2)]);
}

// Entries that leave a large listing (moved to the Trash) leave the rows as row
// removals at the positions they held, never as a reset: afterwards the rows are a fresh
// listing of what is left, in the order chosen.
TEST(DiskExplorerModel, EntriesThatLeaveAreRemovedRowsNotAReset) {
    constexpr int count = int(DiskExplorerModel::inlineSortLimit) + 500;
    struct RemovalCase {
        const char* what;
        ExplorerSortOption sort;
        std::vector<int> rows;  // as shown before the removal
    };
    const RemovalCase cases[] = {
        {"the first row", ExplorerSortOption::sizeDescending, {0}},
        {"a middle row", ExplorerSortOption::nameAscending, {count / 2}},
        {"the last row", ExplorerSortOption::dateDescending, {count - 1}},
        {"two rows apart", ExplorerSortOption::sizeDescending, {7, count - 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExplorerFixture f;
        auto gone = std::make_shared<std::set<std::string>>();
        // Sizes and dates vary apart from the names, so that every order differs.
        const auto lister = [gone](const fs::path&, const fs::path& url, bool,
                                   const DiskAnalyzerKit::CancelFlag&) {
            std::vector<DiskEntry> out;
            for (int i = 0; i < count; ++i) {
                const std::string name = "n" + std::to_string(i);
                if (gone->count(name)) continue;
                out.push_back(DiskEntry::make(url / name, name, 1'000 + (i * 7919) % 100'000, false,
                                              FileDate(std::chrono::seconds((i * 104'729) % 50'000)), 0));
            }
            return DiskAnalyzerKit::DiskListing(std::move(out));
        };
        auto* analyzer = f.store->diskAnalyzer();
        analyzer->setLister(lister);
        f.model->setSortOption(int(c.sort));
        analyzer->scan(f.home, true, true);
        ASSERT_TRUE(f.settled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->rowCount() == count; }, ZelkorTest::hangBoundMs));

        QAbstractItemModelTester tester(f.model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy reset(f.model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(f.model.get(), &QAbstractItemModel::rowsRemoved);
        std::vector<DiskEntry> leaving;
        for (int row : c.rows) leaving.push_back(*f.model->entryAt(row));
        int done = 0;
        for (const DiskEntry& e : leaving) {
            gone->insert(e.name);
            analyzer->remove(e, [&] { ++done; });
        }
        const int left = count - int(leaving.size());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return done == int(leaving.size()) && f.model->rowCount() == left &&
                       f.model->entryAt(0) >= analyzer->entries().data() &&
                       f.model->entryAt(0) < analyzer->entries().data() + analyzer->entries().size();
            }, ZelkorTest::hangBoundMs));

        const DiskAnalyzerKit::CancelFlag never;
        const DiskAnalyzerKit::DiskListing fresh = lister(f.home, f.home, true, never);
        const std::vector<std::uint32_t> order = sortedOrder(fresh.entries, c.sort);
        ASSERT_EQ(order.size(), std::size_t(left));
        std::vector<std::string> expected, shown;
        for (std::uint32_t i : order) expected.push_back(fresh.entries[i].name);
        for (int r = 0; r < f.model->rowCount(); ++r) shown.push_back(f.model->entryAt(r)->name);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(reset.count(), 0);
        int rowsRemoved = 0;
        for (const auto& signal : removed) rowsRemoved += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        EXPECT_EQ(rowsRemoved, int(leaving.size()));
    }
}

// Whoever drops the last reference to a large listing (a stale sort result, the rows
// replaced, the analyzer's cache after a move to the Trash, an invalidation or a reset),
// the GUI thread never runs its destructor: every large listing made is freed, on a
// worker. Sorts and rescans are asked while others are in flight, so that stale results
// come back too.
std::atomic<int> largeFreedOnGui{0}, largeFreedElsewhere{0};
std::thread::id guiThread;

TEST(DiskExplorerModel, TheGuiThreadNeverFreesALargeListing) {
    guiThread = std::this_thread::get_id();
    largeFreedOnGui = 0;
    largeFreedElsewhere = 0;
    DiskAnalyzerKit::DiskListing::destroyedHook = [](std::size_t entries) {
        if (entries < DiskAnalyzerKit::DiskListing::largeListing) return;
        (std::this_thread::get_id() == guiThread ? largeFreedOnGui : largeFreedElsewhere)++;
    };
    std::atomic<int> made{0};
    {
        ExplorerFixture f;
        constexpr int count = int(DiskAnalyzerKit::DiskListing::largeListing) + 1000;
        auto* analyzer = f.store->diskAnalyzer();
        analyzer->setLister([&made](const fs::path&, const fs::path& url, bool, const DiskAnalyzerKit::CancelFlag&) {
            std::vector<DiskEntry> out;
            for (int i = 0; i < count; ++i) {
                const std::string name = "n" + std::to_string(i);
                out.push_back(DiskEntry::make(url / name, name, 10'000'000 - i, i % 2 == 0, std::nullopt, 1));
            }
            ++made;
            return DiskAnalyzerKit::DiskListing(std::move(out));
        });
        analyzer->scan(f.home, true, true);
        ASSERT_TRUE(f.settled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->rowCount() == count; }, ZelkorTest::hangBoundMs));
        for (int round = 0; round < 4; ++round) {
            f.model->setSortOption(int(round % 2 ? ExplorerSortOption::nameAscending : ExplorerSortOption::dateDescending));
            analyzer->refresh(true);
            f.model->setSortOption(int(ExplorerSortOption::sizeAscending));
            ASSERT_TRUE(f.settled());
            bool removed = false;
            analyzer->remove(*f.model->entryAt(0), [&] { removed = true; });
            analyzer->invalidate(f.home / "n1");
            ASSERT_TRUE(QTest::qWaitFor([&] { return removed; }, ZelkorTest::hangBoundMs));
        }
        analyzer->refresh(true);
        analyzer->reset();
        analyzer->invalidateCache();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->rowCount() == 0; }, ZelkorTest::hangBoundMs));
        Testing::settle();
    }
    // Every listing made, and every one the removals made from them, is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return largeFreedElsewhere >= made.load() + 4; }, ZelkorTest::hangBoundMs))
        << largeFreedElsewhere << " of " << made << " listings and 4 removals freed";
    DiskAnalyzerKit::DiskListing::destroyedHook = nullptr;
    EXPECT_EQ(largeFreedOnGui, 0);
    EXPECT_GE(made, 6);
}

// Folders that could not be read are not shown as smaller than they are without a
// word: their size reads "at least", and the screen counts them.
TEST(DiskExplorerModel, UnreadableFoldersMarkTheListingIncomplete) {
    ExplorerFixture f;
    auto* analyzer = f.store->diskAnalyzer();
    analyzer->setLister([](const fs::path&, const fs::path& url, bool, const DiskAnalyzerKit::CancelFlag&) {
        return DiskAnalyzerKit::DiskListing({DiskEntry::make(url / "open", "open", 8192, true, std::nullopt, 2),
                                             DiskEntry::make(url / "locked", "locked", 4096, true, std::nullopt, 1, 3)},
                                            1);
    });
    QSignalSpy changed(f.model.get(), &DiskExplorerModel::screenChanged);
    analyzer->scan(f.home, true, true);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.model->unreadableFolders(), 4);
    EXPECT_GE(changed.count(), 1);
    const auto sizeOf = [&](const QString& name) {
        return f.model->data(f.model->index(f.rowOf(name)), DiskExplorerModel::SizeTextRole).toString();
    };
    EXPECT_EQ(sizeOf(QStringLiteral("open")), bytesText(8192));
    EXPECT_EQ(sizeOf(QStringLiteral("locked")), QStringLiteral("\u2265 ") + bytesText(4096));
    analyzer->setLister([](const fs::path&, const fs::path& url, bool, const DiskAnalyzerKit::CancelFlag&) {
        return DiskAnalyzerKit::DiskListing({DiskEntry::make(url / "open", "open", 8192, true, std::nullopt, 2)});
    });
    f.model->rescan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->unreadableFolders() == 0; }, ZelkorTest::hangBoundMs));
}

// Files and folders named with every hostile name: each row shows its name plain and
// isolated, keys the entry by its own bytes, and the Trash takes the very file.
TEST(DiskExplorer, HostileNamesShowIsolatedAndActOnTheRealBytes) {
    ExplorerFixture f;
    const fs::path folder = f.home / "hostile";
    for (const auto& name : ZelkorTest::hostileNames()) {
        if (!name.fileName) continue;
        writeFile(folder / name.raw, 10);
        if (name.raw.size() < 255) writeFile(folder / (name.raw + "d") / "inner", 10);
    }
    f.model->appear();
    ASSERT_TRUE(f.settled());
    f.model->open(f.rowOf("hostile"));
    ASSERT_TRUE(f.settled());
    // A folder's path may end in "/": the bytes before it must be the entry's own.
    const auto rowWithKey = [&](const fs::path& path) {
        for (int r = 0; r < f.model->rowCount(); ++r) {
            std::string bytes = OutsideText::path(f.model->data(f.model->index(r), DiskExplorerModel::PathRole).toString());
            if (bytes.size() > 1 && bytes.back() == '/') bytes.pop_back();
            if (bytes == path.native()) return r;
        }
        return -1;
    };
    for (const auto& name : ZelkorTest::hostileNames()) {
        if (!name.fileName) continue;
        SCOPED_TRACE(std::string(name.what));
        const int file = rowWithKey(folder / name.raw);
        ASSERT_GE(file, 0);
        EXPECT_EQ(f.model->data(f.model->index(file), DiskExplorerModel::NameRole).toString(),
                  QString::fromStdString(name.shown));
        if (name.raw.size() < 255) {
            const int sub = rowWithKey(folder / (name.raw + "d"));
            ASSERT_GE(sub, 0);
            EXPECT_TRUE(f.model->data(f.model->index(sub), DiskExplorerModel::IsDirectoryRole).toBool());
        }
    }
    // The one whose bytes are not UTF-8 goes to the Trash; its neighbours stay.
    const auto bad = std::find_if(ZelkorTest::hostileNames().begin(), ZelkorTest::hostileNames().end(),
                                  [](const auto& n) { return n.what == "invalid UTF-8"; });
    ASSERT_NE(bad, ZelkorTest::hostileNames().end());
    ASSERT_TRUE(f.choose(rowWithKey(folder / bad->raw)));
    EXPECT_TRUE(f.model->pendingMessage().contains(QString::fromStdString(bad->shown)));
    f.model->confirmTrash();
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.model->trashFailure().isEmpty()) << f.model->trashFailure().toStdString();
    EXPECT_FALSE(fs::exists(folder / bad->raw));
    EXPECT_TRUE(fs::exists(folder / (bad->raw + "d")));
    EXPECT_EQ(rowWithKey(folder / bad->raw), -1);
    EXPECT_GE(rowWithKey(folder / (bad->raw + "d")), 0);
}

// The list by keyboard alone: one Tab stop whose current row wears the ring, Down walks
// it, the Menu key opens the row's menu at the row, its Trash entry asks with the keyboard
// on the question's first button, Tab stays in the question, Escape leaves everything
// where it was and the keyboard back on the list; Enter walks into a folder.
TEST(DiskExplorerShots, TheListWorksByKeyboardAlone) {
    Testing::WarningCollector warnings;
    const Testing::ShotFolder out("ZELKOR_EXPLORER_SHOTS");
    const fs::path home = Platform::Xdg::homeDir();
    writeFile(home / "keyboard-walk/inside.bin", 250'000'000);
    const auto ui = [](const char* text) { return QCoreApplication::translate("DiskExplorerView", text); };
    Testing::ScreenShooter s(out, {900, 720});
    ASSERT_TRUE(s.load("DiskExplorerView.qml"));
    auto* model = qobject_cast<DiskExplorerModel*>(s.model());
    ASSERT_TRUE(model);
    // The explorer opens where it was last, and may show a stored listing of home made
    // before the folder was written: this walk starts at home, measured anew.
    const QString folder = QChar(0x2068) + QStringLiteral("keyboard-walk") + QChar(0x2069);
    const auto rowOfFolder = [&] {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->data(model->index(row), DiskExplorerModel::NameRole).toString() == folder) return row;
        return -1;
    };
    model->analyzer().navigate(home, true);
    bool measured = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (model->scanning()) return false;
            if (rowOfFolder() >= 0) return true;
            if (!measured) model->rescan();
            measured = true;
            return false;
        }, ZelkorTest::hangBoundMs))
        << model->displayPath().toStdString();
    const int target = rowOfFolder();

    QQuickItem* list = Testing::findNamed(s.window.contentItem(), QStringLiteral("entryList"));
    ASSERT_TRUE(list);
    s.window.requestActivate();
    const auto listHasKeys = [&] {
        for (QQuickItem* at = s.window.activeFocusItem(); at; at = at->parentItem())
            if (at == list) return true;
        return false;
    };
    for (int i = 0; i < 20 && !listHasKeys(); ++i) QTest::keyClick(&s.window, Qt::Key_Tab);
    ASSERT_TRUE(listHasKeys());
    // The one ring shown in the list: the highlight's, not those of rows.
    const std::function<QQuickItem*(QQuickItem*)> shownRing = [&](QQuickItem* from) -> QQuickItem* {
        if (from->objectName() == QLatin1String("focusRing") && from->isVisible()) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = shownRing(child)) return found;
        return nullptr;
    };
    QQuickItem* ring = shownRing(list);
    ASSERT_TRUE(ring);
    const auto current = [&] { return list->property("currentIndex").toInt(); };
    for (int i = 0; i < model->rowCount() && current() != target; ++i)
        QTest::keyClick(&s.window, Qt::Key_Down);
    ASSERT_EQ(current(), target);
    auto* row = list->property("currentItem").value<QQuickItem*>();
    ASSERT_TRUE(row);
    // The ring stands on the current row.
    ring = shownRing(list);
    ASSERT_TRUE(ring);
    EXPECT_NEAR(ring->mapToScene(QPointF(0, 0)).y(), row->mapToScene(QPointF(0, 0)).y(), 4);
    s.shoot("explorer-keyboard-1-row.png");

    // The menu, at the row rather than at the pointer.
    QTest::keyClick(&s.window, Qt::Key_Menu);
    QQuickItem* reveal = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (reveal = s.find(ui("Show in File Manager"))) != nullptr; }, ZelkorTest::hangBoundMs));
    const double rowBottom = row->mapToScene(QPointF(0, row->height())).y();
    EXPECT_LT(std::abs(reveal->mapToScene(QPointF(0, 0)).y() - rowBottom), 60);
    s.shoot("explorer-keyboard-2-menu.png");
    QTest::keyClick(&s.window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.find(ui("Show in File Manager")) == nullptr; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(QTest::qWaitFor(listHasKeys, ZelkorTest::hangBoundMs)) << "the keyboard did not come back to the list";

    // Shift+F10, then the arrows to the Trash entry: the question takes the keyboard.
    QTest::keyClick(&s.window, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(s.shows(ui("Show in File Manager")));
    QTest::keyClick(&s.window, Qt::Key_Down);
    QTest::keyClick(&s.window, Qt::Key_Down);
    QTest::keyClick(&s.window, Qt::Key_Return);
    ASSERT_TRUE(s.shows(ui("Move to Trash?")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->pendingReady(); }, ZelkorTest::hangBoundMs));
    QQuickItem* cancel = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (cancel = s.find(ui("Cancel"))) && cancel->hasActiveFocus(); }, ZelkorTest::hangBoundMs));
    s.shoot("explorer-keyboard-3-question.png");
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&s.window, Qt::Key_Tab);
        QQuickItem* focused = s.window.activeFocusItem();
        ASSERT_TRUE(focused);
        const QString title = focused->property("text").toString();
        EXPECT_TRUE(title == ui("Cancel") || title == ui("Move to Trash")) << title.toStdString();
    }
    QTest::keyClick(&s.window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.find(ui("Move to Trash?")) == nullptr; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(fs::exists(home / "keyboard-walk/inside.bin"));

    // Enter walks into the folder.
    for (int i = 0; i < 20 && !listHasKeys(); ++i) QTest::keyClick(&s.window, Qt::Key_Tab);
    ASSERT_TRUE(listHasKeys());
    ASSERT_EQ(current(), target);
    QTest::keyClick(&s.window, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return model->canGoBack() && model->displayPath().contains(QStringLiteral("keyboard-walk")); }, ZelkorTest::hangBoundMs))
        << model->displayPath().toStdString();
    fs::remove_all(home / "keyboard-walk");
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}
