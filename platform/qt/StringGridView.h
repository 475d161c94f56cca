#pragma once
// The string grid component: a TStringGrid and its view in one widget.

#include <QString>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <map>

#include "platform/base/StringGrid.h"

namespace vemblow {

class TGridModel;

/// Shows its own grid data, virtually: only the cells on screen are decoded (with the locale's
/// charset) and drawn. Fixed rows and columns are drawn as headers and never become current.
/// Changes to the grid repaint the view without polling.
///
/// The view's rows and columns are the grid's: fixed rows and columns scroll with the others.
/// Grid changes reach the screen once the event loop runs: one deferred refresh per batch of
/// changes, whatever their number; a hidden view takes them when it is shown. The selection is
/// the rectangle from the current cell to its anchor (Shift stretches it), or every non-fixed
/// cell after SelectAll (Ctrl+A) until the current cell or the anchor moves; Ctrl+C puts it on
/// the clipboard as displayed, cells separated by tabs and rows by newlines.
///
/// The focused grid draws its selection in the highlight colour and frames its current cell; a
/// grid without the focus draws its selection pale.
///
/// So that every cell can be read whole: a cell whose text is cut shows it whole in a tooltip
/// (CellTip); the borders between columns in row 0, where a grid keeps its titles, can be
/// dragged to set ColWidths, and a double click on one fits the column on its left to its
/// widest cell on screen. Neither raises OnSelectCell or moves the current cell.
class TStringGridView final : public QTableView, public TStringGrid, private TGridObserver {
 public:
  /// The component library's defaults: 5 columns, 5 rows, one fixed column and one fixed row.
  explicit TStringGridView(QWidget* parent = nullptr);
  ~TStringGridView() override;

  /// Raised before the current cell moves, with the cell about to become current: on a left
  /// press on a non-fixed cell (also the current one, also with Ctrl or Alt; not with Shift,
  /// not on the second press of a double click), on every keyboard move of the current cell,
  /// and on every notch of the mouse wheel, which moves the current row by one. Leaving
  /// canSelect true lets the move happen. Runs inside Qt's event handling, so no exception may
  /// leave it. Changes of the grid move the current cell without raising it: new fixed counts
  /// put it on the first non-fixed cell, fewer rows or columns into the grid.
  std::function<void(QObject* sender, int aCol, std::int64_t aRow, bool& canSelect)> OnSelectCell;
  /// Raised on the second press of a left double click on a cell, fixed or not, with that
  /// cell; the first press has done what a press does. Runs inside Qt's event handling.
  std::function<void(QObject* sender, int aCol, std::int64_t aRow)> OnDblClick;

  /// The single-line border of the component library's grids (on by default).
  void SetBorder(bool on);
  /// Shows the grid from its start, as a new grid does: the current cell on the first non-fixed
  /// cell, the first row and column at the top left.
  void StartOver();
  /// Draws every cell's text muted, the texts as they are, with `reason` as the tooltip of
  /// every cell (below the whole text of a cut one); an empty reason draws them as usual. For
  /// cells that describe something no longer current.
  void SetMuted(const QString& reason);
  const QString& MutedReason() const noexcept { return muted_; }
  /// Selects every non-fixed cell; the current cell stays, so no OnSelectCell is raised.
  void SelectAll();
  /// Puts the selection on the clipboard (Ctrl+C).
  void CopySelection() const;
  /// The current cell.
  int Col() const;
  std::int64_t Row() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void leaveEvent(QEvent* event) override;
  /// The selection and the current cell are drawn one way with the focus, another without.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct TCell {
    int col = 0;
    int row = 0;
    friend bool operator==(const TCell&, const TCell&) = default;
  };

  void GridChanged(TStringGrid& grid) override;
  void Refresh();
  void ApplySizes(bool afterReset);
  bool IsFixed(const QModelIndex& index) const;
  TCell Clamped(TCell cell) const;
  TCell KeyTarget(int key, Qt::KeyboardModifiers modifiers) const;
  /// Raises OnSelectCell and, unless refused, makes `cell` current; the selection then spans
  /// from the anchor to it, and a move without keepAnchor takes the anchor along.
  bool MoveCurrent(TCell cell, bool keepAnchor);
  void MoveAnchor(TCell cell);
  void ShowCurrent();
  /// The selected rectangle: left, top, right and bottom cell.
  QRect Selection() const;
  /// The column whose right border in row 0 lies under `at` (viewport coordinates), or -1.
  int BorderAt(QPoint at) const;
  /// Sets the column's width to that of its widest cell on screen, text and margins.
  void FitColumn(int col);

  TGridModel* model_;
  TCell fixed_;  // FixedCols and FixedRows as the view last took them
  TCell current_;
  TCell anchor_;
  bool refreshQueued_ = false;
  bool followOnShow_ = false;
  bool selecting_ = false;
  bool allSelected_ = false;  // SelectAll's selection holds: every non-fixed cell
  int wheelRest_ = 0;
  int sizing_ = -1;     // the column whose border a drag holds, or -1
  int sizingFrom_ = 0;  // the pointer's x where that drag began, less the column's width then
  std::map<int, int> shownHeights_;  // rows the view has given a height of their own
  QString muted_;                    // why the cells are drawn muted, or empty
};

}  // namespace vemblow
