#pragma once

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "ChangedRowsModel.hpp"

namespace ZelkorPro {

/// The overview's usage rings, one row each, every role told only when it changed: a
/// sample moves a ring's value and sparkline but seldom its label or tint.
class OverviewRingRows : public ChangedRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The overview model owns its rings.")

  public:
    enum Role { LabelRole = Qt::UserRole + 1, ValueRole, TextRole, TintRole, BaseRole, SeriesRole, SparklineRole };
    Q_ENUM(Role)

    /// One ring: its value (−1 when unknown) and the figure drawn inside, its tint and
    /// the tint of its base colour (palette names), its history and whether it is drawn.
    struct Ring {
        QString label;
        double value = -1;
        QString text;
        QString tint;
        QString base;
        QList<double> series;
        bool sparkline = false;
    };

    using ChangedRowsModel::ChangedRowsModel;

    void setRings(std::vector<Ring> rings);
    const std::vector<Ring>& rings() const { return m_rings; }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  protected:
    int heldRows() const override { return static_cast<int>(m_rings.size()); }

  private:
    std::vector<Ring> m_rings;
};

}  // namespace ZelkorPro
