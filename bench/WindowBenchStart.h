#pragma once
// What the benchmarks of the window share: their clock, and starting the window with a log
// imported as the import command does.

#include <QApplication>
#include <QTest>
#include <chrono>
#include <clocale>
#include <cstdio>

#include "platform/base/CodePage.h"
#include "window/Unit1.h"

namespace vemblow {

using TClock = std::chrono::steady_clock;

inline double MsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

/// Before the QApplication: the offscreen platform unless QT_QPA_PLATFORM names another, and the
/// user's locale and code page.
inline void PrepareWindowBench() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::setlocale(LC_ALL, "");
  SetAnsiCodePage(TCodePage::User());
}

/// Shows `form`, imports `log` into it as the import command does and lets the views follow; the
/// import's time in ms, or -1 when the window does not show.
inline double ShowAndImport(TForm1& form, const char* log) {
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return -1;
  const auto start = TClock::now();
  form.ImportLogFile(log);
  const double imported = MsSince(start);
  QCoreApplication::processEvents();
  return imported;
}

}  // namespace vemblow
