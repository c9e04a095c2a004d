#pragma once

#include "HistoryRecords.hpp"

#include "BenchmarkKit/BenchmarkJson.hpp"
#include "BenchmarkKit/BenchmarkResult.hpp"
#include "DiskBenchmarkKit/DiskResult.hpp"
#include "GpuBenchmarkKit/GPUResult.hpp"

// The AI benchmark library is built beside the others; without it the screens run the
// three other kinds and keep the AI kind out.
#if __has_include("AIBenchmarkKit/AIBenchmark.hpp")
#define ZELKOR_HAS_AI_BENCHMARK 1
#include "AIBenchmarkKit/AIBenchmark.hpp"
#else
#define ZELKOR_HAS_AI_BENCHMARK 0
#endif

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace ZelkorPro {

class HistoryStore;

/// The four benchmark kinds, in the order the screen runs them.
enum class BenchmarkType { cpu, gpu, disk, ai };

/// "cpu", "gpu", "disk", "ai".
QString benchmarkKindText(BenchmarkType type);
/// Exact, case-sensitive inverse of `benchmarkKindText`; none for any other text.
std::optional<BenchmarkType> benchmarkTypeFromKind(const QString& kind);

/// Stored payloads are read only up to this size; a larger one counts as damaged.
inline constexpr qsizetype maxRunPayloadBytes = 4 * 1024 * 1024;
/// Deepest nesting a payload of any kind has (an AI estimate sits at depth 4).
inline constexpr int maxRunPayloadDepth = 12;

/// Compact UTF-8 text of `json`; none (with the reason in `error`) when a text in it is
/// not valid UTF-8.
std::optional<QByteArray> encodeRunPayload(const BenchmarkKit::Json& json, QString* error);

/// A new record of a completed run. The result is encoded by `encode`; when that fails the
/// failure is logged ("Encoding <kind> result failed: <why>") and the payload left empty.
BenchmarkRunRecord makeRunRecordFromJson(BenchmarkType kind, const std::function<BenchmarkKit::Json()>& encode,
                                         qint64 score, QString summary, QString benchmarkVersion,
                                         BenchmarkKit::BenchmarkDate timestamp);

template <class Result>
BenchmarkRunRecord makeRunRecord(BenchmarkType kind, const Result& result, qint64 score, QString summary,
                                 QString benchmarkVersion, BenchmarkKit::BenchmarkDate timestamp) {
    return makeRunRecordFromJson(
        kind, [&result] { return toJson(result); }, score, std::move(summary), std::move(benchmarkVersion),
        timestamp);
}

/// The three per-kind writers the screen uses.
BenchmarkRunRecord makeCPURunRecord(const BenchmarkKit::BenchmarkResult& result);
BenchmarkRunRecord makeGPURunRecord(const GpuBenchmarkKit::GPUBenchmarkResult& result);
BenchmarkRunRecord makeDiskRunRecord(const DiskBenchmarkKit::DiskBenchmarkResult& result);
#if ZELKOR_HAS_AI_BENCHMARK
/// The AI writer: score `totalScore`, summary "CPU <c> · GPU <g> · ANE <a>".
BenchmarkRunRecord makeAIRunRecord(const AIBenchmarkKit::AIBenchmarkResult& result);
#endif

/// "S <single> · M <multi>", plain decimal.
QString cpuRunSummary(std::int64_t singleCore, std::int64_t multiCore);

/// Inserts `record` into `store`; a failure is logged ("Saving <kind> run failed: <why>").
void saveRunRecord(std::optional<BenchmarkRunRecord> record, HistoryStore& store);

/// A stored payload read back as the result of its kind.
using RunPayload = std::variant<BenchmarkKit::BenchmarkResult, GpuBenchmarkKit::GPUBenchmarkResult,
                                DiskBenchmarkKit::DiskBenchmarkResult
#if ZELKOR_HAS_AI_BENCHMARK
                                ,
                                AIBenchmarkKit::AIBenchmarkResult
#endif
                                >;

/// The JSON of a payload: none when it is empty, larger than `maxRunPayloadBytes`,
/// nested deeper than `maxRunPayloadDepth` or not JSON.
std::optional<BenchmarkKit::Json> parseRunPayload(const QByteArray& payload);
/// The result a payload holds, read strictly as the type its kind text names; none for an
/// unknown kind and for any damage (stored payloads are untrusted input).
std::optional<RunPayload> readRunPayload(const QString& kind, const QByteArray& payload);

QDateTime qDateTimeFrom(BenchmarkKit::BenchmarkDate date);

}  // namespace ZelkorPro
