/*
 * Keeps the history in an SQLite database with one table per record type. The store's own
 * connection sets up the schema and serves reads, while a Writer thread with a second connection
 * runs inserts and deletes in the order submitted; without a writer, submit() runs them on the
 * calling thread. Results come back through written(), which calls the caller's callback and
 * signals the lists. Readers first wait for queued inserts of their type, and a row being deleted
 * leaves the lists before it leaves the file. If the file cannot be opened, an in-memory database
 * takes its place.
 */
#include "HistoryStore.hpp"

#include <Platform/Xdg.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ZelkorPro {

namespace {

Q_LOGGING_CATEGORY(historyLog, "zelkor.history")

// A prepared statement; finalized when it goes out of scope.
class Statement {
public:
    // A null connection or SQL that does not compile leaves m_stmt null. step() then returns
    // SQLITE_ERROR, so callers can go straight to run() or a row loop, and a closed store reads as
    // empty lists.
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        if (!db || sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    // A copy would finalize the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }

    // Parameters are numbered from 1, while the column readers below count from 0.
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    void bind(int index, double value) { sqlite3_bind_double(m_stmt, index, value); }
    void bind(int index, const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 dies at the
        // end of this call. A null QString is stored as empty text, not NULL, and so satisfies the
        // NOT NULL columns.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, const QByteArray& value) {
        // A zero-length blob, not NULL, so that empty payloads stay valid values.
        sqlite3_bind_blob(m_stmt, index, value.isEmpty() ? "" : value.constData(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(int index, const QUuid& value) { bind(index, value.toString(QUuid::WithoutBraces)); }
    // An invalid date is stored as 0, which reads back as the start of 1970 UTC and so sorts
    // behind present-day rows.
    void bind(int index, const QDateTime& value) { bind(index, value.isValid() ? value.toMSecsSinceEpoch() : qint64(0)); }

    /// SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    // For statements that return no rows: a returned row counts as failure too.
    bool run() { return step() == SQLITE_DONE; }

    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    double real(int column) const { return sqlite3_column_double(m_stmt, column); }
    QString text(int column) const {
        // The text is fetched before its length, since sqlite3_column_bytes() must count the UTF-8
        // form that this call may first have to produce.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return data ? QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column)) : QString();
    }
    QByteArray blob(int column) const {
        const void* data = sqlite3_column_blob(m_stmt, column);
        const int size = sqlite3_column_bytes(m_stmt, column);
        // SQLite returns a null pointer for a zero-length blob, so an empty payload comes back as
        // an empty array.
        return data && size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
    }
    // Text that is no UUID gives a null QUuid; the row is still listed.
    QUuid uuid(int column) const { return QUuid::fromString(text(column)); }
    QDateTime date(int column) const { return QDateTime::fromMSecsSinceEpoch(integer(column), Qt::UTC); }

    // The message belongs to the connection's most recent call, so read it before using the
    // connection for anything else.
    QString error() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no database"); }

private:
    // Borrowed: the statement never closes the connection.
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// One statement per entry; the whole list runs in one transaction.
constexpr std::array<const char*, 5> schemaStatements{
    "CREATE TABLE IF NOT EXISTS SpeedtestRecord ("
    " id TEXT NOT NULL, timestamp INTEGER NOT NULL, latencyMs REAL NOT NULL,"
    " downloadBps REAL NOT NULL, uploadBps REAL NOT NULL)",

    "CREATE TABLE IF NOT EXISTS BenchmarkRecord ("
    " id TEXT NOT NULL, timestamp INTEGER NOT NULL,"
    " singleCoreScore INTEGER NOT NULL, multiCoreScore INTEGER NOT NULL,"
    " singleInteger INTEGER NOT NULL, singleFloat INTEGER NOT NULL, singleMemory INTEGER NOT NULL,"
    " singleSystemLibrary INTEGER NOT NULL DEFAULT 0,"
    " multiInteger INTEGER NOT NULL, multiFloat INTEGER NOT NULL, multiMemory INTEGER NOT NULL,"
    " multiSystemLibrary INTEGER NOT NULL DEFAULT 0)",

    // The declared defaults: a random (version 4) UUID and the current time in ms.
    "CREATE TABLE IF NOT EXISTS BenchmarkRunRecord ("
    " id TEXT NOT NULL DEFAULT (lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'"
    "   || substr(lower(hex(randomblob(2))), 2) || '-' || substr('89ab', 1 + abs(random()) % 4, 1)"
    "   || substr(lower(hex(randomblob(2))), 2) || '-' || lower(hex(randomblob(6)))),"
    " timestamp INTEGER NOT NULL DEFAULT (CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)),"
    " kind TEXT NOT NULL DEFAULT '', score INTEGER NOT NULL DEFAULT 0, summary TEXT NOT NULL DEFAULT '',"
    " benchmarkVersion TEXT NOT NULL DEFAULT '', payload BLOB NOT NULL DEFAULT x'')",

    "CREATE TABLE IF NOT EXISTS CleanRecord ("
    " id TEXT NOT NULL, timestamp INTEGER NOT NULL, bytesFreed INTEGER NOT NULL,"
    " itemsCleaned INTEGER NOT NULL, categoryNames TEXT NOT NULL, bytesTrashed INTEGER NOT NULL DEFAULT 0)",

    "CREATE TABLE IF NOT EXISTS PowerEventRecord ("
    " id TEXT NOT NULL, timestamp INTEGER NOT NULL, eventType TEXT NOT NULL,"
    " summary TEXT NOT NULL, detail TEXT NOT NULL)",
};

// A JSON array keeps names apart whatever they contain: the names A and "B, C" become ["A","B, C"]
// and decode to the same two.
QString encodeNames(const QStringList& names) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON array gives an empty list, and an element that is not a string gives an
// empty name, so a damaged row stays readable.
QStringList decodeNames(const QString& text) {
    QStringList names;
    for (const QJsonValue& value : QJsonDocument::fromJson(text.toUtf8()).array()) names.append(value.toString());
    return names;
}

const char* tableName(HistoryStore::RecordType type) {
    switch (type) {
    case HistoryStore::Speedtest: return "SpeedtestRecord";
    case HistoryStore::Benchmark: return "BenchmarkRecord";
    case HistoryStore::BenchmarkRun: return "BenchmarkRunRecord";
    case HistoryStore::Clean: return "CleanRecord";
    case HistoryStore::PowerEvent: return "PowerEventRecord";
    }
    return nullptr;
}

}  // namespace

/// One insert or delete; `run` executes it on the connection it is given.
struct HistoryStore::Write {
    RecordType type = Speedtest;
    bool isDelete = false;
    // The row a delete aims at, which written() needs to clear its mark in m_deleting; 0 for an
    // insert.
    qint64 rowId = 0;
    // May run on the writer thread after the caller has returned, so it must own copies of what it
    // uses and touch no state of the store.
    std::function<bool(sqlite3*)> run;
    // Called from written() with the outcome, on the store's thread when a writer ran the write;
    // may be empty.
    Done done;
};

/// The writer thread: its own connection, a FIFO of writes, and counters of what is still
/// queued so that readers and shutdown can wait for it.
class HistoryStore::Writer {
public:
    // Takes over the connection, which the destructor closes; the thread starts at once.
    Writer(HistoryStore* store, sqlite3* db) : m_store(store), m_db(db), m_thread([this] { loop(); }) {}
    ~Writer() {
        {
            // Set under the lock, so the thread cannot miss it between testing its condition and
            // going to sleep.
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();  // the queue is drained first
        // Only after the join, because the thread uses the connection up to its last write.
        sqlite3_close_v2(m_db);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The counts rise in the same locked step that queues the write, so a reader that waits after
    // push() returns is sure to wait for it.
    void push(Write write) {
        {
            const std::lock_guard lock(m_mutex);
            ++m_pending;
            // Inserts are also counted by type, deletes only in the total. Two clean inserts and
            // one clean delete make m_pending 3 and m_pendingInserts[Clean] 2.
            if (!write.isDelete) ++m_pendingInserts[write.type];
            m_queue.push_back(std::move(write));
        }
        m_wake.notify_all();
    }
    // May return while deletes, or inserts of other types, are still queued, which keeps the wait
    // of a list reader short.
    void waitForInserts(RecordType type) {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return m_pendingInserts[type] == 0; });
    }
    void waitForAll() {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return m_pending == 0; });
    }
    /// Whether a write failed since the last call.
    bool takeFailure() { return m_failed.exchange(false); }

private:
    // Takes one write at a time from the front of the queue, so writes reach the database in the
    // order they were pushed.
    void loop() {
        for (;;) {
            Write write;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
                // The wait ends on a stop or on work, so an empty queue here means a stop. With a
                // stop requested and writes left, the loop carries on until they are done.
                if (m_queue.empty()) return;
                write = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Runs without the lock, so push() does not wait for the disk.
            const bool ok = write.run(m_db);
            if (!ok) {
                m_failed = true;
                // The error text is read before the next write on this connection can replace it.
                qCWarning(historyLog).noquote() << "cannot" << (write.isDelete ? "delete from" : "insert into")
                                                << tableName(write.type) << "-" << QString::fromUtf8(sqlite3_errmsg(m_db));
            }
            // Posted before the write counts as done, so that whoever waited for it finds
            // its signal queued. Dropped unread when the store is gone: it joins this
            // thread before it dies.
            QMetaObject::invokeMethod(
                m_store,
                [store = m_store, type = write.type, isDelete = write.isDelete, rowId = write.rowId, ok,
                 done = std::move(write.done)] { store->written(type, isDelete, rowId, ok, done); },
                Qt::QueuedConnection);
            {
                const std::lock_guard lock(m_mutex);
                --m_pending;
                // Only done was moved out of write, so its type and isDelete are still valid here.
                if (!write.isDelete) --m_pendingInserts[write.type];
            }
            // Wakes every waiter, since they may wait for different counts and each must check its
            // own.
            m_idle.notify_all();
        }
    }

    HistoryStore* m_store;
    sqlite3* m_db;
    // Guards the queue, both counts and m_stopping; m_failed is atomic because the loop sets it
    // without the lock.
    std::mutex m_mutex;
    // Wakes the writer thread for work or a stop; m_idle wakes the threads that wait for writes to
    // finish.
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Write> m_queue;
    // Includes the write being run, which has already left m_queue, so an empty queue does not
    // mean that everything is stored.
    int m_pending = 0;
    // Indexed by RecordType, so a new record type needs another slot.
    std::array<int, 5> m_pendingInserts{};
    bool m_stopping = false;
    std::atomic<bool> m_failed{false};
    std::thread m_thread;  // last: starts once everything above exists
};

HistoryStore& HistoryStore::shared() {
    // Built on first use and never deleted. The application object must exist by then for the hook
    // at quit to be set.
    static HistoryStore* instance = [] {
        auto* store = new HistoryStore(defaultPath());
        // The store outlives the event loop; what is still queued at quit is written first,
        // and the database is closed so that no -wal or -shm file stays behind.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, store, [store] { store->close(); });
        }
        return store;
    }();
    return *instance;
}

HistoryStore* HistoryStore::create(QQmlEngine*, QJSEngine*) {
    HistoryStore* store = &shared();
    // The engine must not delete the shared store, which C++ code keeps using through shared().
    QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
    return store;
}

QString HistoryStore::defaultPath() {
    return QString::fromStdString((Platform::Xdg::appDataDir() / "history.sqlite").string());
}

// Tries the file first and falls back to memory, leaving m_persistent unset and a notice for the
// user. If that fails as well, m_db stays null: writes are refused and the lists are empty.
HistoryStore::HistoryStore(const QString& path, QObject* parent) : QObject(parent) {
    QString why;
    if (open(path, &why)) {
        m_persistent = true;
        return;
    }
    qCWarning(historyLog).noquote() << "cannot open the history store" << path << "-" << why
                                    << "- this run keeps its history in memory only";
    m_notice = QCoreApplication::translate(
        "HistoryStore", "历史记录库无法打开，本次运行的测速、清理与跑分记录只保存在内存中，退出后不会保留。");
    QString memoryWhy;
    if (!open(QStringLiteral(":memory:"), &memoryWhy))
        qCCritical(historyLog).noquote() << "cannot create the in-memory history store -" << memoryWhy;
}

HistoryStore::~HistoryStore() { close(); }

// May run twice, at quit and again from the destructor: the second time both pointers are null and
// nothing happens. Afterwards submit() refuses writes and the readers return empty lists.
void HistoryStore::close() {
    // The writer drains its queue and closes its connection first, so that the GUI
    // thread's connection is the last one and checkpoints the WAL into the database.
    m_writer.reset();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// On success m_db is open with its schema in place; on failure it is null and `why` holds the
// reason. An in-memory store gets no writer, because a second connection to :memory: would open a
// separate, empty database.
bool HistoryStore::open(const QString& given, QString* why) {
    QString path = given;
    if (path != QLatin1String(":memory:")) {
        const QFileInfo info(path);
        if (!Platform::Xdg::ensurePrivateDir(info.absolutePath().toStdString())) {
            *why = QStringLiteral("its folder cannot be created");
            return false;
        }
        // SQLite's no-follow refuses a link anywhere on the way, and a home reached
        // through a link (/home/u -> /disk1/u) has one: the folder is opened as it
        // resolves, and only the store's own name must not be a link.
        if (const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath(); !folder.isEmpty())
            path = folder + QLatin1Char('/') + info.fileName();
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // SQLite may hand back a handle even when opening fails: it carries the message and must still
    // be closed. If there is none, the text comes from the result code.
    if (rc != SQLITE_OK) {
        *why = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    // A second instance (during a relaunch) may hold the write lock for a moment.
    sqlite3_busy_timeout(m_db, 1000);
    sqlite3_extended_result_codes(m_db, 1);
    // Works on m_db, which is why the member is set before the store is known to be usable and
    // cleared again on failure.
    if (!createSchema(why)) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    // Only once the file has proved to be our store: one we refuse stays as it was,
    // mode included.
    if (path == QLatin1String(":memory:")) return true;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // WAL lets the GUI thread read while the writer commits. Its -wal and -shm files take
    // the database's mode. Without it (a file system lacking shared memory) reads may wait
    // out a commit, which is slower but still correct.
    Statement wal(m_db, "PRAGMA journal_mode = WAL");
    if (wal.step() != SQLITE_ROW || wal.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        qCWarning(historyLog).noquote() << "the history store cannot use WAL mode -" << wal.error();

    sqlite3* writerDb = nullptr;
    // No create flag: the first connection has already made the file, and a missing one should
    // fail here instead of starting an empty database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &writerDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
        SQLITE_OK) {
        qCWarning(historyLog).noquote() << "cannot open the history store's writer connection -"
                                        << QString::fromUtf8(writerDb ? sqlite3_errmsg(writerDb) : "out of memory")
                                        << "- writing on the calling thread";
        sqlite3_close_v2(writerDb);
        // Still a success: without m_writer, submit() uses m_db directly.
        return true;
    }
    // Off the GUI thread a longer wait for another instance's lock costs nothing visible.
    sqlite3_busy_timeout(writerDb, 10000);
    sqlite3_extended_result_codes(writerDb, 1);
    m_writer = std::make_unique<Writer>(this, writerDb);
    return true;
}

// Decides by user_version, which is 0 in a new database. With schemaVersion 1, a 0 creates the
// tables, a 1 only checks for the added column, and a 2 is refused untouched.
bool HistoryStore::createSchema(QString* why) {
    Statement version(m_db, "PRAGMA user_version");
    if (version.step() != SQLITE_ROW) {
        // A file that is not a database fails here, on its first read.
        *why = version.error();
        return false;
    }
    const qint64 found = version.integer(0);
    if (found > schemaVersion) {
        *why = QStringLiteral("it was written by a newer version (schema %1)").arg(found);
        return false;
    }
    if (found == schemaVersion) return addTrashedColumn(why);

    // IMMEDIATE takes the write lock at the start, so waiting for another instance happens here
    // and not halfway through. If that instance created the tables meanwhile, IF NOT EXISTS turns
    // the statements into no-ops.
    if (!Statement(m_db, "BEGIN IMMEDIATE").run()) {
        *why = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    bool ok = true;
    for (const char* sql : schemaStatements) {
        Statement create(m_db, sql);
        if (!create.run()) {
            *why = create.error();
            ok = false;
            break;
        }
    }
    if (ok) {
        // PRAGMA takes no bound values; the number is our own constant.
        static_assert(schemaVersion == 1, "update the user_version statement with the schema");
        // Set inside the transaction, so the version and the tables appear together or not at all;
        // a half-made schema is never marked as finished.
        Statement setVersion(m_db, "PRAGMA user_version = 1");
        if (!setVersion.run()) {
            *why = setVersion.error();
            ok = false;
        }
    }
    if (ok && !Statement(m_db, "COMMIT").run()) {
        *why = QString::fromUtf8(sqlite3_errmsg(m_db));
        ok = false;
    }
    // The reason is already saved in `why`, as the rollback would replace the connection's
    // message. Its own result is ignored.
    if (!ok) Statement(m_db, "ROLLBACK").run();
    return ok;
}

bool HistoryStore::addTrashedColumn(QString* why) {
    // Stores made before the Trash was counted apart lack the column. Adding it with a
    // default keeps the schema version, so an older build still opens the store.
    {
        // The block finalizes this query before ALTER TABLE runs on the same connection.
        Statement columns(m_db, "SELECT 1 FROM pragma_table_info('CleanRecord') WHERE name = 'bytesTrashed'");
        if (columns.step() == SQLITE_ROW) return true;
    }
    Statement add(m_db, "ALTER TABLE CleanRecord ADD COLUMN bytesTrashed INTEGER NOT NULL DEFAULT 0");
    if (add.run()) return true;
    *why = add.error();
    return false;
}

// True means the write was accepted, not that it is stored: the outcome comes through the callback
// and the signal, or through save(). False means that no database is open, and then the callback
// is not called.
bool HistoryStore::submit(Write write) {
    if (!m_db) return false;
    if (m_writer) {
        m_writer->push(std::move(write));
        return true;
    }
    const bool ok = write.run(m_db);
    if (!ok) {
        qCWarning(historyLog).noquote() << "cannot" << (write.isDelete ? "delete from" : "insert into")
                                        << tableName(write.type) << "-" << QString::fromUtf8(sqlite3_errmsg(m_db));
    }
    // Without a writer the callback and the signal run before submit() returns, so callers must be
    // ready for both orders.
    written(write.type, write.isDelete, write.rowId, ok, write.done);
    return true;
}

// The common end of every write, called directly by submit() or from the event loop after the
// writer thread posted it. The callback comes before the signal, so it runs before the lists
// reload.
void HistoryStore::written(RecordType type, bool isDelete, qint64 rowId, bool ok, const Done& done) {
    if (!ok) m_writeFailed = true;
    if (done) done(ok);
    if (isDelete) {
        // Cleared on either outcome: after a success the row is gone from the table, after a
        // failure it has to show again, and the signal below makes the lists reload it.
        m_deleting[type].remove(rowId);
        // A stored delete changes nothing the lists do not show already.
        if (!ok) emit recordsChanged(type);
        return;
    }
    // A failed insert changes no list, so only the callback and save() tell of it.
    if (ok) emit recordsChanged(type);
}

// Without a writer, writes finish inside submit() and there is nothing to wait for.
void HistoryStore::waitForInserts(RecordType type) const {
    if (m_writer) m_writer->waitForInserts(type);
}

bool HistoryStore::insert(const SpeedtestRecord& record, Done done) {
    // The record is captured by value because the statement may run later on the writer thread.
    // Its rowId is not written: SQLite assigns one, and the caller learns it by reading the list
    // again.
    return submit({Speedtest, false, 0, [record](sqlite3* db) {
                       Statement insert(db,
                                        "INSERT INTO SpeedtestRecord (id, timestamp, latencyMs, downloadBps, uploadBps)"
                                        " VALUES (?1, ?2, ?3, ?4, ?5)");
                       insert.bind(1, record.id);
                       insert.bind(2, record.timestamp);
                       insert.bind(3, record.latencyMs);
                       insert.bind(4, record.downloadBps);
                       insert.bind(5, record.uploadBps);
                       return insert.run();
                   },
                   std::move(done)});
}

bool HistoryStore::insert(const CleanRecord& record, Done done) {
    return submit({Clean, false, 0, [record](sqlite3* db) {
                       Statement insert(db,
                                        "INSERT INTO CleanRecord (id, timestamp, bytesFreed, itemsCleaned, categoryNames,"
                                        " bytesTrashed) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
                       insert.bind(1, record.id);
                       insert.bind(2, record.timestamp);
                       insert.bind(3, record.bytesFreed);
                       insert.bind(4, record.itemsCleaned);
                       // Stored as one JSON text, which cleanRecords() decodes.
                       insert.bind(5, encodeNames(record.categoryNames));
                       insert.bind(6, record.bytesTrashed);
                       return insert.run();
                   },
                   std::move(done)});
}

bool HistoryStore::insert(const BenchmarkRunRecord& record, Done done) {
    return submit({BenchmarkRun, false, 0, [record](sqlite3* db) {
                       Statement insert(db,
                                        "INSERT INTO BenchmarkRunRecord (id, timestamp, kind, score, summary,"
                                        " benchmarkVersion, payload) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
                       insert.bind(1, record.id);
                       insert.bind(2, record.timestamp);
                       insert.bind(3, record.kind);
                       insert.bind(4, record.score);
                       insert.bind(5, record.summary);
                       insert.bind(6, record.benchmarkVersion);
                       // An empty payload goes in as a zero-length blob, which the NOT NULL column
                       // accepts.
                       insert.bind(7, record.payload);
                       return insert.run();
                   },
                   std::move(done)});
}

QList<SpeedtestRecord> HistoryStore::speedtestRecords() const {
    // Makes an insert submitted earlier on this thread visible to the query below, at the price of
    // blocking until it is written. The other list readers do the same for their type.
    waitForInserts(Speedtest);
    QList<SpeedtestRecord> records;
    Statement query(m_db,
                    "SELECT rowid, id, timestamp, latencyMs, downloadBps, uploadBps FROM SpeedtestRecord"
                    " ORDER BY timestamp DESC, rowid DESC");
    while (query.step() == SQLITE_ROW) {
        // Queued deletes are not waited for, so the table may still hold rows that the user has
        // removed; they are skipped here.
        if (hidden(Speedtest, query.integer(0))) continue;
        // Filled by position, so the column order of the query and the member order of the record
        // must change together.
        records.append({query.integer(0), query.uuid(1), query.date(2), query.real(3), query.real(4), query.real(5)});
    }
    return records;
}

QList<CleanRecord> HistoryStore::cleanRecords() const {
    waitForInserts(Clean);
    QList<CleanRecord> records;
    // Rows with equal timestamps are ordered by rowid, so of rows 7 and 8 stamped in the same
    // millisecond, 8 comes first.
    Statement query(m_db,
                    "SELECT rowid, id, timestamp, bytesFreed, itemsCleaned, categoryNames, bytesTrashed FROM CleanRecord"
                    " ORDER BY timestamp DESC, rowid DESC");
    while (query.step() == SQLITE_ROW) {
        if (hidden(Clean, query.integer(0))) continue;
        records.append({query.integer(0), query.uuid(1), query.date(2), query.integer(3), query.integer(4),
                        decodeNames(query.text(5)), query.integer(6)});
    }
    return records;
}

QList<BenchmarkRunRecord> HistoryStore::benchmarkRunRecords() const {
    waitForInserts(BenchmarkRun);
    QList<BenchmarkRunRecord> records;
    Statement query(m_db,
                    "SELECT rowid, id, timestamp, kind, score, summary, benchmarkVersion, payload FROM BenchmarkRunRecord"
                    " ORDER BY timestamp DESC, rowid DESC");
    while (query.step() == SQLITE_ROW) {
        if (hidden(BenchmarkRun, query.integer(0))) continue;
        BenchmarkRunRecord record;
        record.rowId = query.integer(0);
        record.id = query.uuid(1);
        record.timestamp = query.date(2);
        record.kind = query.text(3);
        record.score = query.integer(4);
        record.summary = query.text(5);
        record.benchmarkVersion = query.text(6);
        record.payload = query.blob(7);
        records.append(record);
    }
    return records;
}

QList<BenchmarkRecord> HistoryStore::benchmarkRecords() const {
    waitForInserts(Benchmark);
    QList<BenchmarkRecord> records;
    Statement query(m_db,
                    "SELECT rowid, id, timestamp, singleCoreScore, multiCoreScore, singleInteger, singleFloat,"
                    " singleMemory, singleSystemLibrary, multiInteger, multiFloat, multiMemory, multiSystemLibrary"
                    " FROM BenchmarkRecord ORDER BY timestamp DESC, rowid DESC");
    while (query.step() == SQLITE_ROW) {
        if (hidden(Benchmark, query.integer(0))) continue;
        // The ten scores share one type, so two columns swapped in the query or here would compile
        // and show the wrong figures.
        records.append({query.integer(0), query.uuid(1), query.date(2), query.integer(3), query.integer(4),
                        query.integer(5), query.integer(6), query.integer(7), query.integer(8), query.integer(9),
                        query.integer(10), query.integer(11), query.integer(12)});
    }
    return records;
}

QList<PowerEventRecord> HistoryStore::powerEventRecords() const {
    waitForInserts(PowerEvent);
    QList<PowerEventRecord> records;
    Statement query(m_db,
                    "SELECT rowid, id, timestamp, eventType, summary, detail FROM PowerEventRecord"
                    " ORDER BY timestamp DESC, rowid DESC");
    while (query.step() == SQLITE_ROW) {
        if (hidden(PowerEvent, query.integer(0))) continue;
        records.append({query.integer(0), query.uuid(1), query.date(2), query.text(3), query.text(4), query.text(5)});
    }
    return records;
}

// Removes the row from the lists at once and from the table later. The type picks a fixed
// statement; a value outside the enum leaves sql null and is refused before m_deleting is indexed
// with it.
bool HistoryStore::remove(RecordType type, qint64 rowId) {
    // The table name comes from our own list, never from the caller; the row is bound.
    const char* sql = nullptr;
    switch (type) {
    case Speedtest: sql = "DELETE FROM SpeedtestRecord WHERE rowid = ?1"; break;
    case Benchmark: sql = "DELETE FROM BenchmarkRecord WHERE rowid = ?1"; break;
    case BenchmarkRun: sql = "DELETE FROM BenchmarkRunRecord WHERE rowid = ?1"; break;
    case Clean: sql = "DELETE FROM CleanRecord WHERE rowid = ?1"; break;
    case PowerEvent: sql = "DELETE FROM PowerEventRecord WHERE rowid = ?1"; break;
    }
    if (!sql || !m_db) return false;
    // A repeated request, such as a double click, succeeds without queuing a second delete.
    if (m_deleting[type].contains(rowId)) return true;
    // Marked before the signal, because listeners reload while it is being emitted. The mark stays
    // until written() reports the outcome.
    m_deleting[type].insert(rowId);
    emit recordsChanged(type);
    return submit({type, true, rowId, [sql, rowId](sqlite3* db) {
                       Statement remove(db, sql);
                       remove.bind(1, rowId);
                       return remove.run();
                   },
                   Done()});
}

// Blocks until the queue is empty, then returns whether the writes went well and resets the
// failure mark.
bool HistoryStore::save() {
    if (m_writer) {
        m_writer->waitForAll();
        // The writer's own flag is asked because the written() calls it posted may still be
        // waiting in this thread's event queue, so m_writeFailed may not know of the failure yet.
        if (m_writer->takeFailure()) m_writeFailed = true;
    }
    const bool ok = !m_writeFailed;
    m_writeFailed = false;
    return ok;
}

// Takes plain numbers and stamps the record now; pass SpeedtestRecord::noUpload for a run that
// measured no upload.
bool HistoryStore::addSpeedtestRecord(double latencyMs, double downloadBps, double uploadBps) {
    return insert(SpeedtestRecord::make(latencyMs, downloadBps, uploadBps));
}

// Stores the run with bytesTrashed 0 and without the checks of recordCleanHistory(), so a run of 0
// items is recorded as well.
bool HistoryStore::addCleanRecord(qint64 bytesFreed, qint64 itemsCleaned, const QStringList& categoryNames) {
    return insert(CleanRecord::make(bytesFreed, itemsCleaned, categoryNames));
}

}  // namespace ZelkorPro
