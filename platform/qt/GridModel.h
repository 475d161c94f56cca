#pragma once
// The item model a grid's view reads: a virtual table over the grid's own data.

#include <QAbstractTableModel>

#include "StringGridText.h"
#include "platform/base/StringGrid.h"

namespace vemblow {

/// Shows a TStringGrid's cells without copying them: a cell is decoded only when a view asks
/// for it, which a table view does for the cells on screen. The row and column counts are a
/// snapshot taken by Follow(), so the model's shape changes only between its reset signals;
/// cells read the grid as it is now (empty beyond its counts). Fixed cells are enabled but not
/// selectable; a cell's tooltip is CellTip of its display text. Qt rows are int: a grid beyond
/// INT_MAX rows shows its first INT_MAX.
class TGridModel final : public QAbstractTableModel {
 public:
  TGridModel(const TStringGrid& grid, QObject* parent);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  /// The text a view draws for a cell.
  QString DisplayText(int col, int row) const;
  /// Takes the grid's counts: a reset when they changed (returns true), else one dataChanged
  /// over every cell, which a table view turns into a single repaint of what it shows.
  bool Follow();

 private:
  const TStringGrid& grid_;
  int rows_;
  int cols_;
  mutable TCellText text_;
};

/// The grid's row count as a Qt row count.
int QtRows(std::int64_t rows);

}  // namespace vemblow
