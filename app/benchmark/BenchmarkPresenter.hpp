#pragma once

#include "BenchmarkRunRecords.hpp"

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace ZelkorPro {

// What the result views, the history and the All view show, worked out here so the QML
// only lays it out. Colours are palette names ("blue", "orange", "teal", "purple", "red",
// "green") that the views look up in AppPalette. Every text from a stored result is shown
// as plain text.

/// A score of 1 or more with the locale's digit grouping; "Invalid" otherwise.
QString benchmarkScoreText(qint64 score);
/// The sample-variation badge: "CV 1.2%" for c = 0.0123; empty (no badge) when c is not
/// above 0 or not a number.
QString sampleBadgeText(double coefficient);
/// Whether the badge marks an unsteady measurement (c above 0.05).
bool sampleBadgeUnstable(double coefficient);
/// "%.1f <unit>" of a raw rate; non-finite rates read "inf", "-inf" or "nan".
QString rawValueText(double raw, const QString& unit);
/// The abbreviated month, day, hour and minute of `when` in the current locale.
QString benchmarkDateText(const QDateTime& when);

/// One bar of a category list.
struct CategoryBar {
    QString label;
    qint64 score = 0;
    double fraction = 0;
};
/// The bars of the given (label, score) pairs in order: scale = the largest score when
/// above 1, else 1; fraction 0 below 1, else the larger of score / scale and 0.02.
std::vector<CategoryBar> categoryBars(const std::vector<std::pair<QString, qint64>>& scores);

/// The row note of a measurement's load, for every row of every kind: "Other work used
/// 37 % of the processors" above the official limit, "Load of other work not measured"
/// when nobody could tell; empty otherwise.
QString loadNote(const std::optional<double>& load);

/// What a run's processors were when they were fewer than the machine's: "4 of 15
/// processors" (its affinity), "4 of 15 processors of its control group's set", "limited
/// to 2 processors by its control group" (a quota); empty for a run on the whole machine
/// and for a record that does not know.
QString processorLimitText(const BenchmarkKit::BenchmarkEnvironment& environment);

/// Why a result is not official, one "Not official: …" line per reason (the machine it
/// ran on, the device, the cache, failed and unsteady workloads, other work and other
/// programs); empty exactly when the result is official. Every card and result view of
/// every kind says its reasons through these.
QStringList notOfficialReasons(const BenchmarkKit::BenchmarkResult& result);
QStringList notOfficialReasons(const GpuBenchmarkKit::GPUBenchmarkResult& result);
QStringList notOfficialReasons(const DiskBenchmarkKit::DiskBenchmarkResult& result);
#if ZELKOR_HAS_AI_BENCHMARK
QStringList notOfficialReasons(const AIBenchmarkKit::AIBenchmarkResult& result);
#endif

QVariantMap cpuResultData(const BenchmarkKit::BenchmarkResult& result);
QVariantMap gpuResultData(const GpuBenchmarkKit::GPUBenchmarkResult& result);
/// The device that ran a GPU result's kernels, by its name and kind: a processor
/// standing in for a graphics device (PoCL) is named as one.
QString gpuDeviceText(const GpuBenchmarkKit::GPUBenchmarkResult& result);
/// The folder a disk run wrote to, and the default it stood in for when there was one.
QString diskFolderText(const DiskBenchmarkKit::DiskBenchmarkResult& result);
QVariantMap diskResultData(const DiskBenchmarkKit::DiskBenchmarkResult& result);
#if ZELKOR_HAS_AI_BENCHMARK
QVariantMap aiResultData(const AIBenchmarkKit::AIBenchmarkResult& result);
/// The AI card of the All view.
QVariantMap aiEngineCard(const AIBenchmarkKit::AIBenchmarkResult& result);
#endif
/// "Based on 17 GB RAM": installed memory in bytes / 10^9, rounded.
QString memoryBasisText(std::uint64_t bytes);

/// The engine score cards of a Run All pass, CPU, GPU, disk, AI: a kind with a result
/// shows its score; a kind that ended without one and has a reason in `failures`
/// (indexed by BenchmarkType) shows "Failed" in red with the reason under it; a kind
/// with neither has no card.
QVariantList allResultCards(const std::optional<BenchmarkKit::BenchmarkResult>& cpu,
                            const std::optional<GpuBenchmarkKit::GPUBenchmarkResult>& gpu,
                            const std::optional<DiskBenchmarkKit::DiskBenchmarkResult>& disk,
                            const std::optional<QVariantMap>& aiCard, const std::array<QString, 4>& failures = {});

/// The result data of a decoded payload, with "kind" set ("cpu", "gpu", "disk", "ai").
QVariantMap resultDataOf(const RunPayload& payload);

}  // namespace ZelkorPro
