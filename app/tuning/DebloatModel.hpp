#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DebloatKit/DebloatEngine.hpp"

namespace ZelkorPro {

class GuiGate;

/// The system tweaks screen's model: one row per catalogue tweak in section order, the
/// journal's change count, and the message of the last action. A row's state is its
/// setting as read from the system at the last refresh or action (in effect, not in
/// effect, unreadable), never taken from the journal, which only says what can be undone. The tweak engine and its
/// journal ($XDG_DATA_HOME/ZelkorPro/debloat-journal.json) are loaded on first use; every
/// engine call runs on the shared worker pool, one at a time, and its outcome is
/// published on the GUI thread. While one runs, `busy` is true and further actions are
/// ignored. GUI thread only.
class DebloatModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    /// The journal's entries: what undo-all can put back.
    Q_PROPERTY(int changeCount READ changeCount NOTIFY changeCountChanged)
    /// How many tweaks read in effect, and how many could not be read, as a sentence.
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY summaryTextChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString resultText READ resultText NOTIFY resultTextChanged)
    Q_PROPERTY(bool showResult READ showResult WRITE setShowResult NOTIFY showResultChanged)
    Q_PROPERTY(QStringList categories READ categories CONSTANT)

public:
    /// `applied`: the setting reads in effect now. `settingState`: "unread" (not read yet),
    /// "inEffect", "notInEffect" or "unreadable". `undoable`: the journal holds a change of
    /// it. `stateNote`: a line saying what the reading cannot (unreadable, set elsewhere,
    /// changed elsewhere since), empty otherwise.
    enum Role {
        TweakIdRole = Qt::UserRole + 1,
        TitleRole,
        DetailRole,
        CategoryRole,
        AppliedRole,
        FirstInSectionRole,
        StateRole,
        UndoableRole,
        StateNoteRole,
    };
    Q_ENUM(Role)

    /// What an action ended with; `messageFor` turns it into the alert text.
    enum class Outcome {
        none,
        applied,
        /// Written, but the setting read back holds another value.
        appliedNotInEffect,
        /// Written, but the setting could not be read back.
        appliedUnconfirmed,
        applyFailed,
        applyUnavailable,
        applyReadFailed,
        applyUnsupported,
        applyNotJournaled,
        restored,
        restoreFailed,
        restoreUnavailable,
        /// The old value was written back, but the setting does not read it.
        restoreNotTaken,
        /// Undo of a setting the journal holds no change of (set elsewhere).
        undoNotJournaled,
        restoredAll,
    };

    explicit DebloatModel(QObject* parent = nullptr);
    ~DebloatModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int changeCount() const { return m_changeCount; }
    QString summaryText() const;
    /// The section headings in section order; a row's `category` role is one of them.
    QStringList categories() const;
    bool busy() const { return m_busy; }
    QString resultText() const { return m_resultText; }
    bool showResult() const { return m_showResult; }
    void setShowResult(bool show);

    /// Reads every tweak's setting afresh and takes the undo state and the count from the
    /// journal (loading it the first time); the screen calls it each time it is shown.
    Q_INVOKABLE void refresh();
    /// Applies the tweak of `row`, then reports the outcome.
    Q_INVOKABLE void apply(int row);
    /// Undoes every journalled change of the tweak of `row`, then reports the outcome.
    Q_INVOKABLE void undo(int row);
    /// Undoes every journalled change, newest first, then reports how many were undone.
    Q_INVOKABLE void undoAll();

    /// The alert text of an outcome; `title` is the tweak's catalogue title, `count`
    /// the number of undone changes.
    static QString messageFor(Outcome outcome, const QString& title, int count);

    /// Makes models created from now on use `tool` in place of the system's defaults
    /// tool (null restores it). For tests and screenshots only.
    static void setDefaultsToolOverride(std::shared_ptr<DebloatKit::DefaultsTool> tool);

signals:
    void changeCountChanged();
    void summaryTextChanged();
    void busyChanged();
    void resultTextChanged();
    void showResultChanged();

private:
    struct Shared;
    struct Result {
        Outcome outcome = Outcome::none;
        QString title;
        int count = 0;
        std::set<std::string> journalKeys;
        int entries = 0;
        /// Each row's setting as read after the work, in row order.
        std::vector<DebloatKit::TweakReading> readings;
        /// The row the work changed, whose reading confirms an apply; -1 for none.
        int row = -1;
    };
    using Work = std::function<Result(DebloatKit::DebloatEngine&)>;

    void run(Work work);
    void finish(const Result& result);
    void setBusy(bool busy);

    std::shared_ptr<GuiGate> m_gate;
    std::shared_ptr<Shared> m_shared;
    std::set<std::string> m_journalKeys;
    /// Empty until the first reading has come back.
    std::vector<DebloatKit::TweakReading> m_readings;
    int m_changeCount = 0;
    QString m_summaryText;
    bool m_busy = false;
    QString m_resultText;
    bool m_showResult = false;
};

}  // namespace ZelkorPro
