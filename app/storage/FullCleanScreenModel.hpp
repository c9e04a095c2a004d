#pragma once

#include <QtQml/qqmlregistration.h>

#include <BaseKit/OwnerHandoff.hpp>
#include <FullCleanerKit/FullCleanModel.hpp>
#include <QDateTime>
#include <QPointer>
#include <QVariantList>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KeyedRowsModel.hpp"
#include "ResolvedItemPaths.hpp"

namespace ZelkorPro {

class GuiGate;

class ProStorageStore;
class HistoryStore;
class CleanerWhitelist;
class GuiGateExecutor;

/// The full-clean screen over the store's full cleaner: the list rows (a category row,
/// then its visible items, largest first; whitelisted items hidden, a category without
/// visible items left out), the share slices, the header, footer, progress and
/// confirmation texts, and the screen's two actions. Whitelisted items are taken out of
/// the selection before a clean, the watcher is held off around it, and a clean that
/// removed something is recorded in the history. Properties notify through
/// `screenChanged` only when one of them changed.
///
/// Each engine change touches only what depends on it: new results or a changed list
/// have the rows built on a worker (texts, sizes, the never-clean check on resolved
/// forms), and the view gets the rows that came, went or changed in one hand-over; a
/// selection change only flips ticks; anything else only the header and footer. GUI
/// thread only.
class FullCleanScreenModel : public KeyedRowsModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY screenChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY screenChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY screenChanged)
    Q_PROPERTY(bool cleaning READ cleaning NOTIFY screenChanged)
    Q_PROPERTY(bool hasResults READ hasResults NOTIFY screenChanged)
    Q_PROPERTY(bool cleanEnabled READ cleanEnabled NOTIFY screenChanged)
    /// 0 scanning with nothing found yet, 1 never scanned, 2 nothing found, 3 the list.
    Q_PROPERTY(int contentMode READ contentMode NOTIFY screenChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY screenChanged)
    Q_PROPERTY(QString scanTitle READ scanTitle NOTIFY screenChanged)
    Q_PROPERTY(QString scanProgressText READ scanProgressText NOTIFY screenChanged)
    Q_PROPERTY(QString footerLeftText READ footerLeftText NOTIFY screenChanged)
    Q_PROPERTY(QString footerRightText READ footerRightText NOTIFY screenChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY screenChanged)
    Q_PROPERTY(int progressCurrent READ progressCurrent NOTIFY screenChanged)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY screenChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY screenChanged)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY screenChanged)
    /// What the last clean could not move, one line per item with the reason; empty
    /// when everything went.
    Q_PROPERTY(QString failureText READ failureText NOTIFY screenChanged)
    Q_PROPERTY(bool dirty READ dirty NOTIFY screenChanged)
    /// Whether the rows show the engine's latest results and the list as it stands (a
    /// build is under way on a worker otherwise).
    Q_PROPERTY(bool rowsCurrent READ rowsCurrent NOTIFY screenChanged)
    Q_PROPERTY(QDateTime lastScan READ lastScan NOTIFY screenChanged)
    /// One map per category with a size: label, bytes, bytesText, color; largest first.
    Q_PROPERTY(QVariantList shareSlices READ shareSlices NOTIFY screenChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,  // "category" or "item"
        TitleRole,
        IconRole,
        InfoRole,
        SizeTextRole,
        CheckedRole,
        ColorRole,
        PathRole,
    };

    /// Over the process-wide store, history and never-clean list.
    explicit FullCleanScreenModel(QObject* parent = nullptr);
    FullCleanScreenModel(ProStorageStore& store, HistoryStore& history, CleanerWhitelist& whitelist,
                         QObject* parent = nullptr);
    ~FullCleanScreenModel() override;

    /// The line under a category's title: what its sweep covers on this system.
    static QString categorySubtitle(FullCleanerKit::FullCleanCategory category);

    bool rowsCurrent() const { return m_s.rowsCurrent; }

    bool hasScanned() const { return m_s.hasScanned; }
    bool busy() const { return m_s.busy; }
    bool scanning() const { return m_s.scanning; }
    bool cleaning() const { return m_s.cleaning; }
    bool hasResults() const { return m_s.hasResults; }
    bool cleanEnabled() const { return m_s.cleanEnabled; }
    int contentMode() const { return m_s.contentMode; }
    QString subtitle() const { return m_s.subtitle; }
    QString scanTitle() const { return m_s.scanTitle; }
    QString scanProgressText() const { return m_s.scanProgressText; }
    QString footerLeftText() const { return m_s.footerLeftText; }
    QString footerRightText() const { return m_s.footerRightText; }
    QString progressText() const { return m_s.progressText; }
    int progressCurrent() const { return m_s.progressCurrent; }
    int progressTotal() const { return m_s.progressTotal; }
    QString confirmTitle() const { return m_s.confirmTitle; }
    /// What the confirmation promises: the Trash only for what goes there.
    QString confirmMessage() const { return m_s.confirmMessage; }
    QString failureText() const { return m_s.failureText; }
    bool dirty() const { return m_s.dirty; }
    QDateTime lastScan() const { return m_s.lastScan; }
    QVariantList shareSlices() const { return m_s.shareSlices; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The screen's appearance: a first scan when none was ever made.
    Q_INVOKABLE void appear();
    /// Scans all categories again; nothing while the engine scans or cleans.
    Q_INVOKABLE void rescan();
    /// Cleans the selection (whitelisted items taken out first).
    Q_INVOKABLE void performClean();
    /// An item row's tick always flips that item.
    Q_INVOKABLE void toggleRow(int row);
    /// A category row's tick sets every visible item of the category to `checked`.
    Q_INVOKABLE void setCategoryChecked(int row, bool checked);
    /// The row's item on or off the never-clean list, by the item's own path (a name
    /// that is not UTF-8 is listed byte for byte).
    Q_INVOKABLE void toggleWhitelist(int row);
    Q_INVOKABLE void reveal(int row) const;
    Q_INVOKABLE void copyPath(int row) const;

signals:
    void screenChanged();

private:
    struct Row {
        bool category = false;
        // The category, and for an item row its path: what the row stands for across builds.
        std::string key;
        FullCleanerKit::Uuid id;
        QString title, icon, info, sizeText, color, path;
        std::filesystem::path url;
        bool checked = false;
    };
    struct Snapshot {
        bool hasScanned = false, busy = false, scanning = false, cleaning = false, hasResults = false,
             cleanEnabled = false, dirty = false, rowsCurrent = true;
        int contentMode = 1, progressCurrent = 0, progressTotal = 0;
        QString subtitle, scanTitle, scanProgressText, footerLeftText, footerRightText, progressText, confirmTitle,
            confirmMessage, failureText;
        QDateTime lastScan;
        QVariantList shareSlices;
        bool operator==(const Snapshot&) const = default;
    };

    void engineChanged(int property);
    /// The rows built again from the results and the never-clean list, handed over once.
    void publishRows();
    /// The ticks read again from the engine's selection.
    void publishTicks();
    void showRows(std::vector<Row> rows);
    void publishSnapshot();
    struct RowsInput;
    static std::vector<Row> buildRows(const RowsInput& input);
    Snapshot buildSnapshot() const;
    const Row* itemRow(int row) const;

    std::shared_ptr<GuiGate> m_gate;
    QPointer<ProStorageStore> m_store;
    QPointer<HistoryStore> m_history;
    QPointer<CleanerWhitelist> m_whitelist;
    std::vector<Row> m_rows;
    Snapshot m_s;
    QString m_failureText;
    ResolvedItemPaths m_resolved{this};
    // Set while one action flips many ticks: the view hears of them once, at the end.
    bool m_holdTicks = false;
    // Builds asked for and shown; an answer overtaken by a newer build is dropped.
    std::uint64_t m_rowsWanted = 0, m_rowsShown = 0;
    std::unique_ptr<GuiGateExecutor> m_gui;
    std::unique_ptr<BaseKit::OwnerHandoff> m_handoff;
};

}  // namespace ZelkorPro
