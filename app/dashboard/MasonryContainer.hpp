#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "MasonryLayout.hpp"

namespace ZelkorPro {

/// A QML container that lays its visible children out as a MasonryLayout: each
/// child gets the column width and keeps its implicit height. It places them
/// again whenever its width, a child's implicit height or visibility, or the set
/// of children changes, and reports the tallest column as its implicit height.
/// Placement runs in the window's polish pass, so a frame never shows a card that
/// is visible but not yet placed. Hidden children (set `visible: false`) are left
/// out, as absent cards. GUI thread only.
class MasonryContainer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double minColumnWidth READ minColumnWidth WRITE setMinColumnWidth NOTIFY layoutChanged)
    Q_PROPERTY(int maxColumns READ maxColumns WRITE setMaxColumns NOTIFY layoutChanged)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY layoutChanged)
    /// The number of columns used at the current width.
    Q_PROPERTY(int columns READ columns NOTIFY columnsChanged)

public:
    explicit MasonryContainer(QQuickItem* parent = nullptr);
    ~MasonryContainer() override;

    double minColumnWidth() const { return m_layout.minColumnWidth; }
    void setMinColumnWidth(double width);
    int maxColumns() const { return m_layout.maxColumns; }
    void setMaxColumns(int columns);
    double spacing() const { return m_layout.spacing; }
    void setSpacing(double spacing);
    int columns() const { return m_columns; }

signals:
    void layoutChanged();
    void columnsChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void componentComplete() override;
    void updatePolish() override;

private:
    void scheduleRelayout();
    void relayout();

    MasonryLayout m_layout;
    int m_columns = 1;
    bool m_placing = false;
};

}  // namespace ZelkorPro
