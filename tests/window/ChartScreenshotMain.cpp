// Draws the chart window of a crawler after importing a log, opened by a real double click on
// its summary row, with the series of further rows shown beside it, and saves the picture; with
// --hours, after a real click on the choice of the hours of the day:
// vemblow-chart-screenshot [--hours] LOG PNG [ROW [SHOWN_ROW...]].

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GridPoints.h"
#include "Screenshots.h"
#include "platform/base/CodePage.h"
#include "window/ChartForm.h"
#include "window/Unit1.h"

int main(int argc, char** argv) {
  using namespace vemblow;
  std::setlocale(LC_ALL, "");
  SetAnsiCodePage(TCodePage::User());
  QApplication qtApplication(argc, argv);
  const bool hours = argc > 1 && std::strcmp(argv[1], "--hours") == 0;
  if (hours) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: vemblow-chart-screenshot [--hours] LOG PNG [ROW [SHOWN_ROW...]]\n");
    return 2;
  }
  const int row = argc > 3 ? std::atoi(argv[3]) : 2;
  TForm1 form;
  if (!ShowWithLog(form, argv[1])) return 1;
  TStringGridView& summary = *form.StringGrid2;
  QTest::mouseDClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, row));
  auto* chart = form.findChild<TChartForm*>();
  if (!chart) return 1;
  for (int shown = 4; shown < argc; ++shown) chart->ShowSeries(std::atoi(argv[shown]) - 1, true);
  if (!QTest::qWaitForWindowExposed(chart)) return 1;
  if (hours) QTest::mouseClick(chart->RadioButton2, Qt::LeftButton);
  QTest::qWait(200);
  if (!chart->grab().save(QFile::decodeName(argv[2]))) return 1;
  return 0;
}
