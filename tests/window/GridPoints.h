#pragma once
// Where the window tests click: a grid cell's centre, and a point as the window receives it.

#include <QCoreApplication>
#include <QPoint>
#include <QWidget>

#include "platform/qt/StringGridView.h"

namespace vemblow {

/// The centre of cell (col, row) in the viewport of `grid`, once the view has followed its grid.
inline QPoint CellCenter(TStringGridView& grid, int col, int row) {
  QCoreApplication::processEvents();  // the view follows its grid from the event loop
  return grid.visualRect(grid.model()->index(row, col)).center();
}

/// A mouse event as the window system delivers it, at `at` in `widget`.
inline QPoint InWindow(QWidget* widget, QPoint at) {
  return widget->mapTo(widget->window(), at);
}

}  // namespace vemblow
