// The crawler report as the user opens and uses it: opened from the summary by real mouse
// events on the offscreen platform, its pages sorted, filtered and copied, its responses
// grouped, and a code chosen to see its pages.

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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

/// The keys the pages tab shows, top to bottom.
QStringList ShownKeys(const TReportForm& report) {
  QStringList keys;
  const TPagesModel& model = report.PagesModel();
  for (int row = 0; row < model.rowCount(); ++row) keys << model.CellText(row, TPagesModel::pcKey);
  return keys;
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
  void reportKeepsItsImport();
  void aSetsReportNamesItsFilesAndHoldsTheirVisits();
  void largeReportsSortAsOneSortDoes();
  void closeKeysCloseTheWindowFromAnyTab();

 private:
  void Import(const char* name, const char* text);
  /// Opens Googlebot's report from the summary's menu entry `entry`.
  TReportForm* OpenFromMenu(const QString& entry);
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

TReportForm* TReportTest::OpenFromMenu(const QString& entry) {
  Import("first.log", kFirstLog);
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
  TReportForm* report = nullptr;
  if (entry.isEmpty()) {
    Import("first.log", kFirstLog);
    TStringGridView& summary = *form_->StringGrid2;
    QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, {},
                       InWindow(summary.viewport(), CellCenter(summary, 1, 2)));
    report = Reports().value(0);
  } else {
    report = OpenFromMenu(entry);
  }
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
  QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
           QString::fromUtf8("访问次数"));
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
  QTest::newRow("key") << 0 << 1 << QStringList{"/a.html", "/b.html", "/c.txt", "/zz"};
  QTest::newRow("key, again") << 0 << 2 << QStringList{"/zz", "/c.txt", "/b.html", "/a.html"};
  QTest::newRow("visits: most first, ties in their order")
      << 1 << 1 << QStringList{"/a.html", "/b.html", "/zz", "/c.txt"};
  QTest::newRow("visits, again") << 1 << 2 << QStringList{"/zz", "/c.txt", "/b.html", "/a.html"};
  QTest::newRow("last visit: latest first")
      << 2 << 1 << QStringList{"/c.txt", "/b.html", "/zz", "/a.html"};
  QTest::newRow("status: codes up, none last")
      << 3 << 1 << QStringList{"/a.html", "/b.html", "/zz", "/c.txt"};
  QTest::newRow("status, again") << 3 << 2 << QStringList{"/c.txt", "/zz", "/a.html", "/b.html"};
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
           QString::fromUtf8("页面\t访问次数\t最后访问时间\t最后状态码\n"
                             "/a.html\t3\t01/Mar/2023:00:14:00 +0800\t200\n"
                             "/c.txt\t1\t01/Mar/2023:00:18:00 +0800\t-\n"));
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
  QVERIFY(!report->PagesModel().StatusFilter());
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
  // Keys of long shared beginnings, in numbers that sort in parts on several threads.
  FillCrawlerNames();
  TStringGrid grid(4, 1, 0, 0);
  TVisitStatuses statuses;
  std::uint32_t random = 12345;
  const auto next = [&random] { return random = random * 1103515245 + 12345; };
  constexpr int kRows = 200000;
  grid.SetRowCount(kRows);
  statuses.GrowTo(kRows, true);
  for (int row = 0; row < kRows; ++row) {
    std::string page = "/wp-content/uploads/2019/07/IMG_";
    page += std::to_string(next() % 200000);
    if (next() % 3 == 0) page += ".jpg";
    grid.Cells(vcCrawler, row) = CrawlerNames[1];
    grid.Cells(vcTime, row) = TText::Copy(std::to_string(row));
    grid.Cells(vcPage, row) = TText::Copy(page);
    statuses.Set(row, static_cast<TStatus>(next() % 4 == 0 ? 0 : 200 + next() % 4 * 100));
  }
  const TPageReport report = CrawlerPages(grid, &statuses, CrawlerNames[1].View());
  QVERIFY(report.Size() > 60000);
  TPagesModel model(report, nullptr);
  QAbstractItemModelTester tester(&model);
  for (int column = 0; column < TPagesModel::pcCount; ++column)
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      model.sort(column, order);
      std::vector<std::uint32_t> want(report.Size());
      std::iota(want.begin(), want.end(), 0u);
      const auto value = [&](std::uint32_t k) -> std::int64_t {
        switch (column) {
          case TPagesModel::pcVisits:
            return report.visits[k];
          case TPagesModel::pcTime:
            return report.lastVisits[k];
          default:
            return report.lastStatuses[k] == kNoStatus ? 1000 : report.lastStatuses[k];
        }
      };
      const bool down = order == Qt::DescendingOrder;
      std::stable_sort(want.begin(), want.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (column == TPagesModel::pcKey)
          return down ? report.keys[b] < report.keys[a] : report.keys[a] < report.keys[b];
        return down ? value(b) < value(a) : value(a) < value(b);
      });
      for (int row = 0; row < model.rowCount(); ++row)
        if (model.KeyAt(row) != want[static_cast<std::size_t>(row)])
          QFAIL(qPrintable(
              QStringLiteral("column %1, order %2, row %3").arg(column).arg(order).arg(row)));
    }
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

QTEST_MAIN(TReportTest)
#include "ReportTest.moc"
