/*
 * Holds the rows a view lists and turns each new state of them into as few model signals as it
 * can. Rows arrive either directly through setRows, which compares on the calling thread, or
 * through prepare and setPrepared, where the comparison is already done and only replayed. A bulk
 * change of one boolean role has the same pair in prepareRetick and setReticked, with retick as
 * the direct form. The prepared routes depend on m_shown, the shared list the current rows came
 * from, and on m_edits, the single values set since. Whatever changes rows without recording it in
 * m_edits drops m_shown.
 */
#include "RowListModel.hpp"

#include <Platform/ReleaseOnWorker.hpp>

namespace ZelkorPro {

RowListModel::RowListModel(QByteArrayList roles, QByteArray keyRole, QObject* parent)
    : KeyedRowsModel(parent), m_roles(std::move(roles)), m_keyRole(std::move(keyRole)) {}

namespace {

// A row without the key role gives an empty string, so all such rows share one key.
QString keyOf(const QVariantMap& row, const QString& keyRole) {
    return row.value(keyRole).toString();
}

QList<int> changedRoles(const QByteArrayList& roles, const QVariantMap& old, const QVariantMap& now) {
    QList<int> changed;
    for (int i = 0; i < roles.size(); ++i) {
        const QString name = QString::fromLatin1(roles[i]);
        // A role's number is its place in the list: the third role, i = 2, is Qt::UserRole + 3. A
        // role missing from one map reads as an invalid QVariant and so counts as changed against
        // any valid value.
        if (old.value(name) != now.value(name)) changed << Qt::UserRole + 1 + i;
    }
    return changed;
}

}  // namespace

namespace {

void wholeRows(std::size_t rows) {
    // The hook is loaded once into a local, so another thread resetting it between the test and
    // the call cannot lead to a null call.
    if (auto hook = RowListModel::wholeRowsHook.load()) hook(rows);
}

}  // namespace

void RowListModel::setRows(QList<QVariantMap> rows) {
    wholeRows(std::max<std::size_t>(m_rows.size(), static_cast<std::size_t>(rows.size())));
    const QString key = QString::fromLatin1(m_keyRole);
    const std::size_t countBefore = m_rows.size();
    std::vector<QVariantMap> next(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    std::vector<QVariantMap> discarded;
    replaceKeyedRows(
        m_rows, std::move(next), [&](const QVariantMap& row) { return keyOf(row, key); },
        [&](const QVariantMap& old, const QVariantMap& now) { return changedRoles(m_roles, old, now); },
        &discarded);
    // These rows match no prepared list any more. With m_shown null and rows present, a later
    // setPrepared takes its comparing branch even when its base is null too.
    m_shown.reset();
    m_edits.clear();
    // A whole list of rows that went is freed on a worker, not here.
    Platform::releaseOnWorker(std::make_pair(std::move(discarded), std::move(rows)));
    if (m_rows.size() != countBefore) emit countChanged();
}

void RowListModel::clear() {
    if (m_rows.empty()) return;
    beginResetModel();
    // The rows leave between the begin and end of the reset, and exchange puts an empty vector in
    // their place, so count() is 0 by the time the view asks again.
    Platform::releaseOnWorker(std::exchange(m_rows, {}));
    m_shown.reset();
    m_edits.clear();
    endResetModel();
    emit countChanged();
}

RowListModel::Prepared RowListModel::prepare(QList<QVariantMap> rows, SharedRows base,
                                             const QByteArrayList& roles, const QByteArray& keyRole) {
    wholeRows(static_cast<std::size_t>(rows.size()));
    Prepared out;
    out.rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    const QString key = QString::fromLatin1(keyRole);
    // Without rows to compare with, the plan is the one for a model that shows none.
    const std::vector<QVariantMap> none;
    out.plan = planKeyedRows(
        base ? *base : none, out.rows, [&](const QVariantMap& row) { return keyOf(row, key); },
        [&](const QVariantMap& old, const QVariantMap& now) { return changedRoles(roles, old, now); });
    // Moved only now, because the plan above reads through it. It is kept as the identity that
    // setPrepared checks against m_shown.
    out.base = std::move(base);
    out.shared = Platform::shareReleasedOnWorker(out.rows, false);
    QHash<QString, int> places;
    places.reserve(static_cast<qsizetype>(out.rows.size()));
    // With duplicate keys the last row wins, as insert replaces the earlier place.
    for (std::size_t i = 0; i < out.rows.size(); ++i)
        places.insert(keyOf(out.rows[i], key), static_cast<int>(i));
    out.places = Platform::shareReleasedOnWorker(std::move(places), false);
    return out;
}

void RowListModel::setPrepared(Prepared prepared) {
    // Lists are compared by pointer, not content. The last test is needed because a null base
    // equals a null m_shown, yet its plan assumes an empty model, while setRows may have filled
    // this one.
    if (!prepared.plan || prepared.base != m_shown || (!m_shown && !m_rows.empty())) {
        // Compared against other rows than those shown: compared again here.
        QList<QVariantMap> rows(std::make_move_iterator(prepared.rows.begin()),
                                std::make_move_iterator(prepared.rows.end()));
        setRows(std::move(rows));
    } else {
        // The rows changed one by one since the plan's base differ from it: what the
        // view shows of them now, by key, to be set to the new rows' values after.
        struct Edited {
            QString key;
            QByteArray role;
            QVariant shown;
        };
        std::vector<Edited> edited;
        const QString keyName = QString::fromLatin1(m_keyRole);
        // Collected before the plan runs, since it can move or remove rows and the row numbers in
        // m_edits then mean nothing. The key finds the row again afterwards.
        for (const auto& [row, role] : m_edits)
            if (row < count())
                edited.push_back({keyOf(m_rows[static_cast<std::size_t>(row)], keyName), role,
                                  m_rows[static_cast<std::size_t>(row)].value(QString::fromLatin1(role))});
        m_edits.clear();
        const std::size_t countBefore = m_rows.size();
        std::vector<QVariantMap> discarded;
        applyKeyedRows(m_rows, std::move(prepared.rows), *prepared.plan, &discarded);
        Platform::releaseOnWorker(std::move(discarded));
        for (const Edited& edit : edited) {
            const int at = prepared.places ? prepared.places->value(edit.key, -1) : -1;
            if (at < 0 || at >= count()) continue;
            const QString name = QString::fromLatin1(edit.role);
            // The plan knows only base and new rows. If base had false, setValue made it true and
            // the new row has false, changedRoles found no difference, yet the view shows true:
            // the value is put back and announced here. If the new row has true, the view already
            // shows it and no extra signal is sent. Read from the shared list because
            // prepared.rows was moved away.
            const QVariant wanted = (*prepared.shared)[static_cast<std::size_t>(at)].value(name);
            QVariantMap& row = m_rows[static_cast<std::size_t>(at)];
            if (row.value(name) != wanted) row.insert(name, wanted);
            if (wanted != edit.shown) emitRole(at, edit.role);
        }
        if (m_rows.size() != countBefore) emit countChanged();
    }
    // Set after both branches: setRows resets m_shown, and the loop above still reads
    // prepared.shared.
    m_shown = std::move(prepared.shared);
    Platform::releaseOnWorker(std::move(prepared));
}

RowListModel::Reticked RowListModel::prepareRetick(SharedRows base, const QByteArray& role,
                                                   const std::function<bool(std::size_t)>& value) {
    Reticked out;
    out.role = role;
    if (!base) return out;
    wholeRows(base->size());
    // QVariantMap is implicitly shared, so this copies references; only a row that flips detaches,
    // and the list behind base stays unchanged.
    out.rows = *base;
    const QString name = QString::fromLatin1(role);
    int first = -1;
    // Goes one step past the last row so that a run reaching the end is closed too. With flips at
    // rows 1, 2 and 4 of 5, r = 3 records [1, 2] and r = 5 records [4, 4].
    for (int r = 0; r <= static_cast<int>(out.rows.size()); ++r) {
        bool flipped = false;
        if (r < static_cast<int>(out.rows.size())) {
            QVariantMap& row = out.rows[static_cast<std::size_t>(r)];
            const bool now = value(static_cast<std::size_t>(r));
            flipped = row.value(name).toBool() != now;
            if (flipped) row.insert(name, now);
        }
        if (flipped && first < 0) first = r;
        if (!flipped && first >= 0) {
            out.runs.emplace_back(first, r - 1);
            first = -1;
        }
    }
    out.base = std::move(base);
    out.shared = Platform::shareReleasedOnWorker(out.rows, false);
    return out;
}

bool RowListModel::setReticked(Reticked reticked) {
    const int slot = static_cast<int>(m_roles.indexOf(reticked.role));
    // No rows were ever prepared only while there are none.
    if (reticked.base != m_shown || (!m_shown && !m_rows.empty()) || slot < 0 ||
        reticked.rows.size() != m_rows.size()) {
        // Nothing has been touched yet, so on false the rows, m_shown and m_edits are as before.
        Platform::releaseOnWorker(std::move(reticked));
        return false;
    }
    // Rows changed one by one since: in the role reticked they take the new value (and
    // the view hears of it where it differs from what it shows); any other role keeps
    // what it was set to.
    std::set<std::pair<int, QByteArray>> kept;
    std::vector<int> told;
    const QString name = QString::fromLatin1(reticked.role);
    // The row numbers still hold: a retick keeps the order, and the sizes were found equal above.
    for (const auto& [row, role] : m_edits) {
        auto& next = reticked.rows[static_cast<std::size_t>(row)];
        const auto& now = m_rows[static_cast<std::size_t>(row)];
        if (role == reticked.role) {
            // The runs were found against base, so they miss this case: base false, set to true
            // since, reticked to false. Such a row needs its own signal.
            if (now.value(name) != next.value(name)) told.push_back(row);
        } else {
            next.insert(QString::fromLatin1(role), now.value(QString::fromLatin1(role)));
            // This value also differs from the new shared list, so it stays recorded for the next
            // setPrepared or setReticked.
            kept.insert({row, role});
        }
    }
    // Rows, m_edits and m_shown are all replaced before the first signal, because a directly
    // connected slot may call data() at once.
    std::swap(m_rows, reticked.rows);
    m_edits = std::move(kept);
    m_shown = std::move(reticked.shared);
    for (const auto& [first, last] : reticked.runs)
        emit dataChanged(index(first), index(last), {Qt::UserRole + 1 + slot});
    for (const int row : told) emitRole(row, reticked.role);
    // The rows replaced go on a worker.
    Platform::releaseOnWorker(std::move(reticked));
    return true;
}

void RowListModel::emitRole(int row, const QByteArray& role) {
    const int slot = static_cast<int>(m_roles.indexOf(role));
    if (slot >= 0) emit dataChanged(index(row), index(row), {Qt::UserRole + 1 + slot});
}

void RowListModel::retick(const QByteArray& role, const std::function<bool(std::size_t)>& value) {
    const int slot = static_cast<int>(m_roles.indexOf(role));
    if (slot < 0) return;
    const QString name = QString::fromLatin1(role);
    wholeRows(m_rows.size());
    // Flips made here are not recorded in m_edits, so the shared list can no longer stand for the
    // rows, even if nothing flips.
    m_shown.reset();
    m_edits.clear();
    int first = -1;
    // Closes runs as prepareRetick does, with the extra step at the end, but announces each at
    // once.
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
    // Without a shared list there is nothing to differ from. The pair stays even if a later call
    // restores the old value; setPrepared then compares and sends no needless signal.
    if (m_shown) m_edits.insert({row, role});
    held.insert(name, value);
    emit dataChanged(index(row), index(row), {Qt::UserRole + 1 + slot});
}

// A flat list: a valid parent is a row, and rows have no children.
int RowListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    const int r = index.row();
    // Reverses the numbering of roleNames. Built-in roles such as Qt::DisplayRole come out
    // negative and yield an invalid QVariant below.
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
