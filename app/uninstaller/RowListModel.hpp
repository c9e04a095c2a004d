#pragma once

#include "KeyedRowsModel.hpp"

#include <QByteArrayList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace ZelkorPro {

/// A list model over prepared rows: each row is a map from role name to value, the role
/// names fixed when the model is made. A screen model builds the rows (all decisions in
/// C++) and hands them over whole; the view hears only of the rows that came, went or
/// changed (by key), so it keeps its scroll position and delegates. GUI thread only.
class RowListModel : public KeyedRowsModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    /// `keyRole` names the role whose value identifies a row.
    RowListModel(QByteArrayList roles, QByteArray keyRole, QObject* parent = nullptr);

    void setRows(QList<QVariantMap> rows);
    /// Sets the boolean `role` of each row to `value(index)` and tells the view of the
    /// rows that flipped only: a selection change touches nothing else.
    void retick(const QByteArray& role, const std::function<bool(std::size_t)>& value);
    const std::vector<QVariantMap>& rows() const { return m_rows; }
    int count() const { return static_cast<int>(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QByteArrayList m_roles;
    QByteArray m_keyRole;
    std::vector<QVariantMap> m_rows;
};

}  // namespace ZelkorPro
