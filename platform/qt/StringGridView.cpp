#include "StringGridView.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "GridModel.h"

namespace vemblow {

namespace {

constexpr int kWheelNotch = 120;  // QWheelEvent::angleDelta of one notch
constexpr int kBorderGrip = 3;    // how far from a column border, in pixels, a drag takes it
constexpr int kMinColWidth = 8;   // a dragged column stays wide enough to grip its border again

/// The room an item view leaves on each side of a cell's text: the focus frame's margin and a
/// pixel, as Qt's styles lay out an item's text.
int TextMargin(const QWidget& view) {
  return view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
}

/// The colour of `over` laid over `under` at `share` (0 to 1).
QColor Blend(QColor over, QColor under, double share) {
  const auto mix = [share](int a, int b) { return static_cast<int>(a * share + b * (1 - share)); };
  return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()),
                mix(over.blue(), under.blue()));
}

/// Draws fixed cells in the palette's button colours, as headers look, and lays out no more of
/// a cell's text than its width can show: no drawn character is narrower than a pixel, so a
/// cell of a few thousand characters costs what a line of its width costs.
///
/// Where the focus is shows at a glance: the focused grid draws its selection in the highlight
/// colour and frames its current cell; a grid without the focus draws its selection pale, in
/// the text colour, as a selection that the keys do not move.
class TGridCellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    if (!(option.state & QStyle::State_HasFocus) || !HasFocus(option)) return;
    // Inside the cell, clear of the grid's line: a frame of the text's colour with one of the
    // selected text's colour inside it, so that it shows on any fill.
    const QRect frame = option.rect.adjusted(0, 0, -2, -2);
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(option.palette.color(QPalette::Text), 1));
    painter->drawRect(frame);
    painter->setPen(QPen(option.palette.color(QPalette::HighlightedText), 1));
    painter->drawRect(frame.adjusted(1, 1, -1, -1));
    painter->restore();
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const qsizetype room = std::max(option->rect.width(), 0) + 1;
    if (option->text.size() > room) option->text.truncate(room);
    if (!(index.flags() & Qt::ItemIsSelectable)) {
      option->backgroundBrush = option->palette.button();
      option->palette.setBrush(QPalette::Text, Muted(*option) ? option->palette.placeholderText()
                                                              : option->palette.buttonText());
      return;
    }
    if ((option->state & QStyle::State_Selected) && (!HasFocus(*option) || Muted(*option))) {
      const QPalette& colors = option->palette;
      for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        option->palette.setColor(
            group, QPalette::Highlight,
            Blend(colors.color(QPalette::Highlight), colors.color(QPalette::Base), 0.4));
        option->palette.setColor(group, QPalette::HighlightedText, colors.color(QPalette::Text));
      }
    }
    if (Muted(*option)) {
      // Grey text, which reads on the cells' light fills: the placeholder's colour.
      const QColor grey = option->palette.color(QPalette::PlaceholderText);
      for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::HighlightedText})
          option->palette.setColor(group, role, grey);
    }
  }

  static bool HasFocus(const QStyleOptionViewItem& option) {
    return option.widget && option.widget->hasFocus();
  }
  /// Why the grid draws its cells muted, or empty; the delegate belongs to a TStringGridView.
  static QString MutedReason(const QStyleOptionViewItem& option) {
    return option.widget ? static_cast<const TStringGridView*>(option.widget)->MutedReason()
                         : QString();
  }
  static bool Muted(const QStyleOptionViewItem& option) { return !MutedReason(option).isEmpty(); }

  /// The tooltip only where the cell's text is cut: initStyleOption keeps more characters than
  /// pixels, so a kept text that is wider than its room is one the cell does not show whole.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip)
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem shown = option;
    initStyleOption(&shown, index);
    const int room = option.rect.width() - 2 * TextMargin(*view);
    const bool cut = QFontMetricsF(shown.font).horizontalAdvance(shown.text) > room;
    const QString muted = MutedReason(option);
    if (!cut && muted.isEmpty()) {
      QToolTip::hideText();
      return true;
    }
    // A muted grid says why on every cell; a cut cell shows its whole text above that.
    QString tip = cut ? index.data(Qt::ToolTipRole).toString() : QString();
    if (!muted.isEmpty()) tip += (tip.isEmpty() ? QString() : QStringLiteral("\n\n")) + muted;
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
  }
};

}  // namespace

TStringGridView::TStringGridView(QWidget* parent)
    : QTableView(parent), model_(new TGridModel(*this, this)) {
  setModel(model_);
  setItemDelegate(new TGridCellDelegate(this));
  setEditTriggers(NoEditTriggers);
  setSelectionMode(ContiguousSelection);
  setWordWrap(false);
  setTabKeyNavigation(false);
  setMouseTracking(true);  // the sizing cursor over column borders
  for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
    header->hide();
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  SetObserver(this);
  ApplySizes(true);
  fixed_ = {FixedCols(), FixedRows()};
  current_ = anchor_ = Clamped(fixed_);
  ShowCurrent();
}

TStringGridView::~TStringGridView() {
  // The grid part goes before the view part: nothing may read it from then on.
  SetObserver(nullptr);
  setModel(nullptr);
}

void TStringGridView::SetBorder(bool on) {
  setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
}

void TStringGridView::StartOver() {
  // The view may not have followed the grid yet; its first cell exists either way, and the
  // deferred refresh keeps a current cell that still fits.
  current_ = anchor_ = Clamped({FixedCols(), FixedRows()});
  allSelected_ = false;
  ShowCurrent();
}

void TStringGridView::SetMuted(const QString& reason) {
  if (reason == muted_) return;
  muted_ = reason;
  viewport()->update();
}

void TStringGridView::SelectAll() {
  allSelected_ = true;
  ShowCurrent();
}

int TStringGridView::Col() const {
  return current_.col;
}

std::int64_t TStringGridView::Row() const {
  return current_.row;
}

void TStringGridView::GridChanged(TStringGrid&) {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QMetaObject::invokeMethod(
      this, [this] { Refresh(); }, Qt::QueuedConnection);
}

void TStringGridView::Refresh() {
  refreshQueued_ = false;
  // A hidden view keeps nothing per row (the visit table has millions): it follows when shown.
  // Its grid tells no further changes until these are acknowledged.
  if (!isVisible()) {
    followOnShow_ = true;
    return;
  }
  followOnShow_ = false;
  const unsigned changes = AcknowledgeChanges();
  const bool reset = (changes & (gcShape | gcCells)) != 0 && model_->Follow();
  if (reset || (changes & gcSizes) != 0) ApplySizes(reset);
  if (reset || (changes & gcShape) != 0) {
    // As in the component library, new fixed counts start the grid over at its first non-fixed
    // cell; other reshapes keep the current cell where it still fits.
    if (const TCell fixed{FixedCols(), FixedRows()}; fixed != fixed_) {
      fixed_ = fixed;
      current_ = anchor_ = fixed;
      allSelected_ = false;
    }
    current_ = Clamped(current_);
    anchor_ = Clamped(anchor_);
    ShowCurrent();
  }
}

void TStringGridView::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  if (followOnShow_) Refresh();
}

void TStringGridView::ApplySizes(bool afterReset) {
  QHeaderView* columns = horizontalHeader();
  for (int col = 0; col < std::min(ColCount(), model_->columnCount()); ++col)
    if (columns->sectionSize(col) != ColWidth(col)) columns->resizeSection(col, ColWidth(col));
  // Setting the default size touches every section, so only when it changed. Rows of their own
  // height are few, and only they are resized one by one.
  QHeaderView* rows = verticalHeader();
  if (afterReset) shownHeights_.clear();
  const int defaultHeight = DefaultRowHeight();
  if (rows->defaultSectionSize() != defaultHeight) {
    rows->setDefaultSectionSize(defaultHeight);
    shownHeights_.clear();
  }
  const std::map<std::int64_t, int>& heights = OwnRowHeights();
  const int rowCount = model_->rowCount();
  for (const auto& [row, height] : shownHeights_)
    if (row < rowCount && !heights.contains(row)) rows->resizeSection(row, defaultHeight);
  shownHeights_.clear();
  for (auto it = heights.begin(); it != heights.end() && it->first < rowCount; ++it) {
    const int row = static_cast<int>(it->first);
    if (rows->sectionSize(row) != it->second) rows->resizeSection(row, it->second);
    shownHeights_.emplace(row, it->second);
  }
}

bool TStringGridView::IsFixed(const QModelIndex& index) const {
  return !(model_->flags(index) & Qt::ItemIsSelectable);
}

TStringGridView::TCell TStringGridView::Clamped(TCell cell) const {
  const int lastCol = ColCount() - 1;
  const int lastRow = QtRows(RowCount()) - 1;
  return {std::clamp(cell.col, FixedCols(), lastCol), std::clamp(cell.row, FixedRows(), lastRow)};
}

TStringGridView::TCell TStringGridView::KeyTarget(int key, Qt::KeyboardModifiers modifiers) const {
  const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
  const int page = std::max(1, viewport()->height() / std::max(1, DefaultRowHeight()));
  TCell cell = current_;
  switch (key) {
    case Qt::Key_Up:
      --cell.row;
      break;
    case Qt::Key_Down:
      ++cell.row;
      break;
    case Qt::Key_Left:
      --cell.col;
      break;
    case Qt::Key_Right:
      ++cell.col;
      break;
    case Qt::Key_PageUp:
      cell.row -= page;
      break;
    case Qt::Key_PageDown:
      cell.row = cell.row > INT_MAX - page ? INT_MAX : cell.row + page;
      break;
    case Qt::Key_Home:
      cell.col = 0;
      if (ctrl) cell.row = 0;
      break;
    case Qt::Key_End:
      cell.col = INT_MAX;
      if (ctrl) cell.row = INT_MAX;
      break;
    default:
      break;
  }
  return Clamped(cell);
}

bool TStringGridView::MoveCurrent(TCell cell, bool keepAnchor) {
  bool canSelect = true;
  if (OnSelectCell) OnSelectCell(this, cell.col, cell.row, canSelect);
  if (!canSelect) return false;
  allSelected_ = false;
  // The handler may have reshaped this very grid.
  current_ = Clamped(cell);
  if (!keepAnchor) anchor_ = current_;
  anchor_ = Clamped(anchor_);
  ShowCurrent();
  return true;
}

void TStringGridView::MoveAnchor(TCell cell) {
  allSelected_ = false;
  anchor_ = Clamped(cell);
  ShowCurrent();
}

QRect TStringGridView::Selection() const {
  if (allSelected_) {
    const TCell last = Clamped({INT_MAX, INT_MAX});
    return QRect(QPoint(FixedCols(), FixedRows()), QPoint(last.col, last.row));
  }
  return QRect(QPoint(current_.col, current_.row), QPoint(anchor_.col, anchor_.row)).normalized();
}

void TStringGridView::ShowCurrent() {
  const QModelIndex current = model_->index(current_.row, current_.col);
  const QRect selection = Selection();
  const QModelIndex topLeft = model_->index(selection.top(), selection.left());
  const QModelIndex bottomRight = model_->index(selection.bottom(), selection.right());
  // Until the deferred refresh the model may not hold these cells yet.
  if (!current.isValid() || !topLeft.isValid() || !bottomRight.isValid()) return;
  selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  selectionModel()->select(QItemSelection(topLeft, bottomRight),
                           QItemSelectionModel::ClearAndSelect);
  // SelectAll leaves the view where it is.
  if (!allSelected_) scrollTo(current);
}

int TStringGridView::BorderAt(QPoint at) const {
  if (rowAt(at.y()) != 0) return -1;
  // From the right, so that the border of a column narrower than the grip stays reachable.
  for (int col = model_->columnCount() - 1; col >= 0; --col) {
    const int right = columnViewportPosition(col) + columnWidth(col);
    if (std::abs(at.x() - right) <= kBorderGrip) return col;
  }
  return -1;
}

void TStringGridView::FitColumn(int col) {
  const int top = std::max(rowAt(0), 0);
  const int last = rowAt(viewport()->height() - 1);
  const int bottom = last < 0 ? model_->rowCount() - 1 : last;
  // Text is laid out in fractions of a pixel: a width rounded down would cut the text it fits.
  const QFontMetricsF metrics(font());
  qreal widest = 0;
  for (int row = top; row <= bottom; ++row)
    widest = std::max(widest, metrics.horizontalAdvance(model_->DisplayText(col, row)));
  const int gridLine = showGrid() ? 1 : 0;  // a cell's right pixel is the grid's line
  const int width = static_cast<int>(std::ceil(widest)) + 2 * TextMargin(*this) + gridLine;
  SetColWidth(col, std::max(width, kMinColWidth));
}

void TStringGridView::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  viewport()->update();
}

void TStringGridView::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  viewport()->update();
}

void TStringGridView::leaveEvent(QEvent* event) {
  if (sizing_ < 0) viewport()->unsetCursor();
  QTableView::leaveEvent(event);
}

void TStringGridView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  if (const int border = BorderAt(event->position().toPoint()); border >= 0) {
    sizing_ = border;
    sizingFrom_ = event->position().toPoint().x() - columnWidth(border);
    return;
  }
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid() || IsFixed(index)) return;
  const TCell cell{index.column(), index.row()};
  if (event->modifiers() & Qt::ShiftModifier)
    MoveAnchor(cell);
  else if (!MoveCurrent(cell, false))
    return;
  selecting_ = true;
}

void TStringGridView::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  const QPoint at = event->position().toPoint();
  if (sizing_ >= 0) {
    SetColWidth(sizing_, std::max(at.x() - sizingFrom_, kMinColWidth));
    return;
  }
  if (BorderAt(at) >= 0)
    viewport()->setCursor(Qt::SplitHCursor);
  else
    viewport()->unsetCursor();
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid() && !IsFixed(index)) MoveAnchor({index.column(), index.row()});
}

void TStringGridView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  selecting_ = false;
  sizing_ = -1;
}

void TStringGridView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click selects nothing: the first press did.
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  // A double click on a column border in the title row fits that column, and nothing else.
  if (const int border = BorderAt(at); border >= 0) {
    FitColumn(border);
    return;
  }
  const QModelIndex index = indexAt(at);
  if (index.isValid() && OnDblClick) OnDblClick(this, index.column(), index.row());
}

void TStringGridView::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    CopySelection();
    return;
  }
  if (event == QKeySequence::SelectAll) {
    SelectAll();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: {
      const TCell target = KeyTarget(event->key(), event->modifiers());
      if (target != current_) MoveCurrent(target, (event->modifiers() & Qt::ShiftModifier) != 0);
      return;
    }
    default:
      // Not the item view's: it would search by typed letters and move the current cell.
      event->ignore();
  }
}

void TStringGridView::wheelEvent(QWheelEvent* event) {
  if (!hasFocus()) {
    QTableView::wheelEvent(event);
    return;
  }
  event->accept();
  wheelRest_ += event->angleDelta().y();
  while (wheelRest_ <= -kWheelNotch || wheelRest_ >= kWheelNotch) {
    const bool down = wheelRest_ < 0;
    wheelRest_ += down ? kWheelNotch : -kWheelNotch;
    if (down && current_.row < QtRows(RowCount()) - 1)
      MoveCurrent({current_.col, current_.row + 1}, false);
    else if (!down && current_.row > FixedRows())
      MoveCurrent({current_.col, current_.row - 1}, false);
  }
}

void TStringGridView::CopySelection() const {
  const QRect selection = Selection();
  const int top = selection.top();
  const int bottom = selection.bottom();
  const int left = selection.left();
  const int right = selection.right();
  QString text;
  for (int row = top; row <= bottom; ++row) {
    if (row > top) text += u'\n';
    for (int col = left; col <= right; ++col) {
      if (col > left) text += u'\t';
      text += model_->DisplayText(col, row);
    }
  }
  QApplication::clipboard()->setText(text);
}

}  // namespace vemblow
