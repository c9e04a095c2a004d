#include "InspectorTableModel.hpp"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace ZelkorPro {

namespace {
// Beyond this many moves one relayout is cheaper for the view than single moves.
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
    const InspectorRow& row = m_rows[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    if (role == KeyRole) return row.key;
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

QHash<int, QByteArray> InspectorTableModel::roleNames() const {
    return {{TextRole, "text"},         {SubRole, "sub"},           {ColorRole, "colorKey"},
            {WeightRole, "weight"},     {IconRole, "icon"},         {SymbolRole, "symbol"},
            {SymbolColorRole, "symbolColor"}, {MonoRole, "mono"},   {ButtonRole, "button"},
            {TipRole, "tip"},           {KeyRole, "rowKey"},        {FontSizeRole, "fontSize"},
            {AlignRightRole, "alignRight"}};
}

void InspectorTableModel::updateCells(int row, InspectorRow& fresh) {
    InspectorRow& present = m_rows[static_cast<std::size_t>(row)];
    const int count = columnCount();
    int spanStart = -1;
    auto flush = [&](int end) {
        if (spanStart < 0) return;
        emit dataChanged(index(row, spanStart), index(row, end - 1));
        spanStart = -1;
    };
    for (int c = 0; c < count; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const bool differs = i >= present.cells.size() || i >= fresh.cells.size() || !(present.cells[i] == fresh.cells[i]);
        if (differs) {
            ++m_stats.changedCells;
            if (spanStart < 0) spanStart = c;
        } else {
            flush(c);
        }
    }
    present.cells = std::move(fresh.cells);
    flush(count);
}

void InspectorTableModel::setRows(std::vector<InspectorRow> rows) {
    m_stats = {};
    const int before = rowCountProperty();
    QHash<QString, int> wasAt;
    for (std::size_t i = 0; i < m_rows.size(); ++i) wasAt.insert(m_rows[i].key, static_cast<int>(i));

    QSet<QString> freshKeys;
    freshKeys.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& row : rows) freshKeys.insert(row.key);

    // Rows that went, bottom up in contiguous runs.
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0;) {
        if (freshKeys.contains(m_rows[static_cast<std::size_t>(i)].key)) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !freshKeys.contains(m_rows[static_cast<std::size_t>(first - 1)].key)) --first;
        beginRemoveRows({}, first, i);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
        endRemoveRows();
        m_stats.removed += i - first + 1;
        i = first - 1;
    }

    // The remaining rows in their new relative order: when that needs many moves,
    // one relayout replaces them.
    QSet<QString> presentKeys;
    for (const auto& row : m_rows) presentKeys.insert(row.key);
    std::vector<QString> keptOrder;
    for (const auto& row : rows)
        if (presentKeys.contains(row.key)) keptOrder.push_back(row.key);
    int outOfPlace = 0;
    for (std::size_t i = 0; i < keptOrder.size(); ++i)
        if (m_rows[i].key != keptOrder[i]) ++outOfPlace;
    if (outOfPlace > moveLimit) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList oldIndexes = persistentIndexList();
        QStringList oldKeys;
        for (const auto& old : oldIndexes) oldKeys.append(keyAt(old.row()));
        QHash<QString, int> position;
        for (std::size_t i = 0; i < keptOrder.size(); ++i) position.insert(keptOrder[i], static_cast<int>(i));
        std::vector<InspectorRow> reordered(m_rows.size());
        for (auto& row : m_rows) reordered[static_cast<std::size_t>(position.value(row.key))] = std::move(row);
        m_rows = std::move(reordered);
        QModelIndexList newIndexes;
        for (qsizetype i = 0; i < oldIndexes.size(); ++i)
            newIndexes.append(index(position.value(oldKeys[i], -1), oldIndexes[i].column()));
        changePersistentIndexList(oldIndexes, newIndexes);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        m_stats.relaidOut = true;
    }

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int at = static_cast<int>(i);
        if (i < m_rows.size() && m_rows[i].key == rows[i].key) {
            updateCells(at, rows[i]);
            continue;
        }
        std::size_t found = m_rows.size();
        for (std::size_t j = i + 1; j < m_rows.size(); ++j)
            if (m_rows[j].key == rows[i].key) {
                found = j;
                break;
            }
        if (found < m_rows.size()) {
            beginMoveRows({}, static_cast<int>(found), static_cast<int>(found), {}, at);
            InspectorRow moving = std::move(m_rows[found]);
            m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(found));
            m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(i), std::move(moving));
            endMoveRows();
            ++m_stats.moved;
            updateCells(at, rows[i]);
        } else {
            beginInsertRows({}, at, at);
            m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(i), std::move(rows[i]));
            endInsertRows();
            ++m_stats.inserted;
        }
    }
    if (rowCountProperty() != before) emit rowsChanged();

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
