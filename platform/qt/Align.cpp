/*
 * Places controls by carving bands off a shrinking rectangle. AddControl records each control with
 * its size at that moment, and setGeometry replays the list in three passes, so alignment decides
 * first and order of adding only breaks ties.
 */
#include "Align.h"

#include <QWidget>

namespace vemblow {

TAlignLayout::TAlignLayout(QWidget* container) : QLayout(container) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
  setSizeConstraint(QLayout::SetNoConstraint);
}

TAlignLayout::~TAlignLayout() {
  // Deletes only the layout items; the widgets belong to their parent.
  for (const TItem& entry : items_) delete entry.item;
}

void TAlignLayout::AddControl(QWidget* control, TAlign alignment) {
  if (alignment == alNone) return;
  addChildWidget(control);
  items_.push_back({new QWidgetItem(control), alignment, control->size()});
  invalidate();
}

void TAlignLayout::addItem(QLayoutItem* item) {
  items_.push_back({item, alClient, item->sizeHint()});
}

QLayoutItem* TAlignLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)].item : nullptr;
}

// The caller owns the returned item, since the destructor no longer sees it.
QLayoutItem* TAlignLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)].item;
  items_.erase(items_.begin() + index);
  return item;
}

int TAlignLayout::count() const {
  return static_cast<int>(items_.size());
}

QSize TAlignLayout::sizeHint() const {
  return {0, 0};
}

QSize TAlignLayout::minimumSize() const {
  return {0, 0};
}

void TAlignLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  QRect rest = contentsRect();
  for (TAlign pass : {alTop, alLeft, alClient}) {
    for (const TItem& entry : items_) {
      if (entry.align != pass) continue;
      QRect band = rest;
      if (pass == alTop) {
        // QRect's bottom() is the last row inside: with rest from 0 and a height of 30, the band
        // ends at 29 and rest starts at 30.
        band.setHeight(entry.designed.height());
        rest.setTop(band.bottom() + 1);
      } else if (pass == alLeft) {
        band.setWidth(entry.designed.width());
        rest.setLeft(band.right() + 1);
      }
      // Exactly the band, whatever the control's size hints say.
      if (QWidget* control = entry.item->widget()) {
        // Client controls don't shrink rest, so several would all get the same rectangle.
        control->setGeometry(band);
      } else {
        entry.item->setGeometry(band);
      }
    }
  }
}

}  // namespace vemblow
