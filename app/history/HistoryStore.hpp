#pragma once

#include "HistoryRecords.hpp"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>

struct sqlite3;
class QQmlEngine;
class QJSEngine;

namespace ZelkorPro {

/// The local history of speed tests, cleaning runs and benchmark runs: one SQLite
/// database with one table per record type, schema version in PRAGMA user_version, every
/// statement prepared with bound values. Lists come newest first. A database that cannot be
/// opened (or was written by a newer schema) is left untouched: the store then runs in
/// memory, says so in `notice` and logs why. GUI thread only.
///
/// A write to disk takes tens of milliseconds (the commit waits for the disk), so the
/// persistent store hands inserts and deletes to a writer thread of its own, with its own
/// connection, one at a time in the order they were made. The database runs in WAL mode so
/// that the GUI thread's reads never wait for a commit in progress. `recordsChanged`
/// follows an insert once the row is stored, and a delete at once: a row being deleted
/// leaves every list immediately (it comes back, with a second signal, only when its
/// delete fails). A list read while inserts of its type are still queued waits for them,
/// so that a caller always reads what it wrote; readers that reload on `recordsChanged`
/// never wait. The in-memory fallback writes at once.
class HistoryStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// False when the records of this run live in memory only.
    Q_PROPERTY(bool persistent READ persistent CONSTANT)
    /// What the user should know when the store is not persistent; empty otherwise.
    Q_PROPERTY(QString notice READ notice CONSTANT)

public:
    /// In the order of the store's schema.
    enum RecordType { Speedtest, Benchmark, BenchmarkRun, Clean, PowerEvent };
    Q_ENUM(RecordType)

    static constexpr int schemaVersion = 1;

    /// The application's store at `defaultPath()`, opened on first use.
    static HistoryStore& shared();
    /// QML singleton factory: hands out `shared()`, which the engine never deletes.
    static HistoryStore* create(QQmlEngine*, QJSEngine*);
    /// $XDG_DATA_HOME/ZelkorPro/history.sqlite
    static QString defaultPath();

    /// Opens (creating when absent) the database at `path`; falls back to memory on failure.
    explicit HistoryStore(const QString& path, QObject* parent = nullptr);
    ~HistoryStore() override;
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    bool persistent() const { return m_persistent; }
    QString notice() const { return m_notice; }

    /// Called on the store's thread once a write has been tried, with whether it was stored.
    using Done = std::function<void(bool stored)>;

    /// Queues `record` for writing (its rowId is the stored row's, read back from the
    /// lists). Returns false when the store cannot take writes; a failed write is logged,
    /// reported by `save()` and to `done`.
    bool insert(const SpeedtestRecord& record, Done done = {});
    bool insert(const CleanRecord& record, Done done = {});
    bool insert(const BenchmarkRunRecord& record, Done done = {});

    /// All rows of one type, newest first.
    QList<SpeedtestRecord> speedtestRecords() const;
    QList<CleanRecord> cleanRecords() const;
    QList<BenchmarkRunRecord> benchmarkRunRecords() const;
    QList<BenchmarkRecord> benchmarkRecords() const;
    QList<PowerEventRecord> powerEventRecords() const;

    /// Queues the delete of the row `rowId` of `type`; the row leaves the lists at once.
    /// Returns false when the store cannot take writes; a failed delete is logged and the
    /// row shows again. Deleting a row that does not exist changes nothing.
    Q_INVOKABLE bool remove(ZelkorPro::HistoryStore::RecordType type, qint64 rowId);

    /// Waits until every queued write is on disk, then reports whether all writes since the
    /// previous save succeeded, and starts counting afresh. Blocks: for tests and shutdown.
    bool save();

    /// Writes what is queued, then closes the database: its -wal and -shm files go with
    /// the last connection. Afterwards the lists are empty and writes are refused. The
    /// shared store does this when the application quits.
    void close();

    /// QML helpers that create and insert a record stamped now.
    Q_INVOKABLE bool addSpeedtestRecord(double latencyMs, double downloadBps, double uploadBps);
    Q_INVOKABLE bool addCleanRecord(qint64 bytesFreed, qint64 itemsCleaned, const QStringList& categoryNames);

    /// The raw database for tests that plant rows of older versions.
    sqlite3* database() const { return m_db; }

signals:
    void recordsChanged(ZelkorPro::HistoryStore::RecordType type);

private:
    class Writer;
    struct Write;

    bool open(const QString& path, QString* why);
    bool createSchema(QString* why);
    bool addTrashedColumn(QString* why);
    bool submit(Write write);
    /// Back on the GUI thread once a write has been tried.
    void written(RecordType type, bool isDelete, qint64 rowId, bool ok, const Done& done);
    /// Waits for the queued inserts of `type` (none when reads are consistent already).
    void waitForInserts(RecordType type) const;
    bool hidden(RecordType type, qint64 rowId) const { return m_deleting[type].contains(rowId); }

    sqlite3* m_db = nullptr;
    bool m_persistent = false;
    bool m_writeFailed = false;
    QString m_notice;
    /// Rows whose delete is queued, per type: the lists leave them out already.
    std::array<QSet<qint64>, 5> m_deleting;
    std::unique_ptr<Writer> m_writer;
};

}  // namespace ZelkorPro
