// The grids of an earlier import: muted, with a tooltip that says whose visits they show, until
// a selection or an import that counts replaces them.

#include <QTest>
#include <algorithm>
#include <functional>
#include <string_view>

#include "GridPoints.h"
#include "WindowTest.h"

using namespace vemblow;

namespace {

/// The strongest contrast of a cell's drawn pixels (its text) against the cell's fill.
double TextContrast(TStringGridView& grid, int col, int row) {
  const QRect cell = grid.visualRect(grid.model()->index(row, col));
  const QImage image = grid.viewport()->grab().toImage();
  const QColor fill = image.pixelColor(cell.right() - 3, cell.top() + 3);
  double best = 1;
  for (int y = cell.top() + 2; y < cell.bottom() - 2; ++y)
    for (int x = cell.left() + 2; x < cell.right() - 2; ++x)
      best = std::max(best, Contrast(image.pixelColor(x, y), fill));
  return best;
}

}  // namespace

void TWindowTest::gridsOfAnEarlierImportAreMuted() {
  TStringGridView& summary = *form_->StringGrid2;
  TStringGridView& listing = *form_->StringGrid3;
  const QString first = WriteLog("first.log", kFirstLog);
  const QString second = WriteLog("second.log", kSecondLog);
  const QString missing = dir_.filePath(QStringLiteral("missing.log"));
  const auto select = [&] {
    QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  };
  const QString listingTip = QString::fromUtf8(
      "这些访问来自之前导入的 %1。在左侧表格中选择一个搜索引擎，即可列出本次导入的访问。");
  const QString summaryTip = QString::fromUtf8("导入 %1 没有完成，这些次数仍是之前导入的 %2 的。");
  struct TStep {
    const char* did;
    std::function<void()> act;
    QString summaryTip;  // empty where the grid is drawn as usual
    QString listingTip;
  };
  const QList<TStep> steps = {
      {"a first import", [&] { ImportWithDialog(first); }, {}, {}},
      {"a selection", select, {}, {}},
      {"a second import", [&] { ImportWithDialog(second); }, {}, listingTip.arg("first.log")},
      {"the next selection", select, {}, {}},
      {"a failed import", [&] { ImportWithDialog(missing); },
       summaryTip.arg("missing.log", "second.log"), listingTip.arg("second.log")},
      {"a selection of the rows it read", select, summaryTip.arg("missing.log", "second.log"), {}},
      {"an import that counts",
       [&] { ImportWithDialog(first); },
       {},
       listingTip.arg("missing.log")},
  };
  for (const TStep& step : steps) {
    const QList<QStringList> before{Snapshot(summary), Snapshot(listing)};
    step.act();
    QCoreApplication::processEvents();
    if (std::string_view(step.did).find("import") != std::string_view::npos) {
      QCOMPARE(Snapshot(listing), before[1]);  // an import leaves the listing's cells as they were
    }
    // The tip on a count, on a crawler's name (fixed) and on a listed page.
    QCOMPARE(TipAt(summary, 1, 3), step.summaryTip);
    QCOMPARE(TipAt(summary, 0, 3), step.summaryTip);
    QCOMPARE(TipAt(listing, 3, 1), step.listingTip);
    // Muted text reads, but fainter than the usual black on white.
    for (const auto& [grid, tip] :
         {std::pair{&summary, step.summaryTip}, std::pair{&listing, step.listingTip}}) {
      if (grid->CellView(1, 1).empty()) continue;  // the listing before a selection
      const double contrast = TextContrast(*grid, 1, 1);
      QVERIFY2(tip.isEmpty() ? contrast > 8 : contrast > 2.5 && contrast < 6,
               qPrintable(QString::fromUtf8(step.did) + u' ' + QString::number(contrast)));
    }
  }
}
