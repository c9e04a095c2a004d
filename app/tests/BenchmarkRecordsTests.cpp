// Benchmark run records: the per-kind writers and payload round trips (non-finite numbers,
// dates, absent optionals, strict reading of untrusted payloads), the journal lines of a
// failed encoding or save, the history list (merge, order, cut), the detail fallbacks and
// the figures the result views show.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>

#include "AppearanceSettings.hpp"
#include "BenchmarkHistoryModel.hpp"
#include "BenchmarkJournal.hpp"
#include "BenchmarkPresenter.hpp"
#include "BenchmarkRunRecords.hpp"
#include "HistoryStore.hpp"
#include "StringCatalogue.hpp"

#include <QCoreApplication>

#include <sqlite3.h>

using namespace ZelkorPro;
using BenchmarkKit::BenchmarkDate;
using BenchmarkKit::Json;
using BenchmarkKit::WorkloadStatus;

namespace {

// JSON has no literal for infinity or NaN, so a payload carries them as the texts "inf", "-inf"
// and "nan", and the fixtures below plant them on purpose. NaN also compares unequal to itself: a
// struct that holds one can't be checked with EXPECT_EQ as a whole and needs std::isnan on the
// member.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Payloads store dates as seconds counted from the start of 2001, so a test can compare its
// argument directly with the JSON number: at(86400) is written as 86400.0.
BenchmarkDate at(double secondsSince2001) { return BenchmarkKit::dateFromSecondsSince2001(secondsSince2001); }

// Sets neither a machine model nor a processor limit. Later checks rely on both gaps: the meta row
// then reads "Unknown machine" and processorLimitText returns an empty string. Filling either in
// here would break them.
BenchmarkKit::BenchmarkEnvironment environment() {
    BenchmarkKit::BenchmarkEnvironment e;
    e.thermalState = "fair";
    e.activeProcessorCount = 8;
    e.physicalMemory = 17'179'869'184ULL;
    e.osVersion = "Debian GNU/Linux 12 (bookworm)";
    return e;
}

// Builds one workload whose figures all follow from the score: a score of 2400 gives a raw value
// of 3600.0, which is also the median and the first sample's raw value. The variation is left to
// the caller, because the steadiness checks depend on it.
BenchmarkKit::WorkloadResult cpuWorkload(const char* name, BenchmarkKit::WorkloadCategory category, std::int64_t score,
                                         double cv) {
    BenchmarkKit::WorkloadResult w;
    w.name = name;
    w.category = category;
    w.elapsedSeconds = 0.25;
    w.score = score;
    w.raw = score * 1.5;
    w.unit = "MB/s";
    // The second sample is a failed one with an infinite raw value, so every payload made from
    // this workload has to carry a non-finite number through writing and reading.
    w.samples = {{w.raw, 0.25, score, WorkloadStatus::success}, {kInf, 0.0, 0, WorkloadStatus::failed}};
    w.sampleCV = cv;
    w.medianRaw = w.raw;
    // A comparison with NaN is false, so a workload built with kNaN is marked not official, just
    // like one at 0.0501. Exactly 0.05 still passes.
    w.isOfficial = cv <= 0.05;
    return w;
}

// The two passes differ on purpose. The single-core workload has a NaN variation, so it gets no
// badge, while the multi-core one has 0.0501, just past the 5 % limit. Neither workload gets an
// otherLoad here, so the load counts as unmeasured until a test sets it.
BenchmarkKit::BenchmarkResult cpuResult(std::int64_t single, std::int64_t multi) {
    BenchmarkKit::BenchmarkResult r;
    r.singleCore.totalScore = single;
    // The three scores cover the cases a bar can meet: the largest, one that is tiny beside it,
    // and zero. The zero media entry must survive into the bar list but must not become a tile.
    r.singleCore.perCategory = {{BenchmarkKit::WorkloadCategory::integer, 8000},
                                {BenchmarkKit::WorkloadCategory::memory, 40},
                                {BenchmarkKit::WorkloadCategory::media, 0}};
    r.singleCore.workloads = {cpuWorkload("Sort", BenchmarkKit::WorkloadCategory::integer, 2400, kNaN)};
    r.multiCore.totalScore = multi;
    // The systemLibrary score of 310 is what gives the multi-core tab its single tile; media is
    // zero again and adds none.
    r.multiCore.perCategory = {{BenchmarkKit::WorkloadCategory::systemLibrary, 310},
                               {BenchmarkKit::WorkloadCategory::media, 0}};
    r.multiCore.workloads = {cpuWorkload("Hash", BenchmarkKit::WorkloadCategory::integer, 9100, 0.0501)};
    r.timestamp = at(86400);
    r.thermalState = "fair";
    r.benchmarkVersion = "4.1";
    r.environment = environment();
    return r;
}

// The total is used as the workload's score, the compute category's score and the breakdown's
// total, so gpuResult(0) gives a result that is invalid throughout. No NaN is used, which lets the
// round-trip test compare the entire result with ==.
GpuBenchmarkKit::GPUBenchmarkResult gpuResult(std::int64_t total) {
    // The members are filled by position, so adding or reordering a member of GPUWorkloadResult
    // shifts the values that follow. Check this list whenever that type changes.
    GpuBenchmarkKit::GPUWorkloadResult w{"GPU Matrix Multiply",
                                         GpuBenchmarkKit::GPUWorkloadCategory::compute,
                                         total,
                                         -kInf,
                                         "GFLOPS",
                                         0.02,
                                         0.1,
                                         1,
                                         2,
                                         {{10, 0.1, total, WorkloadStatus::success}},
                                         WorkloadStatus::success,
                                         true,
                                         0.01};
    GpuBenchmarkKit::GPUBreakdown breakdown;
    breakdown.totalScore = total;
    breakdown.workloads = {w};
    // Rendering is listed before image processing here, while the result view is expected to show
    // Compute, Image Processing, Rendering. The presenter test can therefore tell display order
    // from insertion order.
    breakdown.perCategory = {{GpuBenchmarkKit::GPUWorkloadCategory::compute, total},
                             {GpuBenchmarkKit::GPUWorkloadCategory::rendering, 12},
                             {GpuBenchmarkKit::GPUWorkloadCategory::imageProcessing, 30}};
    // The half second in the date shows whether fractions survive the round trip. The device type
    // "CPU" makes the result not official; tests that want another reason alone, or none, replace
    // it with gpuDeviceTypeGPU first.
    return GpuBenchmarkKit::GPUBenchmarkResult(breakdown, at(1000.5), "nominal", {}, "4.1", environment(),
                                                 "pthread-cpu", "CPU");
}

// Carries two reasons against being official: the second workload's fNoCacheSuccess is false, and
// "Latency" is listed as failed. Tests that need an official disk result must undo both.
DiskBenchmarkKit::DiskBenchmarkResult diskResult() {
    DiskBenchmarkKit::DiskBenchmarkResult r;
    r.totalScore = 321;
    DiskBenchmarkKit::DiskWorkloadResult absent;
    absent.name = "Seq Write";
    absent.score = 300;
    absent.raw = 1500.25;
    absent.unit = "MB/s";
    // Zero means the load was measured and found quiet, which differs from an empty optional,
    // meaning nobody measured it. An empty one would add a "not measured" reason to the card.
    absent.otherLoad = 0.0;
    absent.otherIo = 0.0;
    // The copy is taken after the shared fields are filled, so both workloads have the same score,
    // unit and quiet loads. They differ in their name and in the four optionals, which the first
    // one leaves empty.
    DiskBenchmarkKit::DiskWorkloadResult present = absent;
    present.name = "Random Read QD1";
    present.fNoCacheSuccess = false;
    present.latencyP50 = 0.08;
    present.latencyP95 = 0.2;
    // An optional that is present but holds NaN must stay distinct from an absent one: its key is
    // written, with a non-finite value, and it is read back as NaN rather than as empty.
    present.latencyP99 = kNaN;
    r.workloads = {absent, present};
    r.timestamp = at(-5.25);
    r.failedWorkloadNames = {"Latency"};
    r.environment = environment();
    return r;
}

// A CPU result that passes every rule: steady samples, measured and quiet loads.
BenchmarkKit::BenchmarkResult officialCpuResult() {
    auto r = cpuResult(3000, 2500);
    // The loop runs over pointers because the elements of a braced list are copies; looping over
    // the passes themselves would change the copies and leave r untouched.
    for (auto* pass : {&r.singleCore, &r.multiCore})
        for (auto& w : pass->workloads) {
            // Only the figures are changed. The isOfficial flag that cpuWorkload stored stays
            // false, yet the tests below expect the result to be official, so set the figures
            // rather than the flag when a test needs another verdict.
            w.sampleCV = 0.01;
            w.otherLoad = 0.02;
        }
    return r;
}

// Collects the journal lines written while it lives. It has to be created before the call under
// test, because lines logged earlier never reach it.
struct JournalCapture {
    JournalCapture() {
        // The sink keeps a pointer to this object, so the object has to stay where it is until the
        // destructor takes the sink away again.
        JournalLogger::setSink([this](const std::string& subsystem, const std::string& category, int priority,
                                      const QString& message) {
            lines.push_back({subsystem, category, priority, message});
        });
    }
    // An empty function replaces the sink, so that logging after the test does not write into a
    // destroyed vector.
    ~JournalCapture() { JournalLogger::setSink({}); }
    struct Line {
        std::string subsystem;
        std::string category;
        int priority;
        QString message;
    };
    // Lines are kept in the order they arrive. The tests address them by position and check the
    // size first, so one unexpected line shows up as a wrong count.
    std::vector<Line> lines;
};

}  // namespace

TEST(BenchmarkRunRecords, WritersFillScoreSummaryVersionAndTheRunsOwnTime) {
    const auto cpu = makeCPURunRecord(cpuResult(2431, 15873));
    EXPECT_EQ(cpu.kind, QStringLiteral("cpu"));
    EXPECT_EQ(cpu.score, 15873);
    // A record has one score field, so the summary is where both CPU totals stay visible in the
    // history. It uses plain digits without grouping, unlike the scores the views show.
    EXPECT_EQ(cpu.summary, QStringLiteral("S 2431 · M 15873"));
    EXPECT_EQ(cpu.benchmarkVersion, QStringLiteral("4.1"));
    // The record must carry the time of the run, not the time the record was made. The fixture's
    // 86400 seconds from 2001 are moved to the Unix epoch by adding unixSecondsAt2001, which gives
    // a moment one day after the 2001 starting point, in UTC.
    EXPECT_EQ(cpu.timestamp, QDateTime::fromSecsSinceEpoch(BenchmarkKit::unixSecondsAt2001 + 86400, Qt::UTC));
    EXPECT_FALSE(cpu.payload.isEmpty());
    // Zero and negative totals are written out as they are. The summary does not replace them with
    // "Invalid", as the score text of the views does.
    EXPECT_EQ(makeCPURunRecord(cpuResult(0, 0)).summary, QStringLiteral("S 0 · M 0"));
    EXPECT_EQ(cpuRunSummary(-3, 12), QStringLiteral("S -3 · M 12"));

    const auto gpu = makeGPURunRecord(gpuResult(8421));
    EXPECT_EQ(gpu.kind, QStringLiteral("gpu"));
    EXPECT_EQ(gpu.score, 8421);
    EXPECT_TRUE(gpu.summary.isEmpty());
    const auto disk = makeDiskRunRecord(diskResult());
    EXPECT_EQ(disk.kind, QStringLiteral("disk"));
    EXPECT_EQ(disk.score, 321);
    EXPECT_TRUE(disk.summary.isEmpty());
    EXPECT_NE(cpu.id, gpu.id);

    // Kind texts are stored with each record, so the mapping has to work in both directions. "ai"
    // is checked outside the ZELKOR_HAS_AI_BENCHMARK condition: the mapping must know it even in a
    // build without that benchmark.
    for (const char* kind : {"cpu", "gpu", "disk", "ai"}) {
        const auto type = benchmarkTypeFromKind(QString::fromLatin1(kind));
        ASSERT_TRUE(type) << kind;
        EXPECT_EQ(benchmarkKindText(*type), QString::fromLatin1(kind));
    }
    // Matching is exact: another case, an empty text, a trailing space or extra characters give no
    // type instead of the nearest one.
    for (const char* other : {"CPU", "", "cpu ", "gpu2"}) EXPECT_FALSE(benchmarkTypeFromKind(QString::fromLatin1(other)));
}

// Each kind is checked twice: once as parsed JSON, which pins the stored form that existing
// histories depend on, and once through readRunPayload, which must give the typed values back. A
// change made to writer and reader together would pass the second check but fail the first.
TEST(BenchmarkRunRecords, PayloadsRoundTripPerKindWithNonFiniteNumbersDatesAndAbsentOptionals) {
    const auto cpu = cpuResult(2431, 15873);
    const auto cpuRecord = makeCPURunRecord(cpu);
    const Json cpuJson = *parseRunPayload(cpuRecord.payload);
    EXPECT_EQ(cpuJson["timestamp"], 86400.0);
    EXPECT_EQ(cpuJson["singleCore"]["workloads"][0]["sampleCV"], "nan");
    EXPECT_EQ(cpuJson["singleCore"]["workloads"][0]["samples"][1]["raw"], "inf");
    // Category scores are written as one flat array that alternates name and score, so three
    // categories give six elements. The damaged payloads below rely on this: element 0 is a name,
    // and one extra element leaves an odd count.
    EXPECT_EQ(cpuJson["singleCore"]["perCategory"].size(), 6u);
    const auto cpuBack = readRunPayload(cpuRecord.kind, cpuRecord.payload);
    ASSERT_TRUE(cpuBack);
    const auto& cpuRead = std::get<BenchmarkKit::BenchmarkResult>(*cpuBack);
    // The single-core pass holds a NaN, so its members are checked one by one. The multi-core pass
    // has an infinity but no NaN and can be compared whole.
    EXPECT_TRUE(std::isnan(cpuRead.singleCore.workloads[0].sampleCV));
    EXPECT_EQ(cpuRead.singleCore.workloads[0].samples[1].raw, kInf);
    EXPECT_EQ(cpuRead.timestamp, cpu.timestamp);
    EXPECT_EQ(cpuRead.multiCore, cpu.multiCore);
    EXPECT_EQ(cpuRead.environment, cpu.environment);

    const auto gpu = gpuResult(8421);
    const auto gpuRecord = makeGPURunRecord(gpu);
    const Json gpuJson = *parseRunPayload(gpuRecord.payload);
    // The workload list appears both at the top level and inside the breakdown, and the two must
    // match. A test that edits a GPU workload after building the result has to edit both copies.
    EXPECT_EQ(gpuJson["workloads"], gpuJson["breakdown"]["workloads"]) << "the list is written twice";
    EXPECT_EQ(gpuJson["workloads"][0]["raw"], "-inf");
    const auto gpuBack = readRunPayload(gpuRecord.kind, gpuRecord.payload);
    ASSERT_TRUE(gpuBack);
    EXPECT_EQ(std::get<GpuBenchmarkKit::GPUBenchmarkResult>(*gpuBack), gpu);

    const auto disk = diskResult();
    const auto diskRecord = makeDiskRunRecord(disk);
    const Json diskJson = *parseRunPayload(diskRecord.payload);
    // An empty optional leaves its key out rather than writing null. A set one is written even
    // when its value is false or NaN, so the reader can tell "failed" from "not recorded".
    for (const char* key : {"fNoCacheSuccess", "latencyP50", "latencyP95", "latencyP99"}) {
        EXPECT_FALSE(diskJson["workloads"][0].contains(key)) << key;
        EXPECT_TRUE(diskJson["workloads"][1].contains(key)) << key;
    }
    EXPECT_EQ(diskJson["workloads"][1]["fNoCacheSuccess"], false);
    EXPECT_EQ(diskJson["timestamp"], -5.25) << "a date before 2001 stays a negative number";
    const auto diskBack = readRunPayload(diskRecord.kind, diskRecord.payload);
    ASSERT_TRUE(diskBack);
    const auto& diskRead = std::get<DiskBenchmarkKit::DiskBenchmarkResult>(*diskBack);
    EXPECT_FALSE(diskRead.workloads[0].latencyP50);
    // Comparing with a filled optional checks both things at once: the value is present, and it is
    // false. A plain EXPECT_FALSE on the optional would test for absence instead.
    EXPECT_EQ(diskRead.workloads[1].fNoCacheSuccess, std::optional<bool>(false));
    EXPECT_TRUE(std::isnan(*diskRead.workloads[1].latencyP99));
    EXPECT_EQ(diskRead.failedWorkloadNames, disk.failedWorkloadNames);
    EXPECT_EQ(diskRead.timestamp, disk.timestamp);
}

TEST(BenchmarkRunRecords, StoredPayloadsAreReadStrictlyAndDamageNeverGetsThrough) {
    const QByteArray good = makeCPURunRecord(cpuResult(10, 20)).payload;
    Json json = *parseRunPayload(good);
    // Applies one change to a fresh copy of the good payload, so each case differs from a readable
    // payload in a single point and json itself stays intact for the next case. The QByteArray
    // constructor copies the bytes, so the local string may go out of scope.
    const auto with = [&](const std::function<void(Json&)>& change) {
        Json copy = json;
        change(copy);
        const std::string text = copy.dump();
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    };
    // An extra member is ignored.
    EXPECT_TRUE(readRunPayload(QStringLiteral("cpu"), with([](Json& j) { j["extra"] = {1, 2}; })));

    struct Case {
        const char* what;
        QString kind;
        QByteArray payload;
    };
    // The 10,000 brackets balance, so the text is well-formed JSON and can't be turned away as a
    // syntax error. A reader that recursed once per bracket would go 5000 levels deep.
    const QByteArray deep = QByteArray(5000, '[') + QByteArray(5000, ']');
    // The padding alone is as long as the cap, and the wrapper around it adds 8 bytes in front and
    // 2 behind, so the payload is 10 bytes over. It is a well-formed JSON object otherwise.
    const QByteArray huge = QByteArray("{\"pad\":\"") + QByteArray(maxRunPayloadBytes, 'x') + QByteArray("\"}");
    // The cases run from outside to inside: first the kind, then the text as a whole, then single
    // members. Members are not converted to fit: 10 is refused as "10", 10.5 is not rounded to an
    // integer, "infinity" does not stand in for "inf", and -1 is no memory size.
    const Case cases[] = {
        {"upper-case kind", QStringLiteral("CPU"), good},
        {"unknown kind", QStringLiteral("npu"), good},
        {"other kind's payload", QStringLiteral("gpu"), good},
        {"empty", QStringLiteral("cpu"), QByteArray()},
        {"not JSON", QStringLiteral("cpu"), QByteArray("{\"singleCore\":")},
        {"not an object", QStringLiteral("cpu"), QByteArray("[1,2]")},
        {"nested too deep", QStringLiteral("cpu"), deep},
        {"over the size cap", QStringLiteral("cpu"), huge},
        {"member removed", QStringLiteral("cpu"), with([](Json& j) { j.erase("benchmarkVersion"); })},
        {"unknown status", QStringLiteral("cpu"),
         with([](Json& j) { j["multiCore"]["workloads"][0]["status"] = "done"; })},
        {"integer as text", QStringLiteral("cpu"), with([](Json& j) { j["singleCore"]["totalScore"] = "10"; })},
        {"fraction as integer", QStringLiteral("cpu"), with([](Json& j) { j["singleCore"]["totalScore"] = 10.5; })},
        {"number as other text", QStringLiteral("cpu"),
         with([](Json& j) { j["multiCore"]["workloads"][0]["raw"] = "infinity"; })},
        {"null member", QStringLiteral("cpu"), with([](Json& j) { j["thermalState"] = nullptr; })},
        {"odd category pairs", QStringLiteral("cpu"),
         with([](Json& j) { j["singleCore"]["perCategory"].push_back("Integer"); })},
        {"unknown category", QStringLiteral("cpu"),
         with([](Json& j) { j["singleCore"]["perCategory"][0] = "Quantum"; })},
        {"name list holds a number", QStringLiteral("cpu"), with([](Json& j) { j["failedWorkloadNames"] = {1}; })},
        {"negative memory", QStringLiteral("cpu"), with([](Json& j) { j["environment"]["physicalMemory"] = -1; })},
    };
    for (const Case& c : cases) EXPECT_FALSE(readRunPayload(c.kind, c.payload)) << c.what;
}

TEST(BenchmarkRunRecords, EncodingAndSavingFailuresAreLoggedAndTheRecordStillCarriesItsScore) {
    // Must come before makeDiskRunRecord, which already logs while it encodes.
    JournalCapture journal;
    auto broken = diskResult();
    // The explicit length takes in exactly the four letters and the two stray bytes. JSON text has
    // to be UTF-8, so the encoder can't write this string and the failure path is taken.
    broken.thermalState = std::string("fair\xff\xfe", 6);  // not UTF-8
    const auto record = makeDiskRunRecord(broken);
    // A failed encoding does not lose the run: the record is still made, with its score but an
    // empty payload. The detail view later recognises that empty payload and says the details
    // could not be saved.
    EXPECT_TRUE(record.payload.isEmpty());
    EXPECT_EQ(record.score, 321);
    ASSERT_EQ(journal.lines.size(), 1u);
    EXPECT_EQ(journal.lines[0].subsystem, "com.ostrival.zelkor");
    EXPECT_EQ(journal.lines[0].category, "history");
    EXPECT_EQ(journal.lines[0].priority, 3);
    EXPECT_TRUE(journal.lines[0].message.startsWith(QStringLiteral("Encoding disk result failed: "))) << journal.lines[0].message.toStdString();
    // The fixed part "Encoding disk result failed: " is 29 characters long, so a size above 30
    // proves that the cause of the failure was appended to it.
    EXPECT_GT(journal.lines[0].message.size(), 30);

    // A store whose table is gone refuses the insert: logged with the record's kind.
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("h.sqlite")));
    // The table is dropped through the raw connection, so the store has no notice of it and meets
    // the error when it writes.
    ASSERT_EQ(sqlite3_exec(store.database(), "DROP TABLE BenchmarkRunRecord", nullptr, nullptr, nullptr), SQLITE_OK);
    // The failure shows up in two places: save() returns false, and the journal line follows once
    // the event loop has run. The line count is therefore checked after processEvents.
    saveRunRecord(record, store);
    EXPECT_FALSE(store.save());
    QCoreApplication::processEvents();  // the store reports back through the event loop
    ASSERT_EQ(journal.lines.size(), 2u);
    EXPECT_TRUE(journal.lines[1].message.startsWith(QStringLiteral("Saving disk run failed: ")));
    // An empty optional means there is nothing to save; it must neither fail nor add a journal
    // line.
    saveRunRecord(std::nullopt, store);
    EXPECT_EQ(journal.lines.size(), 2u);
}

// Runs lie at 0, -2, ... -28 seconds from the base, older records at 0, -3, -5, ... -19. Of the 25
// entries, the 20 newest are the runs 100 to 109 and all ten older records; the runs 110 to 114,
// from -20 seconds on, are cut.
TEST(BenchmarkHistory, ItemsMergeNewestFirstRunBeforeOlderRecordOnTiesAndKeepTwenty) {
    QList<BenchmarkRunRecord> runs;
    QList<BenchmarkRecord> legacy;
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (int i = 0; i < 15; ++i) {
        BenchmarkRunRecord r;
        r.rowId = 100 + i;
        r.timestamp = base.addSecs(-2 * i);  // even seconds
        runs.append(r);
    }
    for (int i = 0; i < 10; ++i) {
        BenchmarkRecord r;
        r.rowId = 200 + i;
        r.timestamp = base.addSecs(-2 * i - 1);  // odd seconds
        legacy.append(r);
    }
    // Moves this record from -1 to 0 seconds. Time alone no longer decides between it and run 100,
    // so the rule that a run goes before an older record has to.
    legacy[0].timestamp = base;  // ties with the newest run
    const auto items = historyItems(runs, legacy);
    ASSERT_EQ(items.size(), 20u);
    // std::get throws when the variant holds the other type, so these two lines check which list
    // an item came from as well as its row.
    EXPECT_EQ(std::get<BenchmarkRunRecord>(items[0]).rowId, 100);
    EXPECT_EQ(std::get<BenchmarkRecord>(items[1]).rowId, 200);
    for (std::size_t i = 1; i < items.size(); ++i) {
        // Both record types have a timestamp member, so one generic visitor serves either
        // alternative of the item.
        const auto time = [](const BenchmarkHistoryItem& item) {
            return std::visit([](const auto& r) { return r.timestamp; }, item);
        };
        // Greater or equal, not strictly greater, because the first two items share the same time.
        EXPECT_GE(time(items[i - 1]), time(items[i])) << i;
    }
    // One empty list is fine, and fewer than twenty entries are returned uncut.
    EXPECT_EQ(historyItems({}, legacy).size(), 10u);
}

// Five rows cover a valid score, an invalid one, a kind the program doesn't know and a record
// without a payload. The list and the detail view are checked separately, since a record that
// can't be opened must still be listed.
TEST(BenchmarkHistory, RowsDetailsAndTheirFallbacks) {
    // Score texts are grouped by the default locale, so it is fixed here to get "8,421". The
    // setting holds for the whole process and is put back at the end for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("h.sqlite")));
    auto gpu = makeGPURunRecord(gpuResult(8421));
    auto cpu = makeCPURunRecord(cpuResult(2431, 15873));
    auto invalid = makeGPURunRecord(gpuResult(0));
    auto unknown = BenchmarkRunRecord::make(QStringLiteral("npu"), 5, QString(), QStringLiteral("4.1"),
                                            QByteArray("{}"), cpu.timestamp.addSecs(-60));
    // Stands for a run whose encoding failed: a known kind, a score and a summary, but no payload.
    auto empty = BenchmarkRunRecord::make(QStringLiteral("cpu"), 12000, QStringLiteral("S 1 · M 12000"),
                                          QStringLiteral("4.1"), QByteArray(), cpu.timestamp.addSecs(-120));
    // The fixtures' own times would give another order. Relative to the CPU run, the records now
    // lie at +60, 0, -30, -60 and -120 seconds, so rows 0 to 4 are GPU, CPU, invalid GPU, unknown
    // kind and empty payload.
    gpu.timestamp = cpu.timestamp.addSecs(60);
    invalid.timestamp = cpu.timestamp.addSecs(-30);
    for (auto* r : {&gpu, &cpu, &invalid, &unknown, &empty}) ASSERT_TRUE(store.insert(*r));
    // Created after the inserts; the count is expected to be complete as soon as the model exists.
    BenchmarkHistoryModel model(store);
    ASSERT_EQ(model.count(), 5);
    const auto role = [&](int row, int r) { return model.data(model.index(row), r).toString(); };
    // GPU: the date alone, the grouped score in orange.
    EXPECT_EQ(role(0, BenchmarkHistoryModel::TitleRole), QStringLiteral("GPU"));
    EXPECT_EQ(role(0, BenchmarkHistoryModel::IconRole), QStringLiteral("cube.transparent"));
    EXPECT_EQ(role(0, BenchmarkHistoryModel::TrailingRole), QStringLiteral("8,421"));
    EXPECT_EQ(role(0, BenchmarkHistoryModel::TrailingColorRole), QStringLiteral("orange"));
    EXPECT_FALSE(role(0, BenchmarkHistoryModel::SubtitleRole).contains(QStringLiteral(" · ")));
    EXPECT_TRUE(role(1, BenchmarkHistoryModel::SubtitleRole).endsWith(QStringLiteral(" · S 2431 · M 15873")));
    EXPECT_EQ(role(2, BenchmarkHistoryModel::TrailingRole), QStringLiteral("Invalid"));
    EXPECT_EQ(role(2, BenchmarkHistoryModel::TrailingColorRole), QStringLiteral("red"));
    // An unknown kind is listed as a CPU run.
    EXPECT_EQ(role(3, BenchmarkHistoryModel::IconRole), QStringLiteral("cpu"));
    EXPECT_EQ(role(3, BenchmarkHistoryModel::ColorRole), QStringLiteral("blue"));

    EXPECT_EQ(runDetailData(gpu)[QStringLiteral("kind")], QStringLiteral("gpu"));
    EXPECT_EQ(runDetailData(cpu)[QStringLiteral("kind")], QStringLiteral("cpu"));
    // The two fallbacks differ by cause. A payload that is there but can't be read gives the
    // "older version" message; an empty payload gives the "could not be saved" message with the
    // score, which is all that is left of that run.
    const QVariantMap unreadable = runDetailData(unknown);
    EXPECT_EQ(unreadable[QStringLiteral("kind")], QStringLiteral("fallback"));
    EXPECT_EQ(unreadable[QStringLiteral("message")],
              QStringLiteral("This result was saved by an older version and can't be opened."));
    EXPECT_EQ(runDetailData(empty)[QStringLiteral("message")],
              QStringLiteral("Details for this run could not be saved. Score: 12,000"));
    // The fallback message formats its score like the other views do, so a score of 0 becomes
    // "Invalid" here too.
    empty.score = 0;
    EXPECT_TRUE(runDetailData(empty)[QStringLiteral("message")].toString().endsWith(QStringLiteral("Invalid")));

    // Removing a row has to delete the stored record as well; otherwise the run would return the
    // next time the history is loaded.
    model.remove(0);
    EXPECT_EQ(model.count(), 4);
    EXPECT_EQ(store.benchmarkRunRecords().size(), 4);
    QLocale::setDefault(QLocale::system());
}

TEST(BenchmarkHistory, OlderCpuRecordsShowTheirBestScoreAndNonZeroCategories) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    BenchmarkRecord record;
    // Two single-core categories are set and no multi-core ones, so the test can see unset
    // categories being left out.
    record.singleCoreScore = 900;
    record.multiCoreScore = 3600;
    record.singleInteger = 1200;
    record.singleMemory = 800;
    const QVariantMap data = legacyDetailData(record);
    EXPECT_EQ(data[QStringLiteral("heroValue")], QStringLiteral("3,600"));
    EXPECT_FALSE(data[QStringLiteral("heroInvalid")].toBool());
    // The caption shows plain digits, while the large value above it is grouped: 3600 here,
    // "3,600" there.
    EXPECT_EQ(data[QStringLiteral("caption")], QStringLiteral("Single: 900 · Multi: 3600"));
    const QVariantList single = data[QStringLiteral("single")].toList();
    ASSERT_EQ(single.size(), 2);
    EXPECT_EQ(single[0].toMap()[QStringLiteral("label")], QStringLiteral("Integer"));
    // Bars are scaled to the largest category of their own pass: 1200 / 1200 = 1.0 for Integer and
    // 800 / 1200 = 2/3 for the second one.
    EXPECT_DOUBLE_EQ(single[0].toMap()[QStringLiteral("fraction")].toDouble(), 1.0);
    EXPECT_NEAR(single[1].toMap()[QStringLiteral("fraction")].toDouble(), 2.0 / 3.0, 1e-9);
    EXPECT_TRUE(data[QStringLiteral("multi")].toList().isEmpty());
    const QVariantMap zero = legacyDetailData(BenchmarkRecord{});
    EXPECT_EQ(zero[QStringLiteral("heroValue")], QStringLiteral("Invalid"));
    EXPECT_TRUE(zero[QStringLiteral("heroInvalid")].toBool());
    QLocale::setDefault(QLocale::system());
}

TEST(BenchmarkPresenter, BadgesBarsScoresAndTheCpuTabs) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The text is rounded to one decimal, so 0.05 and 0.0501 both read "CV 5.0%". Zero, negative
    // and NaN variations carry no information and give no badge.
    const std::pair<double, const char*> badges[] = {
        {0.05, "CV 5.0%"}, {0.0501, "CV 5.0%"}, {0.1234, "CV 12.3%"}, {0.0123, "CV 1.2%"}, {0, ""}, {-1, ""}, {kNaN, ""}};
    for (const auto& [cv, text] : badges) EXPECT_EQ(sampleBadgeText(cv), QString::fromLatin1(text)) << cv;
    // The warning compares the unrounded value with the 5 % limit, so two badges with the same
    // text can differ in colour: 0.05 is steady, 0.0501 is not.
    EXPECT_FALSE(sampleBadgeUnstable(0.05));
    EXPECT_TRUE(sampleBadgeUnstable(0.0501));
    // Raw values get one decimal and no thousands separator, even under the US locale. An infinite
    // value is still shown as text together with its unit.
    EXPECT_EQ(rawValueText(1234.56, QStringLiteral("MB/s")), QStringLiteral("1234.6 MB/s"));
    EXPECT_EQ(rawValueText(-kInf, QStringLiteral("x")), QStringLiteral("-inf x"));
    EXPECT_EQ(benchmarkScoreText(1), QStringLiteral("1"));
    EXPECT_EQ(benchmarkScoreText(0), QStringLiteral("Invalid"));
    EXPECT_EQ(benchmarkScoreText(-5), QStringLiteral("Invalid"));

    // Fractions are relative to the largest entry, with a floor that keeps small scores visible:
    // 40 / 8000 would be 0.005 and is raised to 0.02. The floor does not apply to zero, which
    // stays at 0.
    const auto bars = categoryBars({{QStringLiteral("A"), 8000}, {QStringLiteral("B"), 40}, {QStringLiteral("C"), 0}});
    EXPECT_DOUBLE_EQ(bars[0].fraction, 1.0);
    EXPECT_DOUBLE_EQ(bars[1].fraction, 0.02);
    EXPECT_DOUBLE_EQ(bars[2].fraction, 0.0);
    EXPECT_DOUBLE_EQ(categoryBars({{QStringLiteral("A"), 1}})[0].fraction, 1.0);
    // With nothing but zeros the largest entry is 0 as well; the fraction must come out as 0 and
    // not as the NaN that 0 / 0 would give.
    EXPECT_DOUBLE_EQ(categoryBars({{QStringLiteral("A"), 0}})[0].fraction, 0.0);

    // Multi-core total 0: "Invalid" there, both totals in the caption.
    const QVariantMap cpu = cpuResultData(cpuResult(5210, 0));
    EXPECT_EQ(cpu[QStringLiteral("caption")], QStringLiteral("Single: 5210 · Multi: 0"));
    const QVariantList tabs = cpu[QStringLiteral("tabs")].toList();
    // The single-core tab comes first. Each tab judges its own total, so the invalid multi-core
    // total leaves the single-core value of 5,210 standing.
    const QVariantMap single = tabs[0].toMap();
    const QVariantMap multi = tabs[1].toMap();
    EXPECT_EQ(multi[QStringLiteral("heroValue")], QStringLiteral("Invalid"));
    EXPECT_TRUE(multi[QStringLiteral("heroInvalid")].toBool());
    EXPECT_EQ(single[QStringLiteral("heroValue")], QStringLiteral("5,210"));
    EXPECT_EQ(single[QStringLiteral("unit")], QStringLiteral("Single-Core Score"));
    EXPECT_EQ(single[QStringLiteral("metric")], QStringLiteral("single_core"));
    EXPECT_EQ(multi[QStringLiteral("testsTitle")], QStringLiteral("Multi-Core Tests"));
    // Categories in their fixed order, media 0 kept as a bar but not as a tile.
    const QVariantList singleBars = single[QStringLiteral("categories")].toList();
    ASSERT_EQ(singleBars.size(), 3);
    EXPECT_EQ(singleBars[2].toMap()[QStringLiteral("label")], QStringLiteral("Media Engine"));
    // The single-core pass has a media score of 0 and no system library entry, so no tile is left.
    // The multi-core pass gets one, from its systemLibrary score of 310.
    EXPECT_TRUE(single[QStringLiteral("tiles")].toList().isEmpty());
    const QVariantList tiles = multi[QStringLiteral("tiles")].toList();
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_EQ(tiles[0].toMap()[QStringLiteral("label")], QStringLiteral("System Accelerator"));
    EXPECT_EQ(tiles[0].toMap()[QStringLiteral("value")], QStringLiteral("310"));
    const QVariantMap hash = multi[QStringLiteral("workloads")].toList()[0].toMap();
    EXPECT_EQ(hash[QStringLiteral("badge")], QStringLiteral("CV 5.0%"));
    EXPECT_TRUE(hash[QStringLiteral("unstable")].toBool());
    // The single-core workload's variation is NaN, which gives an empty badge rather than a "CV
    // nan%" text.
    EXPECT_EQ(single[QStringLiteral("workloads")].toList()[0].toMap()[QStringLiteral("badge")], QString());

    // GPU bars follow the category order and skip the missing one.
    const QVariantList gpuBars = gpuResultData(gpuResult(8421))[QStringLiteral("categories")].toList();
    ASSERT_EQ(gpuBars.size(), 3);
    EXPECT_EQ(gpuBars[0].toMap()[QStringLiteral("label")], QStringLiteral("Compute"));
    EXPECT_EQ(gpuBars[1].toMap()[QStringLiteral("label")], QStringLiteral("Image Processing"));
    EXPECT_EQ(gpuBars[2].toMap()[QStringLiteral("label")], QStringLiteral("Rendering"));

    // The All view: the larger CPU total grouped, a card only per present result.
    const QVariantList cards = allResultCards(officialCpuResult(), std::nullopt, diskResult(), std::nullopt);
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].toMap()[QStringLiteral("score")], QStringLiteral("3,000"));
    EXPECT_EQ(cards[0].toMap()[QStringLiteral("caption")], QStringLiteral("Single: 3000 · Multi: 2500"));
    EXPECT_EQ(cards[1].toMap()[QStringLiteral("title")], QStringLiteral("Disk Score"));
    const QVariantList invalidCard = allResultCards(std::nullopt, gpuResult(0), std::nullopt, std::nullopt);
    EXPECT_EQ(invalidCard[0].toMap()[QStringLiteral("score")], QStringLiteral("Invalid"));
    EXPECT_EQ(invalidCard[0].toMap()[QStringLiteral("color")], QStringLiteral("red"));
    // On the Chinese interface the CPU caption is Chinese too.
    {
        // The caption is translated when the card is built, so the translator has to be installed
        // around the call only. It is removed before the catalogue goes out of scope, and the text
        // already made stays Chinese.
        StringCatalogue chinese;
        ASSERT_TRUE(chinese.loadCatalogue(
            AppearanceSettings::translationFile(AppearanceSettings::Language::SimplifiedChinese)));
        QCoreApplication::installTranslator(&chinese);
        const QVariantList shown = allResultCards(officialCpuResult(), std::nullopt, std::nullopt, std::nullopt);
        QCoreApplication::removeTranslator(&chinese);
        EXPECT_EQ(shown[0].toMap()[QStringLiteral("caption")], QStringLiteral("单核：3000 · 多核：2500"));
    }
    // An invalid total names the workloads that made it so, whole; a valid one does not.
    auto failedGpu = gpuResult(0);
    failedGpu.failedWorkloadNames = {"GPU Matrix Multiply", "GPU Image Blur"};
    auto partlyFailedDisk = diskResult();
    partlyFailedDisk.failedWorkloadNames = {"Latency"};
    const QVariantList namedCards = allResultCards(std::nullopt, failedGpu, partlyFailedDisk, std::nullopt);
    ASSERT_EQ(namedCards.size(), 2);
    EXPECT_EQ(namedCards[0].toMap()[QStringLiteral("caption")],
              QStringLiteral("Failed: GPU Matrix Multiply, GPU Image Blur"));
    EXPECT_TRUE(namedCards[0].toMap()[QStringLiteral("wholeCaption")].toBool());
    // A valid total names none as "Failed:"; its reasons say why it is not official.
    EXPECT_EQ(namedCards[1].toMap()[QStringLiteral("caption")],
              QStringLiteral("Not official: the page cache could not be bypassed, the speeds include it\n"
                             "Not official: Latency failed"));
    // A kind that ended without a result keeps its place with its reason; a result
    // wins over a stale reason.
    const QVariantList failedCards = allResultCards(std::nullopt, gpuResult(120), std::nullopt, std::nullopt,
                                                    {QStringLiteral("no threads"), QStringLiteral("stale"),
                                                     QStringLiteral("The volume ran out of space"), QString()});
    ASSERT_EQ(failedCards.size(), 3);
    EXPECT_EQ(failedCards[0].toMap()[QStringLiteral("title")], QStringLiteral("CPU Score"));
    EXPECT_EQ(failedCards[0].toMap()[QStringLiteral("caption")], QStringLiteral("no threads"));
    EXPECT_EQ(failedCards[1].toMap()[QStringLiteral("score")], QStringLiteral("120"));
    const QVariantMap disk = failedCards[2].toMap();
    EXPECT_EQ(disk[QStringLiteral("title")], QStringLiteral("Disk Score"));
    EXPECT_EQ(disk[QStringLiteral("score")], QStringLiteral("Failed"));
    EXPECT_EQ(disk[QStringLiteral("color")], QStringLiteral("red"));
    EXPECT_EQ(disk[QStringLiteral("caption")], QStringLiteral("The volume ran out of space"));
    EXPECT_TRUE(disk[QStringLiteral("failed")].toBool());
    QLocale::setDefault(QLocale::system());
}

// A GPU or disk score taken beside other work, or whose neighbours nobody could
// measure, says so on its rows and on its card.
TEST(BenchmarkPresentation, GpuAndDiskScoresSayWhatSharedTheMachine) {
    auto gpu = gpuResult(120);
    // On a graphics device, so that the load is the only reason here.
    gpu.deviceType = GpuBenchmarkKit::gpuDeviceTypeGPU;
    // Both copies of the workload list are set, because the result holds the list twice and the
    // card and the rows must agree.
    gpu.breakdown.workloads[0].otherLoad = gpu.workloads[0].otherLoad = 0.34;
    QVariantMap card = allResultCards(std::nullopt, gpu, std::nullopt, std::nullopt)[0].toMap();
    EXPECT_EQ(card[QStringLiteral("caption")],
              QStringLiteral("Not official: other work used up to 34 % of the processors"));
    EXPECT_TRUE(card[QStringLiteral("wholeCaption")].toBool());
    EXPECT_EQ(gpuResultData(gpu)[QStringLiteral("workloads")].toList()[0].toMap()[QStringLiteral("note")],
              QStringLiteral("Other work used 34 % of the processors"));
    // An unmeasured load is not treated as a quiet one: the result stays not official, with a
    // reason of its own.
    gpu.breakdown.workloads[0].otherLoad = gpu.workloads[0].otherLoad = std::nullopt;
    card = allResultCards(std::nullopt, gpu, std::nullopt, std::nullopt)[0].toMap();
    EXPECT_EQ(card[QStringLiteral("caption")],
              QStringLiteral("Not official: the load of other work was not measured"));
    // A measured load of 10 % is tolerated: no caption on the card, and the row has no note key at
    // all rather than an empty note.
    gpu.breakdown.workloads[0].otherLoad = gpu.workloads[0].otherLoad = 0.1;
    card = allResultCards(std::nullopt, gpu, std::nullopt, std::nullopt)[0].toMap();
    EXPECT_TRUE(card[QStringLiteral("caption")].toString().isEmpty());
    EXPECT_FALSE(gpuResultData(gpu)[QStringLiteral("workloads")].toList()[0].toMap().contains("note"));

    // An empty load or traffic means it was not measured. Caption is the text of the card, note
    // the text of the single row; the two are worded and joined differently.
    struct Case {
        const char* what;
        std::optional<double> load, traffic;
        QString caption, note;
    };
    // Load and traffic are judged independently, and each adds its own reason. The last case has
    // both: the card puts them on two lines, while the row joins them with a middle dot.
    const Case cases[] = {
        {"quiet", 0.02, 0.05, QString(), QString()},
        {"a busy disk", 0.0, 0.62,
         QStringLiteral("Not official: other programs moved up to 62 % of the disk's data"),
         QStringLiteral("Other programs moved 62 % of the disk's data")},
        {"busy processors and an unmeasured disk", 0.5, std::nullopt,
         QStringLiteral("Not official: other work used up to 50 % of the processors\n"
                        "Not official: other programs' use of the disk was not measured"),
         QStringLiteral(
             "Other work used 50 % of the processors · Other programs' use of the disk not measured")},
    };
    for (const auto& c : cases) {
        auto disk = diskResult();
        // Clears the fixture's two standing reasons, the failed workload and the page cache, so
        // that the caption depends on the case's load and traffic alone.
        disk.failedWorkloadNames.clear();
        disk.workloads[1].fNoCacheSuccess = true;
        disk.workloads[1].otherLoad = c.load;
        disk.workloads[1].otherIo = c.traffic;
        const QVariantMap shown = allResultCards(std::nullopt, std::nullopt, disk, std::nullopt)[0].toMap();
        EXPECT_EQ(shown[QStringLiteral("caption")].toString(), c.caption) << c.what;
        const QVariantList rows = diskResultData(disk)[QStringLiteral("workloads")].toList();
        EXPECT_EQ(rows[1].toMap()[QStringLiteral("note")].toString(), c.note) << c.what;
        // The first workload keeps its measured zeros. A note must stay on the row it concerns and
        // not spread to its neighbours.
        EXPECT_FALSE(rows[0].toMap().contains("note")) << c.what;
    }
}

#if ZELKOR_HAS_AI_BENCHMARK
namespace {

// The total is 0 while the three engine scores are not, so the views have to show "Invalid" as the
// main value and still list the engines' scores.
AIBenchmarkKit::AIBenchmarkResult aiResult() {
    AIBenchmarkKit::AIBenchmarkResult r;
    r.totalScore = 0;
    r.cpuScore = 310;
    r.gpuScore = 1250;
    r.aneScore = 2980;
    AIBenchmarkKit::AIWorkloadResult w;
    w.name = "LLM Decode";
    w.score = 90;
    w.raw = 41.25;
    w.unit = "tok/s";
    w.backend = "OpenBLAS";
    w.computeUnit = "CPU";
    w.precision = "FP32";
    // The latencies are chosen for rounding to one decimal: 1234.56 becomes 1234.6, 8.04 becomes
    // 8.0 and 9.96 becomes 10.0, with the trailing zero kept.
    w.firstLatency = 1234.56;
    w.p50Latency = 8.04;
    w.p95Latency = 9.96;
    w.sampleCV = kNaN;
    w.samples = {{41.25, 0.5, 90, WorkloadStatus::success}};
    r.workloads = {w};
    r.capability.maxParamsB = 6.54;
    // The first model doesn't fit in memory, so its rate of 12.3 must give way to "OOM". The
    // second one fits, and its 23.6 is rounded to "~24 tok/s".
    r.capability.estimates = {{"Llama 70B", 70, false, 12.3}, {"Phi 3B", 3.8, true, 23.6}};
    r.timestamp = at(1e6);
    r.benchmarkVersion = "4.1";
    r.environment = environment();
    return r;
}

}  // namespace

TEST(BenchmarkRunRecords, AiRecordsCarryTheEngineSummaryAndRoundTrip) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto result = aiResult();
    const auto record = makeAIRunRecord(result);
    EXPECT_EQ(record.kind, QStringLiteral("ai"));
    EXPECT_EQ(record.summary, QStringLiteral("CPU 310 · GPU 1250 · ANE 2980"));
    EXPECT_EQ(record.score, 0);
    const auto back = readRunPayload(record.kind, record.payload);
    ASSERT_TRUE(back);
    const auto& read = std::get<AIBenchmarkKit::AIBenchmarkResult>(*back);
    EXPECT_TRUE(std::isnan(read.workloads[0].sampleCV));
    // Compared whole, including the list of estimates, which is possible because the capability
    // holds no NaN; the workload's NaN is checked separately above.
    EXPECT_EQ(read.capability, result.capability);
    EXPECT_EQ(read.timestamp, result.timestamp);
    // Strict reading must reach into nested lists: one member missing from one estimate makes the
    // whole payload unreadable, instead of being filled with a default.
    Json damaged = *parseRunPayload(record.payload);
    damaged["capability"]["estimates"][0].erase("fitsInMemory");
    const std::string text = damaged.dump();
    EXPECT_FALSE(readRunPayload(QStringLiteral("ai"), QByteArray(text.data(), static_cast<qsizetype>(text.size()))));

    const QVariantMap data = aiResultData(result);
    EXPECT_EQ(data[QStringLiteral("heroValue")], QStringLiteral("Invalid"));
    EXPECT_EQ(data[QStringLiteral("subScores")].toStringList(), (QStringList{"310", "1250", "2980"}));
    EXPECT_EQ(data[QStringLiteral("maxModelText")], QStringLiteral("6.5B parameters (fp16)"));
    const QVariantMap workload = data[QStringLiteral("workloads")].toList()[0].toMap();
    EXPECT_EQ(workload[QStringLiteral("latencies")], QStringLiteral("First/P50/P95: 1234.6/8.0/10.0 ms"));
    EXPECT_EQ(workload[QStringLiteral("detail")], QStringLiteral("OpenBLAS · CPU · FP32"));
    const QVariantList estimates = data[QStringLiteral("estimates")].toList();
    EXPECT_EQ(estimates[0].toMap()[QStringLiteral("params")], QStringLiteral("70.0B params"));
    EXPECT_EQ(estimates[0].toMap()[QStringLiteral("rate")], QStringLiteral("OOM"));
    EXPECT_FALSE(estimates[0].toMap()[QStringLiteral("fits")].toBool());
    EXPECT_EQ(estimates[1].toMap()[QStringLiteral("rate")], QStringLiteral("~24 tok/s"));
    // Memory is counted in decimal gigabytes: 17,179,869,184 bytes are 17.18 GB and read "17 GB",
    // although the same amount is 16 in binary units.
    EXPECT_EQ(memoryBasisText(17'179'869'184ULL), QStringLiteral("Based on 17 GB RAM"));
    auto seven = result;
    // A whole number still gets its decimal, so 7 reads "7.0B".
    seven.capability.maxParamsB = 7;
    EXPECT_EQ(aiEngineCard(seven)[QStringLiteral("caption")], QStringLiteral("Max Model: 7.0B params"));
    QLocale::setDefault(QLocale::system());
}
#endif

namespace {

// QList::value returns an empty QVariant when the list has no first element, so a missing card
// gives an empty caption and a failed comparison instead of an access out of range.
QString cardCaption(const QVariantList& cards) { return cards.value(0).toMap()[QStringLiteral("caption")].toString(); }

}  // namespace

// Every card of every view says why a result is not official, by the rule that decides it:
// the All view's CPU card as much as its neighbours, and the result's own meta row.
TEST(BenchmarkPresentation, EveryNotOfficialResultSaysWhyOnEveryCard) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString cpuCaption = QStringLiteral("Single: 3000 · Multi: 2500");
    // Each case starts from a fresh official CPU result and applies its change to it. The reasons
    // are listed in the order they must be shown, one text per reason.
    struct Case {
        const char* what;
        std::function<void(BenchmarkKit::BenchmarkResult&)> change;
        QStringList reasons;
    };
    const Case cases[] = {
        {"official", [](auto&) {}, {}},
        {"loads of 51 to 82 % in its record",
         [](auto& r) {
             // The two passes get different loads. One reason covers the whole result and names
             // the highest, so 0.51 and 0.82 give "up to 82 %".
             r.singleCore.workloads[0].otherLoad = 0.51;
             r.multiCore.workloads[0].otherLoad = 0.82;
         },
         {QStringLiteral("Not official: other work used up to 82 % of the processors")}},
        {"a load nobody measured", [](auto& r) { r.multiCore.workloads[0].otherLoad.reset(); },
         {QStringLiteral("Not official: the load of other work was not measured")}},
        {"a quota of two processors",
         [](auto& r) {
             // With a quota the text names what the quota is worth, here 2 processors, and not the
             // size of the machine. An affinity limit, in the next case, is worded as a share: 4
             // of 15.
             r.environment.activeProcessorCount = 2;
             r.environment.machineProcessorCount = 15;
             r.environment.processorLimit = BenchmarkKit::processorLimitQuota;
             r.environment.processorsWorth = 2;
         },
         {QStringLiteral("Not official: limited to 2 processors by its control group")}},
        {"taskset to four of fifteen",
         [](auto& r) {
             r.environment.activeProcessorCount = 4;
             r.environment.machineProcessorCount = 15;
             r.environment.processorLimit = BenchmarkKit::processorLimitAffinity;
             r.environment.processorsWorth = 4;
         },
         {QStringLiteral("Not official: 4 of 15 processors")}},
        {"hot, unsteady and failed",
         [](auto& r) {
             // Three faults at once pin the order: heat, failed workloads, unsteady samples. The
             // heat is read from the environment's thermal state, and a NaN variation counts as
             // over the limit because steadiness was not shown.
             r.environment.thermalState = "serious";
             r.multiCore.workloads[0].sampleCV = kNaN;
             r.failedWorkloadNames = {"Hash"};
         },
         {QStringLiteral("Not official: the machine was hot (thermal state serious)"),
          QStringLiteral("Not official: Hash failed"),
          QStringLiteral("Not official: the samples of Hash varied by more than 5 %")}},
    };
    for (const Case& c : cases) {
        auto result = officialCpuResult();
        c.change(result);
        EXPECT_EQ(notOfficialReasons(result), c.reasons) << c.what;
        // The invariant behind this test: the reason list is empty exactly when isOfficial() is
        // true. A new rule added to one side without the other breaks it, leaving a result marked
        // down without explanation or one that explains a fault it doesn't have.
        EXPECT_EQ(notOfficialReasons(result).isEmpty(), result.isOfficial()) << c.what;
        const QString caption = cardCaption(allResultCards(result, std::nullopt, std::nullopt, std::nullopt));
        // The card's caption is the line with both totals followed by one line per reason; for an
        // official result the totals stand alone.
        EXPECT_EQ(caption, (QStringList{cpuCaption} + c.reasons).join(QLatin1Char('\n'))) << c.what;
        const QVariantMap meta = cpuResultData(result)[QStringLiteral("meta")].toMap();
        EXPECT_EQ(meta[QStringLiteral("reasons")].toString(), c.reasons.join(QLatin1Char('\n'))) << c.what;
        EXPECT_EQ(meta[QStringLiteral("official")].toBool(), c.reasons.isEmpty()) << c.what;
    }

    // The meta row and the comparison name the processors the run had.
    auto held = officialCpuResult();
    held.environment.activeProcessorCount = 4;
    held.environment.machineProcessorCount = 15;
    held.environment.processorLimit = BenchmarkKit::processorLimitAffinity;
    held.environment.machineModel = "Workstation 7";
    const QVariantMap meta = cpuResultData(held)[QStringLiteral("meta")].toMap();
    // The machine the record names, not the one showing it.
    EXPECT_EQ(meta[QStringLiteral("model")].toString(), QStringLiteral("Workstation 7 · 4 of 15 processors"));
    EXPECT_EQ(cpuResultData(officialCpuResult())[QStringLiteral("meta")].toMap()[QStringLiteral("model")],
              QStringLiteral("Unknown machine"));
    EXPECT_EQ(meta[QStringLiteral("processors")].toInt(), 4);
    EXPECT_EQ(meta[QStringLiteral("processorLimit")].toString(), QStringLiteral("4 of 15 processors"));
    held.environment.processorLimit = BenchmarkKit::processorLimitQuota;
    // A quota may be worth a fraction of a processor, and the text keeps it: 1.5, not 1 or 2.
    held.environment.processorsWorth = 1.5;
    EXPECT_EQ(processorLimitText(held.environment), QStringLiteral("limited to 1.5 processors by its control group"));
    held.environment.processorLimit = BenchmarkKit::processorLimitCpuset;
    // For a cpuset the count comes from processorsWorth: the text says 6 of 15 although
    // activeProcessorCount is still 4.
    held.environment.processorsWorth = 6;
    EXPECT_EQ(processorLimitText(held.environment),
              QStringLiteral("6 of 15 processors of its control group's set"));
    EXPECT_TRUE(processorLimitText(officialCpuResult().environment).isEmpty());

    // The other kinds follow the same rule: no reason exactly when official.
    auto gpu = gpuResult(120);
    EXPECT_EQ(notOfficialReasons(gpu),
              QStringList{QStringLiteral("Not official: it ran on a processor, not a graphics processor")});
    // Changing the device type alone makes the GPU result official, which proves that the fixture
    // has no second reason hidden behind the first.
    gpu.deviceType = GpuBenchmarkKit::gpuDeviceTypeGPU;
    EXPECT_TRUE(gpu.isOfficial());
    EXPECT_TRUE(notOfficialReasons(gpu).isEmpty());
    gpu.environment.lowPowerMode = true;
    EXPECT_EQ(notOfficialReasons(gpu), QStringList{QStringLiteral("Not official: power saving was on")});
    EXPECT_EQ(cardCaption(allResultCards(std::nullopt, gpu, std::nullopt, std::nullopt)),
              QStringLiteral("Not official: power saving was on"));
    auto disk = diskResult();
    EXPECT_EQ(notOfficialReasons(disk),
              (QStringList{QStringLiteral("Not official: the page cache could not be bypassed, the speeds include it"),
                           QStringLiteral("Not official: Latency failed")}));
    // With both standing reasons undone, the disk result has to be official; its quiet loads were
    // measured as zero.
    disk.failedWorkloadNames.clear();
    disk.workloads[1].fNoCacheSuccess = true;
    EXPECT_TRUE(disk.isOfficial());
    EXPECT_TRUE(notOfficialReasons(disk).isEmpty());
#if ZELKOR_HAS_AI_BENCHMARK
    auto ai = aiResult();
    // The fixture's total of 0 would be invalid, so a positive one is set to leave the load as the
    // reason under test. The caption puts the model size first and the reasons below it.
    ai.totalScore = 400;
    ai.workloads[0].otherLoad = 0.3;
    EXPECT_EQ(aiEngineCard(ai)[QStringLiteral("caption")],
              QStringLiteral("Max Model: 6.5B params\nNot official: other work used up to 30 % of the processors"));
    // The workload's sampleCV is still NaN here, and the AI result is expected to be official all
    // the same, unlike a CPU result with such a variation.
    ai.workloads[0].otherLoad = 0.0;
    EXPECT_TRUE(ai.isOfficial());
    EXPECT_TRUE(notOfficialReasons(ai).isEmpty());
    // Its memory basis is the record's, not the memory of the machine showing it.
    ai.environment.physicalMemory = 64'000'000'000ULL;
    EXPECT_EQ(aiResultData(ai)[QStringLiteral("memoryText")], QStringLiteral("Based on 64 GB RAM"));
#endif
    QLocale::setDefault(QLocale::system());
}
