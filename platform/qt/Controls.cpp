#include "Controls.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <cmath>

namespace vemblow {

QColor SystemColor(TColor color) {
  const QPalette palette = QApplication::palette();
  switch (color) {
    case clBtnFace:
      return palette.color(QPalette::Button);
    case clHighlight:
      return palette.color(QPalette::Highlight);
    case clMenuHighlight:
      // The desktop has no colour of its own for a highlighted menu item; a lighter highlight.
      return palette.color(QPalette::Highlight).lighter(115);
    case clWindow:
      return palette.color(QPalette::Base);
    case clWindowText:
      return palette.color(QPalette::WindowText);
  }
  return {};
}

void ShowFocusOn(QWidget* control, TColor background) {
  // Relative luminance as WCAG reckons it: black shows on what is lighter than about 0.18.
  const QColor color = SystemColor(background);
  const auto linear = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double luminance = 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
                           0.0722 * linear(color.blueF());
  QPalette colors = control->palette();
  colors.setColor(QPalette::Highlight, luminance > 0.18 ? Qt::black : Qt::white);
  control->setPalette(colors);
}

bool TClickTracker::Released(Qt::MouseButton button, bool inside) {
  const bool click = armed_ && button == Qt::LeftButton && inside;
  if (button == Qt::LeftButton) armed_ = false;
  return click;
}

TPanel::TPanel(QWidget* parent) : QWidget(parent), layout_(new TAlignLayout(this)) {
  layout_->setContentsMargins(1, 1, 1, 1);
}

void TPanel::SetColor(TColor color) {
  color_ = color;
  update();
}

void TPanel::Align(QWidget* control, TAlign align) {
  layout_->AddControl(control, align);
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = rect();
  painter.fillRect(area, SystemColor(color_));
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(area.topLeft(), area.topRight());
  painter.drawLine(area.topLeft(), area.bottomLeft());
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(area.bottomLeft(), area.bottomRight());
  painter.drawLine(area.topRight(), area.bottomRight());
}

TMemo::TMemo(QWidget* parent) : TClickable<QPlainTextEdit>(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WordWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // As the component library's memo: Tab moves the focus on (the memo takes no tab
  // characters), and dragged things pass through it to the window beneath.
  setTabChangesFocus(true);
  setAcceptDrops(false);
  viewport()->setAcceptDrops(false);
  setCursorWidth(2);  // a caret that shows on the notice's blue
}

bool TMemo::event(QEvent* event) {
  const bool handled = TClickable<QPlainTextEdit>::event(event);
  // The widget's own paint event draws its frame (the viewport paints the text).
  if (event->type() == QEvent::Paint && hasFocus() && frameWidth() > 0) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
  return handled;
}

void TMemo::SetColors(TColor color, TColor textColor) {
  QPalette colors = palette();
  colors.setColor(QPalette::Base, SystemColor(color));
  colors.setColor(QPalette::Text, SystemColor(textColor));
  // Selected text shows inverted, so that it stays visible on a highlight-coloured memo.
  colors.setColor(QPalette::Highlight, SystemColor(textColor));
  colors.setColor(QPalette::HighlightedText, SystemColor(color));
  setPalette(colors);
}

TRestTip::TRestTip(QWidget* control)
    : QLabel(control, Qt::ToolTip | Qt::WindowTransparentForInput), control_(control) {
  setObjectName(QStringLiteral("RestTip"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // As Qt's own tooltips look.
  setForegroundRole(QPalette::ToolTipText);
  setBackgroundRole(QPalette::ToolTipBase);
  setPalette(QToolTip::palette());
  setFont(QToolTip::font());
  ensurePolished();
  setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
  setFrameStyle(QFrame::NoFrame);
  setIndent(1);
  setTextFormat(Qt::PlainText);
  timer_.setSingleShot(true);
  timer_.setInterval(style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, this));
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { ShowTip(); });
  control_->setMouseTracking(true);
  control_->installEventFilter(this);
}

void TRestTip::Cancel() {
  timer_.stop();
  due_.clear();
  hide();
}

void TRestTip::ShowTip() {
  if (due_.isEmpty() || !control_->isVisible()) return;
  setText(due_);
  adjustSize();
  show();  // its frame, where the window system draws one, is known from here on
  move(PlaceFor ? PlaceFor(frameGeometry().size()) : QCursor::pos());  // the frame's place
  raise();
}

bool TRestTip::eventFilter(QObject* watched, QEvent* event) {
  if (watched != control_) return QLabel::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseMove: {
      const QString text =
          TextAt ? TextAt(static_cast<QMouseEvent*>(event)->position().toPoint()) : QString();
      if (text.isEmpty()) {
        Cancel();
      } else if (!isVisible() || text != due_) {
        // The pointer moves: the pause starts again.
        hide();
        due_ = text;
        timer_.start();
      }
      break;
    }
    case QEvent::ToolTip: {
      const QPoint at = static_cast<QHelpEvent*>(event)->pos();
      if (TextAt && !TextAt(at).isEmpty()) {
        QToolTip::hideText();
        return true;
      }
      break;
    }
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
      Cancel();
      break;
    default:
      break;
  }
  return QLabel::eventFilter(watched, event);
}

void TRestTip::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelTipLabel, &frame, &painter, this);
  }
  QLabel::paintEvent(event);
}

}  // namespace vemblow
