#include "ImportMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "WindowTexts.h"

namespace vemblow {

namespace {

constexpr int kSteps = 1000;
constexpr int kBarHeight = 18;

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

}  // namespace

TImportMonitor::TImportMonitor(QWidget& window)
    : window_(window), bar_(new QProgressBar(&window)), stop_(new QPushButton(&window)) {
  bar_->setObjectName(QStringLiteral("ImportProgress"));
  bar_->setRange(0, kSteps);
  bar_->setVisible(false);
  stop_->setObjectName(QStringLiteral("ImportStop"));
  stop_->setText(Utf8(kImportStopButton));
  stop_->setToolTip(Utf8(kImportStopTip));
  stop_->setFocusPolicy(Qt::NoFocus);  // the keys wait while an import runs: Escape stops it
  stop_->setVisible(false);
  QObject::connect(stop_, &QPushButton::clicked, this, [this] { Stop(); });
}

TImportMonitor::~TImportMonitor() {
  if (busy_) QCoreApplication::instance()->removeEventFilter(this);
}

void TImportMonitor::Begin() {
  busy_ = true;
  stopped_ = false;
  clock_.start();
  QCoreApplication::instance()->installEventFilter(this);
}

void TImportMonitor::End() {
  busy_ = false;
  QCoreApplication::instance()->removeEventFilter(this);
  bar_->setVisible(false);
  stop_->setVisible(false);
  // What waited is handled now, in its order, behind what is already posted.
  for (auto& [receiver, event] : held_)
    if (receiver) QCoreApplication::postEvent(receiver, event.release());
  held_.clear();
}

void TImportMonitor::Stop() noexcept {
  if (busy_) stopped_ = true;
}

void TImportMonitor::Report(std::int64_t done, std::int64_t total) {
  if (!busy_) return;
  if (!stopped_ && clock_.elapsed() >= delayMs_) {
    if (total > 0) {
      bar_->setRange(0, kSteps);
      bar_->setValue(static_cast<int>(std::min(done, total) * kSteps / total));
    } else {
      bar_->setRange(0, 0);  // size unknown: a busy indicator
    }
    Place();
    if (!bar_->isVisible()) {
      for (QWidget* shown : {static_cast<QWidget*>(bar_), static_cast<QWidget*>(stop_)}) {
        shown->setVisible(true);
        shown->raise();
      }
    }
    // Every event, input too: the window system hands it over only so, and eventFilter holds
    // back what the import does not take.
    QCoreApplication::processEvents();
  }
  if (stopped_) throw EImportStopped();
}

void TImportMonitor::Place() {
  const int height = std::max(kBarHeight, stop_->sizeHint().height());
  const int stopWidth = stop_->sizeHint().width();
  const int top = window_.height() - height;
  bar_->setGeometry(0, top, std::max(window_.width() - stopWidth, 0), height);
  stop_->setGeometry(window_.width() - stopWidth, top, stopWidth, height);
}

bool TImportMonitor::ForStopButton(QObject* receiver, QEvent* event) const {
  if (receiver != window_.windowHandle() || !stop_->isVisible()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      break;
    default:
      return false;
  }
  // The window's coordinates are its widget's; a release after a press on the button is its.
  const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
  return stop_->geometry().contains(at) || stop_->isDown();
}

bool TImportMonitor::eventFilter(QObject* receiver, QEvent* event) {
  // The window system's input reaches a window first, which hands it to its widgets: held
  // there, it reaches no widget, and handed back later it takes the same way. Moves pass: they
  // command nothing, and the stop button shows the pointer over it.
  if (!busy_ || !receiver->isWindowType() || !IsInput(event->type())) return false;
  if (ForStopButton(receiver, event)) return false;
  if (receiver == window_.windowHandle() &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    if (event->type() == QEvent::KeyPress) Stop();
    return true;
  }
  held_.emplace_back(receiver, std::unique_ptr<QEvent>(event->clone()));
  return true;
}

}  // namespace vemblow
