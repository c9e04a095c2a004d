#pragma once

#include <QDateTime>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "KeyedRowsModel.hpp"
#include "ResolvedItemPaths.hpp"

#include <string>
#include <vector>

namespace ZelkorPro {

class ProStorageStore;
class CleanerWhitelist;

/// The model-slim screen over the store's model slimmer: one tool row followed by its
/// visible weights with their provenance, the header, footer, progress and
/// confirmation texts, and the screen's actions. Items on the never-clean list are
/// hidden and leave the selection before a deletion, as on the other cleaner screens;
/// the watcher is held off around it. Properties notify through `screenChanged` only
/// when one of them changed.
/// A change of the engine touches only what depends on it, as on the full-clean screen.
/// GUI thread only.
class AIModelSlimScreenModel : public KeyedRowsModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY screenChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY screenChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY screenChanged)
    Q_PROPERTY(bool hasGroups READ hasGroups NOTIFY screenChanged)
    Q_PROPERTY(bool deleteEnabled READ deleteEnabled NOTIFY screenChanged)
    /// 0 scanning, 1 never scanned, 2 nothing found, 3 the list.
    Q_PROPERTY(int contentMode READ contentMode NOTIFY screenChanged)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString scanTitle READ scanTitle NOTIFY screenChanged)
    Q_PROPERTY(QString footerLeftText READ footerLeftText NOTIFY screenChanged)
    Q_PROPERTY(QString footerRightText READ footerRightText NOTIFY screenChanged)
    Q_PROPERTY(int progressCurrent READ progressCurrent NOTIFY screenChanged)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY screenChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY screenChanged)
    Q_PROPERTY(bool dirty READ dirty NOTIFY screenChanged)
    Q_PROPERTY(QDateTime lastScan READ lastScan NOTIFY screenChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,  // "group" or "item"
        TitleRole,
        ProvenanceRole,  // "redownloadable", "derived" or "userProvided"
        BadgeTextRole,
        SizeTextRole,
        CheckedRole,
        PathRole,
        /// Why the model's blobs stay where they are (it cannot be ticked then); empty
        /// for a model that can be removed.
        HeldBackRole,
    };

    /// Over the process-wide store and never-clean list.
    explicit AIModelSlimScreenModel(QObject* parent = nullptr);
    AIModelSlimScreenModel(ProStorageStore& store, CleanerWhitelist& whitelist, QObject* parent = nullptr);

    bool hasResult() const { return m_s.hasResult; }
    bool scanning() const { return m_s.scanning; }
    bool deleting() const { return m_s.deleting; }
    bool hasGroups() const { return m_s.hasGroups; }
    bool deleteEnabled() const { return m_s.deleteEnabled; }
    int contentMode() const { return m_s.contentMode; }
    QString subtitle() const;
    QString scanTitle() const { return m_s.scanTitle; }
    QString footerLeftText() const { return m_s.footerLeftText; }
    QString footerRightText() const { return m_s.footerRightText; }
    int progressCurrent() const { return m_s.progressCurrent; }
    int progressTotal() const { return m_s.progressTotal; }
    QString confirmTitle() const { return m_s.confirmTitle; }
    bool dirty() const { return m_s.dirty; }
    QDateTime lastScan() const { return m_s.lastScan; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The screen's appearance: a first scan when none was ever made.
    Q_INVOKABLE void appear();
    /// Scans again; refused while the slimmer scans or deletes.
    Q_INVOKABLE bool rescan();
    /// Moves the selection to the Trash (never-clean items taken out first); refused
    /// while busy.
    Q_INVOKABLE void performDelete();
    /// An item row's tick always flips that item.
    Q_INVOKABLE void toggleRow(int row);

signals:
    void screenChanged();

private:
    struct Row {
        bool group = false;
        std::string key;
        int groupIndex = 0;
        int item = 0;
        QString title, provenance, badgeText, sizeText, path, heldBack;
        bool checked = false;
    };
    struct Snapshot {
        bool hasResult = false, scanning = false, deleting = false, hasGroups = false, deleteEnabled = false,
             dirty = false;
        int contentMode = 1, progressCurrent = 0, progressTotal = 0;
        QString scanTitle, footerLeftText, footerRightText, confirmTitle;
        QDateTime lastScan;
        bool operator==(const Snapshot&) const = default;
    };

    void engineChanged(int property);
    void publishRows();
    void publishTicks();
    void publishSnapshot();
    std::vector<Row> buildRows() const;
    Snapshot buildSnapshot() const;

    QPointer<ProStorageStore> m_store;
    QPointer<CleanerWhitelist> m_whitelist;
    std::vector<Row> m_rows;
    Snapshot m_s;
    ResolvedItemPaths m_resolved{this};
};

}  // namespace ZelkorPro
