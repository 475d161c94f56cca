// The summary and the listing: a crawler selected by click, keyboard and wheel, a new listing
// shown from its top left, cells read whole through tooltips and wider columns, select all and
// copy by key and menu, the listing kept across a second import, and the tooltip of the
// summary's title row after an import of several files.

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <fstream>
#include <string>
#include <vector>

#include "GridPoints.h"
#include "SelectEvents.h"
#include "WindowTest.h"

using namespace vemblow;

namespace {

/// The listing's crawler and page columns from row 1 on.
QStringList Listed(const TStringGrid& listing) {
  QStringList rows;
  for (std::int64_t row = 1; row < listing.RowCount(); ++row)
    rows << Text(listing, 0, row) + u' ' + Text(listing, 3, row);
  return rows;
}

}  // namespace

void TWindowTest::selectionByClick() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  WatchSelectEvents();
  TStringGridView& summary = *form_->StringGrid2;
  const QStringList googlebot{"Googlebot /a HTTP/1.1", "Googlebot /d HTTP/1.1"};

  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  QCOMPARE(Listed(*form_->StringGrid3), googlebot);
  QCOMPARE(Text(*form_->StringGrid3, 3, 0), QString::fromUtf8("访问页面"));
  QCOMPARE(form_->StringGrid3->FixedRows(), 0);

  // A second click on the current cell rebuilds the listing.
  form_->StringGrid3->Cells(3, 1) = TText::Static("stale");
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  QCOMPARE(Listed(*form_->StringGrid3), googlebot);
  QCOMPARE(selectEvents_, 2);

  DoubleClick(summary.viewport(), CellCenter(summary, 1, 6));
  QCOMPARE(Listed(*form_->StringGrid3), QStringList{"Sogou /c HTTP/1.1"});
  QCOMPARE(selectEvents_, 3);

  // Fixed cells: the crawler column and the title row.
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 0, 2));
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 0));
  QCOMPARE(selectEvents_, 3);
  QCOMPARE(Listed(*form_->StringGrid3), QStringList{"Sogou /c HTTP/1.1"});
}

void TWindowTest::selectionBeforeImport() {
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 1));
  QCOMPARE(
      Snapshot(*form_->StringGrid3),
      (QStringList{"4", "2", "0", "0", QString::fromUtf8("搜索引擎"), QString::fromUtf8("访问时间"),
                   QString::fromUtf8("来自"), QString::fromUtf8("访问页面"), "", "", "", ""}));
}

void TWindowTest::selectionByKeyboardAndWheel() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  QVERIFY(summary.hasFocus());

  QTest::keyClick(&summary, Qt::Key_Down);
  QCOMPARE(Listed(*form_->StringGrid3), QStringList{"msnbot /e HTTP/1.1"});
  QTest::keyClick(&summary, Qt::Key_Up);
  QCOMPARE(Listed(*form_->StringGrid3),
           (QStringList{"Googlebot /a HTTP/1.1", "Googlebot /d HTTP/1.1"}));

  const QPoint at = CellCenter(summary, 1, 2);
  const QPoint global = summary.viewport()->mapToGlobal(at);
  QWheelEvent down(at, global, {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(summary.viewport(), &down);
  QCOMPARE(Listed(*form_->StringGrid3), QStringList{"msnbot /e HTTP/1.1"});
  QWheelEvent up(at, global, {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(summary.viewport(), &up);
  QCOMPARE(Listed(*form_->StringGrid3),
           (QStringList{"Googlebot /a HTTP/1.1", "Googlebot /d HTTP/1.1"}));
}

void TWindowTest::newListingStartsAtTheTopLeft_data() {
  QTest::addColumn<int>("next");  // the summary row selected after scrolling Googlebot's listing
  QTest::addRow("fewer rows") << 3;
  QTest::addRow("the same listing again") << 2;
  QTest::addRow("no rows") << 1;
}

void TWindowTest::newListingStartsAtTheTopLeft() {
  QFETCH(int, next);
  const std::string log = LongLog(40);
  ImportWithDialog(WriteLog("long.log", log.c_str()));
  TStringGridView& summary = *form_->StringGrid2;
  TStringGridView& listing = *form_->StringGrid3;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  QTest::mouseClick(listing.viewport(), Qt::LeftButton, {}, CellCenter(listing, 1, 3));
  QTest::keyClick(&listing, Qt::Key_End, Qt::ControlModifier);
  QVERIFY(listing.verticalScrollBar()->value() > 0);
  QVERIFY(listing.horizontalScrollBar()->value() > 0);

  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, next));
  QCoreApplication::processEvents();
  QCOMPARE(listing.verticalScrollBar()->value(), 0);
  QCOMPARE(listing.horizontalScrollBar()->value(), 0);
  QCOMPARE(listing.visualRect(listing.model()->index(0, 0)).topLeft(), QPoint(0, 0));
  QCOMPARE(QPoint(listing.Col(), int(listing.Row())), QPoint(0, 0));
  QCOMPARE(listing.currentIndex(), listing.model()->index(0, 0));
}

void TWindowTest::cellsCanBeReadWhole() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  TStringGridView& summary = *form_->StringGrid2;
  TStringGridView& listing = *form_->StringGrid3;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  const QString time = QStringLiteral("01/Mar/2023:00:00:01 +0800");
  QVERIFY(listing.fontMetrics().horizontalAdvance(time) > listing.ColWidth(1));
  QCOMPARE(TipAt(listing, 1, 1), time);
  QCOMPARE(TipAt(summary, 0, 2), QString());  // "Googlebot" fits the summary

  // The listing's title row scrolls, the summary's is fixed: both take a border drag.
  const auto border = [](TStringGridView& grid, int col) {
    return QPoint(grid.columnViewportPosition(col) + grid.columnWidth(col) - 1,
                  CellCenter(grid, col, 0).y());
  };
  QTest::mouseDClick(listing.viewport(), Qt::LeftButton, {}, border(listing, 1));
  QCoreApplication::processEvents();
  QCOMPARE(TipAt(listing, 1, 1), QString());
  const QPoint from = border(summary, 0);
  QTest::mousePress(summary.viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(summary.viewport(), from + QPoint(30, 0));
  QTest::mouseRelease(summary.viewport(), Qt::LeftButton, {}, from + QPoint(30, 0));
  QCOMPARE(summary.ColWidth(0), 130);
  QCOMPARE(Listed(listing), (QStringList{"Googlebot /a HTTP/1.1", "Googlebot /d HTTP/1.1"}));
}

void TWindowTest::selectAllThenCopy() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  TStringGridView& summary = *form_->StringGrid2;
  TStringGridView& listing = *form_->StringGrid3;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  WatchSelectEvents();
  const QStringList listed = Listed(listing);
  QClipboard& clipboard = *QApplication::clipboard();

  // The summary's counts, without a selection event: the listing stays Googlebot's.
  summary.setFocus();
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(clipboard.text(), QStringLiteral("0\n2\n1\n0\n0\n1"));
  QCOMPARE(selectEvents_, 0);
  QCOMPARE(Listed(listing), listed);
  QCOMPARE(summary.Row(), 2);

  // The whole listing, its title row too.
  listing.setFocus();
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  QStringList rows;
  for (int row = 0; row < listing.RowCount(); ++row) {
    QStringList cells;
    for (int col = 0; col < listing.ColCount(); ++col) cells << Text(listing, col, row);
    rows << cells.join(u'\t');
  }
  QCOMPARE(clipboard.text(), rows.join(u'\n'));
  QCOMPARE(rows.size(), 3);
  // A move of the current cell ends it.
  Key(Qt::Key_Down);
  Key(Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(clipboard.text(), QStringLiteral("Googlebot"));

  // The memo keeps its own Ctrl+A.
  form_->Memo1->setFocus();
  Key(Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(form_->Memo1->textCursor().selectedText().size(), form_->Memo1->toPlainText().size());
}

void TWindowTest::gridMenus_data() {
  QTest::addColumn<QString>("grid");
  QTest::addColumn<QString>("copied");
  QTest::addRow("summary") << "StringGrid2"
                           << "0\n2\n1\n0\n0\n1";
  QTest::addRow("listing") << "StringGrid3"
                           << QString::fromUtf8("搜索引擎\t访问时间\t来自\t访问页面\n") +
                                  "Googlebot\t01/Mar/2023:00:00:01 +0800\t1.2.3.4 \t/a HTTP/1.1\n"
                                  "Googlebot\t01/Mar/2023:00:00:04 +0800\t1.2.3.5 \t/d HTTP/1.1";
}

void TWindowTest::gridMenus() {
  QFETCH(QString, grid);
  QFETCH(QString, copied);
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  WatchSelectEvents();
  TStringGridView& view = *form_->findChild<TStringGridView*>(grid);
  QApplication::clipboard()->clear();
  const QStringList entries = ChooseFromMenu(view, 1, 1, QString::fromUtf8("全选"));
  QCOMPARE(entries.mid(entries.size() - 2),
           (QStringList{QString::fromUtf8("复制"), QString::fromUtf8("全选")}));
  ChooseFromMenu(view, 1, 1, QString::fromUtf8("复制"));
  QCOMPARE(QApplication::clipboard()->text(), copied);
  QCOMPARE(selectEvents_, 0);
  QCOMPARE(Listed(*form_->StringGrid3),
           (QStringList{"Googlebot /a HTTP/1.1", "Googlebot /d HTTP/1.1"}));
}

void TWindowTest::secondImportKeepsListing() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  ImportWithDialog(WriteLog("second.log", kSecondLog));
  QCOMPARE(Text(summary, 1, 2), QStringLiteral("1"));
  QCOMPARE(Listed(*form_->StringGrid3),
           (QStringList{"Googlebot /a HTTP/1.1", "Googlebot /d HTTP/1.1"}));
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  QCOMPARE(Listed(*form_->StringGrid3), QStringList{"Googlebot /z HTTP/1.1"});
}

void TWindowTest::titleTipWaitsAndKeepsClearOfTheCounts_data() {
  QTest::addColumn<QPoint>("windowAt");
  QTest::addColumn<QString>("place");
  QTest::addRow("as the window opens") << QPoint(201, 233) << "above";
  QTest::addRow("at the screen's top") << QPoint(201, 0) << "below";
}

void TWindowTest::titleTipWaitsAndKeepsClearOfTheCounts() {
  QFETCH(QPoint, windowAt);
  QFETCH(QString, place);
  // A week of rotated logs: a tip of ten lines.
  std::vector<std::string> week;
  for (int day = 1; day <= 8; ++day) {
    const std::string name = "access.log." + std::to_string(day);
    week.push_back(WriteLog(name.c_str(), "").toStdString());
    std::ofstream(week.back(), std::ios::binary)
        << "1.2.3.4 - - [0" << 9 - day << "/Mar/2023:00:00:00 +0800] \"GET /a HTTP/1.1\" 200 5 "
        << "\"-\" \"Googlebot/2.1\"\n"
        << kFirstLog;
  }
  form_->ImportLogFiles(week);
  form_->move(windowAt);
  QTRY_COMPARE(form_->pos(), windowAt);
  TStringGridView& summary = *form_->StringGrid2;
  auto* tip = form_->TitleTip();
  QVERIFY(tip);
  QWindow* window = form_->windowHandle();
  const QPoint title = InWindow(summary.viewport(), CellCenter(summary, 0, 0));
  const QPoint count = InWindow(summary.viewport(), CellCenter(summary, 1, 3));
  // Crossing the title row on the way to a count shows nothing.
  QTest::mouseMove(window, title);
  QVERIFY(tip->Pending());
  QVERIFY(!tip->isVisible());
  QTest::mouseMove(window, count);
  QVERIFY(!tip->Pending());
  QVERIFY(!tip->isVisible());
  // Resting there does, after the style's pause, with Qt's own tooltip kept away.
  QTest::mouseMove(window, title);
  QCOMPARE(tip->Delay(), QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
  QTRY_VERIFY(tip->isVisible());
  QCOMPARE(tip->text(), form_->LogSetTip());
  QCOMPARE(tip->text().count(u'\n'), 9);
  QVERIFY(!QToolTip::isVisible());
  // Clear of the summary's rows: never over a count, so the next click reaches the one under it.
  const QRect lastRow = summary.visualRect(summary.model()->index(6, 1));
  const QRect rows(summary.viewport()->mapToGlobal(QPoint(0, 0)),
                   summary.viewport()->mapToGlobal(lastRow.bottomRight()));
  const QRect shown = tip->frameGeometry();
  QVERIFY2(!shown.intersects(rows), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                   .arg(shown.x())
                                                   .arg(shown.y())
                                                   .arg(shown.width())
                                                   .arg(shown.height())));
  QVERIFY(form_->screen()->availableGeometry().contains(shown));
  if (place == u"above")
    QCOMPARE(shown.bottom() + 1, summary.mapToGlobal(QPoint(0, 0)).y());
  else
    QCOMPARE(shown.top(), rows.bottom() + 1);
  QCOMPARE(QApplication::widgetAt(form_->mapToGlobal(count)), summary.viewport());
  WatchSelectEvents();
  QTest::mouseClick(window, Qt::LeftButton, {}, count);
  QCOMPARE(selectEvents_, 1);
  QCOMPARE(Text(*form_->StringGrid3, 0, 1), QStringLiteral("msnbot"));
  QVERIFY(!tip->isVisible());
  // Leaving the title row hides a tip that shows.
  QTest::mouseMove(window, title);
  QTRY_VERIFY(tip->isVisible());
  QTest::mouseMove(window, count);
  QVERIFY(!tip->isVisible());
}
