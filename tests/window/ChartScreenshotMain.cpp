// Draws the chart window of a crawler after importing a log, opened by a real double click on
// its summary row, with the series of further rows shown beside it, and saves the picture:
// vemblow-chart-screenshot LOG PNG [ROW [SHOWN_ROW...]].

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>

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
  if (argc < 3) {
    std::fprintf(stderr, "usage: vemblow-chart-screenshot LOG PNG [ROW [SHOWN_ROW...]]\n");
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
  QTest::qWait(200);
  if (!chart->grab().save(QFile::decodeName(argv[2]))) return 1;
  return 0;
}
