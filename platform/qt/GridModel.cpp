/*
 * Serves a table view from a live grid, with the row and column counts cached. The view reads the
 * counts, then asks for flags and text by index; after the grid changes, Follow() must run so that
 * the view resets or repaints.
 */
#include "GridModel.h"

#include <algorithm>
#include <climits>

namespace vemblow {

int QtRows(std::int64_t rows) {
  // Compared in 64 bits before the cast: 3,000,000,000 rows give 2,147,483,647, not a wrapped
  // negative count.
  return static_cast<int>(std::min<std::int64_t>(rows, INT_MAX));
}

TGridModel::TGridModel(const TStringGrid& grid, QObject* parent)
    : QAbstractTableModel(parent),
      grid_(grid),
      rows_(QtRows(grid.RowCount())),
      cols_(grid.ColCount()) {}

int TGridModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a table have no children.
  return parent.isValid() ? 0 : rows_;
}

int TGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : cols_;
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole) return DisplayText(index.column(), index.row());
  if (role == Qt::ToolTipRole) return CellTip(DisplayText(index.column(), index.row()));
  return {};
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Either test suffices: with one fixed column and no fixed rows, column 0 of row 5 is fixed.
  const bool fixed = index.column() < grid_.FixedCols() || index.row() < grid_.FixedRows();
  return fixed ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QString TGridModel::DisplayText(int col, int row) const {
  return text_.Display(grid_.CellView(col, row));
}

bool TGridModel::Follow() {
  const int rows = QtRows(grid_.RowCount());
  const int cols = grid_.ColCount();
  if (rows != rows_ || cols != cols_) {
    beginResetModel();
    rows_ = rows;
    cols_ = cols;
    endResetModel();
    return true;
  }
  emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1), {Qt::DisplayRole});
  return false;
}

}  // namespace vemblow
