// The import command and its errors: a log imported through the dialog, a cancelled dialog, a
// missing file or folder, the progress bar of a long import, no second import while one runs,
// an import stopped by the user, and the error report, the application's own and Qt's message
// box.

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>

#include "GridPoints.h"
#include "SelectEvents.h"
#include "WindowTest.h"
#include "platform/base/InOutError.h"
#include "platform/qt/Application.h"
#include "window/WindowTexts.h"

using namespace vemblow;

void TWindowTest::importThroughDialog() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  QCOMPARE(dialogSettings_, (QStringList{"log files (*.log)",
                                         "rotated and compressed logs (*.log *.log.* *.gz *.zst)",
                                         "all files (*)", "1", ""}));
  const QStringList counts{Text(*form_->StringGrid2, 1, 1), Text(*form_->StringGrid2, 1, 2),
                           Text(*form_->StringGrid2, 1, 3), Text(*form_->StringGrid2, 1, 6)};
  QCOMPARE(counts, (QStringList{"0", "2", "1", "1"}));
  QCOMPARE(Text(*form_->StringGrid2, 0, 2), QStringLiteral("Googlebot"));
  QCOMPARE(form_->StringGrid1->RowCount(), 4);
  QCOMPARE(Text(*form_->StringGrid1, 2, 0), QStringLiteral("1.2.3.4 "));
  QCOMPARE(form_->StringGrid3->RowCount(), 2);  // the listing waits for a selection
  QVERIFY(reports_.isEmpty());
}

void TWindowTest::cancelledDialogChangesNothing() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  QTest::mouseClick(form_->StringGrid2->viewport(), Qt::LeftButton, {},
                    CellCenter(*form_->StringGrid2, 1, 2));
  const QList<QStringList> before{Snapshot(*form_->StringGrid1), Snapshot(*form_->StringGrid2),
                                  Snapshot(*form_->StringGrid3)};
  ImportWithDialog(QString());
  const QList<QStringList> after{Snapshot(*form_->StringGrid1), Snapshot(*form_->StringGrid2),
                                 Snapshot(*form_->StringGrid3)};
  QCOMPARE(after, before);
  QVERIFY(reports_.isEmpty());
}

void TWindowTest::missingFileIsReported_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("report");
  QTest::addRow("missing file") << "typed.log"
                                << "File not found.";
  QTest::addRow("missing folder") << "no such folder/typed.log"
                                  << "Invalid filename.";
}

void TWindowTest::missingFileIsReported() {
  QFETCH(QString, typed);
  QFETCH(QString, report);
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  const QStringList summary = Snapshot(*form_->StringGrid2);
  ImportWithDialog(dir_.filePath(typed));
  QCOMPARE(reports_, QStringList{Application.Title() + u'|' + report});
  QCOMPARE(Snapshot(*form_->StringGrid2), summary);
  QCOMPARE(Snapshot(*form_->StringGrid1), (QStringList{"4", "1", "0", "0", "", "", "", ""}));
}

void TWindowTest::longImportShowsProgress() {
  TImportMonitor& monitor = form_->ImportMonitor();
  QProgressBar& bar = *monitor.Bar();
  monitor.Report(1, 2);  // no import runs: nothing shows
  QVERIFY(!bar.isVisible());
  {
    const TImportMonitor::TScope running(monitor);
    monitor.Report(1, 2);  // inside the first half second: nothing shows yet
    QVERIFY(!bar.isVisible());
    monitor.SetDelay(0);
    monitor.Report(250, 1000);
    QVERIFY(bar.isVisible());
    QCOMPARE(bar.value(), bar.maximum() / 4);
    QCOMPARE(bar.geometry().bottom(), form_->rect().bottom());
    monitor.Report(5, -1);  // a source of unknown size
    QCOMPARE(bar.maximum(), 0);
  }
  QVERIFY(!bar.isVisible());
}

void TWindowTest::noSecondImportWhileOneRuns() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  const QStringList summary = Snapshot(*form_->StringGrid2);
  QWidget* dialog = nullptr;
  {
    const TImportMonitor::TScope running(form_->ImportMonitor());
    form_->ImportLogFile(WriteLog("other.log", "x Sogou\n").toStdString());
    // Its key runs at once, and asks for no file: a dialog would show before this timer fires.
    QTimer::singleShot(0, this, [&dialog] {
      dialog = QApplication::activeModalWidget();
      if (dialog) dialog->close();
    });
    Key(Qt::Key_O, Qt::ControlModifier);
    QCoreApplication::processEvents();
  }
  QCOMPARE(dialog, nullptr);
  QCOMPARE(Snapshot(*form_->StringGrid2), summary);
  QCOMPARE(form_->StringGrid1->RowCount(), 4);
}

void TWindowTest::importCanBeStopped_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("closes");
  QTest::addRow("Escape") << "Escape" << false;
  QTest::addRow("the stop button") << "button" << false;
  QTest::addRow("Ctrl+Q") << "Ctrl+Q" << true;
  QTest::addRow("the window's close") << "close" << true;
}

void TWindowTest::importCanBeStopped() {
  QFETCH(QString, how);
  QFETCH(bool, closes);
  TStringGridView& summary = *form_->StringGrid2;
  const QString first = WriteLog("first.log", kFirstLog);
  ImportWithDialog(first);
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  const QStringList counted = Snapshot(summary);
  // Long enough to be stopped: ranges of 64 KiB, each telling the progress once placed.
  const QString big = WriteLog("big.log", LongLog(40000).c_str());
  TStringGrid whole(4, 1, 0, 0);
  TLogAnalysis().LoadLogFile(big.toStdString(), whole);
  TImportTuning tuning;
  tuning.rangeSize = 64 * 1024;
  tuning.fixedRanges = true;
  tuning.progressPeriod = std::chrono::nanoseconds(1);
  form_->SetImportTuning(tuning);
  TImportMonitor& monitor = form_->ImportMonitor();
  monitor.SetDelay(0);
  const QPoint sogou = InWindow(summary.viewport(), CellCenter(summary, 1, 6));
  WatchSelectEvents();
  bool shown = false;
  bool clickWaited = false;
  std::function<void()> meanwhile = [&] {
    // Once a tenth is read, so that rows were read; the progress shows from its first report.
    if (monitor.Bar()->value() < monitor.Bar()->maximum() / 10)
      return QTimer::singleShot(0, this, meanwhile);
    QPushButton* stop = monitor.StopButton();
    shown = monitor.Bar()->isVisible() && stop->isVisible() &&
            stop->geometry().left() >= monitor.Bar()->geometry().right();
    QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {}, sogou);
    clickWaited = selectEvents_ == 0;
    if (how == u"Escape")
      Key(Qt::Key_Escape);
    else if (how == u"button")
      QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {},
                        InWindow(stop, stop->rect().center()));
    else if (how == u"Ctrl+Q")
      Key(Qt::Key_Q, Qt::ControlModifier);
    else
      form_->windowHandle()->close();  // as the window manager closes it
    // Closing takes the window away at once.
    QCOMPARE(form_->isVisible(), !closes);
  };
  QTimer::singleShot(0, this, meanwhile);
  Application.Guard([&] { form_->ImportLogFile(big.toStdString()); });
  QVERIFY(shown);
  QVERIFY(!monitor.Bar()->isVisible());
  QVERIFY(reports_.isEmpty());  // not an error
  // As a failed read: the rows in front stay, the summary counts the earlier file, muted.
  const std::int64_t rows = form_->StringGrid1->RowCount();
  QVERIFY2(rows > 1 && rows < whole.RowCount(), qPrintable(QString::number(rows)));
  for (std::int64_t row = 0; row < rows; ++row)
    for (int col = 0; col < 4; ++col)
      QCOMPARE(Text(*form_->StringGrid1, col, row), Text(whole, col, row));
  QCOMPARE(Snapshot(summary), counted);
  QCOMPARE(form_->isVisible(), !closes);
  if (closes) return;
  QCOMPARE(summary.MutedReason(),
           QString::fromUtf8("导入 big.log 没有完成，这些次数仍是之前导入的 first.log 的。"));
  QCOMPARE(form_->Label2->text(), Utf8(kStatusStopped));
  QVERIFY(form_->Label2->isVisible());
  // The click made meanwhile has waited until now: it lists Sogou from the rows read, muted.
  QVERIFY(clickWaited);
  QTRY_COMPARE(selectEvents_, 1);
  QCOMPARE(Text(*form_->StringGrid3, 0, 0), QString::fromUtf8("搜索引擎"));
  QCOMPARE(form_->StringGrid3->MutedReason(), Utf8(kPartialListingTip).arg("big.log"));
  // Until an import counts.
  ImportWithDialog(first);
  QCOMPARE(summary.MutedReason(), QString());
  QCOMPARE(form_->Label2->text(), Utf8(kStatusImported).arg("first.log"));
}

void TWindowTest::errorReport_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("text");
  QTest::addRow("file not found") << 0 << "File not found.";
  QTest::addRow("out of memory") << 1 << "Out of memory.";
  QTest::addRow("ends in a period") << 2 << "Disk on fire.";
  QTest::addRow("ends below the period") << 3 << "Disk on fire!";
}

void TWindowTest::errorReport() {
  QFETCH(int, kind);
  QFETCH(QString, text);
  Application.Guard([kind] {
    if (kind == 0) throw EInOutError(ioFileNotFound);
    if (kind == 1) throw std::bad_alloc();
    throw std::runtime_error(kind == 2 ? "Disk on fire." : "Disk on fire!");
  });
  QCOMPARE(reports_, QStringList{Application.Title() + u'|' + text});
}

void TWindowTest::defaultErrorReport() {
  Application.SetErrorReporter({});
  QStringList shown;
  QTimer::singleShot(0, this, [&shown] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    shown << box->windowTitle() << box->text() << QString::number(box->icon())
          << QString::number(box->standardButtons());
    box->button(QMessageBox::Ok)->click();
  });
  Application.ShowException("File not found");
  QCOMPARE(shown,
           (QStringList{Application.Title(), "File not found.",
                        QString::number(QMessageBox::Critical), QString::number(QMessageBox::Ok)}));
}

void TWindowTest::errorReportFitsItsCaption_data() {
  QTest::addColumn<QString>("message");
  QTest::addRow("short") << "File not found";
  QString words;
  for (int i = 0; i < 200; ++i) words += QStringLiteral("word ");
  QTest::addRow("many words") << words;
  QTest::addRow("one long word") << QString(600, u'w');
}

void TWindowTest::errorReportFitsItsCaption() {
  QFETCH(QString, message);
  Application.SetErrorReporter({});
  QRect box;
  QRect text;
  QTimer::singleShot(0, this, [&] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!shown) return;
    box = shown->geometry();
    if (auto* label = shown->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
      text = QRect(label->mapTo(shown, QPoint(0, 0)), label->sizeHint().boundedTo(label->size()));
    shown->button(QMessageBox::Ok)->click();
  });
  Application.ShowException(message.toStdString());
  // A title bar shows the caption beside the window's icon and three buttons, each about as wide
  // as the bar is high.
  QFont titleFont = QApplication::font();
  titleFont.setBold(true);
  const int bar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  const int caption = QFontMetrics(titleFont).horizontalAdvance(Application.Title()) + 4 * bar;
  QVERIFY2(box.width() >= caption, qPrintable(QString::number(box.width())));
  const QRect screen = form_->screen()->availableGeometry();
  QVERIFY(box.width() <= screen.width());
  QVERIFY(text.right() < box.width());
}
