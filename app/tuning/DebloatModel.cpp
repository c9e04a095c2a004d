/*
 * Backs a list of system tweaks, pairing each row with its setting's latest reading and with
 * whether the journal can undo it. An action wraps its engine call in a closure for `run`, which
 * executes it on a worker, rereads the rows and the journal, and posts the result back to
 * `finish`. Readings, journal keys, count and message are written in `finish` alone, so `data`
 * needs no lock while both stay on the GUI thread. Workers touch only the shared engine, under one
 * process-wide mutex. Catalogue rows and readings share one order, so a row number indexes both.
 */
#include "DebloatModel.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <mutex>
#include <optional>

#include "BaseKit/WorkerPool.hpp"
#include "DebloatKit/DebloatTweaks.hpp"
#include "GuiGate.hpp"

namespace ZelkorPro {
namespace {

using DebloatKit::DebloatFailure;
using DebloatKit::DebloatTweak;
using DebloatKit::TweakState;

// Built once, on first call, and never changed afterwards, so the GUI thread and the workers can
// both read it without a lock. Filling it category by category keeps each section's rows adjacent,
// which `FirstInSectionRole` relies on.
const std::vector<DebloatTweak>& rows() {
    static const std::vector<DebloatTweak> ordered = [] {
        std::vector<DebloatTweak> list;
        for (auto category : DebloatKit::allCategories) {
            for (auto& tweak : DebloatKit::DebloatTweaks::tweaks(category)) list.push_back(tweak);
        }
        return list;
    }();
    return ordered;
}

// One journal file per user: engine work of every screen instance is serialised, so a
// screen opened while a discarded one still waits for its tool loads the journal only
// after that change was saved.
std::mutex& journalMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guards the override pointer below. It is separate from the journal mutex, so creating a model
// does not wait for an engine call that is still running.
std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

// Null means no override is set. It hands out a reference so the setter can replace the pointer;
// callers hold `overrideMutex` while they use it.
std::shared_ptr<DebloatKit::DefaultsTool>& toolOverride() {
    static std::shared_ptr<DebloatKit::DefaultsTool> tool;
    return tool;
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Catalogue texts are English source strings looked up in the tweak context.
QString translatedCatalogueText(const std::string& text) {
    // The lookup happens at each call, so the text follows the translator installed at that
    // moment; without a translation Qt returns the source string itself.
    return QCoreApplication::translate("DebloatTweaks", text.c_str());
}

// `applied` is provisional here: `finish` may still replace it after looking at the row's new
// reading. Failures without a case of their own end as `applyFailed`.
DebloatModel::Outcome applyOutcome(DebloatFailure failure) {
    switch (failure) {
        case DebloatFailure::none: return DebloatModel::Outcome::applied;
        case DebloatFailure::toolUnavailable: return DebloatModel::Outcome::applyUnavailable;
        case DebloatFailure::readFailed: return DebloatModel::Outcome::applyReadFailed;
        case DebloatFailure::unsupportedValue: return DebloatModel::Outcome::applyUnsupported;
        case DebloatFailure::journalNotSaved: return DebloatModel::Outcome::applyNotJournaled;
        default: return DebloatModel::Outcome::applyFailed;
    }
}

// A null reading means no result has arrived yet, which is kept apart from a reading that was
// tried and failed.
QString stateName(const DebloatKit::TweakReading* reading) {
    if (!reading) return QStringLiteral("unread");
    switch (reading->state) {
        case TweakState::inEffect: return QStringLiteral("inEffect");
        case TweakState::notInEffect: return QStringLiteral("notInEffect");
        case TweakState::unreadable: break;
    }
    return QStringLiteral("unreadable");
}

// Speaks up only where the reading and the journal disagree, or where reading failed. In effect
// with a journal entry, and not in effect without one, are the expected pairs and give an empty
// note.
QString stateNote(const DebloatKit::TweakReading* reading, bool undoable) {
    if (!reading) return {};
    switch (reading->state) {
        case TweakState::inEffect:
            if (undoable) return {};
            return QCoreApplication::translate("DebloatView", "这项设置已由其他方式设为精简后的值，没有可撤销的修改记录。");
        case TweakState::notInEffect:
            if (!undoable) return {};
            return QCoreApplication::translate("DebloatView", "修改记录中有这项设置，但它现在不是精简后的值（已在别处更改）。");
        case TweakState::unreadable: break;
    }
    if (reading->failure == DebloatFailure::toolUnavailable)
        return QCoreApplication::translate("DebloatView", "此系统上没有这项设置，无法读取它的当前状态。");
    return QCoreApplication::translate("DebloatView", "无法读取这项设置的当前状态。");
}

}  // namespace

// The engine and where it lives; shared with the worker task so that a screen closed
// while a tool runs does not pull the engine from under it.
struct DebloatModel::Shared {
    // Empty until the first task opens it; tasks use it only while holding the journal mutex.
    std::optional<DebloatKit::DebloatEngine> engine;
    std::shared_ptr<DebloatKit::DefaultsTool> tool;
};

DebloatModel::DebloatModel(QObject* parent)
    : QAbstractListModel(parent), m_gate(GuiGate::make(this)), m_shared(std::make_shared<Shared>()) {
    // Held across both reads of the override, so it cannot become null between the test and the
    // copy.
    std::lock_guard lock(overrideMutex());
    m_shared->tool = toolOverride() ? toolOverride() : DebloatKit::systemDefaultsTool();
}

// A posted task holds its own references to the gate and the engine, so it can outlive the model;
// the gate is closed before the members it would update are destroyed.
DebloatModel::~DebloatModel() { m_gate->close(); }

void DebloatModel::setDefaultsToolOverride(std::shared_ptr<DebloatKit::DefaultsTool> tool) {
    std::lock_guard lock(overrideMutex());
    toolOverride() = std::move(tool);
}

// A flat list has no children, hence 0 for a valid parent. The count comes from the catalogue, so
// rows exist before their first reading arrives.
int DebloatModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows().size());
}

QVariant DebloatModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const auto& tweak = rows()[row];
    const DebloatKit::TweakReading* reading = row < m_readings.size() ? &m_readings[row] : nullptr;
    // Looked up by the setting's domain and key, not by the tweak's id, so rows naming the same
    // setting would share one undo state.
    const bool undoable = m_journalKeys.count(DebloatKit::journalKey(tweak.domain, tweak.key)) > 0;
    switch (role) {
        case TweakIdRole: return fromUtf8(tweak.id());
        case TitleRole: return translatedCatalogueText(tweak.title);
        case DetailRole: return translatedCatalogueText(tweak.detail);
        case CategoryRole: return translatedCatalogueText(std::string(DebloatKit::displayName(tweak.category)));
        case AppliedRole: return reading && reading->state == TweakState::inEffect;
        case FirstInSectionRole:
            // The test for row 0 comes first because `row` is unsigned: `row - 1` would wrap round
            // there. Row 3, for instance, is compared with row 2.
            return index.row() == 0 || rows()[row - 1].category != tweak.category;
        case StateRole: return stateName(reading);
        case UndoableRole: return undoable;
        case StateNoteRole: return stateNote(reading, undoable);
        default: return {};
    }
}

QHash<int, QByteArray> DebloatModel::roleNames() const {
    return {{TweakIdRole, "tweakId"},
            {TitleRole, "title"},
            {DetailRole, "detail"},
            {CategoryRole, "category"},
            {AppliedRole, "applied"},
            {FirstInSectionRole, "firstInSection"},
            {StateRole, "settingState"},
            {UndoableRole, "undoable"},
            {StateNoteRole, "stateNote"}};
}

QString DebloatModel::summaryText() const {
    // This check must come first: with no readings the comparison below would be 0 == 0 and report
    // everything as unreadable.
    if (m_readings.empty()) return QCoreApplication::translate("DebloatView", "正在读取各项设置的当前状态…");
    const auto count = [this](TweakState state) {
        return static_cast<int>(std::count_if(m_readings.begin(), m_readings.end(),
                                              [state](const auto& reading) { return reading.state == state; }));
    };
    const int inEffect = count(TweakState::inEffect);
    const int unreadable = count(TweakState::unreadable);
    if (unreadable == static_cast<int>(m_readings.size()))
        return QCoreApplication::translate("DebloatView", "无法读取这些设置的当前状态。");
    // With ten readings, three in effect and two unreadable, this part carries 3 and the suffix
    // below carries 2; the other five are not mentioned.
    const QString changed = QCoreApplication::translate("DebloatView", "系统已精简配置: %n 项已修改", nullptr, inEffect);
    if (unreadable == 0) return changed;
    return changed + QCoreApplication::translate("DebloatView", "（另有 %n 项无法读取）", nullptr, unreadable);
}

QStringList DebloatModel::categories() const {
    QStringList names;
    // Walks the same category list as `rows`, but also names a category that has no tweaks.
    for (auto category : DebloatKit::allCategories) {
        names.append(translatedCatalogueText(std::string(DebloatKit::displayName(category))));
    }
    return names;
}

void DebloatModel::setShowResult(bool show) {
    if (m_showResult == show) return;
    m_showResult = show;
    emit showResultChanged();
}

void DebloatModel::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    emit busyChanged();
}

// Only `restoredAll` uses `count`, and it ignores `title`. The switch has no default; the final
// return covers a value outside the enumeration.
QString DebloatModel::messageFor(Outcome outcome, const QString& title, int count) {
    switch (outcome) {
        case Outcome::none: return {};
        case Outcome::applied: return QCoreApplication::translate("DebloatView", "已成功应用: %1").arg(title);
        case Outcome::appliedNotInEffect:
            return QCoreApplication::translate("DebloatView", "已写入 %1，但读回的是另一个值：设置没有生效。").arg(title);
        case Outcome::appliedUnconfirmed:
            return QCoreApplication::translate("DebloatView", "已写入 %1，但无法读回这项设置，不能确认它已生效。").arg(title);
        case Outcome::applyFailed:
            return QCoreApplication::translate("DebloatView", "未能应用 %1（可能需要更高系统权限）。").arg(title);
        case Outcome::applyUnavailable:
            return QCoreApplication::translate("DebloatView", "未能应用 %1（此系统上不可用：没有可修改的系统偏好设置）。")
                .arg(title);
        case Outcome::applyReadFailed:
            return QCoreApplication::translate("DebloatView", "未能应用 %1（无法读取当前设置，为保证可以还原，未做修改）。")
                .arg(title);
        case Outcome::applyUnsupported:
            return QCoreApplication::translate("DebloatView", "未能应用 %1（当前设置的类型无法安全还原，未做修改）。")
                .arg(title);
        case Outcome::applyNotJournaled:
            return QCoreApplication::translate("DebloatView", "未能应用 %1（无法保存修改记录，未做修改）。").arg(title);
        case Outcome::restored: return QCoreApplication::translate("DebloatView", "已恢复系统默认: %1").arg(title);
        case Outcome::restoreFailed:
            return QCoreApplication::translate("DebloatView", "未能恢复 %1，该修改仍保留在记录中。").arg(title);
        case Outcome::restoreUnavailable:
            return QCoreApplication::translate("DebloatView", "未能恢复 %1（此系统上不可用），该修改仍保留在记录中。")
                .arg(title);
        case Outcome::restoreNotTaken:
            return QCoreApplication::translate("DebloatView", "已写回 %1 之前的值，但读回的不是它：该修改仍保留在记录中。")
                .arg(title);
        case Outcome::undoNotJournaled:
            return QCoreApplication::translate("DebloatView", "%1 不是由本程序修改的：没有可撤销的修改记录，未做更改。")
                .arg(title);
        case Outcome::restoredAll:
            return QCoreApplication::translate("DebloatView", "已撤销 %n 项精简设置，恢复系统默认。", nullptr, count);
    }
    return {};
}

void DebloatModel::run(Work work) {
    // A call made while busy is dropped, not queued. The flag is tested and set on the GUI thread,
    // so two tasks of one model never overlap.
    if (m_busy) return;
    setBusy(true);
    // Captures the shared state and the gate by value and not `this`, because the model may be
    // gone before the task runs.
    BaseKit::WorkerPool::shared().post([shared = m_shared, work = std::move(work), gate = m_gate]() {
        Result result;
        {
            // Held until the readings and the journal have been copied, so the result shows the
            // state this work left and not that of another model's action.
            std::lock_guard lock(journalMutex());
            if (!shared->engine) {
                shared->engine.emplace(DebloatKit::DebloatEngine::open(
                    DebloatKit::DebloatJournal::defaultFile(),
                    std::make_shared<DebloatKit::SystemDefaultsBackend>(shared->tool)));
            }
            // Replaces the whole result, so the readings, keys and entry count must be filled in
            // after it; the work itself supplies only outcome, title, count and row.
            result = work(*shared->engine);
            // What each row shows is read now, after the work, from the settings themselves.
            for (const auto& tweak : rows()) result.readings.push_back(shared->engine->read(tweak));
            // The set merges repeated keys while `entries` counts each one: two entries for one
            // setting give one key but a count of 2.
            for (const auto& entry : shared->engine->journal().entries) result.journalKeys.insert(entry.key);
            result.entries = static_cast<int>(shared->engine->journal().entries.size());
        }
        gate->post([result = std::move(result)](DebloatModel& self) { self.finish(result); });
    });
}

void DebloatModel::finish(const Result& result) {
    // Skips the view update when nothing changed. Only the four roles derived from readings and
    // journal are announced, as the catalogue texts stay the same.
    if (m_journalKeys != result.journalKeys || m_readings != result.readings) {
        m_journalKeys = result.journalKeys;
        m_readings = result.readings;
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1), {AppliedRole, StateRole, UndoableRole, StateNoteRole});
    }
    if (m_changeCount != result.entries) {
        m_changeCount = result.entries;
        emit changeCountChanged();
    }
    // Must follow the update of `m_readings`, from which it is computed. `m_summaryText` serves
    // only to detect a change, since the getter works the sentence out anew.
    const QString summary = summaryText();
    if (summary != m_summaryText) {
        m_summaryText = summary;
        emit summaryTextChanged();
    }
    // Cleared before the message is published, so an action started in response to the message is
    // not dropped as busy.
    setBusy(false);
    Outcome outcome = result.outcome;
    // A write is reported as applied only once the setting reads back the tweak's value.
    if (outcome == Outcome::applied && result.row >= 0 && static_cast<std::size_t>(result.row) < m_readings.size()) {
        // `m_readings` already holds this result's values. If row 4 was written but now reads
        // `notInEffect`, the outcome turns from `applied` into `appliedNotInEffect`.
        const TweakState state = m_readings[static_cast<std::size_t>(result.row)].state;
        if (state == TweakState::notInEffect) outcome = Outcome::appliedNotInEffect;
        if (state == TweakState::unreadable) outcome = Outcome::appliedUnconfirmed;
    }
    // A plain refresh ends with `none` and leaves the previous message and its visibility alone.
    if (outcome != Outcome::none) {
        const QString text = messageFor(outcome, result.title, result.count);
        if (m_resultText != text) {
            m_resultText = text;
            emit resultTextChanged();
        }
        // Set even if the text is the same as last time, so repeating an action brings a dismissed
        // message back.
        setShowResult(true);
    }
}

void DebloatModel::refresh() {
    // The work is empty because `run` rereads the settings and the journal after any work.
    run([](DebloatKit::DebloatEngine&) { return Result{}; });
}

void DebloatModel::apply(int row) {
    if (row < 0 || row >= rowCount()) return;
    const auto tweak = rows()[static_cast<std::size_t>(row)];
    run([tweak, row](DebloatKit::DebloatEngine& engine) {
        Result result;
        result.title = fromUtf8(tweak.title);
        // Tells `finish` which reading to check; the other actions leave it at -1.
        result.row = row;
        result.outcome = applyOutcome(engine.apply(tweak).failure);
        return result;
    });
}

void DebloatModel::undo(int row) {
    if (row < 0 || row >= rowCount()) return;
    const auto tweak = rows()[static_cast<std::size_t>(row)];
    run([tweak](DebloatKit::DebloatEngine& engine) {
        Result result;
        result.title = fromUtf8(tweak.title);
        const auto restored = engine.restore(tweak);
        // Nothing journalled: the setting holds the tweak's value by some other hand, and
        // there is no earlier value to put back.
        if (restored.failure == DebloatFailure::notJournaled) {
            result.outcome = Outcome::undoNotJournaled;
            return result;
        }
        // Success is tested before the remaining failures, so those are consulted only when
        // nothing was restored; any without a message of its own becomes `restoreFailed`.
        if (restored.restored) {
            result.outcome = Outcome::restored;
        } else if (restored.failure == DebloatFailure::toolUnavailable) {
            result.outcome = Outcome::restoreUnavailable;
        } else if (restored.failure == DebloatFailure::notTaken) {
            result.outcome = Outcome::restoreNotTaken;
        } else {
            result.outcome = Outcome::restoreFailed;
        }
        return result;
    });
}

void DebloatModel::undoAll() {
    run([](DebloatKit::DebloatEngine& engine) {
        Result result;
        // The engine's count goes into the message, even when it is 0. Entries still in the
        // journal afterwards show up in `changeCount`, which `run` takes from the journal.
        result.count = engine.restoreAll();
        result.outcome = Outcome::restoredAll;
        return result;
    });
}

}  // namespace ZelkorPro
