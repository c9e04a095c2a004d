#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// A list model over prepared rows: each row is a map from role name to value, the role
/// names fixed when the model is made. A screen model builds the rows (all decisions in
/// C++) and hands them over whole; rows that keep their key in the same place only
/// report a data change, so the view keeps its scroll position and delegates. GUI
/// thread only.
class RowListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    /// `keyRole` names the role whose value identifies a row.
    RowListModel(QByteArrayList roles, QByteArray keyRole, QObject* parent = nullptr);

    void setRows(QList<QVariantMap> rows);
    const QList<QVariantMap>& rows() const { return m_rows; }
    int count() const { return static_cast<int>(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QByteArrayList m_roles;
    QByteArray m_keyRole;
    QList<QVariantMap> m_rows;
};

}  // namespace ZelkorPro
