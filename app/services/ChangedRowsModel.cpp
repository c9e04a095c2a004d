/*
 * Gives the flat list's row count, zero under any row.
 */
#include "ChangedRowsModel.hpp"

namespace ZelkorPro {

int ChangedRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : heldRows(); }

}  // namespace ZelkorPro
