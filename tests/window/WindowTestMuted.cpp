// The grids of an earlier import: muted, with a tooltip that says whose visits they show, until
// a selection or an import that counts replaces them; and the status line under the summary,
// which says what the summary counts.

#include <QLabel>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string_view>

#include "GridPoints.h"
#include "WindowTest.h"
#include "window/WindowTexts.h"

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
      {"a selection of the rows it read", select, summaryTip.arg("missing.log", "second.log"),
       Utf8(kPartialListingTip).arg("missing.log")},
      {"another selection of them", select, summaryTip.arg("missing.log", "second.log"),
       Utf8(kPartialListingTip).arg("missing.log")},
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

void TWindowTest::statusLineNamesWhatIsCounted() {
  QLabel& status = *form_->Label2;
  TStringGridView& summary = *form_->StringGrid2;
  const QString first = WriteLog("first.log", kFirstLog);
  const QString second = WriteLog("second.log", kSecondLog);
  struct TStep {
    const char* did;
    std::function<void()> act;
    QString text;  // the whole text; empty where the line is hidden
  };
  const QList<TStep> steps = {
      {"nothing", [] {}, {}},
      {"an import", [&] { ImportWithDialog(first); }, Utf8(kStatusImported).arg("first.log")},
      {"a failed import", [&] { ImportWithDialog(dir_.filePath(QStringLiteral("missing.log"))); },
       Utf8(kStatusNotFinished).arg("missing.log")},
      {"an import of two files",
       [&] {
         form_->ImportLogFiles({second.toStdString(), first.toStdString()});
       },
       Utf8(kStatusImported)
           .arg(QString::fromUtf8("first.log … second.log（2 个文件，01/Mar/2023:00:00:01 +0800 – "
                                  "02/Mar/2023:09:00:00 +0800）"))},
  };
  for (const TStep& step : steps) {
    step.act();
    QCoreApplication::processEvents();
    const QString did = QString::fromUtf8(step.did);
    QCOMPARE(status.isVisible(), !step.text.isEmpty());
    // The window's caption stays the one it was made with.
    QCOMPARE(form_->windowTitle(), QStringLiteral("Vemblow.1"));
    if (step.text.isEmpty()) continue;
    // Whole, or cut short with the whole text as its tooltip.
    const bool whole = status.text() == step.text;
    QVERIFY2(whole || (status.text().contains(QChar(0x2026)) && status.toolTip() == step.text),
             qPrintable(did + u' ' + status.text()));
    QVERIFY(status.fontMetrics().horizontalAdvance(status.text()) <= status.contentsRect().width());
    // Below the summary's rows, inside its frame, at its foot.
    const QRect last =
        summary.visualRect(summary.model()->index(summary.model()->rowCount() - 1, 1));
    const QRect rows(summary.viewport()->mapTo(form_->Panel5, QPoint(0, 0)),
                     summary.viewport()->mapTo(form_->Panel5, last.bottomRight()));
    QVERIFY2(!status.geometry().intersects(rows), qPrintable(did));
    QVERIFY(summary.geometry().contains(status.geometry()));
    QCOMPARE(status.geometry().bottom(), summary.geometry().bottom() - summary.frameWidth());
  }
  // Where the rows reach the foot, the line gives way.
  form_->resize(300, 200);
  QCoreApplication::processEvents();
  QVERIFY(!status.isVisible());
  form_->resize(792, 466);
  QCoreApplication::processEvents();
  QVERIFY(status.isVisible());
}
