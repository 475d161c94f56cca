/*
 * Drives a progress bar laid over the foot of a window: Begin starts a clock, Report moves the bar
 * and pumps events once the delay has passed, and End hides it.
 */
#include "ImportMonitor.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QWidget>

namespace vemblow {

namespace {
constexpr int kSteps = 1000;
constexpr int kBarHeight = 18;
}  // namespace

TImportMonitor::TImportMonitor(QWidget& window) : window_(window), bar_(new QProgressBar(&window)) {
  bar_->setObjectName(QStringLiteral("ImportProgress"));
  bar_->setRange(0, kSteps);
  bar_->setVisible(false);
}

void TImportMonitor::Begin() {
  busy_ = true;
  clock_.start();
}

void TImportMonitor::End() {
  busy_ = false;
  bar_->setVisible(false);
}

void TImportMonitor::Report(std::int64_t done, std::int64_t total) {
  if (!busy_ || clock_.elapsed() < delayMs_) return;
  if (total > 0) {
    bar_->setRange(0, kSteps);
    // Scaled to kSteps so that byte counts beyond int still fit: 300 of 1200 bytes gives 250. The
    // min holds the bar at 1000 when `done` overshoots.
    bar_->setValue(static_cast<int>(std::min(done, total) * kSteps / total));
  } else {
    bar_->setRange(0, 0);  // size unknown: a busy indicator
  }
  if (!bar_->isVisible()) {
    Place();
    bar_->setVisible(true);
    bar_->raise();
  }
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TImportMonitor::Place() {
  bar_->setGeometry(0, window_.height() - kBarHeight, window_.width(), kBarHeight);
}

}  // namespace vemblow
