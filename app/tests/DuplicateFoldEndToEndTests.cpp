// Duplicate sharing through the screen's model and the real engine on a btrfs loop
// image: what the screen says it freed is what btrfs itself reports, and the undo
// gives the space back. Needs root and a kernel that mounts loop images; the image is
// mounted in this process's own mount namespace, so it vanishes with the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <unistd.h>

#include <FullCleanerKit/FullCleanModel.hpp>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <random>

#include "DuplicateAutoShare.hpp"
#include "DuplicateFoldModel.hpp"
#include "DuplicateFoldScreenModel.hpp"
#include "TempDefaults.hpp"
#include "ZelkorTest/CachedPages.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
namespace fs = std::filesystem;

namespace {

// Must happen before any thread exists (a process with threads cannot leave its mount
// namespace), hence a static initialiser.
const bool g_privateMounts = [] {
    if (::geteuid() != 0) return false;
    if (::unshare(CLONE_NEWNS) != 0) return false;
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

int run(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.setProcessEnvironment([] {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        return env;
    }());
    p.start(program, args);
    if (!p.waitForFinished(ZelkorTest::hangBoundMs)) return -1;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Bytes the folder really occupies: its exclusive data plus the data its files share.
std::int64_t usedBytes(const fs::path& folder) {
    QString out;
    run(QStringLiteral("/usr/bin/sync"), {});
    if (run(QStringLiteral("/usr/bin/btrfs"),
            {QStringLiteral("filesystem"), QStringLiteral("du"), QStringLiteral("-s"), QStringLiteral("--raw"),
             QString::fromStdString(folder.string())},
            &out) != 0)
        return -1;
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() < 2) return -1;
    const QStringList cols = lines[1].simplified().split(QLatin1Char(' '));
    if (cols.size() < 3) return -1;
    return cols[1].toLongLong() + cols[2].toLongLong();
}

bool waitIdle(DuplicateFoldModel& model) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ZelkorTest::hangBoundMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (model.isIdle()) return true;
    }
    return false;
}

// The run list arrives from the worker pool after the operation has ended.
bool waitRuns(DuplicateFoldModel& model, std::size_t count) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ZelkorTest::hangBoundMs) {
        if (model.runs().size() == count) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct LoopMount {
    QTemporaryDir dir;
    fs::path mountPoint;
    bool mounted = false;
    std::string reason;
    LoopMount() {
        if (!g_privateMounts) {
            reason = "needs root and a private mount namespace for a loop mount";
            return;
        }
        if (::access("/usr/sbin/mkfs.btrfs", X_OK) != 0 || ::access("/usr/bin/btrfs", X_OK) != 0) {
            reason = "btrfs-progs is not installed";
            return;
        }
        const QString image = dir.filePath(QStringLiteral("fs.img"));
        mountPoint = dir.filePath(QStringLiteral("mnt")).toStdString();
        fs::create_directories(mountPoint);
        { std::ofstream(image.toStdString()); }
        fs::resize_file(image.toStdString(), std::uintmax_t(1) << 30);
        if (run(QStringLiteral("/usr/sbin/mkfs.btrfs"), {QStringLiteral("-q"), QStringLiteral("-f"), image}) != 0) {
            reason = "mkfs.btrfs failed";
            return;
        }
        if (run(QStringLiteral("/usr/bin/mount"),
                {QStringLiteral("-o"), QStringLiteral("loop"), image, QString::fromStdString(mountPoint.string())}) != 0) {
            reason = "the kernel refused to mount the loop image";
            return;
        }
        mounted = true;
    }
    ~LoopMount() {
        if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
    }
};

// The screen's model over the real engine (or one wrapped around it) on a home folder
// of the volume holding three copies of one photo and a unique file.
struct ScreenOnVolume {
    fs::path home;
    DuplicateFoldModel model;
    Testing::TempDefaults defaults;
    DuplicateAutoShare scheduler;
    std::vector<std::pair<qint64, qint64>> records;
    DuplicateFoldScreenModel screen;

    static DedupKit::DedupContext context(const LoopMount& volume) {
        // Files written a moment ago would wait out the quiet period; these runs need not.
        DedupKit::DedupPolicy policy = DedupKit::DedupPolicy::unsandboxed;
        policy.quietSeconds = 0;
        return DedupKit::DedupContext{volume.mountPoint / "support", policy};
    }
    static AutoShareSeams never() {
        AutoShareSeams seams;
        seams.after = [](std::chrono::milliseconds, std::function<void()>) {};
        return seams;
    }
    DuplicateScreenSeams seams() {
        DuplicateScreenSeams s;
        s.beginSuppression = [] {};
        s.endSuppression = [](std::vector<std::string>) {};
        s.record = [this](qint64 bytes, qint64 items, const QStringList&) { records.emplace_back(bytes, items); };
        s.home = [this] { return home; };
        s.now = [] { return std::chrono::system_clock::now(); };
        return s;
    }
    static fs::path photos(const LoopMount& volume) {
        const fs::path home = volume.mountPoint / "home";
        std::mt19937 random(7);
        std::string data(1 << 20, '\0');
        for (auto& c : data) c = char(random());
        writeBytes(home / "Photos/trip.jpg", data);
        writeBytes(home / "Downloads/trip.jpg", data);
        writeBytes(home / "Desktop/trip copy.jpg", data);
        writeBytes(home / "Documents/unique.pdf", std::string(200000, 'u'));
        return home;
    }

    ScreenOnVolume(const LoopMount& volume, DuplicateEngine engine)
        : home(photos(volume)),
          model(context(volume), std::move(engine)),
          scheduler(defaults.defaults, model, never()),
          screen(model, scheduler, seams()) {}

    void scanAndSelectAll() {
        screen.scan();
        ASSERT_TRUE(waitIdle(model));
        ASSERT_TRUE(model.report());
        EXPECT_EQ(model.selectedCount(), 0);
        model.setSelected(model.allCopies(), true);
        EXPECT_EQ(model.selectedCount(), 2);
    }
};

void setInodeFlags(const fs::path& path, unsigned int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << path;
    ::close(fd);
}

}  // namespace

TEST(DuplicateFoldEndToEnd, ShareOnBtrfsFreesWhatBtrfsReportsAndUndoGivesItBack) {
    LoopMount volume;
    if (!volume.mounted) GTEST_SKIP() << volume.reason;
    ScreenOnVolume on(volume, DuplicateEngine::standard());
    auto& [home, model, defaults, scheduler, records, screen] = on;
    on.scanAndSelectAll();
    const std::int64_t promised = model.selectedBytes();
    EXPECT_EQ(screen.confirmShareText(), QStringLiteral("共享并释放磁盘空间 2.1 MB"));

    const std::int64_t before = usedBytes(home);
    ASSERT_GT(before, 0);
    screen.share();
    ASSERT_TRUE(waitIdle(model));
    ASSERT_TRUE(model.lastFold());
    EXPECT_EQ(model.lastFold()->folded().size(), 2u);
    const std::int64_t after = usedBytes(home);
    const std::int64_t freed = before - after;
    EXPECT_EQ(freed, 2 << 20);
    EXPECT_EQ(model.lastFold()->foldedBytes(), freed);
    EXPECT_EQ(promised, freed);
    // The share line shows exactly the amount btrfs reports freed.
    EXPECT_EQ(screen.lastFoldText(),
              QStringLiteral("已共享 2 个文件，释放磁盘空间 %1").arg(QString::fromStdString(FullCleanerKit::fileByteCount(freed))));
    EXPECT_TRUE(screen.foldRecordText().isEmpty());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, freed);
    EXPECT_TRUE(model.sections().empty());
    ASSERT_TRUE(waitRuns(model, 1));

    screen.undo(0);
    ASSERT_TRUE(waitIdle(model));
    ASSERT_TRUE(model.lastUndo());
    EXPECT_EQ(model.lastUndo()->restored, 2);
    EXPECT_EQ(usedBytes(home), before);
    // The undo's history row takes the space back out of the totals.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], std::make_pair(qint64(-freed), qint64(2)));
    EXPECT_EQ(screen.undoRestoredText(), QStringLiteral("已恢复 2 个文件的独立副本"));
    EXPECT_TRUE(screen.undoRecordText().isEmpty());
}

// A snapshot taken after the scan holds the copies' storage: the share releases nothing,
// yet its undo writes both copies' data again. The confirmation says that, and what the
// undo then took is what the volume shows taken.
TEST(DuplicateFoldEndToEnd, TheUndoConfirmationSaysWhatTheUndoTakesWhereASnapshotHeldTheSpace) {
    LoopMount volume;
    if (!volume.mounted) GTEST_SKIP() << volume.reason;
    ScreenOnVolume on(volume, DuplicateEngine::standard());
    auto& [home, model, defaults, scheduler, records, screen] = on;
    on.scanAndSelectAll();
    ASSERT_EQ(run(QStringLiteral("/usr/bin/btrfs"),
                  {QStringLiteral("subvolume"), QStringLiteral("snapshot"), QStringLiteral("-r"),
                   QString::fromStdString(volume.mountPoint.string()),
                   QString::fromStdString((volume.mountPoint / "snap").string())}),
              0);
    screen.share();
    ASSERT_TRUE(waitIdle(model));
    ASSERT_TRUE(model.lastFold());
    ASSERT_EQ(model.lastFold()->folded().size(), 2u);
    EXPECT_EQ(model.lastFold()->creditedBytes(), 0);
    ASSERT_TRUE(waitRuns(model, 1));
    const auto& run0 = model.runs()[0];
    EXPECT_EQ(run0.bytes, 0);
    EXPECT_EQ(run0.undoBytes, 2 << 20);
    const QString takes = QString::fromStdString(FullCleanerKit::fileByteCount(2 << 20));
    EXPECT_EQ(
        screen.undoMessage(0),
        QStringLiteral(
            "2 个文件将重新拥有各自的数据，最多占用 %1 磁盘空间，多于这次共享释放的 %2：快照或其他副本仍"
            "占着的数据，撤销时也要重新写入。空间不足时会先停下，剩余部分可稍后继续。")
            .arg(takes, QString::fromStdString(FullCleanerKit::fileByteCount(0))));

    // df's figure, the snapshot holding the old storage either way.
    const auto dfUsed = [&] {
        QString out;
        run(QStringLiteral("/usr/bin/sync"), {});
        run(QStringLiteral("/usr/bin/df"),
            {QStringLiteral("-B1"), QStringLiteral("--output=used"), QString::fromStdString(home.string())},
            &out);
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(1).trimmed().toLongLong();
    };
    const std::int64_t before = dfUsed();
    screen.undo(0);
    ASSERT_TRUE(waitIdle(model));
    ASSERT_TRUE(model.lastUndo());
    EXPECT_EQ(model.lastUndo()->restored, 2);
    const std::int64_t taken = model.lastUndo()->taken;
    EXPECT_EQ(taken, 2 << 20);
    EXPECT_NEAR(double(dfUsed() - before), double(taken), double(512 << 10));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], std::make_pair(qint64(-taken), qint64(2)));
    EXPECT_EQ(screen.undoMeasureText(), QStringLiteral("恢复的文件重新占用 %1").arg(takes));
}

// The record folder refuses writes (an immutable folder, which holds even for root, as a
// full disk would) at the end of a share and during an undo: the screen says what that
// means, and once the folder takes writes again the page finishes the record on appearing.
TEST(DuplicateFoldEndToEnd, ARecordThatCannotBeWrittenIsSaidAndFinishedWhenThePageOpensAgain) {
    LoopMount volume;
    if (!volume.mounted) GTEST_SKIP() << volume.reason;
    const fs::path journals = ScreenOnVolume::context(volume).journalFolder();
    bool freezeBeforeLastFold = true;
    DuplicateEngine engine = DuplicateEngine::standard();
    engine.fold = [real = engine.fold, &journals, &freezeBeforeLastFold](
                      const DedupKit::DedupContext& context, const std::vector<DedupKit::DuplicateGroup>& groups,
                      std::shared_ptr<DedupKit::DedupCancellation> cancel, DedupKit::Reclaimer::Progress progress) {
        return real(context, groups, std::move(cancel),
                    [&, progress](std::int64_t done, std::int64_t total, const std::string& path) {
                        if (freezeBeforeLastFold && done + 1 == total && !path.empty())
                            setInodeFlags(journals, FS_IMMUTABLE_FL);
                        progress(done, total, path);
                    });
    };
    ScreenOnVolume on(volume, std::move(engine));
    auto& [home, model, defaults, scheduler, records, screen] = on;
    on.scanAndSelectAll();
    const std::int64_t before = usedBytes(home);
    screen.share();
    ASSERT_TRUE(waitIdle(model));
    setInodeFlags(journals, 0);
    ASSERT_TRUE(model.lastFold());
    EXPECT_EQ(model.lastFold()->folded().size(), 2u);
    EXPECT_EQ(before - usedBytes(home), 2 << 20) << "the files are shared all the same";
    EXPECT_EQ(screen.foldRecordText(),
              QStringLiteral("这次共享的记录未能写完（磁盘已满或记录文件夹无法写入）。已共享的文件完好无损，但这次共享暂时不会列在下方记录中，也暂时无法撤销；腾出空间后再打开本页，会按磁盘上的实际情况补全记录。"));
    EXPECT_TRUE(model.runs().empty()) << "the screen lists no run it cannot undo";

    screen.appear();
    QElapsedTimer timer;
    timer.start();
    while (model.runs().empty() && timer.elapsed() < ZelkorTest::hangBoundMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(model.runs().size(), 1u);
    EXPECT_EQ(model.runs()[0].files, 2);
    EXPECT_EQ(model.runs()[0].bytes, 2 << 20);

    // The record itself refuses the lines that would withdraw the restored files.
    const fs::path record = model.runs()[0].journal;
    setInodeFlags(journals, FS_IMMUTABLE_FL);
    setInodeFlags(record, FS_IMMUTABLE_FL);
    screen.undo(0);
    ASSERT_TRUE(waitIdle(model));
    setInodeFlags(record, 0);
    setInodeFlags(journals, 0);
    ASSERT_TRUE(model.lastUndo());
    EXPECT_EQ(model.lastUndo()->restored, 2);
    EXPECT_EQ(usedBytes(home), before);
    EXPECT_EQ(screen.undoRecordText(),
              QStringLiteral("共享记录未能更新（磁盘已满或记录文件无法写入）：记录中仍列着已恢复的文件。文件本身已恢复完好；再次撤销这次共享时，已恢复的文件保持原样，不再占用空间。"));
    EXPECT_EQ(model.runs().size(), 1u) << "the record still lists the restored files, as the line says";
}

// Another program changes the volume while the share runs: every place that tells what
// the share freed (its line, the history row, the record's row, the undo dialog, the
// undo's line) takes what the copies released, and the screen says the volume changed.
TEST(DuplicateFoldEndToEnd, WhatTheScreenCreditsIsWhatTheCopiesReleasedWhateverElseChangesTheVolume) {
    struct Case {
        const char* name;
        bool deletes;  // else writes
    };
    for (const Case& c : {Case{"an unrelated file deleted meanwhile", true},
                          Case{"an unrelated file written meanwhile", false}}) {
        SCOPED_TRACE(c.name);
        LoopMount volume;
        if (!volume.mounted) GTEST_SKIP() << volume.reason;
        const fs::path other = volume.mountPoint / "elsewhere/download.bin";
        const std::string otherBytes(200 << 20, 'd');
        if (c.deletes) writeBytes(other, otherBytes);
        DuplicateEngine engine = DuplicateEngine::standard();
        engine.fold =
            [real = engine.fold, &other, &otherBytes, c](
                const DedupKit::DedupContext& context, const std::vector<DedupKit::DuplicateGroup>& groups,
                std::shared_ptr<DedupKit::DedupCancellation> cancel, DedupKit::Reclaimer::Progress progress) {
                bool changed = false;
                return real(context, groups, std::move(cancel),
                            [&, progress](std::int64_t done, std::int64_t total, const std::string& path) {
                                if (!changed && !path.empty()) {
                                    changed = true;
                                    if (c.deletes)
                                        fs::remove(other);
                                    else
                                        writeBytes(other, otherBytes);
                                    run(QStringLiteral("/usr/bin/sync"), {});
                                }
                                progress(done, total, path);
                            });
            };
        ScreenOnVolume on(volume, std::move(engine));
        auto& [home, model, defaults, scheduler, records, screen] = on;
        on.scanAndSelectAll();
        const std::int64_t before = usedBytes(home);
        screen.share();
        ASSERT_TRUE(waitIdle(model));
        ASSERT_TRUE(model.lastFold());
        const std::int64_t freed = before - usedBytes(home);
        EXPECT_EQ(freed, 2 << 20);
        EXPECT_EQ(model.lastFold()->creditedBytes(), freed);
        const QString freedText = QString::fromStdString(FullCleanerKit::fileByteCount(freed));
        EXPECT_EQ(screen.lastFoldText(), QStringLiteral("已共享 2 个文件，释放磁盘空间 %1").arg(freedText));
        EXPECT_TRUE(screen.foldMeasureText().contains(QStringLiteral("共享期间有其他程序改动了这个磁盘")))
            << screen.foldMeasureText().toStdString();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].first, freed);
        ASSERT_TRUE(waitRuns(model, 1));
        EXPECT_EQ(model.runs()[0].bytes, freed);
        EXPECT_EQ(screen.runs()[0].toMap()[QStringLiteral("bytesText")].toString(),
                  QStringLiteral("%1（期间磁盘另有改动）").arg(freedText));
        // What the undo takes: the copies' own data again (here what they released).
        EXPECT_EQ(model.runs()[0].undoBytes, freed);
        EXPECT_TRUE(screen.undoMessage(0).contains(QStringLiteral("最多占用 %1 磁盘空间。").arg(freedText)))
            << screen.undoMessage(0).toStdString();

        screen.undo(0);
        ASSERT_TRUE(waitIdle(model));
        ASSERT_TRUE(model.lastUndo());
        EXPECT_EQ(model.lastUndo()->restored, 2);
        EXPECT_EQ(usedBytes(home), before);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1], std::make_pair(qint64(-freed), qint64(2)));
        EXPECT_EQ(screen.undoMeasureText(), QStringLiteral("恢复的文件重新占用 %1").arg(freedText));
    }
}

namespace {

using ZelkorTest::cachedPages;

}  // namespace

// The screen's scan keeps what it read cached for the share that may follow; leaving the
// screen without sharing lets those pages go, and a scan that is not for a share never
// keeps them.
TEST(DuplicateFoldEndToEnd, PagesAScanReadStayCachedOnlyWhileAShareMayFollow) {
    LoopMount volume;
    if (!volume.mounted) GTEST_SKIP() << volume.reason;
    ScreenOnVolume on(volume, DuplicateEngine::standard());
    auto& [home, model, defaults, scheduler, records, screen] = on;
    const std::vector<fs::path> copies{home / "Photos/trip.jpg", home / "Downloads/trip.jpg",
                                       home / "Desktop/trip copy.jpg"};
    const auto cachedAtAll = [&] {
        std::size_t pages = 0;
        for (const auto& p : copies) pages += cachedPages(p);
        return pages;
    };
    const auto dropAll = [&] {
        run(QStringLiteral("/usr/bin/sync"), {});
        for (const auto& p : copies) {
            const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    };
    dropAll();
    ASSERT_EQ(cachedAtAll(), 0u);
    screen.setOnScreen(true);
    screen.scan();
    ASSERT_TRUE(waitIdle(model));
    ASSERT_TRUE(model.report());
    EXPECT_GT(cachedAtAll(), 3u * 200) << "kept for the share that may follow";
    screen.setOnScreen(false);
    QElapsedTimer timer;
    timer.start();
    while (cachedAtAll() > 0 && timer.elapsed() < ZelkorTest::hangBoundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(cachedAtAll(), 0u) << "left without a share: the pages go";

    // A scan made for no share keeps nothing it read.
    dropAll();
    model.scan(home, {}, {}, /*shareFollows=*/false);
    ASSERT_TRUE(waitIdle(model));
    EXPECT_EQ(cachedAtAll(), 0u);

    // A share of one copy lets go of the pages of the copy it did not fold as well.
    dropAll();
    screen.setOnScreen(true);
    screen.scan();
    ASSERT_TRUE(waitIdle(model));
    ASSERT_TRUE(model.report());
    ASSERT_EQ(model.allCopies().size(), 2u);
    EXPECT_GT(cachedAtAll(), 3u * 200);
    model.setSelected({model.allCopies().front()}, true);
    ASSERT_EQ(model.selectedCount(), 1);
    screen.share();
    ASSERT_TRUE(waitIdle(model));
    ASSERT_TRUE(model.lastFold());
    EXPECT_EQ(model.lastFold()->foldedCount(), 1);
    for (const auto& p : copies) EXPECT_EQ(cachedPages(p), 0u) << p << ": the share is over, its pages go";
}
