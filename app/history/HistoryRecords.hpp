#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace ZelkorPro {

// The records of the history store. Each is plain data; `rowId` is the stored row the
// object stands for (0 until inserted) and is its identity: two records are the same only
// when they carry the same non-zero rowId, whatever their `id` or content. `id` is an
// ordinary attribute that the store does not keep unique.

/// One finished speed test.
struct SpeedtestRecord {
    qint64 rowId = 0;
    QUuid id;
    QDateTime timestamp;
    double latencyMs = 0;
    double downloadBps = 0;
    /// `noUpload` when the run measured no upload (a download-only server). The column stays
    /// a plain number so that rows written before, which hold 0 there, read as they did.
    double uploadBps = 0;

    static constexpr double noUpload = -1;
    bool hasUpload() const { return uploadBps >= 0; }

    /// A new record with a fresh random id, stamped now.
    static SpeedtestRecord make(double latencyMs, double downloadBps, double uploadBps) {
        return {0, QUuid::createUuid(), QDateTime::currentDateTimeUtc(), latencyMs, downloadBps, uploadBps};
    }
};

/// One cleaning run that removed something.
struct CleanRecord {
    qint64 rowId = 0;
    QUuid id;
    QDateTime timestamp;
    /// Bytes that really left the disk (deleted, or freed by a tool's own cleanup).
    qint64 bytesFreed = 0;
    qint64 itemsCleaned = 0;
    /// The categories the run cleaned, in the writer's order.
    QStringList categoryNames;
    /// Bytes moved to the Trash: they take space until the Trash is emptied. Runs
    /// recorded before this was kept read 0 here.
    qint64 bytesTrashed = 0;

    /// A new record with a fresh random id, stamped now.
    static CleanRecord make(qint64 bytesFreed, qint64 itemsCleaned, QStringList categoryNames,
                            qint64 bytesTrashed = 0) {
        return {0, QUuid::createUuid(), QDateTime::currentDateTimeUtc(), bytesFreed, itemsCleaned,
                std::move(categoryNames), bytesTrashed};
    }
};

/// One finished benchmark run with its full result. The defaults are the declared ones.
struct BenchmarkRunRecord {
    qint64 rowId = 0;
    QUuid id = QUuid::createUuid();
    QDateTime timestamp = QDateTime::currentDateTimeUtc();
    /// "cpu", "gpu", "disk" or "ai".
    QString kind;
    qint64 score = 0;
    QString summary;
    QString benchmarkVersion;
    /// The result encoded as JSON by the benchmark screens; empty bytes are valid.
    QByteArray payload;

    /// A new record of a run that happened at `timestamp`, with a fresh random id.
    static BenchmarkRunRecord make(QString kind, qint64 score, QString summary, QString benchmarkVersion,
                                   QByteArray payload, QDateTime timestamp) {
        BenchmarkRunRecord record;
        record.id = QUuid::createUuid();
        record.timestamp = std::move(timestamp);
        record.kind = std::move(kind);
        record.score = score;
        record.summary = std::move(summary);
        record.benchmarkVersion = std::move(benchmarkVersion);
        record.payload = std::move(payload);
        return record;
    }
};

/// An older CPU benchmark result with per-category scores; only read and deleted.
struct BenchmarkRecord {
    qint64 rowId = 0;
    QUuid id;
    QDateTime timestamp;
    qint64 singleCoreScore = 0;
    qint64 multiCoreScore = 0;
    qint64 singleInteger = 0;
    qint64 singleFloat = 0;
    qint64 singleMemory = 0;
    qint64 singleSystemLibrary = 0;
    qint64 multiInteger = 0;
    qint64 multiFloat = 0;
    qint64 multiMemory = 0;
    qint64 multiSystemLibrary = 0;
};

/// A power event; the store keeps such rows but nothing creates, lists or deletes them.
struct PowerEventRecord {
    qint64 rowId = 0;
    QUuid id;
    QDateTime timestamp;
    QString eventType;
    QString summary;
    QString detail;
};

}  // namespace ZelkorPro
