#include "RowListModel.hpp"

#include <Platform/ReleaseOnWorker.hpp>

namespace ZelkorPro {

RowListModel::RowListModel(QByteArrayList roles, QByteArray keyRole, QObject* parent)
    : KeyedRowsModel(parent), m_roles(std::move(roles)), m_keyRole(std::move(keyRole)) {}

namespace {

QString keyOf(const QVariantMap& row, const QString& keyRole) {
    return row.value(keyRole).toString();
}

QList<int> changedRoles(const QByteArrayList& roles, const QVariantMap& old, const QVariantMap& now) {
    QList<int> changed;
    for (int i = 0; i < roles.size(); ++i) {
        const QString name = QString::fromLatin1(roles[i]);
        if (old.value(name) != now.value(name)) changed << Qt::UserRole + 1 + i;
    }
    return changed;
}

}  // namespace

void RowListModel::setRows(QList<QVariantMap> rows) {
    const QString key = QString::fromLatin1(m_keyRole);
    const std::size_t countBefore = m_rows.size();
    std::vector<QVariantMap> next(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    std::vector<QVariantMap> discarded;
    replaceKeyedRows(
        m_rows, std::move(next), [&](const QVariantMap& row) { return keyOf(row, key); },
        [&](const QVariantMap& old, const QVariantMap& now) { return changedRoles(m_roles, old, now); },
        &discarded);
    m_shown.reset();
    // A whole list of rows that went is freed on a worker, not here.
    Platform::releaseOnWorker(std::make_pair(std::move(discarded), std::move(rows)));
    if (m_rows.size() != countBefore) emit countChanged();
}

RowListModel::Prepared RowListModel::prepare(QList<QVariantMap> rows, SharedRows base,
                                             const QByteArrayList& roles, const QByteArray& keyRole) {
    Prepared out;
    out.rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    const QString key = QString::fromLatin1(keyRole);
    if (base)
        out.plan = planKeyedRows(
            *base, out.rows, [&](const QVariantMap& row) { return keyOf(row, key); },
            [&](const QVariantMap& old, const QVariantMap& now) { return changedRoles(roles, old, now); });
    out.base = std::move(base);
    out.shared = Platform::shareReleasedOnWorker(out.rows, false);
    return out;
}

void RowListModel::setPrepared(Prepared prepared) {
    if (!prepared.plan || !m_shown || prepared.base != m_shown) {
        // Compared against other rows than those shown: compared again here.
        QList<QVariantMap> rows(std::make_move_iterator(prepared.rows.begin()),
                                std::make_move_iterator(prepared.rows.end()));
        setRows(std::move(rows));
    } else {
        const std::size_t countBefore = m_rows.size();
        std::vector<QVariantMap> discarded;
        applyKeyedRows(m_rows, std::move(prepared.rows), *prepared.plan, &discarded);
        Platform::releaseOnWorker(std::move(discarded));
        if (m_rows.size() != countBefore) emit countChanged();
    }
    m_shown = std::move(prepared.shared);
    Platform::releaseOnWorker(std::move(prepared));
}

void RowListModel::retick(const QByteArray& role, const std::function<bool(std::size_t)>& value) {
    const int slot = static_cast<int>(m_roles.indexOf(role));
    if (slot < 0) return;
    const QString name = QString::fromLatin1(role);
    m_shown.reset();
    int first = -1;
    for (int r = 0; r <= count(); ++r) {
        bool flipped = false;
        if (r < count()) {
            QVariantMap& row = m_rows[static_cast<std::size_t>(r)];
            const bool now = value(static_cast<std::size_t>(r));
            flipped = row.value(name).toBool() != now;
            if (flipped) row.insert(name, now);
        }
        if (flipped && first < 0) first = r;
        if (!flipped && first >= 0) {
            emit dataChanged(index(first), index(r - 1), {Qt::UserRole + 1 + slot});
            first = -1;
        }
    }
}

void RowListModel::setValue(int row, const QByteArray& role, const QVariant& value) {
    const int slot = static_cast<int>(m_roles.indexOf(role));
    if (slot < 0 || row < 0 || row >= count()) return;
    QVariantMap& held = m_rows[static_cast<std::size_t>(row)];
    const QString name = QString::fromLatin1(role);
    if (held.value(name) == value) return;
    m_shown.reset();
    held.insert(name, value);
    emit dataChanged(index(row), index(row), {Qt::UserRole + 1 + slot});
}

int RowListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    const int r = index.row();
    const int slot = role - Qt::UserRole - 1;
    if (!index.isValid() || r < 0 || r >= count() || slot < 0 || slot >= m_roles.size()) return {};
    return m_rows[static_cast<std::size_t>(r)].value(QString::fromLatin1(m_roles[slot]));
}

QHash<int, QByteArray> RowListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i) names.insert(Qt::UserRole + 1 + i, m_roles[i]);
    return names;
}

}  // namespace ZelkorPro
