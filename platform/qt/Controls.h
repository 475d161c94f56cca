#pragma once
// The window's simple components: the panel, the label and the memo, and the system colours.

#include <QColor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

#include "Align.h"

namespace vemblow {

/// The system colours the window names, taken from the application's palette.
enum TColor { clBtnFace, clHighlight, clMenuHighlight, clWindow, clWindowText };
QColor SystemColor(TColor color);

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

/// A text label that reports clicks.
class TLabel final : public QLabel {
 public:
  explicit TLabel(QWidget* parent);
  std::function<void()> OnClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TClickTracker clicks_;
};

/// An editable multi-line text that wraps words, has no scroll bars and reports every click,
/// also one that only places the caret.
class TMemo final : public QPlainTextEdit {
 public:
  explicit TMemo(QWidget* parent);
  std::function<void()> OnClick;
  /// The background and text colours.
  void SetColors(TColor color, TColor textColor);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TClickTracker clicks_;
};

}  // namespace vemblow
