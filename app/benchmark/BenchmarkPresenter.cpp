/*
 * Turns benchmark results into the maps, lists and texts that the result views and summary cards
 * draw. resultDataOf picks a builder by the type of the payload, and the builders share helpers
 * for the meta row, the main score and the workloads, so a key means the same across kinds. Why a
 * result is not official is worked out by the notOfficialReasons overloads, and the detail view
 * and the cards both take their wording from there. Nothing is kept between calls; the output
 * depends on the arguments, the translations and the locale.
 */
#include "BenchmarkPresenter.hpp"

#include "DeviceIdentity.hpp"
#include "InterfaceFormat.hpp"
#include "RunTimeText.hpp"

#include <QCoreApplication>
#include <QLocale>

#include <map>
#include <memory>

#include <algorithm>
#include <cmath>

namespace ZelkorPro {

using BenchmarkKit::BenchmarkBreakdown;
using BenchmarkKit::BenchmarkResult;
using DiskBenchmarkKit::DiskBenchmarkResult;
using GpuBenchmarkKit::GPUBenchmarkResult;

namespace {

QString uiText(const char* text) { return QCoreApplication::translate("BenchmarkView", text); }
QString fromStd(const std::string& text) { return QString::fromStdString(text); }

/// The meta row of a result: the machine it ran on and with what, its time, whether it
/// is official and, when it is not, why.
template <class Result>
QVariantMap metaOf(const Result& result) {
    // The machine the record was made on; a record from before machines were named in it
    // cannot tell, and says so rather than naming the machine showing it.
    QString model = result.environment.machineModel.empty() ? uiText("Unknown machine")
                                                            : fromStd(result.environment.machineModel);
    const QString processors = processorLimitText(result.environment);
    // The limit is part of the shown model text, so a score from 4 of 8 processors does not read
    // as one of the whole machine.
    if (!processors.isEmpty()) model += QStringLiteral(" · ") + processors;
    // "model" is text for display and may hold the placeholder or the processor limit, while
    // "machine" is the recorded name and stays empty when none was recorded. The reasons are
    // joined with line breaks, one to a line.
    return {{"model", model},
            {"date", benchmarkDateText(qDateTimeFrom(result.timestamp))},
            {"official", result.isOfficial()},
            {"reasons", notOfficialReasons(result).join(QLatin1Char('\n'))},
            {"processors", static_cast<int>(result.environment.activeProcessorCount)},
            {"processorLimit", processors},
            {"machine", fromStd(result.environment.machineModel)},
            {"version", fromStd(result.benchmarkVersion)}};
}

QVariantList barsData(const std::vector<std::pair<QString, qint64>>& scores) {
    QVariantList list;
    // The order and any zero scores are passed through from categoryBars; this step only turns its
    // entries into maps for QML.
    for (const CategoryBar& bar : categoryBars(scores)) {
        list.append(QVariantMap{{"label", bar.label}, {"value", QString::number(bar.score)}, {"fraction", bar.fraction}});
    }
    return list;
}

// Works for the workload type of each kind, provided it has name, raw, unit, sampleCV and score.
// Callers add their own keys to the returned map.
template <class Workload>
QVariantMap workloadData(const Workload& w) {
    return {{"name", fromStd(w.name)},
            {"rawText", rawValueText(w.raw, fromStd(w.unit))},
            {"badge", sampleBadgeText(w.sampleCV)},
            {"unstable", sampleBadgeUnstable(w.sampleCV)},
            {"score", QString::number(w.score)}};
}

// Takes a share and gives a whole number without the sign, because the translated texts bring
// their own: 0.126 becomes "13".
QString percentText(double share) {
    return QString::asprintf("%.0f", share * 100);
}

/// What a row's score cannot say by itself: how much other work ran beside it on the
/// processors and, for the disk, on the same disk, or that nobody could tell.
QStringList loadNotes(const std::optional<double>& load) {
    const QString note = loadNote(load);
    return note.isEmpty() ? QStringList{} : QStringList{note};
}

QStringList trafficNotes(const std::optional<double>& share) {
    // No value means that the traffic was not measured, which is told to the reader, while a
    // measured share up to the limit yields no note.
    if (!share) return {uiText("Other programs' use of the disk not measured")};
    if (*share > DiskBenchmarkKit::officialOtherIoLimit)
        return {uiText("Other programs moved %1 % of the disk's data").arg(percentText(*share))};
    return {};
}

template <class List>
QVariantList workloadsData(const List& workloads) {
    QVariantList list;
    for (const auto& w : workloads) {
        QVariantMap entry = workloadData(w);
        QStringList notes = loadNotes(w.otherLoad);
        // Decided at compile time: only a workload type with an otherIo member gets traffic notes,
        // so one template serves disk workloads and the others.
        if constexpr (requires { w.otherIo; }) notes += trafficNotes(w.otherIo);
        // The key is left out when there is nothing to say, so its presence alone means that a
        // note exists.
        if (!notes.isEmpty()) entry[QStringLiteral("note")] = notes.join(QStringLiteral(" · "));
        list.append(entry);
    }
    return list;
}

/// The card's reason a result that shared the machine is not official; empty when it
/// did not.
QStringList notOfficialForLoad(const std::optional<double>& load) {
    // Uses the same limit as loadNote, so a row and the card do not contradict each other. The
    // wording says "up to" because callers pass the highest load among the workloads.
    if (!load) return {uiText("Not official: the load of other work was not measured")};
    if (*load > BenchmarkKit::officialLoadLimit)
        return {uiText("Not official: other work used up to %1 % of the processors").arg(percentText(*load))};
    return {};
}

QStringList notOfficialForTraffic(const std::optional<double>& share) {
    if (!share) return {uiText("Not official: other programs' use of the disk was not measured")};
    if (*share > DiskBenchmarkKit::officialOtherIoLimit)
        return {uiText("Not official: other programs moved up to %1 % of the disk's data")
                    .arg(percentText(*share))};
    return {};
}

// Keeps the three score keys in step: the formatted text, a flag set below 1, where that text is
// Invalid, and the plain number for calculation.
void setHero(QVariantMap& data, qint64 score) {
    data[QStringLiteral("heroValue")] = benchmarkScoreText(score);
    data[QStringLiteral("heroInvalid")] = score < 1;
    data[QStringLiteral("myScore")] = score;
}

// Builds one tab of the CPU view. The flag chooses the texts and the metric name only; the figures
// come from the breakdown, so both arguments must belong to the same mode.
QVariantMap cpuTab(const BenchmarkBreakdown& breakdown, bool multi) {
    const QString name = multi ? uiText("Multi-Core") : uiText("Single-Core");
    QVariantMap tab{{"name", name},
                    {"unit", uiText("%1 Score").arg(name)},
                    {"testsTitle", multi ? uiText("Multi-Core Tests") : uiText("Single-Core Tests")},
                    {"comparisonTitle", multi ? uiText("Multi-Core Comparison") : uiText("Single-Core Comparison")},
                    {"metric", multi ? QStringLiteral("multi_core") : QStringLiteral("single_core")}};
    setHero(tab, breakdown.totalScore);
    std::vector<std::pair<QString, qint64>> scores;
    // Walks the fixed category list, not the map, so that the bars keep one order. A category
    // without a score is left out instead of being shown as 0.
    for (auto category : BenchmarkKit::allWorkloadCategories) {
        const auto found = breakdown.perCategory.find(category);
        if (found != breakdown.perCategory.end()) {
            scores.emplace_back(RunTimeText::fixed(BenchmarkKit::workloadCategoryText(category)),
                                found->second);
        }
    }
    tab[QStringLiteral("categories")] = barsData(scores);
    QVariantList tiles;
    const auto tile = [&](BenchmarkKit::WorkloadCategory category, const QString& label, const char* icon,
                          const char* color) {
        const auto found = breakdown.perCategory.find(category);
        // A tile appears only for a positive score, so a result without that category, or with a
        // failed one, shows no empty tile.
        if (found == breakdown.perCategory.end() || found->second <= 0) return;
        tiles.append(QVariantMap{{"label", label},
                                 {"value", QLocale().toString(static_cast<qlonglong>(found->second))},
                                 {"icon", QString::fromLatin1(icon)},
                                 {"color", QString::fromLatin1(color)}});
    };
    tile(BenchmarkKit::WorkloadCategory::media, uiText("Media Engine"), "waveform", "green");
    tile(BenchmarkKit::WorkloadCategory::systemLibrary, uiText("System Accelerator"), "gearshape.2", "orange");
    tab[QStringLiteral("tiles")] = tiles;
    tab[QStringLiteral("workloads")] = workloadsData(breakdown.workloads);
    return tab;
}

}  // namespace

QString loadNote(const std::optional<double>& load) {
    // An unmeasured load gets a note of its own, since silence would read as an idle machine.
    if (!load) return uiText("Load of other work not measured");
    if (*load > BenchmarkKit::officialLoadLimit)
        return uiText("Other work used %1 % of the processors").arg(percentText(*load));
    return {};
}

// Gives an empty text when the run had the whole machine, which callers use as the sign for no
// limit.
QString processorLimitText(const BenchmarkKit::BenchmarkEnvironment& environment) {
    if (!environment.limitedBelowMachine()) return {};
    const double worth = environment.runProcessors();
    // A quota can be worth a fraction of a processor. 3.97 lies within 0.05 of a whole number and
    // reads "4", while 2.5 reads "2.5"; without this test a plain 4 would read "4.0".
    const QString run = std::abs(worth - std::round(worth)) < 0.05
                            ? QString::number(static_cast<qlonglong>(std::llround(worth)))
                            : QString::asprintf("%.1f", worth);
    // A quota is not a choice among the machine's processors, and an unknown machine count cannot
    // be named, so both cases give the run's worth alone.
    if (environment.processorLimit == BenchmarkKit::processorLimitQuota || environment.machineProcessorCount <= 0)
        return uiText("limited to %1 processors by its control group").arg(run);
    const QString machine = QString::number(environment.machineProcessorCount);
    if (environment.processorLimit == BenchmarkKit::processorLimitCpuset)
        return uiText("%1 of %2 processors of its control group's set").arg(run, machine);
    return uiText("%1 of %2 processors").arg(run, machine);
}

namespace {

/// The reasons every kind shares: the machine the run had, and how it was measured.
QStringList environmentReasons(const BenchmarkKit::BenchmarkEnvironment& environment) {
    // The reasons are collected, not returned at the first hit, so a run on battery saving and a
    // hot machine shows both.
    QStringList reasons;
    if (environment.limitedBelowMachine())
        reasons.append(uiText("Not official: %1").arg(processorLimitText(environment)));
    if (environment.isDebug) reasons.append(uiText("Not official: measured by a debug build"));
    if (environment.lowPowerMode) reasons.append(uiText("Not official: power saving was on"));
    if (environment.thermalState == "serious" || environment.thermalState == "critical")
        reasons.append(uiText("Not official: the machine was hot (thermal state %1)")
                           .arg(fromStd(environment.thermalState)));
    return reasons;
}

QStringList failedReasons(const std::vector<std::string>& names) {
    // No names give no line, which lets the callers join the parts without testing each one.
    if (names.empty()) return {};
    QStringList shown;
    for (const std::string& name : names) shown.append(fromStd(name));
    return {uiText("Not official: %1 failed").arg(shown.join(QStringLiteral(", ")))};
}

// Adds each name once. The CPU overload calls this for the single-core and the multi-core
// workloads with the same list, so a workload unsteady in both is named a single time.
template <class List>
void collectUnsteady(const List& workloads, QStringList& names) {
    for (const auto& w : workloads)
        // Written as "not at most" so that a NaN coefficient is unsteady, as the results judge it.
        if (!(w.sampleCV <= BenchmarkKit::officialSampleCVLimit) && !names.contains(fromStd(w.name)))
            names.append(fromStd(w.name));
}

QStringList unsteadyReasons(const QStringList& names) {
    if (names.isEmpty()) return {};
    // The 5 % is part of the translated text and separate from the limit that collectUnsteady
    // tests, so a change to one needs a change to the other.
    return {uiText("Not official: the samples of %1 varied by more than 5 %").arg(names.join(QStringLiteral(", ")))};
}

}  // namespace

// The order of the parts is the order on screen: machine and build first, then failed workloads,
// unsteady samples and foreign load.
QStringList notOfficialReasons(const BenchmarkResult& result) {
    QStringList unsteady;
    collectUnsteady(result.singleCore.workloads, unsteady);
    collectUnsteady(result.multiCore.workloads, unsteady);
    return environmentReasons(result.environment) + failedReasons(result.failedWorkloadNames) +
           unsteadyReasons(unsteady) + notOfficialForLoad(result.highestOtherLoad());
}

QStringList notOfficialReasons(const GPUBenchmarkResult& result) {
    QStringList reasons = environmentReasons(result.environment);
    // A processor posing as the compute device is named as such; other types, including an unknown
    // one, get the general sentence.
    if (!result.ranOnGPU())
        reasons.append(result.deviceType == GpuBenchmarkKit::gpuDeviceTypeCPU
                           ? uiText("Not official: it ran on a processor, not a graphics processor")
                           : uiText("Not official: it did not run on a graphics processor"));
    QStringList unsteady;
    collectUnsteady(result.breakdown.workloads, unsteady);
    return reasons + failedReasons(result.failedWorkloadNames) + unsteadyReasons(unsteady) +
           notOfficialForLoad(result.highestOtherLoad());
}

QStringList notOfficialReasons(const DiskBenchmarkResult& result) {
    QStringList reasons = environmentReasons(result.environment);
    // Cached reads measure memory as well as the disk, which is why the text says that the speeds
    // include the cache.
    if (!result.bypassedCache())
        reasons.append(uiText("Not official: the page cache could not be bypassed, the speeds include it"));
    return reasons + failedReasons(result.failedWorkloadNames) + notOfficialForLoad(result.highestOtherLoad()) +
           notOfficialForTraffic(result.highestOtherIo());
}

QString benchmarkScoreText(qint64 score) {
    // Scores below 1 count as failed and read Invalid. Valid ones get the locale's digit grouping,
    // such as 1,200 in English.
    return score >= 1 ? QLocale().toString(static_cast<qlonglong>(score)) : QStringLiteral("Invalid");
}

QString sampleBadgeText(double coefficient) {
    // Written as a negation so that NaN is caught together with 0 and negative values and gives no
    // badge. 0.034 becomes "CV 3.4%".
    if (!(coefficient > 0)) return {};
    if (std::isinf(coefficient)) return QStringLiteral("CV inf%");
    return QString::asprintf("CV %.1f%%", coefficient * 100);
}

// NaN compares false and so is not flagged, in step with sampleBadgeText, which gives it no badge.
bool sampleBadgeUnstable(double coefficient) { return coefficient > 0.05; }

QString rawValueText(double raw, const QString& unit) {
    // NaN and the infinities are spelled out before formatting, so their text is fixed. A finite
    // 12.34 with the unit MB/s becomes "12.3 MB/s".
    if (std::isnan(raw)) return QStringLiteral("nan ") + unit;
    if (std::isinf(raw)) return (raw > 0 ? QStringLiteral("inf ") : QStringLiteral("-inf ")) + unit;
    return QString::asprintf("%.1f ", raw) + unit;
}

QString benchmarkDateText(const QDateTime& when) {
    // The shared formatter takes a system_clock time, so the date is carried over as milliseconds
    // since the epoch, which names the same instant in any time zone.
    const std::chrono::system_clock::time_point point{std::chrono::milliseconds(when.toMSecsSinceEpoch())};
    return QString::fromStdString(shortDateTimeText(point, interfaceLocaleName()));
}

// Scales scores against the largest one and keeps their order: 2000, 500, 10 and 0 give 1.0, 0.25,
// 0.02 and 0.0.
std::vector<CategoryBar> categoryBars(const std::vector<std::pair<QString, qint64>>& scores) {
    qint64 largest = 0;
    for (const auto& [label, score] : scores) largest = std::max(largest, score);
    // Keeps the divisor at 1 or more, so a list without valid scores does not divide by zero.
    const double scale = largest > 1 ? static_cast<double>(largest) : 1.0;
    std::vector<CategoryBar> bars;
    for (const auto& [label, score] : scores) {
        // A valid score is raised to at least 0.02 to leave a visible sliver, while an invalid one
        // gets exactly 0 and so can be told apart from a very small one.
        const double fraction = score < 1 ? 0.0 : std::max(static_cast<double>(score) / scale, 0.02);
        bars.push_back({label, score, fraction});
    }
    return bars;
}

QVariantMap cpuResultData(const BenchmarkResult& result) {
    // The main score and its comparison keys sit inside the two tabs, single-core first, and not
    // at the top level as in the GPU and disk maps.
    return {{"kind", QStringLiteral("cpu")},
            {"title", uiText("CPU Results")},
            {"meta", metaOf(result)},
            {"version", fromStd(result.benchmarkVersion)},
            {"caption", QStringLiteral("Single: %1 · Multi: %2")
                            .arg(result.singleCore.totalScore)
                            .arg(result.multiCore.totalScore)},
            {"tabs", QVariantList{cpuTab(result.singleCore, false), cpuTab(result.multiCore, true)}}};
}

// States what kind of device did the work, since OpenCL may also run on a processor. A type other
// than the two known ones is shown as recorded, and an empty one is called unknown.
QString gpuDeviceText(const GPUBenchmarkResult& result) {
    const QString name = result.deviceName.empty() ? uiText("Unknown device") : fromStd(result.deviceName);
    if (result.deviceType == GpuBenchmarkKit::gpuDeviceTypeGPU) return uiText("%1 · graphics processor").arg(name);
    if (result.deviceType == GpuBenchmarkKit::gpuDeviceTypeCPU)
        return uiText("%1 · processor (OpenCL on the CPU), not a GPU").arg(name);
    if (result.deviceType.empty()) return uiText("%1 · kind unknown").arg(name);
    return uiText("%1 · %2 device").arg(name, fromStd(result.deviceType));
}

QVariantMap gpuResultData(const GPUBenchmarkResult& result) {
    QVariantMap data{{"kind", QStringLiteral("gpu")},
                     {"title", uiText("GPU Results")},
                     {"meta", metaOf(result)},
                     {"version", fromStd(result.benchmarkVersion)},
                     {"scoreTitle", uiText("GPU Score")},
                     {"scoreIcon", QStringLiteral("square.on.square")},
                     {"unit", uiText("GPU Score")},
                     {"caption", uiText("Compute · Image Processing · Simulation · Rendering")},
                     {"comparisonTitle", uiText("GPU Comparison")},
                     {"metric", QStringLiteral("gpu_score")},
                     {"testsTitle", uiText("GPU Tests")},
                     {"device", gpuDeviceText(result)},
                     {"deviceIsGPU", result.ranOnGPU()},
                     {"workloads", workloadsData(result.workloads)}};
    // Fills the score keys at the top level, which the CPU map leaves to its tabs.
    setHero(data, result.totalScore);
    std::vector<std::pair<QString, qint64>> scores;
    // As on the CPU tabs, the fixed list sets the order of the bars and a missing category is
    // skipped.
    for (auto category : GpuBenchmarkKit::allGPUWorkloadCategories) {
        const auto found = result.breakdown.perCategory.find(category);
        if (found != result.breakdown.perCategory.end()) {
            scores.emplace_back(RunTimeText::fixed(GpuBenchmarkKit::gpuWorkloadCategoryText(category)),
                                found->second);
        }
    }
    data[QStringLiteral("categories")] = barsData(scores);
    return data;
}

QVariantMap diskResultData(const DiskBenchmarkResult& result) {
    QVariantMap data{{"kind", QStringLiteral("disk")},
                     {"title", uiText("Disk Results")},
                     {"meta", metaOf(result)},
                     {"version", fromStd(result.benchmarkVersion)},
                     {"scoreTitle", uiText("Disk Score")},
                     {"scoreIcon", QStringLiteral("internaldrive")},
                     {"unit", uiText("Disk Score")},
                     {"caption", uiText("Seq R/W · Random IOPS · Concurrent · Latency")},
                     {"comparisonTitle", uiText("Disk Comparison")},
                     {"metric", QStringLiteral("disk_score")},
                     {"testsTitle", uiText("Disk Tests")},
                     {"workloads", workloadsData(result.workloads)}};
    // Which folder the files were in, in the device's line; a stand-in for System
    // Default stands out.
    QStringList device;
    if (!result.testFolder.empty()) device.append(diskFolderText(result));
    // Added as a second line under the folder, so the warning also appears when the folder itself
    // is not recorded.
    if (!result.bypassedCache())
        device.append(uiText("The page cache could not be bypassed: the speeds include it, not official"));
    // With neither a folder nor a warning, both device keys are left out.
    if (!device.isEmpty()) {
        data[QStringLiteral("device")] = device.join(QLatin1Char('\n'));
        // The disk result shares this key with the GPU result, where false marks a device line
        // that needs attention. Here it is false when another folder stood in for the default or
        // when the page cache took part.
        data[QStringLiteral("deviceIsGPU")] = result.fallbackFrom.empty() && result.bypassedCache();
    }
    setHero(data, result.totalScore);
    return data;
}

QString diskFolderText(const DiskBenchmarkResult& result) {
    // An empty fallbackFrom means that no other folder had to stand in; otherwise it holds the
    // default that could not be written, and both paths are named.
    if (result.fallbackFrom.empty()) return uiText("Tested in %1").arg(fromStd(result.testFolder));
    return uiText("Tested in %1: System Default (%2) cannot be written")
        .arg(fromStd(result.testFolder), fromStd(result.fallbackFrom));
}

namespace {

QVariantMap engineCard(const char* icon, const char* color, const QString& title, qint64 score, const QString& caption,
                       const std::vector<std::string>& failedWorkloads = {}) {
    // A score of 0 or less turns "color" red, while "iconColor" keeps the colour of the kind so
    // that the card stays recognisable.
    QVariantMap card{{"icon", QString::fromLatin1(icon)},
                     {"color", score > 0 ? QString::fromLatin1(color) : QStringLiteral("red")},
                     {"iconColor", QString::fromLatin1(color)},
                     {"title", title},
                     {"score", benchmarkScoreText(score)},
                     {"caption", caption}};
    // An invalid total says which workloads made it so, in full, under the caption.
    if (score <= 0 && !failedWorkloads.empty()) {
        QStringList names;
        for (const std::string& name : failedWorkloads) names.append(QString::fromStdString(name));
        const QString line = uiText("Failed: %1").arg(names.join(QStringLiteral(", ")));
        // The names go below an existing caption: "Tested in X" with the failures A and B becomes
        // that line followed by "Failed: A, B". Without a caption the line stands alone.
        card.insert(QStringLiteral("caption"), caption.isEmpty() ? line : caption + QLatin1Char('\n') + line);
        card.insert(QStringLiteral("wholeCaption"), true);
    }
    return card;
}

/// A valid score that is not official carries its reasons under its caption, whole.
QVariantMap cardWithReasons(QVariantMap card, qint64 score, const QStringList& reasons) {
    // An invalid score is left to engineCard, which has already named the failed workloads, so the
    // two additions do not meet on one card.
    if (score <= 0 || reasons.isEmpty()) return card;
    const QString caption = card.value(QStringLiteral("caption")).toString();
    // The old caption stays as the first line, and an empty one is dropped so that the card does
    // not start with a blank line. A caption with two reasons gives three lines.
    card.insert(QStringLiteral("caption"),
                (caption.isEmpty() ? reasons : QStringList{caption} + reasons).join(QLatin1Char('\n')));
    card.insert(QStringLiteral("wholeCaption"), true);
    return card;
}

}  // namespace

// Puts the cards in the fixed order CPU, GPU, disk, AI. A kind with a result gets its score card,
// a kind with only a failure reason gets a failed card, and a kind with neither, such as one that
// was not run, is left out.
QVariantList allResultCards(const std::optional<BenchmarkResult>& cpu, const std::optional<GPUBenchmarkResult>& gpu,
                            const std::optional<DiskBenchmarkResult>& disk, const std::optional<QVariantMap>& aiCard,
                            const std::array<QString, 4>& failures) {
    QVariantList cards;
    const auto failed = [&](BenchmarkType kind, const char* icon, const char* color, const char* title) {
        // The enumerator's value is the index into the failures, so the array has to follow the
        // order of BenchmarkType and the values have to stay within 0 to 3.
        const QString& reason = failures[static_cast<std::size_t>(kind)];
        if (reason.isEmpty()) return;
        // The score 0 makes engineCard choose red; the "Invalid" it writes is then replaced by
        // "Failed", because inserting into the map overwrites an existing key.
        QVariantMap card = engineCard(icon, color, uiText(title), 0, reason);
        card.insert(QStringLiteral("score"), uiText("Failed"));
        card.insert(QStringLiteral("failed"), true);
        card.insert(QStringLiteral("wholeCaption"), true);
        cards.append(card);
    };
    // A score that is not official says why on its card, by the same rule as its view.
    const auto withReasons = [](QVariantMap card, qint64 score, const QStringList& reasons) {
        return cardWithReasons(std::move(card), score, reasons);
    };
    if (cpu) {
        // The card shows the better of the two modes: 1200 single and 6400 multi give 6400, and
        // the caption names both.
        const qint64 score = std::max(cpu->singleCore.totalScore, cpu->multiCore.totalScore);
        cards.append(withReasons(engineCard("cpu", "blue", uiText("CPU Score"), score,
                                            uiText("Single: %1 · Multi: %2")
                                                .arg(cpu->singleCore.totalScore)
                                                .arg(cpu->multiCore.totalScore)),
                                 score, notOfficialReasons(*cpu)));
    } else {
        failed(BenchmarkType::cpu, "cpu", "blue", QT_TRANSLATE_NOOP("BenchmarkView", "CPU Score"));
    }
    if (gpu) {
        cards.append(withReasons(engineCard("square.on.square", "orange", uiText("GPU Score"),
                                            gpu->totalScore, QString(), gpu->failedWorkloadNames),
                                 gpu->totalScore, notOfficialReasons(*gpu)));
    } else {
        failed(BenchmarkType::gpu, "square.on.square", "orange", QT_TRANSLATE_NOOP("BenchmarkView", "GPU Score"));
    }
    if (disk) {
        // The folder is mentioned only when another one stood in for the default; an ordinary run
        // has an empty caption.
        cards.append(withReasons(
            engineCard("internaldrive", "teal", uiText("Disk Score"), disk->totalScore,
                       disk->fallbackFrom.empty() ? QString() : diskFolderText(*disk),
                       disk->failedWorkloadNames),
            disk->totalScore, notOfficialReasons(*disk)));
    } else {
        failed(BenchmarkType::disk, "internaldrive", "teal", QT_TRANSLATE_NOOP("BenchmarkView", "Disk Score"));
    }
    if (aiCard) {
        // The AI card comes in ready-made, so this function builds the same whether or not the AI
        // benchmark is compiled in.
        cards.append(*aiCard);
    } else {
        failed(BenchmarkType::ai, "sparkles", "purple", QT_TRANSLATE_NOOP("BenchmarkView", "AI Score"));
    }
    return cards;
}

QString memoryBasisText(std::uint64_t bytes) {
    // Gigabytes are decimal here and rounded to whole numbers: 17,179,869,184 bytes, which is 16
    // GiB, reads as 17 GB.
    return uiText("Based on %1 GB RAM").arg(QString::asprintf("%.0f", static_cast<double>(bytes) / 1e9));
}

#if ZELKOR_HAS_AI_BENCHMARK
namespace {

// The two known reasons are identifiers and get a readable, translated sentence. Other reasons are
// passed on unchanged, so nothing that was recorded is hidden.
QString aiFailureReasonText(const std::string& reason) {
    if (reason == AIBenchmarkKit::noComputeDeviceReason)
        return uiText("no OpenCL device, nothing was measured");
    if (reason == AIBenchmarkKit::modelLoadFailedReason) return uiText("the network could not be loaded");
    return fromStd(reason);
}

/// What a workload's score cannot say by itself: why it failed, that its takes never
/// agreed, that other work shared the processors with it. Empty when none applies.
QString aiWorkloadNote(const AIBenchmarkKit::AIWorkloadResult& w) {
    QStringList notes;
    if (w.score == 0 && !w.failureReason.empty())
        notes.append(uiText("Failed: %1").arg(aiFailureReasonText(w.failureReason)));
    // Takes that disagree outrank samples that vary: the second test runs only when the first
    // fails, so a row carries at most one "Unsteady" remark. A spread of 0.12 above the limit
    // reads "takes 12 % apart".
    if (w.takeSpread > AIBenchmarkKit::takeAgreement)
        notes.append(uiText("Unsteady: takes %1 % apart").arg(percentText(w.takeSpread)));
    else if (w.sampleCV > AIBenchmarkKit::takeAgreement)
        notes.append(uiText("Unsteady: samples vary by %1 %").arg(percentText(w.sampleCV)));
    notes += loadNotes(w.otherLoad);
    return notes.join(QStringLiteral(" · "));
}

}  // namespace

QStringList notOfficialReasons(const AIBenchmarkKit::AIBenchmarkResult& result) {
    QStringList reasons = environmentReasons(result.environment);
    // One workload on a processor device is enough, since the total mixes the scores of all
    // workloads.
    if (std::any_of(result.workloads.begin(), result.workloads.end(), AIBenchmarkKit::ranOnProcessorDevice))
        reasons.append(uiText("Not official: its GPU workloads ran on a processor, not a graphics processor"));
    return reasons + failedReasons(result.failedWorkloadNames) + notOfficialForLoad(result.highestOtherLoad());
}

QVariantMap aiResultData(const AIBenchmarkKit::AIBenchmarkResult& result) {
    // The sub-scores form a plain list without names, so their order of cpuScore, gpuScore and
    // aneScore must match the way the view reads them.
    QVariantMap data{{"kind", QStringLiteral("ai")},
                     {"title", uiText("AI Results")},
                     {"meta", metaOf(result)},
                     {"version", fromStd(result.benchmarkVersion)},
                     {"scoreTitle", uiText("AI Score")},
                     {"scoreIcon", QStringLiteral("sparkles")},
                     {"unit", uiText("AI Score")},
                     {"caption", QString()},
                     {"subScores", QStringList{QString::number(result.cpuScore), QString::number(result.gpuScore),
                                               QString::number(result.aneScore)}},
                     {"comparisonTitle", uiText("AI Comparison")},
                     {"metric", QStringLiteral("ai_score")},
                     {"testsTitle", uiText("AI Workloads")},
                     // The estimate was made for the memory of the machine that ran it.
                     {"memoryText", memoryBasisText(result.environment.physicalMemory)},
                     {"maxModelText", uiText("%1B parameters (fp16)")
                                          .arg(QString::asprintf("%.1f", result.capability.maxParamsB))}};
    setHero(data, result.totalScore);
    QVariantList workloads;
    for (const auto& w : result.workloads) {
        // The entries are built here and not by workloadsData because they carry a detail line and
        // latencies, and their note also covers failures and unsteady takes.
        QVariantMap entry = workloadData(w);
        entry[QStringLiteral("detail")] =
            QStringLiteral("%1 · %2 · %3").arg(fromStd(w.backend), fromStd(w.computeUnit), fromStd(w.precision));
        entry[QStringLiteral("latencies")] = uiText("First/P50/P95: %1/%2/%3 ms")
                                                 .arg(QString::asprintf("%.1f", w.firstLatency),
                                                      QString::asprintf("%.1f", w.p50Latency),
                                                      QString::asprintf("%.1f", w.p95Latency));
        const QString note = aiWorkloadNote(w);
        // As in workloadsData, the key exists only when there is something to say.
        if (!note.isEmpty()) entry[QStringLiteral("note")] = note;
        workloads.append(entry);
    }
    data[QStringLiteral("workloads")] = workloads;
    QVariantList estimates;
    for (const auto& e : result.capability.estimates) {
        // A model that does not fit in memory has no meaningful speed, so its rate reads OOM;
        // otherwise an estimate of 42.4 reads "~42 tok/s".
        estimates.append(QVariantMap{
            {"name", fromStd(e.name)},
            {"params", uiText("%1B params").arg(QString::asprintf("%.1f", e.paramsB))},
            {"fits", e.fitsInMemory},
            {"rate", e.fitsInMemory ? uiText("~%1 tok/s").arg(QString::asprintf("%.0f", e.estimatedTokensPerSec))
                                    : uiText("OOM")}});
    }
    data[QStringLiteral("estimates")] = estimates;
    return data;
}

QVariantMap aiEngineCard(const AIBenchmarkKit::AIBenchmarkResult& result) {
    // A failed workload that knows why says so beside its name.
    std::vector<std::string> failed;
    for (const std::string& name : result.failedWorkloadNames) {
        std::string reason;
        // The reason is looked up by name in the workload list, and only a workload with score 0
        // may supply it. If none matches, the bare name is used.
        for (const auto& w : result.workloads)
            if (w.name == name && w.score == 0) reason = w.failureReason;
        failed.push_back(
            reason.empty() ? name
                           : uiText("%1 (%2)").arg(fromStd(name), aiFailureReasonText(reason)).toStdString());
    }
    QVariantMap card = engineCard(
        "sparkles", "purple", uiText("AI Score"), result.totalScore,
        uiText("Max Model: %1B params").arg(QString::asprintf("%.1f", result.capability.maxParamsB)), failed);
    // The failed names matter for an invalid total and the reasons for a valid one, and
    // cardWithReasons leaves the card alone in the first case.
    return cardWithReasons(std::move(card), result.totalScore, notOfficialReasons(result));
}
#endif

// The payload holds one type at a time, so at most one branch applies. A new payload type needs
// its own branch here, or its detail view gets an empty map.
QVariantMap resultDataOf(const RunPayload& payload) {
    if (const auto* cpu = std::get_if<BenchmarkResult>(&payload)) return cpuResultData(*cpu);
    if (const auto* gpu = std::get_if<GPUBenchmarkResult>(&payload)) return gpuResultData(*gpu);
    if (const auto* disk = std::get_if<DiskBenchmarkResult>(&payload)) return diskResultData(*disk);
#if ZELKOR_HAS_AI_BENCHMARK
    if (const auto* ai = std::get_if<AIBenchmarkKit::AIBenchmarkResult>(&payload)) return aiResultData(*ai);
#endif
    return {};
}

}  // namespace ZelkorPro
