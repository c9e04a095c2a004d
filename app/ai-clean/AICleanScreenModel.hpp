#pragma once

#include <QDateTime>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "KeyedRowsModel.hpp"
#include "ResolvedItemPaths.hpp"

#include <memory>
#include <string>
#include <vector>

namespace AICleanKit {
struct AICleanFailure;
struct AICleanItem;
}

namespace ZelkorPro {

class GuiGate;
class ProStorageStore;
class HistoryStore;
class CleanerWhitelist;

/// The AI tool cache screen over the store's AI cleaner: one tool row followed by its
/// visible items (whitelisted items hidden, a tool without visible items left out), the
/// header, footer, progress and confirmation texts, and the screen's actions. Before a
/// clean whitelisted items leave the selection and the watcher is held off; a clean
/// that moved something is recorded in the history under the tools whose items really
/// went. What stayed behind keeps its tick and is listed with its reason. Properties
/// notify through `screenChanged` only when one of them changed.
/// A change of the engine touches only what depends on it, as on the full-clean screen.
/// GUI thread only.
class AICleanScreenModel : public KeyedRowsModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY screenChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY screenChanged)
    Q_PROPERTY(bool cleaning READ cleaning NOTIFY screenChanged)
    Q_PROPERTY(bool hasGroups READ hasGroups NOTIFY screenChanged)
    Q_PROPERTY(bool cleanEnabled READ cleanEnabled NOTIFY screenChanged)
    /// 0 scanning, 1 never scanned, 2 nothing found, 3 the list.
    Q_PROPERTY(int contentMode READ contentMode NOTIFY screenChanged)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString scanTitle READ scanTitle NOTIFY screenChanged)
    Q_PROPERTY(QString footerLeftText READ footerLeftText NOTIFY screenChanged)
    Q_PROPERTY(QString footerRightText READ footerRightText NOTIFY screenChanged)
    Q_PROPERTY(int progressCurrent READ progressCurrent NOTIFY screenChanged)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY screenChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY screenChanged)
    /// One line per item the last clean left in place, with the reason; empty when
    /// everything went.
    Q_PROPERTY(QString failureText READ failureText NOTIFY screenChanged)
    Q_PROPERTY(bool dirty READ dirty NOTIFY screenChanged)
    Q_PROPERTY(QDateTime lastScan READ lastScan NOTIFY screenChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,  // "group" or "item"
        TitleRole,
        InfoRole,
        DateTextRole,
        SizeTextRole,
        CheckedRole,
        PathRole,
        /// A worktree holding changes git has not committed: a warning text, else empty.
        WarningRole,
    };

    /// Over the process-wide store, history and never-clean list.
    explicit AICleanScreenModel(QObject* parent = nullptr);
    AICleanScreenModel(ProStorageStore& store, HistoryStore& history, CleanerWhitelist& whitelist,
                       QObject* parent = nullptr);
    ~AICleanScreenModel() override;

    bool hasScanned() const { return m_s.hasScanned; }
    bool scanning() const { return m_s.scanning; }
    bool cleaning() const { return m_s.cleaning; }
    bool hasGroups() const { return m_s.hasGroups; }
    bool cleanEnabled() const { return m_s.cleanEnabled; }
    int contentMode() const { return m_s.contentMode; }
    QString subtitle() const;
    QString scanTitle() const { return m_s.scanTitle; }
    QString footerLeftText() const { return m_s.footerLeftText; }
    QString footerRightText() const { return m_s.footerRightText; }
    int progressCurrent() const { return m_s.progressCurrent; }
    int progressTotal() const { return m_s.progressTotal; }
    QString confirmTitle() const { return m_s.confirmTitle; }
    QString failureText() const { return m_s.failureText; }
    bool dirty() const { return m_s.dirty; }
    QDateTime lastScan() const { return m_s.lastScan; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The screen's appearance: a first scan when none was ever made.
    Q_INVOKABLE void appear();
    /// Scans again; refused while the engine scans or cleans.
    Q_INVOKABLE bool rescan();
    /// Cleans the selection (whitelisted items taken out first); refused while busy.
    Q_INVOKABLE void performClean();
    /// An item row's tick always flips that item.
    Q_INVOKABLE void toggleRow(int row);
    /// The row's item on or off the never-clean list, by the item's own path (a name
    /// that is not UTF-8 is listed byte for byte).
    Q_INVOKABLE void toggleWhitelist(int row);
    Q_INVOKABLE void reveal(int row) const;
    Q_INVOKABLE void copyPath(int row) const;

signals:
    void screenChanged();

private:
    struct Row {
        bool group = false;
        std::string key;
        int groupIndex = 0;
        int item = 0;
        QString title, info, dateText, sizeText, path, warning;
        bool checked = false;
    };
    struct Snapshot {
        bool hasScanned = false, scanning = false, cleaning = false, hasGroups = false, cleanEnabled = false,
             dirty = false;
        int contentMode = 1, progressCurrent = 0, progressTotal = 0;
        QString scanTitle, footerLeftText, footerRightText, confirmTitle, failureText;
        QDateTime lastScan;
        bool operator==(const Snapshot&) const = default;
    };

    void engineChanged(int property);
    void publishRows();
    void publishTicks();
    void publishSnapshot();
    /// The engine's item behind an item row; null for group rows and rows out of range.
    const AICleanKit::AICleanItem* itemAt(int row) const;
    static QString failureReason(const AICleanKit::AICleanFailure& failure);
    std::vector<Row> buildRows() const;
    Snapshot buildSnapshot() const;

    std::shared_ptr<GuiGate> m_gate;
    QPointer<ProStorageStore> m_store;
    QPointer<HistoryStore> m_history;
    QPointer<CleanerWhitelist> m_whitelist;
    std::vector<Row> m_rows;
    Snapshot m_s;
    QString m_failureText;
    ResolvedItemPaths m_resolved{this};
};

}  // namespace ZelkorPro
