#pragma once

#include "HistoryRecords.hpp"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

struct sqlite3;
class QQmlEngine;
class QJSEngine;

namespace ZelkorPro {

/// The local history of speed tests, cleaning runs and benchmark runs: one SQLite
/// database with one table per record type, schema version in PRAGMA user_version, every
/// statement prepared with bound values. Lists come newest first. Writes reach the disk
/// when the call returns. A database that cannot be opened (or was written by a newer
/// schema) is left untouched: the store then runs in memory, says so in `notice` and logs
/// why. `recordsChanged` follows every insert and delete. GUI thread only.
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

    /// Inserts `record` and sets its rowId. Returns false (logged) when the write failed.
    bool insert(SpeedtestRecord& record);
    bool insert(CleanRecord& record);
    bool insert(BenchmarkRunRecord& record);

    /// All rows of one type, newest first.
    QList<SpeedtestRecord> speedtestRecords() const;
    QList<CleanRecord> cleanRecords() const;
    QList<BenchmarkRunRecord> benchmarkRunRecords() const;
    QList<BenchmarkRecord> benchmarkRecords() const;
    QList<PowerEventRecord> powerEventRecords() const;

    /// Deletes the row `rowId` of `type`. Returns false when it failed (logged); deleting
    /// a row that does not exist succeeds and changes nothing.
    Q_INVOKABLE bool remove(ZelkorPro::HistoryStore::RecordType type, qint64 rowId);

    /// Every write is committed when it returns; this reports whether all writes since the
    /// previous save succeeded, and starts counting afresh.
    bool save();

    /// QML helpers that create and insert a record stamped now.
    Q_INVOKABLE bool addSpeedtestRecord(double latencyMs, double downloadBps, double uploadBps);
    Q_INVOKABLE bool addCleanRecord(qint64 bytesFreed, qint64 itemsCleaned, const QStringList& categoryNames);

    /// The raw database for tests that plant rows of older versions.
    sqlite3* database() const { return m_db; }

signals:
    void recordsChanged(ZelkorPro::HistoryStore::RecordType type);

private:
    bool open(const QString& path, QString* why);
    bool createSchema(QString* why);
    void wrote(bool ok, RecordType type, const char* what);

    sqlite3* m_db = nullptr;
    bool m_persistent = false;
    bool m_writeFailed = false;
    QString m_notice;
};

}  // namespace ZelkorPro
