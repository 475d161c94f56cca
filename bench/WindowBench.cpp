// vemblow-window-bench: the main window's commands on a large log, timed as a user meets them.
// Imports the log, selects the crawler with the most visits by a click in the summary, then
// pages through its listing; opens that crawler's report at its pages, sorts them by each
// column and filters them by a letter; and prints the figures; not a test.
//
//   vemblow-window-bench LOG   (runs on the offscreen platform unless QT_QPA_PLATFORM is set)

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>

#include "Summary.h"
#include "WindowBenchStart.h"
#include "window/ReportForm.h"

namespace {

using namespace vemblow;

/// Scrolls the view down a page at a time, from the top and from the middle, painting all of its
/// cells after each step as the window's paint event does; the worst painting time in ms.
double WorstPageRepaint(TStringGridView& view, int pages) {
  QScrollBar* bar = view.verticalScrollBar();
  QCoreApplication::processEvents();
  double worst = 0;
  for (const int from : {bar->minimum(), bar->maximum() / 2}) {
    bar->setValue(from);
    for (int page = 0; page < pages; ++page) {
      bar->setValue(bar->value() + bar->pageStep());
      const auto start = TClock::now();
      view.viewport()->repaint();
      worst = std::max(worst, MsSince(start));
    }
  }
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareWindowBench();
  QApplication qtApplication(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: vemblow-window-bench LOG\n");
    return 2;
  }
  TForm1 form;
  const double imported = ShowAndImport(form, argv[1]);
  if (imported < 0) return 1;
  TClock::time_point start;

  TStringGridView& summary = *form.StringGrid2;
  const int row = static_cast<int>(BusiestRow(summary));
  const QRect cell = summary.visualRect(summary.model()->index(row, 1));  // column 0 is fixed
  start = TClock::now();
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, cell.center());
  const double selected = MsSince(start);
  start = TClock::now();
  QCoreApplication::processEvents();
  const double followed = MsSince(start);

  TStringGridView& listing = *form.StringGrid3;
  std::printf("import %.1f ms\n", imported);
  std::printf("select %s, %lld rows: %.1f ms\n", summary.Cell(0, row).ToString().c_str(),
              static_cast<long long>(listing.RowCount() - 1), selected);
  std::printf("view follows %.1f ms\n", followed);
  std::printf("worst page repaint %.2f ms\n", WorstPageRepaint(listing, 100));

  start = TClock::now();
  form.ShowCrawlerReport(row, TReportForm::rtPages);
  auto* report = form.findChild<TReportForm*>();
  if (!report) return 1;
  QCoreApplication::processEvents();
  std::printf("report %zu pages opened %.1f ms\n", report->Pages().Size(), MsSince(start));
  for (int column = 0; column < TPagesModel::pcCount; ++column) {
    start = TClock::now();
    report->ListView1->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    std::printf("pages sorted by column %d %.1f ms\n", column, MsSince(start));
  }
  start = TClock::now();
  report->Edit1->setText(QStringLiteral("a"));
  QCoreApplication::processEvents();
  std::printf("pages filtered to %zu %.1f ms\n", report->PagesModel().ShownCount(), MsSince(start));
  return 0;
}
