// The chart window as the user opens it from the summary: a double click and the context menu,
// driven by real mouse events on the offscreen platform, and what the chart shows and copies.

#include <QApplication>
#include <QBarSet>
#include <QCategoryAxis>
#include <QClipboard>
#include <QGraphicsTextItem>
#include <QHelpEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStackedBarSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <QXYSeries>
#include <cmath>
#include <fstream>
#include <memory>

#include "GridPoints.h"
#include "SelectEvents.h"
#include "platform/qt/Application.h"
#include "window/ChartForm.h"
#include "window/Unit1.h"

using namespace vemblow;

namespace {

// Googlebot three times, one of them with a time that cannot be read; the others once.
constexpr const char* kFirstLog =
    "1.2.3.4 - - [01/Mar/2023:00:00:01 +0800] \"GET /a HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n"
    "5.6.7.8 - - [01/Mar/2023:00:00:02 +0800] \"GET /b HTTP/1.1\" 200 5 \"-\" \"Mozilla/5.0\"\n"
    "9.9.9.9 - - [01/Mar/2023:02:00:03 +0800] \"GET /c HTTP/1.1\" 200 5 \"-\" \"Sogou web\"\n"
    "1.2.3.5 - - [01/Mar/2023:00:59:04 +0800] \"GET /d HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n"
    "1.2.3.6 - - [01/Mar/2023:00:59 +0800] \"GET /e HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n"
    "4.4.4.4 - - [01/Mar/2023:01:00:05 +0800] \"GET /f HTTP/1.1\" 200 5 \"-\" \"msnbot/2.0b\"\n";
constexpr const char* kSecondLog =
    "7.7.7.7 - - [02/Mar/2023:09:00:00 +0800] \"GET /z HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n";

// A week of Googlebot's visits, all between 00:00 and 06:00 of the log's clock, one of them at
// another zone, one cut after its hour and one without a time; Sogou once, at 23:00.
constexpr const char* kWeekLog =
    "1.2.3.4 - - [01/Mar/2023:00:10:00 +0800] \"GET /a HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n"
    "1.2.3.4 - - [02/Mar/2023:05:59:59 +0800] \"GET /b HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n"
    "9.9.9.9 - - [03/Mar/2023:23:00:00 +0800] \"GET /c HTTP/1.1\" 200 5 \"-\" \"Sogou web\"\n"
    "1.2.3.4 - - [04/Mar/2023:05:00:00 -0700] \"GET /d HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n"
    "1.2.3.4 - - [05/Mar/2023:05] \"GET /e HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n"
    "1.2.3.4 - - [-] \"GET /f HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n"
    "1.2.3.4 - - [07/Mar/2023:03:30:00 +0800] \"GET /g HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n";

/// HoursText of the week's Googlebot, and Sogou beside it where `sogou`.
QString WeekHoursText(bool sogou) {
  QString text = QString::fromUtf8(sogou ? "小时\tGooglebot\tSogou\n" : "小时\tGooglebot\n");
  for (int hour = 0; hour < 24; ++hour) {
    text += QString::asprintf("%02d\t%d", hour, hour == 0 || hour == 3 ? 1 : hour == 5 ? 3 : 0);
    if (sogou) text += hour == 23 ? "\t1" : "\t0";
    text += u'\n';
  }
  return text + QString::fromUtf8(sogou ? "时间读不出小时\t1\t0\n" : "时间读不出小时\t1\n");
}

/// The bars of `crawler` in the hours chart: their values, hour 0 first.
QList<qreal> HourBars(TChartForm& chart, const QString& crawler) {
  auto* bars = qobject_cast<QStackedBarSeries*>(chart.ChartView2->chart()->series().value(0));
  for (QBarSet* set : bars ? bars->barSets() : QList<QBarSet*>())
    if (set->label() == crawler) {
      QList<qreal> values;
      for (int hour = 0; hour < set->count(); ++hour) values << set->at(hour);
      return values;
    }
  return {};
}

/// Where the legend's entry of a crawler is in the view: the text item that names it.
QPoint LegendEntry(TChartView& view, const QString& name) {
  for (QGraphicsItem* item : view.scene()->items())
    if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->toPlainText() == name)
      return view.mapFromScene(text->sceneBoundingRect().center());
  return QPoint(-1, -1);
}

}  // namespace

class TChartTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void doubleClickOpensChart_data();
  void doubleClickOpensChart();
  void singleClickOnlySelects();
  void contextMenuOpensChart();
  void nothingOpensBeforeImport();
  void chartKeepsItsImport();
  void noChartOfAFailedImport();
  void hourLabelsShowWhole_data();
  void hourLabelsShowWhole();
  void hoverShowsBucketAndCount();
  void copyPutsImageAndText();
  void legendClickTogglesSeries();
  void shortLogIsALine();
  void footerWithEverySeriesHidden();
  void ticksAtRoundTimes_data();
  void ticksAtRoundTimes();
  void closeKeys_data();
  void closeKeys();
  void hoursChoice_data();
  void hoursChoice();
  void hoursHoverAndLegend();
  void axisLeavesRoomAbove_data();
  void axisLeavesRoomAbove();

 private:
  QString WriteLog(const char* name, const char* text);
  void Import(const char* name, const char* text);
  QList<TChartForm*> Charts() const { return form_->findChildren<TChartForm*>(); }
  /// Clicks the entry of the summary's context menu asked for at `at` by a right click.
  void ChooseFromContextMenu(QPoint at);
  TChartForm* OpenGooglebotChart();
  /// Opens Googlebot's chart over `log`, shown and active.
  TChartForm* OpenChartOf(const char* log);

  std::unique_ptr<TForm1> form_;
  QTemporaryDir dir_;
  int selectEvents_ = 0;
  bool menuEntryEnabled_ = false;
};

void TChartTest::init() {
  form_ = std::make_unique<TForm1>();
  form_->show();
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  CountSelectEvents(*form_, selectEvents_);
}

void TChartTest::cleanup() {
  form_.reset();
  QLocale::setDefault(QLocale::system());
}

QString TChartTest::WriteLog(const char* name, const char* text) {
  const QString path = dir_.filePath(QString::fromLatin1(name));
  std::ofstream(path.toStdString(), std::ios::binary) << text;
  return path;
}

void TChartTest::Import(const char* name, const char* text) {
  form_->ImportLogFile(WriteLog(name, text).toStdString());
  QCoreApplication::processEvents();
}

void TChartTest::ChooseFromContextMenu(QPoint at) {
  menuEntryEnabled_ = false;
  QTimer::singleShot(0, this, [this] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction* entry = menu->actions().value(0);
    QVERIFY(entry);
    QCOMPARE(entry->text(), QString::fromUtf8("访问趋势"));
    menuEntryEnabled_ = entry->isEnabled();
    if (!menuEntryEnabled_) {
      menu->close();
      return;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
  });
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseClick(form_->windowHandle(), Qt::RightButton, {}, InWindow(summary.viewport(), at));
}

TChartForm* TChartTest::OpenGooglebotChart() {
  Import("first.log", kFirstLog);
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, {},
                     InWindow(summary.viewport(), CellCenter(summary, 1, 2)));
  return Charts().value(0);
}

TChartForm* TChartTest::OpenChartOf(const char* log) {
  Import("chart.log", log);
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, {},
                     InWindow(summary.viewport(), CellCenter(summary, 1, 2)));
  TChartForm* chart = Charts().value(0);
  if (!chart) return nullptr;
  chart->window()->activateWindow();
  if (!QTest::qWaitForWindowActive(chart->window())) return nullptr;
  return chart;
}

void TChartTest::doubleClickOpensChart_data() {
  QTest::addColumn<int>("col");
  QTest::addColumn<int>("row");
  QTest::addColumn<QString>("crawler");
  QTest::addColumn<int>("selects");  // OnSelectCell events: the first press only, on a count
  QTest::newRow("Googlebot's count") << 1 << 2 << "Googlebot" << 1;
  QTest::newRow("msnbot's count") << 1 << 3 << "msnbot" << 1;
  QTest::newRow("Sogou's name, a fixed cell") << 0 << 6 << "Sogou" << 0;
  QTest::newRow("a crawler without visits") << 1 << 1 << "Baiduspider" << 1;
}

void TChartTest::doubleClickOpensChart() {
  QFETCH(int, col);
  QFETCH(int, row);
  QFETCH(QString, crawler);
  QFETCH(int, selects);
  Import("first.log", kFirstLog);
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, {},
                     InWindow(summary.viewport(), CellCenter(summary, col, row)));
  QCOMPARE(Charts().size(), 1);
  const TChartForm& chart = *Charts().first();
  QCOMPARE(QString::fromUtf8(CrawlerNames[chart.Crawler()].View()), crawler);
  QCOMPARE(QString::number(chart.Buckets().Dated(chart.Crawler()) +
                           chart.Buckets().unreadable[chart.Crawler()]),
           QString::fromUtf8(summary.CellView(1, row)));
  QCOMPARE(chart.windowTitle(), QString::fromUtf8("访问趋势 - ") + crawler + " - first.log");
  QVERIFY(chart.isVisible());
  QCOMPARE(selectEvents_, selects);
  // The first press listed the crawler's visits; the second did not list them again.
  if (selects != 0)
    QCOMPARE(QString::number(form_->StringGrid3->RowCount() - 1),
             QString::fromUtf8(summary.CellView(1, row)));

  // Each double click opens a window of its own.
  QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, {},
                     InWindow(summary.viewport(), CellCenter(summary, col, row)));
  QCOMPARE(Charts().size(), 2);
}

void TChartTest::singleClickOnlySelects() {
  Import("first.log", kFirstLog);
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {},
                    InWindow(summary.viewport(), CellCenter(summary, 1, 2)));
  QTest::qWait(QApplication::doubleClickInterval() + 50);  // the next click is no double click
  QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {},
                    InWindow(summary.viewport(), CellCenter(summary, 1, 2)));
  QCOMPARE(selectEvents_, 2);
  QVERIFY(Charts().isEmpty());
  QCOMPARE(form_->StringGrid3->RowCount(), 4);  // the titles and Googlebot's three visits
}

void TChartTest::contextMenuOpensChart() {
  Import("first.log", kFirstLog);
  const QStringList listed{QString::fromUtf8(form_->StringGrid3->CellView(0, 0))};
  ChooseFromContextMenu(CellCenter(*form_->StringGrid2, 1, 3));
  QVERIFY(menuEntryEnabled_);
  QCOMPARE(Charts().size(), 1);
  QCOMPARE(Charts().first()->Crawler(), 2u);  // msnbot
  QCOMPARE(Charts().first()->Buckets().Dated(2), 1);
  // The menu selects nothing and leaves the listing alone.
  QCOMPARE(selectEvents_, 0);
  QCOMPARE(QStringList{QString::fromUtf8(form_->StringGrid3->CellView(0, 0))}, listed);
}

void TChartTest::nothingOpensBeforeImport() {
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, {},
                     InWindow(summary.viewport(), CellCenter(summary, 1, 2)));
  ChooseFromContextMenu(CellCenter(summary, 1, 2));
  QVERIFY(!menuEntryEnabled_);
  QVERIFY(Charts().isEmpty());
}

void TChartTest::chartKeepsItsImport() {
  TChartForm* chart = OpenGooglebotChart();
  QVERIFY(chart);
  const QString counts = chart->CountsText();
  const QString title = chart->windowTitle();
  Import("second.log", kSecondLog);
  QCOMPARE(chart->CountsText(), counts);
  QCOMPARE(chart->windowTitle(), title);
  QCOMPARE(Charts().size(), 1);
}

void TChartTest::noChartOfAFailedImport() {
  Import("first.log", kFirstLog);
  QStringList errors;
  Application.SetErrorReporter([&](const QString&, const QString& text) { errors << text; });
  // The import cuts the visit table, then fails; the summary still counts first.log.
  Application.Guard([&] { form_->ImportLogFile(dir_.filePath("missing.log").toStdString()); });
  Application.SetErrorReporter({});
  QCOMPARE(errors, QStringList{"File not found."});
  TStringGridView& summary = *form_->StringGrid2;
  QCOMPARE(QString::fromUtf8(summary.CellView(1, 2)), QStringLiteral("3"));
  QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, {},
                     InWindow(summary.viewport(), CellCenter(summary, 1, 2)));
  ChooseFromContextMenu(CellCenter(summary, 1, 3));
  QVERIFY(!menuEntryEnabled_);
  QVERIFY(Charts().isEmpty());

  // The next import that counts opens charts again.
  Import("second.log", kSecondLog);
  ChooseFromContextMenu(CellCenter(summary, 1, 2));
  QVERIFY(menuEntryEnabled_);
  QCOMPARE(Charts().size(), 1);
  QCOMPARE(Charts().first()->windowTitle(), QString::fromUtf8("访问趋势 - Googlebot - second.log"));

  // A set's chart names its first and last files, their count and the visits' span.
  form_->ImportLogFiles({WriteLog("second.log", kSecondLog).toStdString(),
                         WriteLog("first.log", kFirstLog).toStdString()});
  QCoreApplication::processEvents();
  ChooseFromContextMenu(CellCenter(summary, 1, 2));
  QCOMPARE(Charts().size(), 2);
  QCOMPARE(Charts().last()->windowTitle(),
           QString::fromUtf8("访问趋势 - Googlebot - first.log … second.log（2 个文件，"
                             "01/Mar/2023:00:00:01 +0800 – 02/Mar/2023:09:00:00 +0800）"));
  QCOMPARE(Charts().last()->Buckets().Dated(1), 3);  // one of first.log's times is cut
}

void TChartTest::hourLabelsShowWhole_data() {
  QTest::addColumn<QString>("locale");
  for (const char* name : {"C", "zh_CN", "en_US", "de_DE"}) QTest::newRow(name) << name;
}

void TChartTest::hourLabelsShowWhole() {
  QFETCH(QString, locale);
  QLocale::setDefault(QLocale(locale));
  // A visit in each of 22 hours: labels of round hours, the first of each day with its date.
  std::string log;
  for (int hour = 0; hour < 22; ++hour)
    log += "1.2.3.4 - - [01/Mar/2023:" + QString::asprintf("%02d", hour).toStdString() +
           ":10:00 +0800] \"GET /a HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n";
  Import("day.log", log.c_str());
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, {},
                     InWindow(summary.viewport(), CellCenter(summary, 1, 2)));
  TChartForm* chart = Charts().value(0);
  QVERIFY(chart);
  QVERIFY(QTest::qWaitForWindowExposed(chart));
  auto* axis = qobject_cast<QCategoryAxis*>(chart->ChartView1->chart()->axes(Qt::Horizontal)[0]);
  QVERIFY(axis);
  QVERIFY(axis->count() >= 3);
  QStringList shown;
  for (QGraphicsItem* item : chart->ChartView1->scene()->items())
    if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
      shown << text->toPlainText();
  // Every label has room, the first too, which carries the date: Qt Charts would hide one
  // that reached past an end of the axis.
  const QStringList labels = axis->categoriesLabels();
  for (const QString& label : labels)
    QVERIFY2(shown.contains(label), qPrintable(label + " not shown whole"));
  QVERIFY2(labels.value(0).contains(u'3'), qPrintable(labels.value(0)));  // 1 March's date
}

void TChartTest::hoverShowsBucketAndCount() {
  TChartForm* chart = OpenGooglebotChart();
  QVERIFY(chart);
  QVERIFY(QTest::qWaitForWindowExposed(chart));
  TChartView& view = *chart->ChartView1;
  QChart& plot = *view.chart();
  // Five minutes a bucket: bucket 0 is 00:00 to 00:05 with one of Googlebot's readable visits,
  // bucket 11 holds the other; msnbot's visit at 01:00 is in bucket 12.
  QCOMPARE(chart->Buckets().size, bsFiveMinutes);
  const QPointF inChart = plot.mapToPosition({0, 1}, plot.series().value(1));
  const QPoint at = view.mapFromScene(plot.mapToScene(inChart));
  QTest::mouseMove(chart->window()->windowHandle(), InWindow(view.viewport(), at));
  QTRY_VERIFY(QToolTip::isVisible());
  QVERIFY2(QToolTip::text().contains(QString::fromUtf8("Googlebot：1 次")),
           qPrintable(QToolTip::text()));
  QVERIFY(!QToolTip::text().contains(QStringLiteral("msnbot")));
  // The pointer rests: Qt asks the view for its tooltip, and the tip stays (a tip being hidden
  // goes after 300 ms).
  QHelpEvent rest(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
  QApplication::sendEvent(view.viewport(), &rest);
  QTest::qWait(500);
  QVERIFY(QToolTip::isVisible());
  QVERIFY(QToolTip::text().contains(QString::fromUtf8("Googlebot：1 次")));
  chart->ShowSeries(2, true);
  QVERIFY(chart->BucketText(0).contains(QString::fromUtf8("msnbot：0 次")));
  QVERIFY(chart->BucketText(12).contains(QString::fromUtf8("msnbot：1 次")));
  QVERIFY(chart->BucketText(25).isEmpty());  // past the last bucket
}

void TChartTest::copyPutsImageAndText() {
  TChartForm* chart = OpenGooglebotChart();
  QVERIFY(chart);
  chart->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(chart));
  QApplication::clipboard()->clear();
  QTest::keyClick(chart, Qt::Key_C, Qt::ControlModifier);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  QVERIFY(copied);
  QVERIFY(copied->hasImage());
  // Five minutes a bucket from 00:00 to 02:00; Googlebot's readable visits at 00:00 and 00:59.
  QString expected = QString::fromUtf8("时段\tGooglebot\n");
  for (int minute = 0; minute <= 120; minute += 5)
    expected += QStringLiteral("2023-03-01 %1:%2\t%3\n")
                    .arg(minute / 60, 2, 10, QChar(u'0'))
                    .arg(minute % 60, 2, 10, QChar(u'0'))
                    .arg(minute == 0 || minute == 55 ? 1 : 0);
  QCOMPARE(copied->text(), expected + QString::fromUtf8("时间无法读取\t1\n"));
  QVERIFY(chart->Label1->text().contains(QString::fromUtf8("时间无法读取的 1 次")));
  QVERIFY(chart->Label1->text().contains(QStringLiteral("+0800")));
}

void TChartTest::legendClickTogglesSeries() {
  TChartForm* chart = OpenGooglebotChart();
  QVERIFY(chart);
  QVERIFY(QTest::qWaitForWindowExposed(chart));
  TChartView& view = *chart->ChartView1;
  const auto entry = [&](const QString& name) { return LegendEntry(view, name); };
  const QPoint sogou = entry(QStringLiteral("Sogou"));
  QVERIFY(view.viewport()->rect().contains(sogou));
  QVERIFY(!chart->SeriesShown(5));
  QTest::mouseClick(chart->window()->windowHandle(), Qt::LeftButton, {},
                    InWindow(view.viewport(), sogou));
  QVERIFY(chart->SeriesShown(5));
  // The legend stays under the pointer, so that the next click hits the entry it aims at.
  QCoreApplication::processEvents();
  QCOMPARE(entry(QStringLiteral("Sogou")), sogou);
  QVERIFY(chart->CountsText().startsWith(QString::fromUtf8("时段\tGooglebot\tSogou\n")));
  QVERIFY(chart->Label1->text().contains(QStringLiteral("Sogou")));
  QTest::mouseClick(chart->window()->windowHandle(), Qt::LeftButton, {},
                    InWindow(view.viewport(), entry(QStringLiteral("Googlebot"))));
  QVERIFY(!chart->SeriesShown(1));
  QVERIFY(chart->CountsText().startsWith(QString::fromUtf8("时段\tSogou\n")));
}

void TChartTest::shortLogIsALine() {
  form_->ImportLogFile(VEMBLOW_SOURCE_DIR "/samples/sample.log");
  QCoreApplication::processEvents();
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, {},
                     InWindow(summary.viewport(), CellCenter(summary, 1, 2)));
  TChartForm* chart = Charts().value(0);
  QVERIFY(chart);
  // The sample log spans 18 minutes: a bucket a minute, not the one dot of its hour.
  QCOMPARE(chart->Buckets().size, bsMinute);
  QVERIFY2(chart->Buckets().BucketCount() >= 18,
           qPrintable(QString::number(chart->Buckets().BucketCount())));
  auto* googlebot = qobject_cast<QXYSeries*>(chart->ChartView1->chart()->series().value(1));
  QVERIFY(googlebot);
  QCOMPARE(googlebot->count(), qsizetype(chart->Buckets().BucketCount()));
  QVERIFY(chart->ChartView1->chart()->title().contains(QString::fromUtf8("每分钟")));
}

void TChartTest::footerWithEverySeriesHidden() {
  TChartForm* chart = OpenGooglebotChart();
  QVERIFY(chart);
  QVERIFY(QTest::qWaitForWindowExposed(chart));
  QVERIFY(chart->Label1->text().startsWith(QStringLiteral("Googlebot")));
  TChartView& view = *chart->ChartView1;
  QTest::mouseClick(chart->window()->windowHandle(), Qt::LeftButton, {},
                    InWindow(view.viewport(), LegendEntry(view, QStringLiteral("Googlebot"))));
  QVERIFY(!chart->SeriesShown(chart->Crawler()));
  // No total is left, and no punctuation of one: only the zones' line.
  QCOMPARE(chart->Label1->text(), QString::fromUtf8("时间按日志所记的时区 +0800 显示，未换算。"));
}

void TChartTest::ticksAtRoundTimes_data() {
  QTest::addColumn<QString>("first");  // the log's first and last time cells
  QTest::addColumn<QString>("last");
  QTest::addColumn<int>("round");  // minutes that every tick's time is a multiple of
  QTest::newRow("22 hours") << "01/Mar/2023:00:10:00 +0800"
                            << "01/Mar/2023:21:10:00 +0800" << 60;
  QTest::newRow("three days") << "01/Mar/2023:03:17:00 +0800"
                              << "03/Mar/2023:22:41:00 +0800" << 60;
  QTest::newRow("a month") << "03/Mar/2023:03:17:00 +0800"
                           << "02/Apr/2023:22:41:00 +0800" << 24 * 60;
}

void TChartTest::ticksAtRoundTimes() {
  QFETCH(QString, first);
  QFETCH(QString, last);
  QFETCH(int, round);
  const std::string log = "1.2.3.4 - - [" + first.toStdString() +
                          "] \"GET /a HTTP/1.1\" 200 5 \"-\" \"Googlebot\"\n" + "1.2.3.4 - - [" +
                          last.toStdString() + "] \"GET /b HTTP/1.1\" 200 5 \"-\" \"Googlebot\"\n";
  Import("span.log", log.c_str());
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, {},
                     InWindow(summary.viewport(), CellCenter(summary, 1, 2)));
  TChartForm* chart = Charts().value(0);
  QVERIFY(chart);
  QVERIFY(QTest::qWaitForWindowExposed(chart));
  auto* axis = qobject_cast<QCategoryAxis*>(chart->ChartView1->chart()->axes(Qt::Horizontal)[0]);
  QVERIFY(axis);
  const TTimeBuckets& buckets = chart->Buckets();
  const auto ticks = [&] {
    QCoreApplication::processEvents();
    QList<std::int64_t> minutes;
    for (const QString& label : axis->categoriesLabels())
      minutes << buckets.firstMinute +
                     std::llround(axis->endValue(label) * double(BucketMinutes(buckets.size)));
    return minutes;
  };
  QList<qsizetype> counts;
  for (const int width : {500, 800, 1600}) {
    chart->resize(width, 500);
    QTRY_COMPARE(chart->ChartView1->width() > width - 40, true);
    const QList<std::int64_t> minutes = ticks();
    QVERIFY(minutes.size() >= 2);
    for (const std::int64_t minute : minutes)
      QVERIFY2(minute % round == 0, qPrintable(QString::number(minute % (24 * 60))));
    // One step between all of them: none left out, a time of day that recurs neither.
    for (qsizetype i = 2; i < minutes.size(); ++i)
      QCOMPARE(minutes[i] - minutes[i - 1], minutes[1] - minutes[0]);
    counts << minutes.size();
  }
  // More ticks in a wider window.
  QVERIFY2(counts[0] < counts[2] && counts[0] <= counts[1] && counts[1] <= counts[2],
           qPrintable(QStringLiteral("%1 %2 %3").arg(counts[0]).arg(counts[1]).arg(counts[2])));
}

void TChartTest::closeKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<bool>("closes");
  QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << true;
  QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier) << true;
  QTest::newRow("W alone") << int(Qt::Key_W) << 0 << false;
}

void TChartTest::closeKeys() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(bool, closes);
  const QPointer<TChartForm> chart = OpenGooglebotChart();
  QVERIFY(chart);
  chart->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(chart));
  QTest::keyClick(chart->window()->windowHandle(), static_cast<Qt::Key>(key),
                  Qt::KeyboardModifiers(modifiers));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCOMPARE(chart.isNull(), closes);
  QVERIFY(form_->isVisible());  // the main window stays
}

void TChartTest::hoursChoice_data() {
  QTest::addColumn<bool>("byKeys");  // the arrow keys on the buttons, or clicks
  QTest::newRow("clicks") << false;
  QTest::newRow("arrow keys") << true;
}

void TChartTest::hoursChoice() {
  QFETCH(bool, byKeys);
  TChartForm* chart = OpenChartOf(kWeekLog);
  QVERIFY(chart);
  QCOMPARE(chart->Kind(), ckTimeLine);
  QCOMPARE(chart->Panel1->currentWidget(), chart->ChartView1);
  QVERIFY(chart->RadioButton1->isChecked());
  QCOMPARE(chart->Buckets().size, bsDay);  // a week: seven daily points hide the hours
  if (byKeys) {
    chart->RadioButton1->setFocus();
    QTest::keyClick(chart->RadioButton1, Qt::Key_Right);
  } else {
    QTest::mouseClick(chart->RadioButton2, Qt::LeftButton);
  }
  QCOMPARE(chart->Kind(), ckHours);
  QVERIFY(chart->RadioButton2->isChecked());
  QCOMPARE(chart->Panel1->currentWidget(), chart->ChartView2);
  QVERIFY(chart->ChartView2->isVisible());
  QVERIFY(!chart->ChartView1->isVisible());
  QCOMPARE(chart->ChartView2->chart()->title(),
           QString::fromUtf8("Googlebot 的访问次数，按一天中的小时（各天合计）"));
  // Hours 00, 03 and 05 (the cut cell and the one at -0700 among them); the time line cannot read
  // the cut cell, the hours can.
  QList<qreal> bars(24, 0.0);
  bars[0] = bars[3] = 1;
  bars[5] = 3;
  QCOMPARE(HourBars(*chart, QStringLiteral("Googlebot")), bars);
  QVERIFY2(chart->Label1->text().startsWith(
               QString::fromUtf8("Googlebot：共 6 次访问，其中时间读不出小时的 1 次。")),
           qPrintable(chart->Label1->text()));
  QApplication::clipboard()->clear();
  QTest::keyClick(chart, Qt::Key_C, Qt::ControlModifier);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  QVERIFY(copied);
  QVERIFY(copied->hasImage());
  QCOMPARE(copied->text(), WeekHoursText(false));

  // Back to the time line, which copies its own counts again.
  if (byKeys)
    QTest::keyClick(chart->RadioButton2, Qt::Key_Left);
  else
    QTest::mouseClick(chart->RadioButton1, Qt::LeftButton);
  QCOMPARE(chart->Kind(), ckTimeLine);
  QCOMPARE(chart->Panel1->currentWidget(), chart->ChartView1);
  QVERIFY(chart->Label1->text().contains(QString::fromUtf8("其中时间无法读取的 2 次")));
  QTest::keyClick(chart, Qt::Key_C, Qt::ControlModifier);
  QVERIFY(QApplication::clipboard()->text().startsWith(QString::fromUtf8("时段\tGooglebot\n")));
  QCOMPARE(QApplication::clipboard()->text(), chart->CountsText());
}

void TChartTest::hoursHoverAndLegend() {
  TChartForm* chart = OpenChartOf(kWeekLog);
  QVERIFY(chart);
  QTest::mouseClick(chart->RadioButton2, Qt::LeftButton);
  TChartView& view = *chart->ChartView2;
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  QChart& plot = *view.chart();
  const auto hourAt = [&](int hour) {
    const QPointF inChart = plot.mapToPosition({double(hour), 0.5}, plot.series().value(0));
    return InWindow(view.viewport(), view.mapFromScene(plot.mapToScene(inChart)));
  };
  QTest::mouseMove(chart->window()->windowHandle(), hourAt(5));
  QTRY_VERIFY(QToolTip::isVisible());
  QVERIFY2(QToolTip::text().contains(QString::fromUtf8("Googlebot：3 次")),
           qPrintable(QToolTip::text()));
  QVERIFY(QToolTip::text().contains(QStringLiteral("05")));
  QVERIFY(!QToolTip::text().contains(QStringLiteral("Sogou")));

  // Sogou's legend entry in the hours shows it in both drawings, and both titles name it.
  QTest::mouseClick(chart->window()->windowHandle(), Qt::LeftButton, {},
                    InWindow(view.viewport(), LegendEntry(view, QStringLiteral("Sogou"))));
  QVERIFY(chart->SeriesShown(5));
  QVERIFY(chart->ChartView1->chart()->series().value(5)->isVisible());
  QCOMPARE(HourBars(*chart, QStringLiteral("Sogou")).value(23), 1.0);
  QCOMPARE(plot.title(),
           QString::fromUtf8("Googlebot、Sogou 的访问次数，按一天中的小时（各天合计）"));
  QCOMPARE(chart->ChartView1->chart()->title(),
           QString::fromUtf8("Googlebot、Sogou 的访问次数，每天"));
  QVERIFY(chart->HourText(23).contains(QString::fromUtf8("Sogou：1 次")));
  QVERIFY(chart->HourText(23).contains(QString::fromUtf8("Googlebot：0 次")));
  QVERIFY(chart->HourText(24).isEmpty());
  QTest::keyClick(chart, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), WeekHoursText(true));

  // Googlebot's entry hides it: its bars are of height 0 and the title names Sogou alone.
  QTest::mouseClick(chart->window()->windowHandle(), Qt::LeftButton, {},
                    InWindow(view.viewport(), LegendEntry(view, QStringLiteral("Googlebot"))));
  QVERIFY(!chart->SeriesShown(1));
  QVERIFY(!chart->ChartView1->chart()->series().value(1)->isVisible());
  QCOMPARE(HourBars(*chart, QStringLiteral("Googlebot")), QList<qreal>(24, 0.0));
  QCOMPARE(plot.title(), QString::fromUtf8("Sogou 的访问次数，按一天中的小时（各天合计）"));
}

void TChartTest::axisLeavesRoomAbove_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("visits");  // in one minute, so the highest point of both drawings
  QTest::newRow("time line, 10 visits") << int(ckTimeLine) << 10;
  QTest::newRow("time line, 100 visits") << int(ckTimeLine) << 100;
  QTest::newRow("time line, 4 visits") << int(ckTimeLine) << 4;
  QTest::newRow("hours, 10 visits") << int(ckHours) << 10;
  QTest::newRow("hours, 100 visits") << int(ckHours) << 100;
  QTest::newRow("hours, 486 visits") << int(ckHours) << 486;
}

void TChartTest::axisLeavesRoomAbove() {
  QFETCH(int, kind);
  QFETCH(int, visits);
  std::string log;
  for (int i = 0; i < visits; ++i)
    log += "1.2.3.4 - - [01/Mar/2023:10:00:" + QString::asprintf("%02d", i % 60).toStdString() +
           " +0800] \"GET /a HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n";
  TChartForm* chart = OpenChartOf(log.c_str());
  QVERIFY(chart);
  if (kind == ckHours) QTest::mouseClick(chart->RadioButton2, Qt::LeftButton);
  QCOMPARE(int(chart->Kind()), kind);
  TChartView& view = kind == ckHours ? *chart->ChartView2 : *chart->ChartView1;
  auto* axis = qobject_cast<QValueAxis*>(view.chart()->axes(Qt::Vertical).value(0));
  QVERIFY(axis);
  // The highest point stands below the plot's top by at least a twentieth of the axis, and
  // above its middle.
  QVERIFY2(axis->max() >= visits * 1.05 && axis->max() < visits * 1.6,
           qPrintable(QString::number(axis->max())));
  QCOMPARE(axis->min(), 0.0);
}

QTEST_MAIN(TChartTest)
#include "ChartTest.moc"
