/*
 * Turns finished benchmark results into history rows and turns stored payloads back into typed
 * results. On the way in, a result becomes JSON, then compact bytes, then a record carrying its
 * kind, score and summary, which is handed to the history store. On the way out, the kind text
 * selects the decoder, and the bytes must pass size, depth and syntax checks before it runs. The
 * kind texts tie the two directions together, so changing one makes rows already stored under it
 * unreadable.
 */
#include "BenchmarkRunRecords.hpp"

#include "BenchmarkJournal.hpp"
#include "HistoryStore.hpp"

#include <chrono>

namespace ZelkorPro {

using BenchmarkKit::Json;

QString benchmarkKindText(BenchmarkType type) {
    switch (type) {
    case BenchmarkType::cpu: return QStringLiteral("cpu");
    case BenchmarkType::gpu: return QStringLiteral("gpu");
    case BenchmarkType::disk: return QStringLiteral("disk");
    case BenchmarkType::ai: return QStringLiteral("ai");
    }
    return {};
}

// Searches through benchmarkKindText so both directions share one spelling. The match is exact and
// case-sensitive: "gpu" is found, "GPU" gives nullopt. A new type has to be added to this list as
// well as to the switch above.
std::optional<BenchmarkType> benchmarkTypeFromKind(const QString& kind) {
    for (BenchmarkType type : {BenchmarkType::cpu, BenchmarkType::gpu, BenchmarkType::disk, BenchmarkType::ai}) {
        if (kind == benchmarkKindText(type)) return type;
    }
    return std::nullopt;
}

// Fractions of a millisecond are dropped, not rounded: 1.2349 s after the epoch becomes 1234 ms.
QDateTime qDateTimeFrom(BenchmarkKit::BenchmarkDate date) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

std::optional<QByteArray> encodeRunPayload(const Json& json, QString* error) {
    try {
        // The strict handler throws on text that is not valid UTF-8, which the catch below turns
        // into nullopt and, if the caller passed `error`, a message.
        const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::strict);
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const std::exception& failure) {
        if (error) *error = QString::fromUtf8(failure.what());
        return std::nullopt;
    }
}

BenchmarkRunRecord makeRunRecordFromJson(BenchmarkType kind, const std::function<Json()>& encode, qint64 score,
                                         QString summary, QString benchmarkVersion,
                                         BenchmarkKit::BenchmarkDate timestamp) {
    QString why;
    std::optional<QByteArray> payload;
    // encode() builds the JSON and can throw before encodeRunPayload is entered, so it needs this
    // outer try.
    try {
        payload = encodeRunPayload(encode(), &why);
    } catch (const std::exception& failure) {
        why = QString::fromUtf8(failure.what());
    }
    // A failed encoding is logged but still yields a record, with its score and summary and an
    // empty payload. parseRunPayload refuses empty bytes, so such a row has no details to reopen.
    if (!payload) {
        benchmarkHistoryLog().error(
            QStringLiteral("Encoding %1 result failed: %2").arg(benchmarkKindText(kind), why));
    }
    return BenchmarkRunRecord::make(benchmarkKindText(kind), score, std::move(summary), std::move(benchmarkVersion),
                                    payload.value_or(QByteArray()), qDateTimeFrom(timestamp));
}

QString cpuRunSummary(std::int64_t singleCore, std::int64_t multiCore) {
    return QStringLiteral("S %1 · M %2").arg(singleCore).arg(multiCore);
}

// The row's score is the multi-core total; the single-core total survives outside the payload only
// in the summary, as in "S 1200 · M 9000".
BenchmarkRunRecord makeCPURunRecord(const BenchmarkKit::BenchmarkResult& result) {
    return makeRunRecord(BenchmarkType::cpu, result, result.multiCore.totalScore,
                         cpuRunSummary(result.singleCore.totalScore, result.multiCore.totalScore),
                         QString::fromStdString(result.benchmarkVersion), result.timestamp);
}

BenchmarkRunRecord makeGPURunRecord(const GpuBenchmarkKit::GPUBenchmarkResult& result) {
    return makeRunRecord(BenchmarkType::gpu, result, result.totalScore, QString(),
                         QString::fromStdString(result.benchmarkVersion), result.timestamp);
}

BenchmarkRunRecord makeDiskRunRecord(const DiskBenchmarkKit::DiskBenchmarkResult& result) {
    return makeRunRecord(BenchmarkType::disk, result, result.totalScore, QString(),
                         QString::fromStdString(result.benchmarkVersion), result.timestamp);
}

#if ZELKOR_HAS_AI_BENCHMARK
BenchmarkRunRecord makeAIRunRecord(const AIBenchmarkKit::AIBenchmarkResult& result) {
    const QString summary =
        QStringLiteral("CPU %1 · GPU %2 · ANE %3").arg(result.cpuScore).arg(result.gpuScore).arg(result.aneScore);
    return makeRunRecord(BenchmarkType::ai, result, result.totalScore, summary,
                         QString::fromStdString(result.benchmarkVersion), result.timestamp);
}
#endif

void saveRunRecord(std::optional<BenchmarkRunRecord> record, HistoryStore& store) {
    if (!record) return;
    // The store writes on its own thread and reports back on the GUI thread.
    const auto failed = [kind = record->kind] {
        benchmarkHistoryLog().error(QStringLiteral("Saving %1 run failed: %2")
                                        .arg(kind, QStringLiteral("the history store could not write the row")));
    };
    // Failure can surface twice over: insert returns false at once, or the callback later receives
    // false. Both end in the same log line.
    if (!store.insert(*record, [failed](bool stored) {
            if (!stored) failed();
        })) {
        failed();
    }
}

std::optional<Json> parseRunPayload(const QByteArray& payload) {
    if (payload.isEmpty() || payload.size() > maxRunPayloadBytes) return std::nullopt;
    bool tooDeep = false;
    // The flag stays set once the limit is passed. Returning false merely drops the value
    // concerned, so without the flag a document could come back with its deep parts silently
    // missing. A depth equal to the limit is still accepted.
    const Json::parser_callback_t limitDepth = [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth > maxRunPayloadDepth) tooDeep = true;
        return !tooDeep;
    };
    // The final false turns exceptions off, so malformed JSON comes back as a discarded value,
    // tested below.
    Json json = Json::parse(payload.constData(), payload.constData() + payload.size(), limitDepth, false);
    if (tooDeep || json.is_discarded()) return std::nullopt;
    return json;
}

// Unknown kinds, unparsable payloads and JSON the decoder rejects all give the same nullopt. In a
// build without the AI benchmark, an "ai" row does too, even when its payload is well formed.
std::optional<RunPayload> readRunPayload(const QString& kind, const QByteArray& payload) {
    const auto type = benchmarkTypeFromKind(kind);
    if (!type) return std::nullopt;
    const auto json = parseRunPayload(payload);
    if (!json) return std::nullopt;
    switch (*type) {
    case BenchmarkType::cpu:
        if (auto result = BenchmarkKit::benchmarkResultFromJson(*json)) return RunPayload(std::move(*result));
        break;
    case BenchmarkType::gpu:
        if (auto result = GpuBenchmarkKit::gpuBenchmarkResultFromJson(*json)) return RunPayload(std::move(*result));
        break;
    case BenchmarkType::disk:
        if (auto result = DiskBenchmarkKit::diskBenchmarkResultFromJson(*json)) return RunPayload(std::move(*result));
        break;
    case BenchmarkType::ai:
#if ZELKOR_HAS_AI_BENCHMARK
        if (auto result = AIBenchmarkKit::aiBenchmarkResultFromJson(*json)) return RunPayload(std::move(*result));
#endif
        break;
    }
    return std::nullopt;
}

}  // namespace ZelkorPro
