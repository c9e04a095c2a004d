#include "RowListModel.hpp"

namespace ZelkorPro {

RowListModel::RowListModel(QByteArrayList roles, QByteArray keyRole, QObject* parent)
    : QAbstractListModel(parent), m_roles(std::move(roles)), m_keyRole(std::move(keyRole)) {}

void RowListModel::setRows(QList<QVariantMap> rows) {
    const QString key = QString::fromLatin1(m_keyRole);
    bool sameShape = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameShape && i < rows.size(); ++i) sameShape = rows[i].value(key) == m_rows[i].value(key);
    if (!sameShape) {
        const bool countChanges = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        if (countChanges) emit countChanged();
        return;
    }
    if (rows == m_rows) return;
    m_rows = std::move(rows);
    if (!m_rows.isEmpty()) emit dataChanged(index(0), index(count() - 1));
}

int RowListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    const int r = index.row();
    const int slot = role - Qt::UserRole - 1;
    if (!index.isValid() || r < 0 || r >= count() || slot < 0 || slot >= m_roles.size()) return {};
    return m_rows[r].value(QString::fromLatin1(m_roles[slot]));
}

QHash<int, QByteArray> RowListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i) names.insert(Qt::UserRole + 1 + i, m_roles[i]);
    return names;
}

}  // namespace ZelkorPro
