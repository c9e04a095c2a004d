#include "DebloatModel.hpp"

#include <QCoreApplication>
#include <mutex>
#include <optional>

#include "BaseKit/WorkerPool.hpp"
#include "DebloatKit/DebloatTweaks.hpp"
#include "GuiGate.hpp"

namespace ZelkorPro {
namespace {

using DebloatKit::DebloatFailure;
using DebloatKit::DebloatTweak;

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

std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<DebloatKit::DefaultsTool>& toolOverride() {
    static std::shared_ptr<DebloatKit::DefaultsTool> tool;
    return tool;
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Catalogue texts are English source strings looked up in the tweak context.
QString translatedCatalogueText(const std::string& text) {
    return QCoreApplication::translate("DebloatTweaks", text.c_str());
}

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

}  // namespace

// The engine and where it lives; shared with the worker task so that a screen closed
// while a tool runs does not pull the engine from under it.
struct DebloatModel::Shared {
    std::optional<DebloatKit::DebloatEngine> engine;
    std::shared_ptr<DebloatKit::DefaultsTool> tool;
};

DebloatModel::DebloatModel(QObject* parent)
    : QAbstractListModel(parent), m_gate(GuiGate::make(this)), m_shared(std::make_shared<Shared>()) {
    std::lock_guard lock(overrideMutex());
    m_shared->tool = toolOverride() ? toolOverride() : DebloatKit::systemDefaultsTool();
}

DebloatModel::~DebloatModel() { m_gate->close(); }

void DebloatModel::setDefaultsToolOverride(std::shared_ptr<DebloatKit::DefaultsTool> tool) {
    std::lock_guard lock(overrideMutex());
    toolOverride() = std::move(tool);
}

int DebloatModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows().size());
}

QVariant DebloatModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const auto& tweak = rows()[static_cast<std::size_t>(index.row())];
    switch (role) {
        case TweakIdRole: return fromUtf8(tweak.id());
        case TitleRole: return translatedCatalogueText(tweak.title);
        case DetailRole: return translatedCatalogueText(tweak.detail);
        case CategoryRole: return translatedCatalogueText(std::string(DebloatKit::displayName(tweak.category)));
        case AppliedRole: return m_appliedKeys.count(DebloatKit::journalKey(tweak.domain, tweak.key)) > 0;
        case FirstInSectionRole:
            return index.row() == 0 || rows()[static_cast<std::size_t>(index.row() - 1)].category != tweak.category;
        default: return {};
    }
}

QHash<int, QByteArray> DebloatModel::roleNames() const {
    return {{TweakIdRole, "tweakId"},
            {TitleRole, "title"},
            {DetailRole, "detail"},
            {CategoryRole, "category"},
            {AppliedRole, "applied"},
            {FirstInSectionRole, "firstInSection"}};
}

QString DebloatModel::summaryText() const {
    const int changed = static_cast<int>(m_changeCount);
    return QCoreApplication::translate("DebloatView", "系统已精简配置: %n 项已修改", nullptr, changed);
}

QStringList DebloatModel::categories() const {
    QStringList names;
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

QString DebloatModel::messageFor(Outcome outcome, const QString& title, int count) {
    const char* context = "DebloatView";
    switch (outcome) {
        case Outcome::none: return {};
        case Outcome::applied: return QCoreApplication::translate(context, "已成功应用: %1").arg(title);
        case Outcome::applyFailed:
            return QCoreApplication::translate(context, "未能应用 %1（可能需要更高系统权限）。").arg(title);
        case Outcome::applyUnavailable:
            return QCoreApplication::translate(context, "未能应用 %1（此系统上不可用：没有可修改的系统偏好设置）。")
                .arg(title);
        case Outcome::applyReadFailed:
            return QCoreApplication::translate(context, "未能应用 %1（无法读取当前设置，为保证可以还原，未做修改）。")
                .arg(title);
        case Outcome::applyUnsupported:
            return QCoreApplication::translate(context, "未能应用 %1（当前设置的类型无法安全还原，未做修改）。")
                .arg(title);
        case Outcome::applyNotJournaled:
            return QCoreApplication::translate(context, "未能应用 %1（无法保存修改记录，未做修改）。").arg(title);
        case Outcome::restored: return QCoreApplication::translate(context, "已恢复系统默认: %1").arg(title);
        case Outcome::restoreFailed:
            return QCoreApplication::translate(context, "未能恢复 %1，该修改仍保留在记录中。").arg(title);
        case Outcome::restoreUnavailable:
            return QCoreApplication::translate(context, "未能恢复 %1（此系统上不可用），该修改仍保留在记录中。")
                .arg(title);
        case Outcome::restoredAll:
            return QCoreApplication::translate(context, "已撤销 %1 项精简设置，恢复系统默认。").arg(count);
    }
    return {};
}

void DebloatModel::run(Work work) {
    if (m_busy) return;
    setBusy(true);
    BaseKit::WorkerPool::shared().post([shared = m_shared, work = std::move(work), gate = m_gate]() {
        Result result;
        {
            std::lock_guard lock(journalMutex());
            if (!shared->engine) {
                shared->engine.emplace(DebloatKit::DebloatEngine::open(
                    DebloatKit::DebloatJournal::defaultFile(),
                    std::make_shared<DebloatKit::SystemDefaultsBackend>(shared->tool)));
            }
            result = work(*shared->engine);
            for (const auto& entry : shared->engine->journal().entries) result.journalKeys.insert(entry.key);
            result.entries = static_cast<int>(shared->engine->journal().entries.size());
        }
        gate->post([result = std::move(result)](DebloatModel& self) { self.finish(result); });
    });
}

void DebloatModel::finish(const Result& result) {
    if (m_appliedKeys != result.journalKeys) {
        m_appliedKeys = result.journalKeys;
        if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {AppliedRole});
    }
    if (m_changeCount != result.entries) {
        m_changeCount = result.entries;
        emit changeCountChanged();
    }
    setBusy(false);
    if (result.outcome != Outcome::none) {
        const QString text = messageFor(result.outcome, result.title, result.count);
        if (m_resultText != text) {
            m_resultText = text;
            emit resultTextChanged();
        }
        setShowResult(true);
    }
}

void DebloatModel::refresh() {
    run([](DebloatKit::DebloatEngine&) { return Result{}; });
}

void DebloatModel::apply(int row) {
    if (row < 0 || row >= rowCount()) return;
    const auto tweak = rows()[static_cast<std::size_t>(row)];
    run([tweak](DebloatKit::DebloatEngine& engine) {
        Result result;
        result.title = fromUtf8(tweak.title);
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
        // Nothing journalled for this tweak: the row was stale, and the refreshed
        // applied state is the whole answer.
        if (restored.failure == DebloatFailure::notJournaled) return result;
        if (restored.restored) {
            result.outcome = Outcome::restored;
        } else if (restored.failure == DebloatFailure::toolUnavailable) {
            result.outcome = Outcome::restoreUnavailable;
        } else {
            result.outcome = Outcome::restoreFailed;
        }
        return result;
    });
}

void DebloatModel::undoAll() {
    run([](DebloatKit::DebloatEngine& engine) {
        Result result;
        result.count = engine.restoreAll();
        result.outcome = Outcome::restoredAll;
        return result;
    });
}

}  // namespace ZelkorPro
