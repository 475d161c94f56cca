// Keys and focus: Tab through the controls, the command keys in every control, Enter on the
// summary, the focus seen on the grids, the button and the notice, and the help page that the
// label and the memo open.

#include <QApplication>
#include <QTest>
#include <algorithm>

#include "GridPoints.h"
#include "WindowTest.h"
#include "window/WindowTexts.h"

using namespace vemblow;

void TWindowTest::tabRunsThroughTheControls() {
  const QString memo = form_->Memo1->toPlainText();
  QCOMPARE(QApplication::focusWidget(), form_->Button1);
  const QList<QWidget*> forward{form_->Memo1, form_->StringGrid2, form_->StringGrid3,
                                form_->Button1, form_->Memo1};
  for (QWidget* next : forward) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
  }
  const QList<QWidget*> back{form_->Button1, form_->StringGrid3, form_->StringGrid2, form_->Memo1};
  for (QWidget* next : back) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), next);
  }
  QCOMPARE(form_->Memo1->toPlainText(), memo);
}

void TWindowTest::keysRunCommands_data() {
  QTest::addColumn<QString>("focus");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("does");
  for (const char* focus : {"Button1", "Memo1", "StringGrid2", "StringGrid3"}) {
    QTest::addRow("Ctrl+O in %s", focus)
        << focus << int(Qt::Key_O) << int(Qt::ControlModifier) << "import";
    QTest::addRow("F1 in %s", focus) << focus << int(Qt::Key_F1) << 0 << "help";
    QTest::addRow("Ctrl+Q in %s", focus)
        << focus << int(Qt::Key_Q) << int(Qt::ControlModifier) << "close";
  }
}

void TWindowTest::keysRunCommands() {
  QFETCH(QString, focus);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, does);
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  const QString memo = form_->Memo1->toPlainText();
  form_->findChild<QWidget*>(focus)->setFocus();
  QStringList done;
  if (does == u"import") AnswerDialog(WriteLog("second.log", kSecondLog));
  Key(key, Qt::KeyboardModifiers(modifiers));
  if (Text(*form_->StringGrid2, 1, 2) == u"1") done << QStringLiteral("import");
  if (!opened_.isEmpty()) done << QStringLiteral("help");
  if (!form_->isVisible()) done << QStringLiteral("close");
  QCOMPARE(done, QStringList{does});
  QCOMPARE(opened_, QStringList(opened_.size(), QString::fromStdString(HelpPageAddress())));
  QCOMPARE(form_->Memo1->toPlainText(), memo);
  QVERIFY(reports_.isEmpty());
}

void TWindowTest::focusIsSeenOnTheGrids() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  QVERIFY(summary.hasFocus());
  const QRect cell = summary.visualRect(summary.model()->index(2, 1));
  const QPoint fill(cell.right() - 8, cell.center().y());  // clear of the text "2"
  const QPoint edge(cell.left(), cell.center().y());
  const QImage focused = summary.viewport()->grab().toImage();
  QTest::keyClick(form_->windowHandle(), Qt::Key_Tab);
  QVERIFY(form_->StringGrid3->hasFocus());
  const QImage unfocused = summary.viewport()->grab().toImage();
  // The focused grid frames its current cell; the other draws its selection apart, unframed.
  QVERIFY2(Contrast(focused.pixelColor(edge), focused.pixelColor(fill)) >= 3,
           qPrintable(focused.pixelColor(edge).name() + u' ' + focused.pixelColor(fill).name()));
  QVERIFY2(Contrast(focused.pixelColor(fill), unfocused.pixelColor(fill)) >= 1.5,
           qPrintable(focused.pixelColor(fill).name() + u' ' + unfocused.pixelColor(fill).name()));
  QVERIFY(Contrast(unfocused.pixelColor(edge), unfocused.pixelColor(fill)) < 1.2);
  QVERIFY(unfocused.pixelColor(fill) != form_->StringGrid2->palette().color(QPalette::Base));
}

void TWindowTest::focusIsSeenOnTheButtonAndTheNotice() {
  QWidget& panel = *form_->Panel3;
  const QColor blue = panel.grab().toImage().pixelColor(5, 5);
  // From the listing on with Tab, as the style draws the frame after a key moved the focus.
  form_->StringGrid3->setFocus();
  QTest::keyClick(form_->windowHandle(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), form_->Button1);
  const QImage focused = panel.grab().toImage();
  QTest::keyClick(form_->windowHandle(), Qt::Key_Tab);
  const QImage unfocused = panel.grab().toImage();
  const QRect around = form_->Button1->geometry().adjusted(-2, -2, 2, 2);
  double best = 0;
  for (int y = around.top(); y <= around.bottom(); ++y)
    for (int x = around.left(); x <= around.right(); ++x)
      if (focused.pixel(x, y) != unfocused.pixel(x, y))
        best = std::max(best, Contrast(focused.pixelColor(x, y), blue));
  // WCAG asks 3 of a control's focus indicator against what is around it.
  QVERIFY2(best >= 3, qPrintable(QString::number(best)));

  // The notice, next in the tab order, on its own blue.
  QCOMPARE(QApplication::focusWidget(), form_->Memo1);
  QWidget& notice = *form_->Panel4;
  const QImage noticeFocused = notice.grab().toImage();
  const QColor noticeBlue = noticeFocused.pixelColor(notice.width() - 10, notice.height() / 2);
  QTest::keyClick(form_->windowHandle(), Qt::Key_Tab);
  const QImage noticeUnfocused = notice.grab().toImage();
  best = 0;
  for (int y = 0; y < notice.height(); ++y)
    for (int x = 0; x < notice.width(); ++x)
      if (noticeFocused.pixel(x, y) != noticeUnfocused.pixel(x, y))
        best = std::max(best, Contrast(noticeFocused.pixelColor(x, y), noticeBlue));
  QVERIFY2(best >= 3, qPrintable(QString::number(best)));
}

void TWindowTest::helpPage_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QPoint>("at");
  QTest::addColumn<bool>("doubleClick");
  QTest::addColumn<int>("opened");
  QTest::addRow("label") << "Label1" << QPoint(10, 6) << false << 1;
  QTest::addRow("memo, first line") << "Memo1" << QPoint(5, 5) << false << 1;
  QTest::addRow("memo, below the text") << "Memo1" << QPoint(400, 85) << false << 1;
  QTest::addRow("memo, double click") << "Memo1" << QPoint(30, 20) << true << 1;
}

void TWindowTest::helpPage() {
  QFETCH(QString, target);
  QFETCH(QPoint, at);
  QFETCH(bool, doubleClick);
  QFETCH(int, opened);
  QWidget* widget = target == u"Memo1" ? form_->Memo1->viewport() : form_->Label1;
  if (doubleClick) {
    DoubleClick(widget, at);
  } else {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  }
  QCOMPARE(opened_,
           QStringList(opened,
                       QStringLiteral("http://www.vemblow.net/showKnowledge?id=282&source=log")));
  QCOMPARE(QString::fromStdString(HelpPageAddress()), opened_.value(0));
}

void TWindowTest::enterOpensTheReport_data() {
  QTest::addColumn<QString>("before");  // "import", "none" or "failed import"
  QTest::addColumn<int>("down");        // presses of the down arrow after a click on Googlebot
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("opened");  // the crawler whose report opens, or empty
  QTest::addRow("Return") << "import" << 0 << int(Qt::Key_Return) << 0 << "Googlebot";
  QTest::addRow("keypad Enter on the row below")
      << "import" << 1 << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "msnbot";
  QTest::addRow("Return before any import") << "none" << 0 << int(Qt::Key_Return) << 0 << "";
  QTest::addRow("Return after a failed import")
      << "failed import" << 0 << int(Qt::Key_Return) << 0 << "";
}

void TWindowTest::enterOpensTheReport() {
  QFETCH(QString, before);
  QFETCH(int, down);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, opened);
  if (before != u"none") ImportWithDialog(WriteLog("first.log", kFirstLog));
  if (before == u"failed import") ImportWithDialog(dir_.filePath(QStringLiteral("missing.log")));
  reports_.clear();
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {},
                    InWindow(summary.viewport(), CellCenter(summary, 1, 2)));
  QVERIFY(summary.hasFocus());
  for (int i = 0; i < down; ++i) Key(Qt::Key_Down);
  const QStringList listing = Snapshot(*form_->StringGrid3);
  Key(key, Qt::KeyboardModifiers(modifiers));
  const QList<TReportForm*> reports = form_->findChildren<TReportForm*>();
  QCOMPARE(reports.size(), opened.isEmpty() ? 0 : 1);
  QVERIFY(reports_.isEmpty());
  QCOMPARE(Snapshot(*form_->StringGrid3), listing);  // Enter selects nothing
  if (opened.isEmpty()) return;
  QCOMPARE(CrawlerName(reports[0]->Crawler()), opened);
  // Where a double click opens it.
  QCOMPARE(reports[0]->PageControl1->currentIndex(), 0);
}
