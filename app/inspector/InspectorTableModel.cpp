#include "InspectorTableModel.hpp"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace ZelkorPro {

namespace {
// Beyond this many rows out of place a merge counts as a reorder of the whole list
// (MergeStats::relaidOut) rather than as single moves.
constexpr int moveLimit = 24;
}  // namespace

InspectorTableModel::InspectorTableModel(std::vector<InspectorColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)) {
    // The unbounded column starts at its minimum: it takes whatever room the others
    // leave, and gives way to them down to that minimum before any of them is pushed out
    // of the view.
    for (const auto& column : m_columns) m_widths.push_back(column.maxWidth > 0 ? column.idealWidth : column.minWidth);
    m_titleWidths.assign(m_columns.size(), 0);
}

int InspectorTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int InspectorTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant InspectorTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    return roleData(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(index.column()), role);
}

QVariant InspectorTableModel::roleData(std::size_t place, std::size_t column, int role) const {
    const InspectorRow& row = m_rows[place];
    if (role == KeyRole) return row.key;
    if (role == RevisionRole) return m_revisions[place];
    if (role == FontSizeRole) return m_columns[column].fontSize;
    if (role == AlignRightRole) return m_columns[column].alignRight;
    if (column >= row.cells.size()) return {};
    const InspectorCell& cell = row.cells[column];
    switch (role) {
        case TextRole: return cell.text;
        case SubRole: return cell.sub;
        case ColorRole: return cell.color;
        case WeightRole: return cell.weight;
        case IconRole: return cell.icon;
        case SymbolRole: return cell.symbol;
        case SymbolColorRole: return cell.symbolColor;
        case MonoRole: return cell.mono;
        case ButtonRole: return cell.button;
        case TipRole: return cell.tip;
        default: return {};
    }
}

QVariantMap InspectorTableModel::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    QVariantMap out;
    const QHash<int, QByteArray> names = roleNames();
    for (auto name = names.begin(); name != names.end(); ++name) {
        if (name.key() == RevisionRole) continue;
        out.insert(QString::fromLatin1(name.value()),
                   roleData(static_cast<std::size_t>(row), static_cast<std::size_t>(column), name.key()));
    }
    return out;
}

QHash<int, QByteArray> InspectorTableModel::roleNames() const {
    return {{TextRole, "text"},         {SubRole, "sub"},           {ColorRole, "colorKey"},
            {WeightRole, "weight"},     {IconRole, "icon"},         {SymbolRole, "symbol"},
            {SymbolColorRole, "symbolColor"}, {MonoRole, "mono"},   {ButtonRole, "button"},
            {TipRole, "tip"},           {KeyRole, "rowKey"},        {FontSizeRole, "fontSize"},
            {AlignRightRole, "alignRight"}, {RevisionRole, "revision"}};
}

void InspectorTableModel::updateCells(int row, InspectorRow& fresh) {
    InspectorRow& present = m_rows[static_cast<std::size_t>(row)];
    const int count = columnCount();
    // Another row in this place: every cell tells its new key (the selection, the slide and
    // the row's actions follow it), even one that reads the same.
    const bool otherRow = present.key != fresh.key;
    std::vector<std::pair<int, int>> spans;
    int spanStart = -1;
    for (int c = 0; c <= count; ++c) {
        const auto i = static_cast<std::size_t>(c);
        bool told = false;
        if (c < count) {
            const bool differs = i >= present.cells.size() || i >= fresh.cells.size() || !(present.cells[i] == fresh.cells[i]);
            if (differs) ++m_stats.changedCells;
            told = differs || otherRow;
        }
        if (told && spanStart < 0) spanStart = c;
        if (!told && spanStart >= 0) {
            spans.emplace_back(spanStart, c - 1);
            spanStart = -1;
        }
    }
    if (spans.empty()) return;
    present.key = std::move(fresh.key);
    present.cells = std::move(fresh.cells);
    m_revisions[static_cast<std::size_t>(row)] = m_nextRevision++;
    // Told once the place holds its new row: a view reads the cells as it is told.
    for (const auto& [first, last] : spans) emit dataChanged(index(row, first), index(row, last));
}

void InspectorTableModel::countChanges(const std::vector<InspectorRow>& rows) {
    // What the merge does to the rows as things: which went, came and changed places.
    // Counted on the keys alone; the view is told by place (see setRows).
    QSet<QString> freshKeys;
    freshKeys.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& row : rows) freshKeys.insert(row.key);
    std::vector<QString> keys;
    keys.reserve(m_rows.size());
    for (const auto& row : m_rows)
        if (freshKeys.contains(row.key)) keys.push_back(row.key);
        else ++m_stats.removed;
    QSet<QString> kept(keys.begin(), keys.end());
    std::vector<QString> keptOrder;
    for (const auto& row : rows)
        if (kept.contains(row.key)) keptOrder.push_back(row.key);
    int outOfPlace = 0;
    for (std::size_t i = 0; i < keptOrder.size(); ++i)
        if (keys[i] != keptOrder[i]) ++outOfPlace;
    if (outOfPlace > moveLimit) {
        keys = std::move(keptOrder);
        m_stats.relaidOut = true;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i < keys.size() && keys[i] == rows[i].key) continue;
        const auto found = std::find(keys.begin() + static_cast<std::ptrdiff_t>(std::min(i, keys.size())), keys.end(), rows[i].key);
        if (found != keys.end()) {
            keys.erase(found);
            ++m_stats.moved;
        } else {
            ++m_stats.inserted;
        }
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(std::min(i, keys.size())), rows[i].key);
    }
}

void InspectorTableModel::setRows(std::vector<InspectorRow> rows) {
    m_stats = {};
    countChanges(rows);
    const int before = rowCountProperty();
    const int after = static_cast<int>(rows.size());
    QHash<QString, int> wasAt;
    for (std::size_t i = 0; i < m_rows.size(); ++i) wasAt.insert(m_rows[i].key, static_cast<int>(i));

    // The view is told by place, never by moves, insertions in the middle or a relayout:
    // a view lays out and fills again every row it shows for any of those, and a sample
    // that reorders the top rows did so once a second. Told which cells of which places
    // now read otherwise, it updates only the rows it shows whose cells changed. Only a
    // change of the row count touches the end of the table, where a list of rows adds or
    // drops just the rows there (a table view laid out its whole viewport again).
    QHash<QString, int> freshAt;
    for (std::size_t i = 0; i < rows.size(); ++i) freshAt.insert(rows[i].key, static_cast<int>(i));
    // Indexes held on a row follow that row to its new place, or end with it.
    const QModelIndexList held = persistentIndexList();
    QModelIndexList following;
    following.reserve(held.size());
    for (const auto& old : held) {
        const auto to = freshAt.constFind(keyAt(old.row()));
        following.append(to == freshAt.constEnd() ? QModelIndex() : createIndex(*to, old.column()));
    }
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        for (int i = before; i < after; ++i) {
            m_rows.push_back(std::move(rows[static_cast<std::size_t>(i)]));
            m_revisions.push_back(m_nextRevision++);
        }
        endInsertRows();
    }
    for (int i = 0; i < std::min(before, after); ++i) updateCells(i, rows[static_cast<std::size_t>(i)]);
    if (!held.isEmpty()) changePersistentIndexList(held, following);
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_rows.erase(m_rows.begin() + after, m_rows.end());
        m_revisions.resize(m_rows.size());
        endRemoveRows();
    }
    if (after != before) emit rowsChanged();

    QHash<QString, int> offsets;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto old = wasAt.constFind(m_rows[i].key);
        if (old != wasAt.constEnd() && *old != static_cast<int>(i)) offsets.insert(m_rows[i].key, *old - static_cast<int>(i));
    }
    if (!offsets.isEmpty() || !m_moveOffsets.isEmpty()) {
        m_moveOffsets = std::move(offsets);
        ++m_moveRevision;
        emit movesChanged();
    }
}

QString InspectorTableModel::columnTitle(int column) const {
    return column >= 0 && column < columns() ? m_columns[static_cast<std::size_t>(column)].title : QString();
}

bool InspectorTableModel::columnAlignRight(int column) const {
    return column >= 0 && column < columns() && m_columns[static_cast<std::size_t>(column)].alignRight;
}

double InspectorTableModel::columnWidth(int column, double viewWidth) const {
    if (column < 0 || column >= columns()) return 0;
    const auto c = static_cast<std::size_t>(column);
    if (m_columns[c].maxWidth > 0) return m_widths[c];
    double others = 0;
    for (std::size_t i = 0; i < m_widths.size(); ++i)
        if (i != c) others += m_widths[i];
    return std::max(m_widths[c], viewWidth - others);
}

double InspectorTableModel::floorOf(std::size_t column) const {
    return std::max(m_columns[column].minWidth, m_titleWidths[column]);
}

void InspectorTableModel::resizeColumn(int column, double width) {
    if (column < 0 || column >= columns()) return;
    const auto c = static_cast<std::size_t>(column);
    double clamped = std::max(width, floorOf(c));
    if (m_columns[c].maxWidth > 0) clamped = std::min(clamped, std::max(m_columns[c].maxWidth, floorOf(c)));
    if (clamped == m_widths[c]) return;
    m_widths[c] = clamped;
    ++m_widthRevision;
    emit widthsChanged();
}

void InspectorTableModel::fitTitle(int column, double width) {
    if (column < 0 || column >= columns()) return;
    const auto c = static_cast<std::size_t>(column);
    const double needed = std::ceil(width);
    if (needed == m_titleWidths[c]) return;
    m_titleWidths[c] = needed;
    if (m_widths[c] >= needed) return;
    m_widths[c] = needed;
    ++m_widthRevision;
    emit widthsChanged();
}

QString InspectorTableModel::keyAt(int row) const {
    return row >= 0 && row < rowCountProperty() ? m_rows[static_cast<std::size_t>(row)].key : QString();
}

int InspectorTableModel::rowOfKey(const QString& key) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].key == key) return static_cast<int>(i);
    return -1;
}

}  // namespace ZelkorPro
