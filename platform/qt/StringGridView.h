#pragma once
// The string grid component: a TStringGrid and its view in one widget.

#include <QTableView>
#include <cstdint>
#include <functional>

#include "platform/base/StringGrid.h"

namespace vemblow {

/// Shows its own grid data, virtually: only the cells on screen are decoded (with the locale's
/// charset) and drawn. Fixed rows and columns are drawn as headers and never become current.
/// Changes to the grid repaint the view without polling.
class TStringGridView final : public QTableView, public TStringGrid {
 public:
  /// The component library's defaults: 5 columns, 5 rows, one fixed column and one fixed row.
  explicit TStringGridView(QWidget* parent = nullptr);
  ~TStringGridView() override;

  /// Raised before the current cell moves, with the cell about to become current: on a left
  /// press on a non-fixed cell (also the current one, also with Ctrl or Alt; not with Shift,
  /// not on the second press of a double click), on every keyboard move of the current cell,
  /// and on every notch of the mouse wheel, which moves the current row by one. Leaving
  /// canSelect true lets the move happen.
  std::function<void(QObject* sender, int aCol, std::int64_t aRow, bool& canSelect)> OnSelectCell;

  /// The single-line border of the component library's grids (on by default).
  void SetBorder(bool on);
  /// The current cell.
  int Col() const;
  std::int64_t Row() const;
};

}  // namespace vemblow
