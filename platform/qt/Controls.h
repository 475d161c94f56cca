#pragma once
// The window's simple components: the panel, the label and the memo, and the system colours.

#include <QAbstractScrollArea>
#include <QColor>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <type_traits>

#include "Align.h"

namespace vemblow {

/// The system colours the window names, taken from the application's palette.
enum TColor { clBtnFace, clHighlight, clMenuHighlight, clWindow, clWindowText };
QColor SystemColor(TColor color);

/// Makes the focus frame that the style draws around `control` (in its palette's highlight
/// colour) readable on a parent of colour `background`: black or white, whichever shows more.
void ShowFocusOn(QWidget* control, TColor background);

/// Turns presses and releases into clicks as the component library does: a left press and a
/// left release inside the control make one click; the second press of a double click does not
/// start another.
class TClickTracker {
 public:
  void Pressed(Qt::MouseButton button) { armed_ = button == Qt::LeftButton; }
  void DoubleClicked() { armed_ = false; }
  /// True when this release completes a click.
  bool Released(Qt::MouseButton button, bool inside);

 private:
  bool armed_ = false;
};

/// A container with the raised one-pixel bevel; its children start at 1, 1 and its aligned
/// children fill the inside of the bevel.
class TPanel final : public QWidget {
 public:
  explicit TPanel(QWidget* parent);
  void SetColor(TColor color);
  /// Places a child of this panel by its alignment.
  void Align(QWidget* control, TAlign align);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TAlignLayout* layout_;
  TColor color_ = clBtnFace;
};

/// A control of class TBase that reports clicks: a left press and release inside the area
/// where it shows its content (a scroll area's viewport, or the whole control).
template <class TBase>
class TClickable : public TBase {
 public:
  using TBase::TBase;
  std::function<void()> OnClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    clicks_.Pressed(event->button());
    TBase::mousePressEvent(event);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    clicks_.DoubleClicked();
    TBase::mouseDoubleClickEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    TBase::mouseReleaseEvent(event);
    if (clicks_.Released(event->button(), ClickArea().contains(event->position().toPoint())) &&
        OnClick)
      OnClick();
  }

 private:
  QRect ClickArea() const {
    if constexpr (std::is_base_of_v<QAbstractScrollArea, TBase>)
      return this->viewport()->rect();
    else
      return this->rect();
  }

  TClickTracker clicks_;
};

/// A text label that reports clicks.
class TLabel final : public TClickable<QLabel> {
 public:
  explicit TLabel(QWidget* parent) : TClickable<QLabel>(parent) {}
};

/// An editable multi-line text that wraps words, has no scroll bars and reports every click,
/// also one that only places the caret. Tab and Shift+Tab move the focus; it takes no drops.
/// With the focus its frame is drawn in its text colour, which shows on its own background,
/// and its caret is two pixels wide.
class TMemo final : public TClickable<QPlainTextEdit> {
 public:
  explicit TMemo(QWidget* parent);
  /// The background and text colours.
  void SetColors(TColor color, TColor textColor);

 protected:
  bool event(QEvent* event) override;
};

/// A tooltip for an area of a control, for a tip too large to show under the pointer: it shows
/// only once the pointer has rested in the area for the style's tooltip delay, where its owner
/// places it (so that it can keep clear of what the user reads or clicks next), and passes
/// input through to what lies beneath. Leaving the area, a press, the wheel or a key hides it.
/// Qt's own tooltips stay away from the area.
class TRestTip final : public QLabel {
 public:
  /// Watches `control` (which owns the tip) for the pointer.
  explicit TRestTip(QWidget* control);

  /// The tip's text at a point of the control, in its coordinates; empty outside the area.
  std::function<QString(QPoint at)> TextAt;
  /// The top-left on the screen of the tip's frame (where the window system draws one), for
  /// the frame's size.
  std::function<QPoint(QSize size)> PlaceFor;

  /// Whether the pointer rests in the area and the tip is due.
  bool Pending() const { return timer_.isActive(); }
  /// The wait before the tip shows, in milliseconds.
  int Delay() const { return timer_.interval(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Cancel();
  void ShowTip();

  QWidget* control_;
  QTimer timer_;
  QString due_;  // the text that the pending or shown tip shows
};

}  // namespace vemblow
