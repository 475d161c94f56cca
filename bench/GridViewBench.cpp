// vemblow-gridview-bench: how fast the grid view follows and draws a listing of millions of
// rows and hostile cells. Prints its figures; not a test.
//
//   vemblow-gridview-bench [rows]   (default 2000000; runs on the offscreen platform)

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/Text.h"
#include "platform/qt/StringGridView.h"

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Grabbing renders the widget into a pixmap within the call, so the time covers a whole paint and
// does not wait on the event loop. It is taken before the null check, which keeps the message out
// of the figure.
double RepaintMs(QWidget& widget) {
  const auto start = TClock::now();
  const QPixmap shot = widget.grab();
  const double ms = MsSince(start);
  if (shot.isNull()) std::fprintf(stderr, "grab gave no picture\n");
  return ms;
}

/// Fills `grid` like a listing: a title row, then `rows` visits.
void FillListing(vemblow::TStringGrid& grid, std::int64_t rows) {
  // The cells handed over below are views into this arena's text, so the store that goes with the
  // arena is passed along with each batch.
  vemblow::TTextArena* arena = nullptr;
  const vemblow::TStoreRef store = vemblow::NewArena(arena);
  // Batches bound the vector of views: 65536 rows are 262144 views at a time. The default 2000000
  // rows make 30 full batches and a last one of 33920.
  constexpr std::int64_t kBatch = 65536;
  std::vector<std::string_view> cells;
  for (std::int64_t done = 0; done < rows;) {
    cells.clear();
    const std::int64_t batch = std::min(kBatch, rows - done);
    for (std::int64_t i = 0; i < batch; ++i, ++done) {
      const std::string n = std::to_string(done);
      cells.push_back(arena->Put("Googlebot"));
      cells.push_back(arena->Put("20/Dec/2026:10:" + n));
      cells.push_back(arena->Put("66.249.66." + std::to_string(done % 256)));
      cells.push_back(arena->Put("/archive/" + n + "/index.html?page=" + n));
    }
    grid.AppendRows(cells, store);
  }
}

/// Scrolls a page at a time from the top and then from the middle; the worst repaint in ms.
double WorstPageRepaint(vemblow::TStringGridView& view, int pages) {
  QScrollBar* bar = view.verticalScrollBar();
  double worst = 0;
  for (const int from : {bar->minimum(), bar->maximum() / 2}) {
    bar->setValue(from);
    for (int page = 0; page < pages; ++page) {
      // The bar holds its value within its range, so a short listing repaints its last page again
      // instead of running past it.
      bar->setValue(bar->value() + bar->pageStep());
      worst = std::max(worst, RepaintMs(view));
    }
  }
  bar->setValue(bar->maximum());
  return std::max(worst, RepaintMs(view));
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin when the application object is built, so the variable has to be
  // set before that.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 2'000'000;

  vemblow::TStringGridView view;
  view.resize(580, 365);
  view.SetColCount(4);
  view.SetFixedCols(0);
  view.SetRowCount(1);
  const int widths[] = {60, 110, 80, 450};
  for (int col = 0; col < 4; ++col) view.SetColWidth(col, widths[col]);
  view.show();
  // Lets the first show and its paint run now, so that they do not count in the figures below.
  QCoreApplication::processEvents();

  auto start = TClock::now();
  FillListing(view, rows);
  std::printf("fill %lld rows: %.1f ms\n", static_cast<long long>(rows), MsSince(start));
  start = TClock::now();
  QCoreApplication::processEvents();
  std::printf("view follows the fill: %.1f ms\n", MsSince(start));
  std::printf("worst page repaint, %lld rows: %.2f ms\n", static_cast<long long>(rows),
              WorstPageRepaint(view, 100));

  start = TClock::now();
  view.Cells(3, 1) = vemblow::TText::Copy(std::string(std::size_t{100} << 20, 'p'));
  std::string controls;
  // Each round adds the bytes 0 to 31, the zero byte and line feed included, so 2048 rounds give
  // exactly 65536 bytes.
  while (controls.size() < 65536)
    for (char byte = 0; byte < 0x20; ++byte) controls += byte;
  view.Cells(2, 1) = vemblow::TText::Copy(controls);
  view.Cells(3, 2) = vemblow::TText::Copy(controls);
  std::printf("set a 100 MB cell and two cells of control bytes: %.1f ms\n", MsSince(start));
  start = TClock::now();
  QCoreApplication::processEvents();
  // The page test left the view at the bottom; rows 1 and 2 with the new cells are drawn only back
  // at the top.
  view.verticalScrollBar()->setValue(0);
  std::printf("view follows the cell change: %.1f ms\n", MsSince(start));
  double worst = 0;
  for (int i = 0; i < 20; ++i) worst = std::max(worst, RepaintMs(view));
  std::printf("worst repaint with the 100 MB and control-byte cells: %.2f ms\n", worst);

  start = TClock::now();
  view.SetRowCount(1);
  QCoreApplication::processEvents();
  std::printf("view follows the cut to one row: %.1f ms\n", MsSince(start));
  return 0;
}
