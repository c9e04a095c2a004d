#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace ZelkorPro {

/// A list model for live screens whose rows are replaced as a whole each sample but
/// mostly stay the same: a new list tells each kept row only the roles whose value
/// changed (nothing when none did), and rows come and go only at the end. A delegate then
/// re-binds just the figures that moved instead of converting and binding every row
/// again. GUI thread only.
class ChangedRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

  public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;

  signals:
    void countChanged();

  protected:
    /// The number of rows held; subclasses keep it equal to their row vector's size.
    virtual int heldRows() const = 0;

    /// Makes `held` equal to `next`. `takeChanged(old, now)` moves each field of `now`
    /// that differs into `old` and returns the roles of those fields.
    template <typename Row, typename TakeChanged>
    void replaceRows(std::vector<Row>& held, std::vector<Row>&& next, TakeChanged takeChanged) {
        const std::size_t kept = std::min(held.size(), next.size());
        for (std::size_t i = 0; i < kept; ++i) {
            const QList<int> roles = takeChanged(held[i], next[i]);
            if (!roles.isEmpty()) emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)), roles);
        }
        if (next.size() > held.size()) {
            beginInsertRows({}, static_cast<int>(kept), static_cast<int>(next.size()) - 1);
            for (std::size_t i = kept; i < next.size(); ++i) held.push_back(std::move(next[i]));
            endInsertRows();
            emit countChanged();
        } else if (next.size() < held.size()) {
            beginRemoveRows({}, static_cast<int>(kept), static_cast<int>(held.size()) - 1);
            held.resize(kept);
            endRemoveRows();
            emit countChanged();
        }
    }

    /// For takeChanged: moves `now` into `old` and adds `role` when they differ.
    template <typename T>
    static void take(T& old, T& now, int role, QList<int>& roles) {
        if (old == now) return;
        old = std::move(now);
        roles << role;
    }
};

}  // namespace ZelkorPro
