// Writes broken database files (QFile, sqlite3_open) to see the store recover.
#include "HistoryRecordsModel.hpp"
#include "HistoryStore.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>

using namespace ZelkorPro;

namespace {

// Checks HistoryStore against real SQLite files in a temporary folder: round trips, order,
// deletes, older tables, files it must refuse, and queued writes. Resetting the store pointer and
// calling open() again plays a restart on the same file. Inserts and deletes are queued, so a
// model shows a new row only after settle() has waited for the writes and delivered their signals,
// while the store's own record getters can be asked right after an insert. Several tests also use
// the sqlite3 C interface beside the store, to plant rows, read the schema version or hold the
// write lock.
class HistoryStoreTest : public ::testing::Test {
protected:
    // In "store = open()" the new store is built before the old one is dropped, so tests call
    // reset() first; otherwise two stores would have the file open at once.
    std::unique_ptr<HistoryStore> open() { return std::make_unique<HistoryStore>(path); }

    // Runs fixed SQL of the test itself, standing in for rows an older version left.
    static void plant(HistoryStore& store, const char* sql) {
        char* error = nullptr;
        // ASSERT_EQ needs a function returning void and leaves only plant() on failure: the
        // calling test is marked failed but goes on.
        ASSERT_EQ(sqlite3_exec(store.database(), sql, nullptr, nullptr, &error), SQLITE_OK) << error;
    }

    // Reads the version through a connection of its own, so the number comes from the file and not
    // from the store. Opening read-only means a missing file is not created. When a step fails the
    // statement stays null, stepping it yields no row, and the result is -1, which no test
    // expects.
    static qint64 userVersion(const QString& file) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
        const qint64 version = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        // The statement goes before the connection: sqlite3_close() refuses to close while a
        // statement is still unfinalized.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return version;
    }

    // Waits for the queued writes and delivers their signals, as the event loop would.
    static void settle(HistoryStore& store) {
        // The order matters: save() waits until the writes are done, and by then their signals are
        // pending for this thread. Processing events first could miss them and leave a model
        // showing its old rows.
        EXPECT_TRUE(store.save());
        QCoreApplication::processEvents();
    }

    // Declared before path, whose initializer calls dir. A store held by a test body is destroyed
    // before the fixture, so the database is closed by the time the folder is removed.
    QTemporaryDir dir;
    // Nothing in the fixture creates data/ZelkorPro, so a new store has to make its own folders.
    QString path = dir.filePath(QStringLiteral("data/ZelkorPro/history.sqlite"));
};

// Fixed instants make the newest-first order independent of the clock: 1'700'000'000 is 2023-11-14
// 22:13:20 UTC.
QDateTime at(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

}  // namespace

TEST_F(HistoryStoreTest, ANewStoreIsEmptyVersionedAndPrivate) {
    auto store = open();
    EXPECT_TRUE(store->persistent());
    EXPECT_TRUE(store->notice().isEmpty());
    EXPECT_TRUE(store->speedtestRecords().isEmpty());
    EXPECT_TRUE(store->cleanRecords().isEmpty());
    EXPECT_TRUE(store->benchmarkRunRecords().isEmpty());
    EXPECT_TRUE(store->benchmarkRecords().isEmpty());
    EXPECT_TRUE(store->powerEventRecords().isEmpty());
    // Read while the store is still open, so the version must be in the database from the start
    // and not only after closing.
    EXPECT_EQ(userVersion(path), HistoryStore::schemaVersion);
    // The mask keeps just the read bits of group and others; an empty result means neither is set.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    EXPECT_TRUE(HistoryStore::defaultPath().endsWith(QStringLiteral("/ZelkorPro/history.sqlite")));
}

TEST_F(HistoryStoreTest, RecordsRoundTripNewestFirstAcrossARestart) {
    SpeedtestRecord older = SpeedtestRecord::make(12.5, 9.4e8, 4.1e7);
    older.timestamp = at(1'700'000'000);
    SpeedtestRecord newer = SpeedtestRecord::make(3.25, 1.2e9, 8.8e8);
    newer.timestamp = at(1'700'000'500);
    // Non-ASCII text, a comma with quotes, and SQL must each come back as one entry. Joining the
    // names with commas would turn these three into four, and pasting them into a statement would
    // break it.
    const QStringList categories{"系统缓存", "Logs, \"old\"", "'); DROP TABLE CleanRecord; --"};
    // 5'368'709'120 is 5 GiB, more than 32 bits hold, so a narrowed column or variable would show
    // up here.
    CleanRecord clean = CleanRecord::make(5'368'709'120, 1234, categories);
    // The explicit length keeps the zero byte: 9 bytes of JSON, the zero and 4 bytes of tail make
    // 14. Handling the payload as a C string would cut it to 9.
    QByteArray payload("{\"cpu\":1}\0tail", 14);
    BenchmarkRunRecord run = BenchmarkRunRecord::make("cpu", 15321, "CPU 15321", "2.1", payload, at(1'700'000'100));
    // A default QByteArray is null as well as empty, and the insert must still accept it.
    BenchmarkRunRecord empty = BenchmarkRunRecord::make("disk", 800, "Disk 800", "2.1", QByteArray(), at(1'700'000'200));
    {
        // The inner scope destroys this store, so what is read below can only come from the file.
        auto store = open();
        ASSERT_TRUE(store->insert(older));
        ASSERT_TRUE(store->insert(newer));
        ASSERT_TRUE(store->insert(clean));
        ASSERT_TRUE(store->insert(run));
        ASSERT_TRUE(store->insert(empty));
        EXPECT_TRUE(store->save());
    }
    auto store = open();
    const auto speedtests = store->speedtestRecords();
    ASSERT_EQ(speedtests.size(), 2);
    // SQLite numbers automatic row ids from 1, so 0 would mean the field was never filled in from
    // the database.
    EXPECT_NE(speedtests[1].rowId, 0);
    EXPECT_NE(speedtests[0].rowId, speedtests[1].rowId);
    EXPECT_EQ(speedtests[0].id, newer.id);
    EXPECT_EQ(speedtests[0].timestamp, newer.timestamp);
    // Exact comparison is intended: SQLite keeps a REAL as an 8-byte double, so the value returns
    // unchanged.
    EXPECT_EQ(speedtests[0].latencyMs, 3.25);
    EXPECT_EQ(speedtests[0].downloadBps, 1.2e9);
    EXPECT_EQ(speedtests[0].uploadBps, 8.8e8);
    EXPECT_EQ(speedtests[1].id, older.id);

    const auto cleans = store->cleanRecords();
    ASSERT_EQ(cleans.size(), 1);
    EXPECT_EQ(cleans[0].bytesFreed, 5'368'709'120);
    EXPECT_EQ(cleans[0].itemsCleaned, 1234);
    EXPECT_EQ(cleans[0].categoryNames, categories);

    const auto runs = store->benchmarkRunRecords();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].kind, QStringLiteral("disk"));
    EXPECT_TRUE(runs[0].payload.isEmpty()) << "empty payloads are valid";
    EXPECT_EQ(runs[0].summary, QStringLiteral("Disk 800"));
    EXPECT_EQ(runs[1].payload, payload);
    EXPECT_EQ(runs[1].score, 15321);
    EXPECT_EQ(runs[1].benchmarkVersion, QStringLiteral("2.1"));
    EXPECT_EQ(runs[1].timestamp, at(1'700'000'100));
}

TEST_F(HistoryStoreTest, RowsWithTheSameIdCoexistAsDifferentRecords) {
    auto store = open();
    SpeedtestRecord first = SpeedtestRecord::make(1, 2, 3);
    // The copy takes the id and the timestamp along, leaving only the rowId to tell the rows
    // apart. A unique key on id would reject or replace the second insert.
    SpeedtestRecord twin = first;
    ASSERT_TRUE(store->insert(first));
    ASSERT_TRUE(store->insert(twin));
    const auto rows = store->speedtestRecords();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, rows[1].id);
    EXPECT_NE(rows[0].rowId, rows[1].rowId);
}

TEST_F(HistoryStoreTest, ADeletedRowLeavesTheListAtOnceAndStaysGone) {
    auto store = open();
    HistoryRecordsModel model(*store, HistoryStore::Speedtest);
    QSignalSpy count(&model, &HistoryRecordsModel::countChanged);
    SpeedtestRecord keep = SpeedtestRecord::make(1, 2, 3);
    SpeedtestRecord drop = SpeedtestRecord::make(4, 5, 6);
    // Ten seconds newer than keep, so drop is listed at index 0 and keep at index 1.
    drop.timestamp = keep.timestamp.addSecs(10);
    ASSERT_TRUE(store->insert(keep));
    ASSERT_TRUE(store->insert(drop));
    // Both rows are stored before any signal is delivered, so the model goes from 0 to 2 in one
    // step and the spy counts one change, not two.
    settle(*store);
    ASSERT_EQ(model.count(), 2);
    EXPECT_EQ(model.data(model.index(0), HistoryRecordsModel::LatencyMsRole).toDouble(), 4);
    // Remembered to show after the restart that the surviving row is the same one, under the same
    // row id.
    const qint64 keepRow = store->speedtestRecords()[1].rowId;

    // Gone from the list before the delete reaches the disk.
    ASSERT_TRUE(model.remove(0));
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(model.data(model.index(0), HistoryRecordsModel::RecordIdRole).toString(),
              keep.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(count.count(), 2) << "0 -> 2 once both rows are stored, then 2 -> 1";
    // Only index 0 is left, so 5 is out of range: the call reports false and the count stays as it
    // is.
    EXPECT_FALSE(model.remove(5));
    // True means the delete was accepted, not that a row was found. The speed test with this rowId
    // must still be there after the restart.
    EXPECT_TRUE(store->remove(HistoryStore::Clean, keepRow)) << "a row id of another table deletes nothing";
    settle(*store);
    EXPECT_EQ(model.count(), 1);

    store.reset();
    store = open();
    const auto rows = store->speedtestRecords();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].rowId, keepRow);
}

TEST_F(HistoryStoreTest, OlderAndUndeclaredRowsReadTheirDefaultsAndStayUntouched) {
    {
        auto store = open();
        // The two system library scores are left out, as in rows from before they existed; they
        // must read 0 below.
        plant(*store,
              "INSERT INTO BenchmarkRecord (id, timestamp, singleCoreScore, multiCoreScore, singleInteger, singleFloat,"
              " singleMemory, multiInteger, multiFloat, multiMemory)"
              " VALUES ('6f1c2a3b-0000-4000-8000-000000000001', 1600000000000, 2100, 9800, 2000, 2200, 1900, 9000, 9900, 8700)");
        plant(*store,
              "INSERT INTO PowerEventRecord (id, timestamp, eventType, summary, detail)"
              " VALUES ('6f1c2a3b-0000-4000-8000-000000000002', 1600000000000, 'sleep', 'Slept', 'Lid closed')");
        // Giving only the kind works as long as no other column demands a value; everything else
        // has to come from defaults.
        plant(*store, "INSERT INTO BenchmarkRunRecord (kind) VALUES ('gpu')");
    }
    auto store = open();
    const auto old = store->benchmarkRecords();
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(old[0].singleCoreScore, 2100);
    EXPECT_EQ(old[0].multiMemory, 8700);
    EXPECT_EQ(old[0].singleSystemLibrary, 0);
    EXPECT_EQ(old[0].multiSystemLibrary, 0);

    const auto power = store->powerEventRecords();
    ASSERT_EQ(power.size(), 1);
    EXPECT_EQ(power[0].detail, QStringLiteral("Lid closed"));

    const auto runs = store->benchmarkRunRecords();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_FALSE(runs[0].id.isNull()) << "the declared default is a random UUID";
    EXPECT_EQ(runs[0].id.version(), QUuid::Random);
    // The row was planted moments ago without a timestamp; the minute of tolerance covers a slow
    // run.
    EXPECT_LT(std::abs(runs[0].timestamp.secsTo(QDateTime::currentDateTimeUtc())), 60) << "and the current time";
    EXPECT_EQ(runs[0].score, 0);
    EXPECT_TRUE(runs[0].summary.isEmpty());
    EXPECT_TRUE(runs[0].payload.isEmpty());

    // Rows the store did not write itself carry a usable rowId too, so they can be deleted like
    // others.
    ASSERT_TRUE(store->remove(HistoryStore::Benchmark, old[0].rowId));
    EXPECT_TRUE(store->benchmarkRecords().isEmpty());
}

// A store written before the Trash was counted apart has no such column: it gains it,
// keeps its schema version (an older build still opens it) and its rows read 0 there.
TEST_F(HistoryStoreTest, AnOlderCleanTableGainsTheTrashColumnAndKeepsItsRows) {
    {
        // sqlite3_open() creates a missing file but not a missing folder.
        QDir().mkpath(QFileInfo(path).absolutePath());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // This table lacks the bytesTrashed column, and the version is set to 1 by hand, so the
        // store meets an existing database and not an empty one.
        const char* older =
            "CREATE TABLE CleanRecord (id TEXT NOT NULL, timestamp INTEGER NOT NULL, bytesFreed INTEGER NOT NULL,"
            " itemsCleaned INTEGER NOT NULL, categoryNames TEXT NOT NULL);"
            "INSERT INTO CleanRecord VALUES ('6f1c2a3b-0000-4000-8000-000000000003', 1600000000000, 4096, 2, '[]');"
            "PRAGMA user_version = 1;";
        ASSERT_EQ(sqlite3_exec(db, older, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    auto store = open();
    // 100 bytes freed, one item, 9000 bytes trashed. Different numbers show that the two sizes are
    // not swapped or added up.
    ASSERT_TRUE(store->insert(CleanRecord::make(100, 1, {}, 9000)));
    settle(*store);
    const auto cleans = store->cleanRecords();
    ASSERT_EQ(cleans.size(), 2);
    EXPECT_EQ(cleans[0].bytesTrashed, 9000);
    EXPECT_EQ(cleans[0].bytesFreed, 100);
    EXPECT_EQ(cleans[1].bytesFreed, 4096);
    EXPECT_EQ(cleans[1].bytesTrashed, 0);
    store.reset();
    // The literal 1 is deliberate: comparing with schemaVersion would let a raised version pass
    // unnoticed.
    EXPECT_EQ(userVersion(path), 1);
}

// A home reached through a link (/home/u -> /disk1/u) holds the store like any other:
// what one launch recorded is there in the next.
TEST_F(HistoryStoreTest, AStoreBelowAHomeReachedThroughALinkKeepsItsRecords) {
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("disk1/u")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("disk1/u")), dir.filePath(QStringLiteral("home/u"))));
    // The folders below home/u do not exist yet, so the store must create them through the link.
    const QString linked = dir.filePath(QStringLiteral("home/u/.local/share/ZelkorPro/history.sqlite"));
    {
        HistoryStore store(linked);
        ASSERT_TRUE(store.persistent()) << store.notice().toStdString();
        SpeedtestRecord record = SpeedtestRecord::make(1, 2, 3);
        ASSERT_TRUE(store.insert(record));
        settle(store);
    }
    HistoryStore later(linked);
    EXPECT_TRUE(later.persistent());
    EXPECT_EQ(later.speedtestRecords().size(), 1);
    // Looking from the real side shows that the link was followed and not replaced by a folder. A
    // link is accepted among the folders; the next test has one refused as the file's own name.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("disk1/u/.local/share/ZelkorPro/history.sqlite"))));
}

TEST_F(HistoryStoreTest, AStoreThatCannotBeOpenedRunsInMemoryAndSaysSo) {
    struct Case {
        const char* what;
        // Creates the case's file inside the fixture's folder and returns the path to open. It
        // runs once, just before its case is checked.
        std::function<QString()> prepare;
    };
    const std::vector<Case> cases{
        {"folder is a file",
         [&] {
             // A plain file stands where a folder is needed. The returned path never exists, so
             // before and after are both empty and the permission checks are skipped.
             QFile blocker(dir.filePath(QStringLiteral("blocker")));
             blocker.open(QIODevice::WriteOnly);
             return dir.filePath(QStringLiteral("blocker/history.sqlite"));
         }},
        {"not a database",
         [&] {
             const QString file = dir.filePath(QStringLiteral("garbage.sqlite"));
             QFile garbage(file);
             garbage.open(QIODevice::WriteOnly);
             // 4096 bytes without SQLite's header. The QFile is destroyed when the lambda returns,
             // which flushes and closes it before the store looks.
             garbage.write(QByteArray(4096, 'x'));
             return file;
         }},
        {"its name is a link",
         [&] {
             // The link is made first and its target created empty afterwards. SQLite takes an
             // empty file for a new database, so the link is the only reason to refuse this one.
             QFile::link(dir.filePath(QStringLiteral("elsewhere.sqlite")), dir.filePath(QStringLiteral("link.sqlite")));
             QFile elsewhere(dir.filePath(QStringLiteral("elsewhere.sqlite")));
             elsewhere.open(QIODevice::WriteOnly);
             return dir.filePath(QStringLiteral("link.sqlite"));
         }},
        {"newer schema",
         [&] {
             const QString file = dir.filePath(QStringLiteral("newer.sqlite"));
             sqlite3* db = nullptr;
             sqlite3_open(file.toUtf8().constData(), &db);
             // The version must stay above HistoryStore::schemaVersion for this case to test
             // anything; raise it when that constant grows.
             sqlite3_exec(db, "CREATE TABLE Future (x); PRAGMA user_version = 2", nullptr, nullptr, nullptr);
             sqlite3_close(db);
             return file;
         }},
    };
    for (const Case& c : cases) {
        const QString file = c.prepare();
        QByteArray before;
        if (QFile in(file); in.open(QIODevice::ReadOnly)) before = in.readAll();
        // A new store file is private, so giving this one group and other read access reveals
        // whether the store tightens a file it refuses.
        const auto shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        if (QFile::exists(file)) QFile::setPermissions(file, shared);
        {
            HistoryStore store(file);
            EXPECT_FALSE(store.persistent()) << c.what;
            EXPECT_FALSE(store.notice().isEmpty()) << c.what;
            SpeedtestRecord record = SpeedtestRecord::make(1, 2, 3);
            EXPECT_TRUE(store.insert(record)) << c.what << ": the in-memory store still works";
            EXPECT_EQ(store.speedtestRecords().size(), 1) << c.what;
        }
        // Read after the store is destroyed, so anything written while closing would be noticed
        // too.
        QByteArray after;
        if (QFile in(file); in.open(QIODevice::ReadOnly)) after = in.readAll();
        EXPECT_EQ(before, after) << c.what << ": the file is left as it was";
        if (QFile::exists(file)) {
            EXPECT_TRUE(QFile::permissions(file).testFlags(shared)) << c.what << ": mode kept";
        }
    }
}

TEST_F(HistoryStoreTest, ModelsListTheirOwnTypeOnly) {
    auto store = open();
    HistoryRecordsModel cleans(*store, HistoryStore::Clean);
    HistoryRecordsModel runs(*store, HistoryStore::BenchmarkRun);
    CleanRecord clean = CleanRecord::make(100, 2, {"Caches"});
    ASSERT_TRUE(store->insert(clean));
    settle(*store);
    EXPECT_EQ(cleans.count(), 1);
    EXPECT_EQ(runs.count(), 0);
    EXPECT_EQ(cleans.data(cleans.index(0), HistoryRecordsModel::CategoryNamesRole).toStringList(), QStringList{"Caches"});
    // A role that belongs to another record type gives an invalid QVariant, not a 0 that would
    // look like a score.
    EXPECT_FALSE(cleans.data(cleans.index(0), HistoryRecordsModel::ScoreRole).isValid());
    const auto roles = cleans.roleNames();
    EXPECT_EQ(roles.value(HistoryRecordsModel::BytesFreedRole), QByteArray("bytesFreed"));

    // Changing the type must reload the list by itself: no write follows that could announce the
    // record already stored.
    runs.setRecordType(HistoryStore::Clean);
    EXPECT_EQ(runs.count(), 1);
}

// While another process holds the database's write lock, writes queue up instead of
// holding the caller; once the lock is gone they are stored in the order they were made,
// and each is announced on the store's own thread only after it is stored. A delete leaves
// the list at once and survives a restart.
TEST_F(HistoryStoreTest, WritesWaitOnTheirOwnThreadAndKeepTheirOrder) {
    auto store = open();
    HistoryRecordsModel model(*store, HistoryStore::Speedtest);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // IMMEDIATE takes the write lock now; a plain BEGIN would wait for the first write and block
    // nobody.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    int announced = 0;
    bool onStoreThread = true;
    // Without a context object the lambda runs directly on the thread that emits the signal, which
    // is what onStoreThread checks. A context object would let Qt move the call to that object's
    // thread and hide a wrong one.
    QObject::connect(store.get(), &HistoryStore::recordsChanged, [&](HistoryStore::RecordType type) {
        EXPECT_EQ(type, HistoryStore::Speedtest);
        onStoreThread = onStoreThread && QThread::currentThread() == store->thread();
        ++announced;
    });
    const QDateTime when = QDateTime::currentDateTimeUtc();
    for (double latency : {1.0, 2.0, 3.0}) {
        SpeedtestRecord record = SpeedtestRecord::make(latency, 0, 0);
        record.timestamp = when;  // the list breaks the tie by the order of storing
        ASSERT_TRUE(store->insert(record));
    }
    // At least 200 ms of handling events, so a signal sent too early would be delivered and
    // counted.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_EQ(announced, 0) << "nothing is stored while the lock is held";
    EXPECT_EQ(model.count(), 0);

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The lock is free now, so the three waiting inserts can finish. Latencies 1, 2, 3 share one
    // timestamp and are therefore listed as 3, 2, 1.
    settle(*store);
    EXPECT_EQ(announced, 3);
    EXPECT_TRUE(onStoreThread);
    ASSERT_EQ(model.count(), 3);
    const auto rows = store->speedtestRecords();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].latencyMs, 3);
    EXPECT_EQ(rows[1].latencyMs, 2);
    EXPECT_EQ(rows[2].latencyMs, 1);
    EXPECT_LT(rows[2].rowId, rows[1].rowId);

    // rows[1] has latency 2. The store is reset without a settle(), so closing must still carry
    // out the delete, leaving 3 and 1.
    ASSERT_TRUE(store->remove(HistoryStore::Speedtest, rows[1].rowId));
    EXPECT_EQ(model.count(), 2) << "a row being deleted leaves the list at once";
    store.reset();
    store = open();
    const auto kept = store->speedtestRecords();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].latencyMs, 3);
    EXPECT_EQ(kept[1].latencyMs, 1);
}

TEST_F(HistoryStoreTest, ClosingWritesWhatIsQueuedAndLeavesOnlyTheDatabase) {
    auto store = open();
    ASSERT_TRUE(store->insert(SpeedtestRecord::make(4.0, 1e8, 2e7)));
    // Forces a write to disk, so the -wal file exists and its absence after close() means
    // something.
    ASSERT_TRUE(store->save());
    ASSERT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    ASSERT_TRUE(store->insert(SpeedtestRecord::make(6.0, 1e8, 2e7)));  // still queued when closing
    store->close();
    // SQLite removes -wal and -shm when the last connection closes cleanly, so a connection left
    // open would show here.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-shm")));
    // A closed store can still be called: reads come back empty and writes are refused with false.
    EXPECT_TRUE(store->speedtestRecords().isEmpty());
    EXPECT_FALSE(store->insert(SpeedtestRecord::make(5.0, 1e8, 2e7)));
    EXPECT_FALSE(store->remove(HistoryStore::Speedtest, 1));
    store.reset();
    // The saved 4.0 and the queued 6.0 are there; the 5.0 offered after closing is not.
    EXPECT_EQ(open()->speedtestRecords().size(), 2);
}
