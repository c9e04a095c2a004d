#pragma once

#include "DuplicateAutoShare.hpp"
#include "DuplicateFoldModel.hpp"

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <set>

namespace ZelkorPro {

/// What the duplicate screen does around a share or an undo; tests replace each piece.
struct DuplicateScreenSeams {
    std::function<void()> beginSuppression;
    std::function<void(std::vector<std::string> changed)> endSuppression;
    /// Writes one row into the cleaning history (nothing when `items` is 0 or less).
    std::function<void(qint64 bytes, qint64 items, const QStringList& categories)> record;
    std::function<std::filesystem::path()> home;
    std::function<std::chrono::system_clock::time_point()> now;
    /// The never-clean list as it stands: folders a scan does not enter, asked again
    /// right before a share; its copies are left alone and unchecked. May be empty.
    std::function<std::vector<std::string>()> excludes;

    static DuplicateScreenSeams standard();
};

/// The duplicate screen's model over the shared duplicate model and scheduler: the
/// texts and states of header, strip, footer and sections, and the rows of the kind
/// groups (a group's header, then, while it is open, its first 500 copies and one line
/// for the rest). The open groups are this screen's own state. GUI thread only.
class DuplicateFoldScreenModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    /// 0 scanning, 1 folding, 2 undoing, 3 idle.
    Q_PROPERTY(int activityKind READ activityKind NOTIFY stateChanged)
    /// 0 no strip, 1 progress strip, 2 walking row.
    Q_PROPERTY(int stripMode READ stripMode NOTIFY stateChanged)
    Q_PROPERTY(QString stripText READ stripText NOTIFY stateChanged)
    Q_PROPERTY(int stripCurrent READ stripCurrent NOTIFY stateChanged)
    Q_PROPERTY(int stripTotal READ stripTotal NOTIFY stateChanged)
    /// 0 finding view, 1 empty state, 2 result list.
    Q_PROPERTY(int contentMode READ contentMode NOTIFY stateChanged)
    Q_PROPERTY(bool rootCannotShare READ rootCannotShare NOTIFY stateChanged)
    Q_PROPERTY(QString scanTitle READ scanTitle NOTIFY stateChanged)
    Q_PROPERTY(bool hasCopies READ hasCopies NOTIFY stateChanged)
    Q_PROPERTY(bool shareEnabled READ shareEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString selectionText READ selectionText NOTIFY stateChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY stateChanged)
    Q_PROPERTY(QString confirmShareText READ confirmShareText NOTIFY stateChanged)
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY stateChanged)
    Q_PROPERTY(bool hasSections READ hasSections NOTIFY stateChanged)
    Q_PROPERTY(bool hasLastFold READ hasLastFold NOTIFY stateChanged)
    /// What the last share did: the files shared and the space freed, or, where it shared
    /// nothing at all, that nothing was shared with the reasons why.
    Q_PROPERTY(QString lastFoldText READ lastFoldText NOTIFY stateChanged)
    /// Whether the last share shared anything: else its line is a notice, not a success.
    Q_PROPERTY(bool lastFoldShared READ lastFoldShared NOTIFY stateChanged)
    /// Under a share that shared something: what it left alone, a line per reason.
    Q_PROPERTY(QStringList leftAloneLines READ leftAloneLines NOTIFY stateChanged)
    /// Under the last share: that the volume changed by something else meanwhile (its
    /// free space parted from the credit), and why a credit is an estimate; else empty.
    Q_PROPERTY(QString foldMeasureText READ foldMeasureText NOTIFY stateChanged)
    /// Why the figures offered are estimates, while some are; else empty.
    Q_PROPERTY(QString estimateText READ estimateText NOTIFY stateChanged)
    Q_PROPERTY(QString withheldText READ withheldText NOTIFY stateChanged)
    /// What it means that the last share's record could not be finished; else empty.
    Q_PROPERTY(QString foldRecordText READ foldRecordText NOTIFY stateChanged)
    Q_PROPERTY(bool hasLastUndo READ hasLastUndo NOTIFY stateChanged)
    Q_PROPERTY(QString undoRestoredText READ undoRestoredText NOTIFY stateChanged)
    Q_PROPERTY(QString undoGoneText READ undoGoneText NOTIFY stateChanged)
    /// The free space the last undo took, as df measured it, beside what was expected.
    Q_PROPERTY(QString undoMeasureText READ undoMeasureText NOTIFY stateChanged)
    Q_PROPERTY(QString undoRemainingText READ undoRemainingText NOTIFY stateChanged)
    /// Why an undo did nothing (the run lock was held, or its record unreadable); else empty.
    Q_PROPERTY(QString undoErrorText READ undoErrorText NOTIFY stateChanged)
    /// What it means that the last undo could not update the run's record; else empty.
    Q_PROPERTY(QString undoRecordText READ undoRecordText NOTIFY stateChanged)
    /// One map per recorded run: dateText, filesText, bytesText.
    Q_PROPERTY(QVariantList runs READ runs NOTIFY stateChanged)
    /// 0 off, 1 daily, 2 weekly.
    Q_PROPERTY(int frequency READ frequency WRITE setFrequency NOTIFY scheduleChanged)
    /// "上次 …" while a last automatic run is known and the schedule is on; else empty.
    Q_PROPERTY(QString lastRunText READ lastRunText NOTIFY scheduleChanged)
    /// Whether the screen that shows this model is seen (the screen binds it); the shared
    /// model's progress reaches the strip only while some such screen is.
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)

public:
    enum Role {
        RowTypeRole = Qt::UserRole + 1,  // "section", "copy" or "rest"
        SectionRole,
        TitleRole,
        SymbolRole,
        CountTextRole,
        BytesTextRole,
        CheckedRole,
        ExpandedRole,
        NameRole,
        PathsTextRole,
        PathRole,
        CopyIdRole,
    };
    static constexpr int listedCopies = 500;

    explicit DuplicateFoldScreenModel(QObject* parent = nullptr);
    DuplicateFoldScreenModel(DuplicateFoldModel& model, DuplicateAutoShare& autoShare, DuplicateScreenSeams seams,
                             QObject* parent = nullptr);
    ~DuplicateFoldScreenModel() override;

    bool onScreen() const { return m_onScreen; }
    void setOnScreen(bool onScreen);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int activityKind() const { return int(m_model.activity().kind); }
    int stripMode() const;
    QString stripText() const;
    int stripCurrent() const { return int(m_model.activity().done); }
    int stripTotal() const { return int(m_model.activity().total); }
    int contentMode() const;
    bool rootCannotShare() const { return m_model.rootCannotShare(); }
    QString scanTitle() const;
    bool hasCopies() const { return !m_model.sections().empty(); }
    bool shareEnabled() const { return m_model.selectedCount() > 0 && m_model.isIdle(); }
    QString statusText() const;
    QString selectionText() const;
    QString confirmTitle() const;
    QString confirmShareText() const;
    QString estimateText() const;
    /// Why clusters of clones are not offered, where the kernel would not say who else
    /// holds their storage; empty when none was left out so.
    QString withheldText() const;
    bool hasReport() const { return m_model.report().has_value(); }
    bool hasSections() const { return !m_model.sections().empty(); }
    bool hasLastFold() const { return m_model.lastFold().has_value(); }
    QString lastFoldText() const;
    bool lastFoldShared() const { return m_model.lastFold() && m_model.lastFold()->sharedAny(); }
    QStringList leftAloneLines() const;
    QString foldMeasureText() const;
    QString foldRecordText() const;
    bool hasLastUndo() const { return m_model.lastUndo().has_value(); }
    QString undoRestoredText() const;
    QString undoGoneText() const;
    QString undoMeasureText() const;
    QString undoRemainingText() const;
    QString undoErrorText() const;
    QString undoRecordText() const;
    QVariantList runs() const { return m_runRows; }
    int frequency() const { return int(m_autoShare.frequency()); }
    void setFrequency(int frequency);
    QString lastRunText() const;

    /// Reloads the recorded runs, finishes those whose record was left unfinished (off
    /// the GUI thread) and checks whether the home folder's volume can share
    /// storage; the screen calls it each time it is shown.
    Q_INVOKABLE void appear();
    /// Scans the home folder outside the never-clean list (ignored while busy).
    Q_INVOKABLE void scan();
    /// Cancels the running scan or share.
    Q_INVOKABLE void stop();
    /// Shares the selected copies and records the run in the history.
    Q_INVOKABLE void share();
    /// The undo confirmation's message for the run in `row` of `runs`.
    Q_INVOKABLE QString undoMessage(int row) const;
    /// Undoes the run in `row` of `runs`.
    Q_INVOKABLE void undo(int row);
    Q_INVOKABLE void toggleExpanded(int section);
    Q_INVOKABLE void setSectionSelected(int section, bool on);
    Q_INVOKABLE void toggleCopy(qint64 id);

    /// A path as the rows show it: without the scanned folder and "/" in front.
    QString shownPath(const std::string& path) const;

signals:
    void stateChanged();
    void scheduleChanged();
    void onScreenChanged();

private:
    struct Row {
        enum class Type { section, copy, rest } type;
        int section = 0;
        int copy = 0;  // index into the section's copies, or the hidden count
    };
    QVariant rowData(const QModelIndex& index, int role) const;
    void rebuildRows();
    void refreshChecks();
    void rebuildRunRows();

    DuplicateFoldModel& m_model;
    bool m_onScreen = false;
    DuplicateAutoShare& m_autoShare;
    DuplicateScreenSeams m_seams;
    std::set<DedupKit::Kind> m_expanded;
    std::vector<Row> m_rows;
    QVariantList m_runRows;
};

}  // namespace ZelkorPro
