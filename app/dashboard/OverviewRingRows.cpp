/*
 * Holds the overview's rings as list rows for QML. setRings passes a new set to the base class's
 * replaceRows together with a comparison that lists the roles that differ, and data and roleNames
 * answer a view's questions about the rows held.
 */
#include "OverviewRingRows.hpp"

namespace ZelkorPro {

void OverviewRingRows::setRings(std::vector<Ring> rings) {
    replaceRows(m_rings, std::move(rings), [](Ring& old, Ring& now) {
        // Each role that data answers has its line here; a role left out would be missing from the
        // changed list.
        QList<int> changed;
        take(old.label, now.label, LabelRole, changed);
        take(old.value, now.value, ValueRole, changed);
        take(old.text, now.text, TextRole, changed);
        take(old.tint, now.tint, TintRole, changed);
        take(old.base, now.base, BaseRole, changed);
        take(old.series, now.series, SeriesRole, changed);
        take(old.sparkline, now.sparkline, SparklineRole, changed);
        return changed;
    });
}

QVariant OverviewRingRows::data(const QModelIndex& index, int role) const {
    // heldRows is the size of m_rings, so a row from before a shorter set gives an empty QVariant.
    if (!index.isValid() || index.row() < 0 || index.row() >= heldRows()) return {};
    const Ring& ring = m_rings[static_cast<std::size_t>(index.row())];
    switch (role) {
        case LabelRole: return ring.label;
        case ValueRole: return ring.value;
        case TextRole: return ring.text;
        case TintRole: return ring.tint;
        case BaseRole: return ring.base;
        // A list of doubles has no direct QVariant constructor, so it is wrapped explicitly.
        case SeriesRole: return QVariant::fromValue(ring.series);
        case SparklineRole: return ring.sparkline;
        default: return {};
    }
}

QHash<int, QByteArray> OverviewRingRows::roleNames() const {
    return {{LabelRole, "label"}, {ValueRole, "value"},   {TextRole, "text"},          {TintRole, "tint"},
            {BaseRole, "base"},   {SeriesRole, "series"}, {SparklineRole, "sparkline"}};
}

}  // namespace ZelkorPro
