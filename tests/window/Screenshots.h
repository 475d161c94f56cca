#pragma once
// What the screenshot programs share: the window shown with a log imported, and the screen's
// picture of a part of it.

#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTest>

#include "window/Unit1.h"

namespace vemblow {

/// Saves the part of the screen inside `area` (global coordinates), grown by a margin: a window
/// as the window system shows it, with the frame a window manager draws where one runs.
inline bool SaveScreen(QRect area, const char* path) {
  QScreen* screen = QGuiApplication::primaryScreen();
  area = area.adjusted(-8, -8, 8, 8).intersected(screen->geometry());
  const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  return shot.save(QFile::decodeName(path));
}

/// Shows `form` and imports `log` into it; false where the window did not show.
inline bool ShowWithLog(TForm1& form, const char* log) {
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return false;
  form.ImportLogFile(log);
  return true;
}

}  // namespace vemblow
