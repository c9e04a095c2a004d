#include "MasonryContainer.hpp"

namespace ZelkorPro {

MasonryContainer::MasonryContainer(QQuickItem* parent) : QQuickItem(parent) {}

void MasonryContainer::setMinColumnWidth(double width) {
    if (width == m_layout.minColumnWidth) return;
    m_layout.minColumnWidth = width;
    emit layoutChanged();
    scheduleRelayout();
}

void MasonryContainer::setMaxColumns(int columns) {
    if (columns == m_layout.maxColumns) return;
    m_layout.maxColumns = columns;
    emit layoutChanged();
    scheduleRelayout();
}

void MasonryContainer::setSpacing(double spacing) {
    if (spacing == m_layout.spacing) return;
    m_layout.spacing = spacing;
    emit layoutChanged();
    scheduleRelayout();
}

MasonryContainer::~MasonryContainer() {
    // The base destructor hides and unparents the children, and each of them then
    // signals a change of visibility; by then this object is only a QQuickItem, so its
    // slots must no longer be reached.
    for (QQuickItem* child : childItems()) disconnect(child, nullptr, this, nullptr);
}

void MasonryContainer::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) scheduleRelayout();
}

void MasonryContainer::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemChildAddedChange && value.item) {
        QQuickItem* child = value.item;
        connect(child, &QQuickItem::implicitHeightChanged, this, &MasonryContainer::scheduleRelayout);
        connect(child, &QQuickItem::visibleChanged, this, &MasonryContainer::scheduleRelayout);
        scheduleRelayout();
    } else if (change == ItemChildRemovedChange && value.item) {
        disconnect(value.item, nullptr, this, nullptr);
        scheduleRelayout();
    }
}

void MasonryContainer::componentComplete() {
    QQuickItem::componentComplete();
    relayout();
}

// Several children change height in one binding pass; one placement in the polish
// pass before the next frame serves them all, and no frame shows them unplaced (a
// queued placement let one frame through with every card at the top-left corner).
// Without a window the placement waits until the container gets one.
void MasonryContainer::scheduleRelayout() {
    if (m_placing) return;
    polish();
}

void MasonryContainer::updatePolish() {
    QQuickItem::updatePolish();
    relayout();
}

void MasonryContainer::relayout() {
    m_placing = true;
    QList<QQuickItem*> shown;
    for (QQuickItem* child : childItems()) {
        if (child->isVisible()) shown.append(child);
    }
    const double w = width();
    const int columns = m_layout.columnCount(w);
    const double columnWidth = m_layout.columnWidth(w, columns);
    // Heights are measured at the column width: text wraps to it.
    std::vector<double> heights;
    for (QQuickItem* child : shown) {
        child->setWidth(columnWidth);
        heights.push_back(child->implicitHeight());
    }
    const auto placements = m_layout.place(w, heights);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const auto& p = placements[static_cast<std::size_t>(i)];
        shown[i]->setPosition({p.x, p.y});
        shown[i]->setSize({p.width, p.height});
    }
    setImplicitHeight(m_layout.height(w, heights));
    m_placing = false;
    if (columns != m_columns) {
        m_columns = columns;
        emit columnsChanged();
    }
}

}  // namespace ZelkorPro
