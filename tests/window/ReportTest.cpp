// The crawler report as the user opens and uses it: opened from the summary by real mouse
// events on the offscreen platform, its pages sorted, filtered and copied, its responses
// grouped, and a code or a class chosen to see its pages ranked by the visits that got it.

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <bit>
#include <fstream>
#include <memory>
#include <numeric>
#include <vector>

#include "GridPoints.h"
#include "platform/qt/Application.h"
#include "window/ReportForm.h"
#include "window/Unit1.h"

using namespace vemblow;

namespace {

// Googlebot's pages: /a.html three times (200, 304, 200), /b.html twice (404, 200), /zz once
// (503) and /c.txt once without a status; Sogou once.
constexpr const char* kFirstLog =
    "1.1.1.1 - - [01/Mar/2023:00:10:00 +0800] \"GET /a.html HTTP/1.1\" 200 5 \"-\" \"Googlebot\"\n"
    "1.1.1.2 - - [01/Mar/2023:00:11:00 +0800] \"GET /b.html HTTP/1.1\" 404 5 \"-\" \"Googlebot\"\n"
    "1.1.1.3 - - [01/Mar/2023:00:12:00 +0800] \"GET /a.html HTTP/1.0\" 304 - \"-\" \"Googlebot\"\n"
    "1.1.1.4 - - [01/Mar/2023:00:14:00 +0800] \"GET /a.html HTTP/1.1\" 200 5 \"-\" \"Googlebot\"\n"
    "1.1.1.5 - - [01/Mar/2023:00:15:00 +0800] \"GET /zz HTTP/1.1\" 503 5 \"-\" \"Googlebot\"\n"
    "2.2.2.2 - - [01/Mar/2023:00:16:00 +0800] \"GET /s HTTP/1.1\" 200 5 \"-\" \"Sogou web\"\n"
    "1.1.1.6 - - [01/Mar/2023:00:17:00 +0800] \"GET /b.html HTTP/1.1\" 200 5 \"-\" \"Googlebot\"\n"
    "1.1.1.7 - - [01/Mar/2023:00:18:00 +0800] \"GET /c.txt HTTP/1.1\" - 5 \"-\" \"Googlebot\"\n";
constexpr const char* kSecondLog =
    "7.7.7.7 - - [02/Mar/2023:09:00:00 +0800] \"GET /new HTTP/1.1\" 200 5 \"-\" \"Googlebot\"\n";
// Googlebot's pages by all their visits: /a four times (200, 404, 200, 200), /b three times by
// GET and HEAD (all 404), /c twice (503, 500), /d once by POST (502). By the visits that got
// 404, /b leads.
constexpr const char* kStatusLog =
    "1.1.1.1 - - [01/Mar/2023:00:10:00 +0800] \"GET /a HTTP/1.1\" 200 5 \"-\" \"Googlebot\"\n"
    "1.1.1.2 - - [01/Mar/2023:00:11:00 +0800] \"GET /b HTTP/1.1\" 404 5 \"-\" \"Googlebot\"\n"
    "1.1.1.3 - - [01/Mar/2023:00:12:00 +0800] \"HEAD /b HTTP/1.1\" 404 - \"-\" \"Googlebot\"\n"
    "1.1.1.4 - - [01/Mar/2023:00:13:00 +0800] \"GET /a HTTP/1.1\" 404 5 \"-\" \"Googlebot\"\n"
    "1.1.1.5 - - [01/Mar/2023:00:14:00 +0800] \"GET /c HTTP/1.1\" 503 5 \"-\" \"Googlebot\"\n"
    "1.1.1.6 - - [01/Mar/2023:00:15:00 +0800] \"GET /a HTTP/1.1\" 200 5 \"-\" \"Googlebot\"\n"
    "1.1.1.7 - - [01/Mar/2023:00:16:00 +0800] \"GET /c HTTP/1.1\" 500 5 \"-\" \"Googlebot\"\n"
    "1.1.1.8 - - [01/Mar/2023:00:17:00 +0800] \"POST /d HTTP/1.1\" 502 5 \"-\" \"Googlebot\"\n"
    "1.1.1.9 - - [01/Mar/2023:00:18:00 +0800] \"GET /a HTTP/1.1\" 200 5 \"-\" \"Googlebot\"\n"
    "1.1.1.2 - - [01/Mar/2023:00:19:00 +0800] \"GET /b HTTP/1.1\" 404 5 \"-\" \"Googlebot\"\n";

/// The keys the pages tab shows, top to bottom.
QStringList ShownKeys(const TReportForm& report) {
  QStringList keys;
  const TPagesModel& model = report.PagesModel();
  for (int row = 0; row < model.rowCount(); ++row) keys << model.CellText(row, TPagesModel::pcKey);
  return keys;
}

/// The rows the pages tab shows, each "key|methods|visits|time|status", top to bottom.
QStringList ShownRows(const TReportForm& report) {
  QStringList rows;
  const TPagesModel& model = report.PagesModel();
  for (int row = 0; row < model.rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < TPagesModel::pcCount; ++column)
      cells << model.CellText(row, column);
    rows << cells.join(u'|');
  }
  return rows;
}

/// The row of the responses tab whose first cell reads `text`, or null.
QTreeWidgetItem* ResponseRow(QTreeWidget& tree, const QString& text) {
  for (int g = 0; g < tree.topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = tree.topLevelItem(g);
    if (group->text(0) == text) return group;
    for (int c = 0; c < group->childCount(); ++c)
      if (group->child(c)->text(0) == text) return group->child(c);
  }
  return nullptr;
}

}  // namespace

class TReportTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void opensFromTheSummary_data();
  void opensFromTheSummary();
  void pagesInTheirOrderWithLastVisit();
  void headerClicksSort_data();
  void headerClicksSort();
  void filterKeepsKeysWithItsText();
  void copyPutsSelectedRowsAsText();
  void responsesByClassAndACodesPages();
  void aChoiceRanksPagesByTheVisitsThatGotIt_data();
  void aChoiceRanksPagesByTheVisitsThatGotIt();
  void aChoiceSortsAndCopiesByItsFigures();
  void reportKeepsItsImport();
  void aSetsReportNamesItsFilesAndHoldsTheirVisits();
  void largeReportsSortAsOneSortDoes();
  void closeKeysCloseTheWindowFromAnyTab();
  void focusOnTheOpenedTab_data();
  void focusOnTheOpenedTab();

 private:
  void Import(const char* name, const char* text);
  /// Opens Googlebot's report over `log` from the summary's menu entry `entry`.
  TReportForm* OpenFromMenu(const QString& entry, const char* log = kFirstLog);
  /// Opens Googlebot's report over the first log by a double click on its summary row, where
  /// `entry` is empty, else from the summary's menu entry `entry`.
  TReportForm* Open(const QString& entry);
  QList<TReportForm*> Reports() const { return form_->findChildren<TReportForm*>(); }

  std::unique_ptr<TForm1> form_;
  QTemporaryDir dir_;
};

void TReportTest::init() {
  form_ = std::make_unique<TForm1>();
  form_->show();
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TReportTest::cleanup() {
  form_.reset();
}

void TReportTest::Import(const char* name, const char* text) {
  const QString path = dir_.filePath(QString::fromLatin1(name));
  std::ofstream(path.toStdString(), std::ios::binary) << text;
  form_->ImportLogFile(path.toStdString());
  QCoreApplication::processEvents();
}

TReportForm* TReportTest::Open(const QString& entry) {
  if (!entry.isEmpty()) return OpenFromMenu(entry);
  Import("first.log", kFirstLog);
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, {},
                     InWindow(summary.viewport(), CellCenter(summary, 1, 2)));
  return Reports().value(0);
}

TReportForm* TReportTest::OpenFromMenu(const QString& entry, const char* log) {
  Import("first.log", log);
  TStringGridView& summary = *form_->StringGrid2;
  const QPoint at = InWindow(summary.viewport(), CellCenter(summary, 1, 2));  // before the timer
  QTimer::singleShot(0, this, [entry] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    for (QAction* action : menu->actions())
      if (action->text() == entry) {
        QVERIFY(action->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return;
      }
    menu->close();
    QFAIL("no such entry");
  });
  QTest::mouseClick(form_->windowHandle(), Qt::RightButton, {}, at);
  TReportForm* report = Reports().value(0);
  if (report) new QAbstractItemModelTester(&report->PagesModel(), report);
  return report;
}

void TReportTest::opensFromTheSummary_data() {
  QTest::addColumn<QString>("entry");  // empty: a double click on the count
  QTest::addColumn<int>("tab");
#ifdef VEMBLOW_CHART
  QTest::newRow("double click") << QString() << int(TReportForm::rtChart);
  QTest::newRow("访问趋势") << QString::fromUtf8("访问趋势") << int(TReportForm::rtChart);
#else
  QTest::newRow("double click") << QString() << int(TReportForm::rtPages);
#endif
  QTest::newRow("访问页面") << QString::fromUtf8("访问页面") << int(TReportForm::rtPages);
  QTest::newRow("返回状态") << QString::fromUtf8("返回状态") << int(TReportForm::rtResponses);
  QTest::newRow("核对地址") << QString::fromUtf8("核对地址") << int(TReportForm::rtAddresses);
}

void TReportTest::opensFromTheSummary() {
  QFETCH(QString, entry);
  QFETCH(int, tab);
  TReportForm* report = Open(entry);
  QVERIFY(report);
  QCOMPARE(Reports().size(), 1);
  QVERIFY(report->isWindow());
  QCOMPARE(report->windowTitle(), QString::fromUtf8("访问报告 - Googlebot - first.log"));
  QWidget* sheets[] = {report->TabSheet1 ? report->TabSheet1 : report->TabSheet2, report->TabSheet2,
                       report->TabSheet3, report->TabSheet4};
  QVERIFY(report->TabSheet4);
  QCOMPARE(report->PageControl1->currentWidget(), sheets[tab]);
  QCOMPARE(report->PageControl1->count(), report->TabSheet1 ? 4 : 3);
  QCOMPARE(report->PageControl1->tabText(report->PageControl1->indexOf(report->TabSheet2)),
           QString::fromUtf8("访问页面"));
  QCOMPARE(report->PageControl1->tabText(report->PageControl1->indexOf(report->TabSheet3)),
           QString::fromUtf8("返回状态"));
  QCOMPARE(report->PageControl1->tabText(report->PageControl1->indexOf(report->TabSheet4)),
           QString::fromUtf8("访问地址"));
  QVERIFY(!report->TabSheet4->Checking());  // opening the report looks nothing up
}

void TReportTest::pagesInTheirOrderWithLastVisit() {
  TReportForm* report = OpenFromMenu(QString::fromUtf8("访问页面"));
  QVERIFY(report);
  QCOMPARE(ShownKeys(*report), (QStringList{"/a.html", "/b.html", "/zz", "/c.txt"}));
  const TPagesModel& model = report->PagesModel();
  QCOMPARE(model.headerData(TPagesModel::pcVisits, Qt::Horizontal, Qt::DisplayRole).toString(),
           QString::fromUtf8("访问次数"));
  QCOMPARE(model.headerData(TPagesModel::pcMethods, Qt::Horizontal, Qt::DisplayRole).toString(),
           QString::fromUtf8("方法"));
  QCOMPARE(model.CellText(0, TPagesModel::pcMethods), QStringLiteral("GET"));
  QCOMPARE(model.CellText(0, TPagesModel::pcVisits), QStringLiteral("3"));
  QCOMPARE(model.CellText(0, TPagesModel::pcTime), QStringLiteral("01/Mar/2023:00:14:00 +0800"));
  QCOMPARE(model.CellText(0, TPagesModel::pcStatus), QStringLiteral("200"));
  QCOMPARE(model.CellText(3, TPagesModel::pcStatus), QStringLiteral("-"));
  QCOMPARE(model.data(model.index(2, 0), Qt::ToolTipRole).toString(), QStringLiteral("/zz"));
  QCOMPARE(report->Label1->text(), QString::fromUtf8("显示 4 个，共 4 个页面"));
}

void TReportTest::headerClicksSort_data() {
  QTest::addColumn<int>("column");
  QTest::addColumn<int>("clicks");
  QTest::addColumn<QStringList>("keys");
  constexpr int key = TPagesModel::pcKey;
  constexpr int visits = TPagesModel::pcVisits;
  constexpr int time = TPagesModel::pcTime;
  constexpr int status = TPagesModel::pcStatus;
  QTest::newRow("key") << key << 1 << QStringList{"/a.html", "/b.html", "/c.txt", "/zz"};
  QTest::newRow("key, again") << key << 2 << QStringList{"/zz", "/c.txt", "/b.html", "/a.html"};
  QTest::newRow("visits: most first, ties in their order")
      << visits << 1 << QStringList{"/a.html", "/b.html", "/zz", "/c.txt"};
  QTest::newRow("visits, again") << visits << 2
                                 << QStringList{"/zz", "/c.txt", "/b.html", "/a.html"};
  QTest::newRow("last visit: latest first")
      << time << 1 << QStringList{"/c.txt", "/b.html", "/zz", "/a.html"};
  QTest::newRow("status: codes up, none last")
      << status << 1 << QStringList{"/a.html", "/b.html", "/zz", "/c.txt"};
  QTest::newRow("status, again") << status << 2
                                 << QStringList{"/c.txt", "/zz", "/a.html", "/b.html"};
}

void TReportTest::headerClicksSort() {
  QFETCH(int, column);
  QFETCH(int, clicks);
  QFETCH(QStringList, keys);
  TReportForm* report = OpenFromMenu(QString::fromUtf8("访问页面"));
  QVERIFY(report);
  QVERIFY(QTest::qWaitForWindowExposed(report));
  QHeaderView& header = *report->ListView1->horizontalHeader();
  const QPoint at(header.sectionViewportPosition(column) + header.sectionSize(column) / 2,
                  header.height() / 2);
  for (int click = 0; click < clicks; ++click) {
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(QApplication::doubleClickInterval() + 20);  // each click a click of its own
  }
  QCOMPARE(ShownKeys(*report), keys);
}

void TReportTest::filterKeepsKeysWithItsText() {
  TReportForm* report = OpenFromMenu(QString::fromUtf8("访问页面"));
  QVERIFY(report);
  QTest::keyClicks(report->Edit1, QStringLiteral(".htm"));
  QCOMPARE(ShownKeys(*report), (QStringList{"/a.html", "/b.html"}));
  QCOMPARE(report->Label1->text(), QString::fromUtf8("显示 2 个，共 4 个页面"));
  QTest::keyClicks(report->Edit1, QStringLiteral("x"));
  QCOMPARE(ShownKeys(*report), QStringList());
  report->Edit1->clear();
  QCOMPARE(ShownKeys(*report).size(), 4);
}

void TReportTest::copyPutsSelectedRowsAsText() {
  TReportForm* report = OpenFromMenu(QString::fromUtf8("访问页面"));
  QVERIFY(report);
  QVERIFY(QTest::qWaitForWindowExposed(report));
  QTableView& view = *report->ListView1;
  const auto rowAt = [&](int row) { return view.visualRect(view.model()->index(row, 1)).center(); };
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowAt(0));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, rowAt(3));
  QApplication::clipboard()->clear();
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(),
           QString::fromUtf8("页面\t方法\t访问次数\t最后访问时间\t最后状态码\n"
                             "/a.html\tGET\t3\t01/Mar/2023:00:14:00 +0800\t200\n"
                             "/c.txt\tGET\t1\t01/Mar/2023:00:18:00 +0800\t-\n"));
}

void TReportTest::responsesByClassAndACodesPages() {
  TReportForm* report = OpenFromMenu(QString::fromUtf8("返回状态"));
  QVERIFY(report);
  QVERIFY(QTest::qWaitForWindowExposed(report));
  QTreeWidget& tree = *report->TreeView1;
  QStringList shown;
  for (int g = 0; g < tree.topLevelItemCount(); ++g) {
    const QTreeWidgetItem* group = tree.topLevelItem(g);
    shown << group->text(0) + u' ' + group->text(1);
    for (int c = 0; c < group->childCount(); ++c)
      shown << QStringLiteral("  ") + group->child(c)->text(0) + u' ' + group->child(c)->text(1) +
                   u' ' + group->child(c)->text(2);
  }
  QCOMPARE(shown, (QStringList{QString::fromUtf8("2xx 成功 3"), "  200 3 42.9%",
                               QString::fromUtf8("3xx 重定向 1"), "  304 1 14.3%",
                               QString::fromUtf8("4xx 客户端错误 1"), "  404 1 14.3%",
                               QString::fromUtf8("5xx 服务器错误 1"), "  503 1 14.3%",
                               QString::fromUtf8("- 无状态码 1")}));

  // A double click on 404 shows the pages that got it, on the pages tab, with a way back.
  const QTreeWidgetItem* code404 = tree.topLevelItem(2)->child(0);
  const QPoint at = tree.visualItemRect(code404).center();
  QTest::mouseDClick(report->windowHandle(), Qt::LeftButton, {}, InWindow(tree.viewport(), at));
  QCOMPARE(report->PageControl1->currentWidget(), report->TabSheet2);
  QCOMPARE(ShownKeys(*report), QStringList{"/b.html"});
  QVERIFY(report->Panel1->isVisible());
  QVERIFY(report->Label2->text().contains(QStringLiteral("404")));
  QTest::mouseClick(report->Button1, Qt::LeftButton);
  QCOMPARE(ShownKeys(*report).size(), 4);
  QVERIFY(!report->Panel1->isVisible());

  // Visits without a status, and a code and the filter together; back to the responses.
  report->ShowPagesWithStatus(kNoStatus);
  QCOMPARE(ShownKeys(*report), QStringList{"/c.txt"});
  report->ShowPagesWithStatus(200);
  QTest::keyClicks(report->Edit1, QStringLiteral("b"));
  QCOMPARE(ShownKeys(*report), QStringList{"/b.html"});
  QTest::mouseClick(report->Button2, Qt::LeftButton);
  QCOMPARE(report->PageControl1->currentWidget(), report->TabSheet3);
  QCOMPARE(ShownKeys(*report), QStringList{"/b.html"});  // the text filter stays
  QVERIFY(!report->PagesModel().StatusChoice());
}

void TReportTest::aChoiceRanksPagesByTheVisitsThatGotIt_data() {
  QTest::addColumn<QString>("row");  // the responses tab's row, by its first cell
  QTest::addColumn<bool>("enter");   // chosen by a click and Enter, else by a double click
  QTest::addColumn<QStringList>("pages");
  QTest::addColumn<QString>("visitsTitle");
  QTest::addColumn<QString>("label");
  const QStringList by404 = {"/b|GET HEAD|3|01/Mar/2023:00:19:00 +0800|404",
                             "/a|GET|1|01/Mar/2023:00:13:00 +0800|404"};
  QTest::newRow("a code, double click")
      << "404" << false << by404 << QString::fromUtf8("得到 404 的次数")
      << QString::fromUtf8("只显示有访问得到状态码 404 的页面");
  QTest::newRow("a code, Enter") << "404" << true << by404 << QString::fromUtf8("得到 404 的次数")
                                 << QString::fromUtf8("只显示有访问得到状态码 404 的页面");
  const QStringList by5xx = {"/c|GET|2|01/Mar/2023:00:16:00 +0800|500",
                             "/d|POST|1|01/Mar/2023:00:17:00 +0800|502"};
  QTest::newRow("a class, double click") << QString::fromUtf8("5xx 服务器错误") << false << by5xx
                                         << QString::fromUtf8("得到 5xx 的次数")
                                         << QString::fromUtf8("只显示有访问得到 5xx 状态码的页面");
  QTest::newRow("a class, Enter") << QString::fromUtf8("5xx 服务器错误") << true << by5xx
                                  << QString::fromUtf8("得到 5xx 的次数")
                                  << QString::fromUtf8("只显示有访问得到 5xx 状态码的页面");
  QTest::newRow("another class") << QString::fromUtf8("2xx 成功") << false
                                 << QStringList{"/a|GET|3|01/Mar/2023:00:18:00 +0800|200"}
                                 << QString::fromUtf8("得到 2xx 的次数")
                                 << QString::fromUtf8("只显示有访问得到 2xx 状态码的页面");
  QTest::newRow("a class no visit got") << QString::fromUtf8("3xx 重定向") << true << QStringList()
                                        << QString::fromUtf8("得到 3xx 的次数")
                                        << QString::fromUtf8("只显示有访问得到 3xx 状态码的页面");
}

void TReportTest::aChoiceRanksPagesByTheVisitsThatGotIt() {
  QFETCH(QString, row);
  QFETCH(bool, enter);
  QFETCH(QStringList, pages);
  QFETCH(QString, visitsTitle);
  QFETCH(QString, label);
  TReportForm* report = OpenFromMenu(QString::fromUtf8("返回状态"), kStatusLog);
  QVERIFY(report);
  QVERIFY(QTest::qWaitForWindowExposed(report));
  QCOMPARE(ShownKeys(*report), (QStringList{"/a", "/b", "/c", "/d"}));
  QTreeWidget& tree = *report->TreeView1;
  QTreeWidgetItem* item = ResponseRow(tree, row);
  QVERIFY(item);
  const QPoint at = InWindow(tree.viewport(), tree.visualItemRect(item).center());
  if (enter) {
    QTest::mouseClick(report->windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(tree.currentItem(), item);
    QTest::keyClick(&tree, Qt::Key_Return);
  } else {
    QTest::mouseDClick(report->windowHandle(), Qt::LeftButton, {}, at);
  }
  QCOMPARE(report->PageControl1->currentWidget(), report->TabSheet2);
  QCOMPARE(ShownRows(*report), pages);
  const TPagesModel& model = report->PagesModel();
  QCOMPARE(model.headerData(TPagesModel::pcVisits, Qt::Horizontal, Qt::DisplayRole).toString(),
           visitsTitle);
  QVERIFY(report->Panel1->isVisible());
  QCOMPARE(report->Label2->text(), label);
  QCOMPARE(report->Label1->text(), QString::fromUtf8("显示 %1 个，共 4 个页面").arg(pages.size()));
  // A class's row stays as it was: a double click shows its pages and folds nothing.
  QVERIFY(item->childCount() == 0 || item->isExpanded());
  QCOMPARE(tree.topLevelItemCount(), 4);
  for (int g = 0; g < tree.topLevelItemCount(); ++g) QVERIFY(tree.topLevelItem(g)->isExpanded());
}

void TReportTest::aChoiceSortsAndCopiesByItsFigures() {
  TReportForm* report = OpenFromMenu(QString::fromUtf8("访问页面"), kStatusLog);
  QVERIFY(report);
  QVERIFY(QTest::qWaitForWindowExposed(report));
  QCOMPARE(ShownRows(*report), (QStringList{"/a|GET|4|01/Mar/2023:00:18:00 +0800|200",
                                            "/b|GET HEAD|3|01/Mar/2023:00:19:00 +0800|404",
                                            "/c|GET|2|01/Mar/2023:00:16:00 +0800|500",
                                            "/d|POST|1|01/Mar/2023:00:17:00 +0800|502"}));
  QHeaderView& header = *report->ListView1->horizontalHeader();
  const auto clickTitle = [&](int column) {
    QTest::mouseClick(
        header.viewport(), Qt::LeftButton, {},
        QPoint(header.sectionViewportPosition(column) + header.sectionSize(column) / 2,
               header.height() / 2));
    QTest::qWait(QApplication::doubleClickInterval() + 20);  // each click a click of its own
  };
  clickTitle(TPagesModel::pcMethods);  // the most methods first
  QCOMPARE(ShownKeys(*report), (QStringList{"/b", "/d", "/a", "/c"}));

  // A choice shows its own order, under no column's sort; its titles name it.
  report->ShowPagesWithStatus(TStatusRange::Class(500));
  QCOMPARE(header.sortIndicatorSection(), -1);
  QCOMPARE(ShownKeys(*report), (QStringList{"/c", "/d"}));
  clickTitle(TPagesModel::pcTime);  // its latest visit with a 5xx first
  QCOMPARE(ShownKeys(*report), (QStringList{"/d", "/c"}));
  clickTitle(TPagesModel::pcStatus);
  QCOMPARE(ShownKeys(*report), (QStringList{"/c", "/d"}));
  QTableView& view = *report->ListView1;
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                    view.visualRect(view.model()->index(1, TPagesModel::pcVisits)).center());
  QApplication::clipboard()->clear();
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(),
           QString::fromUtf8("页面\t方法\t得到 5xx 的次数\t最后得到 5xx 的时间\t最后得到的状态码\n"
                             "/d\tPOST\t1\t01/Mar/2023:00:17:00 +0800\t502\n"));
  QTest::keyClicks(report->Edit1, QStringLiteral("c"));
  QCOMPARE(ShownKeys(*report), QStringList{"/c"});

  // Every page again, in the report's order, with all their visits.
  QTest::mouseClick(report->Button1, Qt::LeftButton);
  QCOMPARE(header.sortIndicatorSection(), -1);
  QCOMPARE(ShownRows(*report), QStringList{"/c|GET|2|01/Mar/2023:00:16:00 +0800|500"});
  report->Edit1->clear();
  QCOMPARE(ShownKeys(*report), (QStringList{"/a", "/b", "/c", "/d"}));
  QCOMPARE(report->PagesModel()
               .headerData(TPagesModel::pcTime, Qt::Horizontal, Qt::DisplayRole)
               .toString(),
           QString::fromUtf8("最后访问时间"));
  // No status: its own titles.
  report->ShowPagesWithStatus(kNoStatus);
  QCOMPARE(ShownKeys(*report), QStringList());
  QCOMPARE(report->PagesModel()
               .headerData(TPagesModel::pcVisits, Qt::Horizontal, Qt::DisplayRole)
               .toString(),
           QString::fromUtf8("没有状态码的次数"));
}

void TReportTest::reportKeepsItsImport() {
  TReportForm* report = OpenFromMenu(QString::fromUtf8("访问页面"));
  QVERIFY(report);
  Import("second.log", kSecondLog);
  QCOMPARE(ShownKeys(*report), (QStringList{"/a.html", "/b.html", "/zz", "/c.txt"}));
  QCOMPARE(report->windowTitle(), QString::fromUtf8("访问报告 - Googlebot - first.log"));
  QCOMPARE(report->Responses().total, 7);
  report->ShowPagesWithStatus(404);
  QCOMPARE(ShownKeys(*report), QStringList{"/b.html"});
}

void TReportTest::aSetsReportNamesItsFilesAndHoldsTheirVisits() {
  std::vector<std::string> paths;
  for (const auto& [name, text] : {std::pair{"second.log", kSecondLog}, {"first.log", kFirstLog}}) {
    paths.push_back(dir_.filePath(QString::fromLatin1(name)).toStdString());
    std::ofstream(paths.back(), std::ios::binary) << text;
  }
  form_->ImportLogFiles(paths);
  QCoreApplication::processEvents();
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, {},
                     InWindow(summary.viewport(), CellCenter(summary, 1, 2)));
  TReportForm* report = Reports().value(0);
  QVERIFY(report);
  QCOMPARE(report->windowTitle(),
           QString::fromUtf8("访问报告 - Googlebot - first.log … second.log（2 个文件，"
                             "01/Mar/2023:00:10:00 +0800 – 02/Mar/2023:09:00:00 +0800）"));
  // The later file's visit behind the earlier file's, with its status.
  QCOMPARE(ShownKeys(*report), (QStringList{"/a.html", "/b.html", "/zz", "/c.txt", "/new"}));
  const TResponseReport& responses = report->Responses();
  QCOMPARE(responses.total, 8);
  QCOMPARE(responses.visits[200], 4);
  QCOMPARE(responses.visits[404], 1);
  QCOMPARE(responses.visits[kNoStatus], 1);
}

void TReportTest::largeReportsSortAsOneSortDoes() {
  // Keys of long shared beginnings, in numbers that sort in parts on several threads, fetched
  // by GET and by HEAD (whose page cell is the line's from its fifth byte).
  FillCrawlerNames();
  TStringGrid grid(4, 1, 0, 0);
  TVisitStatuses statuses;
  std::uint32_t random = 12345;
  // The generator's high bits: its low ones repeat every few numbers.
  const auto next = [&random] { return (random = random * 1103515245 + 12345) >> 8; };
  constexpr int kRows = 200000;
  grid.SetRowCount(kRows);
  statuses.GrowTo(kRows, true);
  for (int row = 0; row < kRows; ++row) {
    std::string page = "/wp-content/uploads/2019/07/IMG_";
    page += std::to_string(next() % 200000);
    if (next() % 3 == 0) page += ".jpg";
    if (next() % 5 == 0) page = "3.4 - - [t] \"HEAD " + page + " HTTP/1.1";
    grid.Cells(vcCrawler, row) = CrawlerNames[1];
    grid.Cells(vcTime, row) = TText::Copy(std::to_string(row));
    grid.Cells(vcAddress, row) = TText::Static("1.2.3.4 ");
    grid.Cells(vcPage, row) = TText::Copy(page);
    statuses.Set(row, static_cast<TStatus>(next() % 4 == 0 ? 0 : 200 + next() % 4 * 100));
  }
  const TPageReport report = CrawlerPages(grid, &statuses, CrawlerNames[1].View());
  QVERIFY(report.Size() > 60000);
  TPagesModel model(report, nullptr);
  QAbstractItemModelTester tester(&model);
  // Every page by all its visits, then the pages of the 2xx visits by those.
  const TStatusPages by2xx = PagesWithStatus(report, TStatusRange::Class(200));
  QVERIFY(by2xx.Size() > 10000);
  for (const bool chosen : {false, true}) {
    model.SetStatusChoice(chosen ? std::optional(TStatusRange::Class(200)) : std::nullopt);
    const std::size_t entries = chosen ? by2xx.Size() : report.Size();
    const auto key = [&](std::uint32_t e) { return chosen ? by2xx.keys[e] : e; };
    for (int column = 0; column < TPagesModel::pcCount; ++column)
      for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        model.sort(column, order);
        std::vector<std::uint32_t> want(entries);
        std::iota(want.begin(), want.end(), 0u);
        const auto value = [&](std::uint32_t e) -> std::int64_t {
          switch (column) {
            case TPagesModel::pcMethods:  // by how many, then by which
              return std::popcount(report.methods[key(e)]) * 65536 + report.methods[key(e)];
            case TPagesModel::pcVisits:
              return chosen ? by2xx.visits[e] : report.visits[e];
            case TPagesModel::pcTime:
              return chosen ? by2xx.lastVisits[e] : report.lastVisits[e];
            default: {
              const TStatus status = chosen ? by2xx.lastStatuses[e] : report.lastStatuses[e];
              return status == kNoStatus ? 1000 : status;
            }
          }
        };
        const bool down = order == Qt::DescendingOrder;
        std::stable_sort(want.begin(), want.end(), [&](std::uint32_t a, std::uint32_t b) {
          if (column == TPagesModel::pcKey) {
            const std::string_view x = report.keys[key(a)];
            const std::string_view y = report.keys[key(b)];
            return down ? y < x : x < y;
          }
          return down ? value(b) < value(a) : value(a) < value(b);
        });
        QCOMPARE(static_cast<std::size_t>(model.rowCount()), entries);
        for (int row = 0; row < model.rowCount(); ++row)
          if (model.KeyAt(row) != key(want[static_cast<std::size_t>(row)]))
            QFAIL(qPrintable(QStringLiteral("status chosen %1, column %2, order %3, row %4")
                                 .arg(chosen)
                                 .arg(column)
                                 .arg(order)
                                 .arg(row)));
      }
  }
  // The methods merged: a page of both GET and HEAD visits.
  QVERIFY(std::find(report.methods.begin(), report.methods.end(),
                    TMethods{1u << mtGet | 1u << mtHead}) != report.methods.end());
}

void TReportTest::closeKeysCloseTheWindowFromAnyTab() {
  for (const auto& [entry, key] :
       {std::pair(QString::fromUtf8("访问页面"), QKeySequence(Qt::Key_Escape)),
        std::pair(QString::fromUtf8("返回状态"), QKeySequence(Qt::CTRL | Qt::Key_W))}) {
    const QPointer<TReportForm> report = OpenFromMenu(entry);
    QVERIFY(report);
    report->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(report));
    QTest::keySequence(report->windowHandle(), key);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(report.isNull());
    QVERIFY(form_->isVisible());
  }
}

void TReportTest::focusOnTheOpenedTab_data() {
  opensFromTheSummary_data();
}

void TReportTest::focusOnTheOpenedTab() {
  QFETCH(QString, entry);
  QFETCH(int, tab);
  TReportForm* report = Open(entry);
  QVERIFY(report);
  QVERIFY(QTest::qWaitForWindowActive(report));
  QWidget* focused = QApplication::focusWidget();
  QVERIFY(focused);
  QVERIFY(report->PageControl1->currentWidget()->isAncestorOf(focused));
  // The first control of each tab, and keys reach it.
  QWindow* window = report->windowHandle();
  switch (tab) {
    case TReportForm::rtPages:
      QCOMPARE(focused, report->Edit1);
      for (const Qt::Key key : {Qt::Key_B, Qt::Key_Period, Qt::Key_H}) QTest::keyClick(window, key);
      QCOMPARE(ShownKeys(*report), QStringList{"/b.html"});
      break;
    case TReportForm::rtResponses: {
      QCOMPARE(focused, report->TreeView1);
      const QTreeWidgetItem* before = report->TreeView1->currentItem();
      QTest::keyClick(window, Qt::Key_Down);
      QVERIFY(report->TreeView1->currentItem() != before);
      break;
    }
    case TReportForm::rtAddresses:
      QCOMPARE(focused, report->TabSheet4->Button1);
      break;
    default:  // the chart's first control
      QVERIFY(focused->focusPolicy() & Qt::TabFocus);
      break;
  }
}

QTEST_MAIN(TReportTest)
#include "ReportTest.moc"
