// The Addresses page: its table of a crawler's addresses, the check started, stopped, and
// resumed after its pause by real clicks against a resolver of the test's own, and the report
// the summary's menu opens at it.

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <fstream>
#include <memory>

#include "FakeResolver.h"
#include "platform/qt/Application.h"
#include "window/AddressesTab.h"
#include "window/ReportForm.h"
#include "window/Unit1.h"

using namespace vemblow;

namespace {

/// A visit table of Googlebot's and Sogou's visits from `addresses`, each "crawler address".
void FillVisits(TStringGrid& visits,
                std::initializer_list<std::pair<const char*, const char*>> rows) {
  visits.SetRowCount(static_cast<std::int64_t>(rows.size()));
  std::int64_t row = 0;
  for (const auto& [crawler, address] : rows) {
    visits.SetCell(vcCrawler, row, TText::Static(crawler));
    visits.SetCell(vcAddress, row++, TText::Copy(std::string(address) + " "));
  }
}

QString Cell(const QAbstractItemModel& model, int row, int col) {
  return model.data(model.index(row, col)).toString();
}

QString Utf8(const char* text) {
  return QString::fromUtf8(text);
}

/// The addresses of column 0, top to bottom.
QStringList Addresses(const QAbstractItemModel& model) {
  QStringList addresses;
  for (int row = 0; row < model.rowCount(); ++row) addresses << Cell(model, row, 0);
  return addresses;
}

TIpAddress Ip(const char* text) {
  TIpAddress address;
  ParseIpAddress(text, address);
  return address;
}

/// Googlebot's visits from addresses whose numbers, texts and results sort apart, in the order
/// of their first visits: 10.0.0.9 twelve times, 10.0.0.10 and no-address twice, the rest once.
void FillSortingVisits(TStringGrid& visits) {
  FillVisits(visits, {{"Googlebot", "10.0.0.10"},
                      {"Googlebot", "9.0.0.1"},
                      {"Googlebot", "10.0.0.9"},
                      {"Googlebot", "no-address"},
                      {"Googlebot", "2001:db8::1"},
                      {"Googlebot", "10.0.0.100"},
                      {"Googlebot", "10.0.0.11"},
                      {"Googlebot", "10.0.0.10"},
                      {"Googlebot", "no-address"}});
  const std::int64_t first = visits.RowCount();
  visits.SetRowCount(first + 11);
  for (std::int64_t row = first; row < first + 11; ++row) {
    visits.SetCell(vcCrawler, row, TText::Static("Googlebot"));
    visits.SetCell(vcAddress, row, TText::Static("10.0.0.9 "));
  }
}

/// Answers for FillSortingVisits's addresses: one verified, an impostor for each reason, no
/// answer for the IPv6 address.
std::shared_ptr<TFakeResolver> SortingResolver() {
  auto resolver = std::make_shared<TFakeResolver>();
  using S = TLookupStatus;
  resolver->reverse["10.0.0.10"] = {S::kAnswered, "crawl-10.googlebot.com"};
  resolver->forward["crawl-10.googlebot.com"] = {S::kAnswered, {Ip("10.0.0.10")}};
  resolver->reverse["9.0.0.1"] = {S::kAnswered, "crawl.example.net"};
  resolver->reverse["10.0.0.100"] = {S::kAnswered, "crawl-100.googlebot.com"};
  resolver->forward["crawl-100.googlebot.com"] = {S::kAnswered,
                                                  {Ip("10.0.0.7"), Ip("2001:db8::7")}};
  resolver->reverse["10.0.0.11"] = {S::kAnswered, "crawl-11.googlebot.com"};  // no forward
  resolver->reverse["v6"] = {S::kNoAnswer, {}};
  return resolver;  // 10.0.0.9 has no name
}

/// Clicks the title of column `column` of `view`.
void ClickTitle(QTableView& view, int column) {
  QHeaderView& header = *view.horizontalHeader();
  const QPoint at(header.sectionViewportPosition(column) + header.sectionSize(column) / 2,
                  header.height() / 2);
  QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

class TAddressesTabTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { FillCrawlerNames(); }
  void listsAddressesMostVisitsFirst();
  void checkFillsInVerdictsAndTotals();
  void stopKeepsTheResultsSoFar();
  void pausesWhenTheResolverDoesNotAnswer_data();
  void pausesWhenTheResolverDoesNotAnswer();
  void crawlerWithoutDomainsIsUnchecked();
  void sortsOnEveryTitle_data();
  void sortsOnEveryTitle();
  void sortedBeforeTheCheck();
  void impostorsSayWhy();
  void summaryMenuOpensTheCheck();
  void closingTheReportStopsTheCheck();

 private:
  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

void TAddressesTabTest::listsAddressesMostVisitsFirst() {
  TStringGrid visits(4, 1, 0, 0);
  FillVisits(visits, {{"Googlebot", "10.0.0.1"},
                      {"Sogou", "10.0.0.9"},
                      {"Googlebot", "10.0.0.2"},
                      {"Googlebot", "10.0.0.3"},
                      {"Googlebot", "10.0.0.2"},
                      {"Googlebot", "10.0.0.3"},
                      {"Googlebot", "10.0.0.3"}});
  auto resolver = std::make_shared<TFakeResolver>();
  TAddressesTab tab(nullptr, CrawlerNames[1], visits, std::make_shared<TLookups>(resolver));
  QAbstractItemModelTester tester(tab.TableView1->model(),
                                  QAbstractItemModelTester::FailureReportingMode::QtTest);
  const QAbstractItemModel& model = *tab.TableView1->model();
  QCOMPARE(model.rowCount(), 3);
  const QStringList want[] = {
      {"10.0.0.3", "3", "", ""}, {"10.0.0.2", "2", "", ""}, {"10.0.0.1", "1", "", ""}};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) QCOMPARE(Cell(model, row, col), want[row][col]);
  QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), Utf8("结论"));
  QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), Utf8("原因"));
  QVERIFY(tab.Button1->isEnabled());
  QVERIFY(!tab.Button2->isEnabled());
  QCOMPARE(tab.ProgressBar1->maximum(), 3);
  QVERIFY(tab.Label1->text().contains(Utf8("待核对 6 次访问")));
  QVERIFY(tab.Label2->text().contains(Utf8("系统所用的域名解析服务")));
  QCOMPARE(resolver->Calls(), 0);  // nothing is looked up before the button
}

void TAddressesTabTest::checkFillsInVerdictsAndTotals() {
  TStringGrid visits(4, 1, 0, 0);
  FillVisits(visits, {{"Googlebot", "10.0.0.1"},
                      {"Googlebot", "10.0.0.1"},
                      {"Googlebot", "10.0.0.2"},
                      {"Googlebot", "10.0.0.3"},
                      {"Googlebot", "10.0.0.3"},
                      {"Googlebot", "10.0.0.3"},
                      {"Googlebot", "no-address"}});
  auto resolver = std::make_shared<TFakeResolver>();
  resolver->reverse["10.0.0.1"] = {TLookupStatus::kAnswered, "crawl-1.googlebot.com"};
  resolver->forward["crawl-1.googlebot.com"] = {TLookupStatus::kAnswered, {}};
  ParseIpAddress("10.0.0.1", resolver->forward["crawl-1.googlebot.com"].addresses.emplace_back());
  resolver->reverse["10.0.0.2"] = {TLookupStatus::kNoAnswer, {}};
  resolver->reverse["10.0.0.3"] = {TLookupStatus::kAnswered, "crawl.example.net"};
  TAddressesTab tab(nullptr, CrawlerNames[1], visits, std::make_shared<TLookups>(resolver));
  QAbstractItemModelTester tester(tab.TableView1->model(),
                                  QAbstractItemModelTester::FailureReportingMode::QtTest);
  tab.show();
  Click(tab.Button1);
  QVERIFY(tab.Checking());
  QTRY_VERIFY(!tab.Checking());
  const QAbstractItemModel& model = *tab.TableView1->model();
  const QStringList want[] = {
      {"10.0.0.3", "3", Utf8("冒充"), "crawl.example.net", Utf8("主机名不在其域名内")},
      {"10.0.0.1", "2", Utf8("已核实"), "crawl-1.googlebot.com", ""},
      {"10.0.0.2", "1", Utf8("无应答"), "", ""},
      {"no-address", "1", Utf8("无法核对"), "", ""}};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 5; ++col) QCOMPARE(Cell(model, row, col), want[row][col]);
  QCOMPARE(tab.ProgressBar1->value(), 4);
  QCOMPARE(tab.Label1->text(), Utf8("已核实 2 次访问　冒充 3 次访问　无应答 1 次访问　"
                                    "无法核对 1 次访问　待核对 0 次访问"));
  QVERIFY(tab.Button1->isEnabled());
  QVERIFY(!tab.Button2->isEnabled());

  // Ctrl+C puts the selected rows on the clipboard under the titles.
  tab.TableView1->setFocus();
  tab.TableView1->selectRow(1);
  QTest::keyClick(tab.TableView1, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(tab.TableView1, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(),
           Utf8("地址\t访问次数\t结论\t主机名\t原因\n10.0.0.1\t2\t已核实\tcrawl-1.googlebot.com\t\n"
                "10.0.0.2\t1\t无应答\t\t"));

  // A second check asks again only what got no answer.
  Click(tab.Button1);
  QTRY_VERIFY(!tab.Checking());
  QCOMPARE(Cell(model, 1, 2), Utf8("已核实"));
  QCOMPARE(resolver->Calls(), 4 + 1);
}

void TAddressesTabTest::stopKeepsTheResultsSoFar() {
  TStringGrid visits(4, 1, 0, 0);
  FillVisits(visits,
             {{"Googlebot", "10.0.0.1"}, {"Googlebot", "10.0.0.1"}, {"Googlebot", "10.0.0.2"}});
  auto resolver = std::make_shared<TFakeResolver>();
  resolver->held = {"10.0.0.2"};
  TAddressesTab tab(nullptr, CrawlerNames[1], visits, std::make_shared<TLookups>(resolver));
  tab.show();
  Click(tab.Button1);
  QTRY_COMPARE(tab.ProgressBar1->value(), 1);
  QVERIFY(tab.Button2->isEnabled());
  Click(tab.Button2);
  QVERIFY(!tab.Checking());
  QVERIFY(tab.Button1->isEnabled());
  resolver->Release();
  QTest::qWait(200);
  const QAbstractItemModel& model = *tab.TableView1->model();
  QCOMPARE(Cell(model, 0, 2), Utf8("冒充"));  // no name
  QCOMPARE(Cell(model, 1, 2), QString());     // stopped before its answer
  QCOMPARE(tab.ProgressBar1->value(), 1);
  QVERIFY(tab.Label1->text().endsWith(Utf8("待核对 1 次访问")));
}

void TAddressesTabTest::pausesWhenTheResolverDoesNotAnswer_data() {
  QTest::addColumn<bool>("goOn");
  QTest::newRow("继续 goes on") << true;
  QTest::newRow("停止 stops") << false;
}

void TAddressesTabTest::pausesWhenTheResolverDoesNotAnswer() {
  QFETCH(bool, goOn);
  TStringGrid visits(4, 40, 0, 0);
  for (std::int64_t row = 0; row < 40; ++row) {
    visits.SetCell(vcCrawler, row, TText::Static("Googlebot"));
    visits.SetCell(vcAddress, row, TText::Copy("10.0.6." + std::to_string(row) + " "));
  }
  auto resolver = std::make_shared<TFakeResolver>();
  resolver->otherwise = TLookupStatus::kNoAnswer;  // never answers
  // One place in flight: the lookups are made one after another, so the pause comes after 32.
  TAddressesTab tab(nullptr, CrawlerNames[1], visits, std::make_shared<TLookups>(resolver, 1));
  tab.show();
  QVERIFY(!tab.Label3->isVisible());
  QVERIFY(!tab.Button3->isVisible());
  Click(tab.Button1);
  QTRY_VERIFY(tab.Button3->isVisible());
  QVERIFY(tab.Label3->isVisible());
  QCOMPARE(tab.Label3->text(), Utf8("系统的域名解析器没有应答，核对已暂停。"));
  QCOMPARE(tab.Button3->text(), Utf8("继续"));
  QVERIFY(tab.Checking());
  QVERIFY(tab.Button2->isEnabled());
  QVERIFY(!tab.Button1->isEnabled());
  QCOMPARE(tab.ProgressBar1->value(), 32);
  QCOMPARE(resolver->Calls(), 32);
  const QAbstractItemModel& model = *tab.TableView1->model();
  QCOMPARE(Cell(model, 31, 2), Utf8("无应答"));
  QCOMPARE(Cell(model, 32, 2), QString());

  Click(goOn ? tab.Button3 : tab.Button2);
  QVERIFY(!tab.Label3->isVisible());
  QVERIFY(!tab.Button3->isVisible());
  if (goOn) {
    QTRY_VERIFY(!tab.Checking());
    QCOMPARE(tab.ProgressBar1->value(), 40);
    QCOMPARE(resolver->Calls(), 40);
    QCOMPARE(Cell(model, 39, 2), Utf8("无应答"));
    QVERIFY(
        tab.Label1->text().startsWith(Utf8("已核实 0 次访问　冒充 0 次访问　无应答 40 次访问")));
  } else {
    QVERIFY(!tab.Checking());
    QCOMPARE(tab.ProgressBar1->value(), 32);
    QVERIFY(tab.Label1->text().endsWith(Utf8("待核对 8 次访问")));
  }
  QVERIFY(tab.Button1->isEnabled());
  QVERIFY(!tab.Button3->isVisible());
}

void TAddressesTabTest::crawlerWithoutDomainsIsUnchecked() {
  TStringGrid visits(4, 1, 0, 0);
  FillVisits(visits, {{"YoudaoBot", "10.0.0.1"}});
  auto resolver = std::make_shared<TFakeResolver>();
  TAddressesTab tab(nullptr, CrawlerNames[4], visits, std::make_shared<TLookups>(resolver));
  QVERIFY(tab.Label2->text().contains(Utf8("没有公布")));
  Click(tab.Button1);
  QTRY_VERIFY(!tab.Checking());
  QCOMPARE(Cell(*tab.TableView1->model(), 0, 2), Utf8("无法核对"));
  QCOMPARE(resolver->Calls(), 0);
}

void TAddressesTabTest::sortsOnEveryTitle_data() {
  QTest::addColumn<int>("column");
  QTest::addColumn<QStringList>("first");   // the order after a first click on its title
  QTest::addColumn<QStringList>("second");  // and after a second
  const QStringList byAddress = {"9.0.0.1",    "10.0.0.9",    "10.0.0.10", "10.0.0.11",
                                 "10.0.0.100", "2001:db8::1", "no-address"};
  QStringList reversed = byAddress;
  std::reverse(reversed.begin(), reversed.end());
  QTest::newRow("addresses as addresses") << 0 << byAddress << reversed;
  // Equal counts stay in the order of their first visits, both ways.
  QTest::newRow("visits as numbers, the most first")
      << 1 << QStringList{"10.0.0.9",    "10.0.0.10",  "no-address", "9.0.0.1",
                          "2001:db8::1", "10.0.0.100", "10.0.0.11"}
      << QStringList{"9.0.0.1",   "2001:db8::1", "10.0.0.100", "10.0.0.11",
                     "10.0.0.10", "no-address",  "10.0.0.9"};
  QTest::newRow("verdicts") << 2
                            << QStringList{"10.0.0.10", "10.0.0.9",    "9.0.0.1",   "10.0.0.100",
                                           "10.0.0.11", "2001:db8::1", "no-address"}
                            << QStringList{"no-address", "2001:db8::1", "10.0.0.9", "9.0.0.1",
                                           "10.0.0.100", "10.0.0.11",   "10.0.0.10"};
  QTest::newRow("host names, none last")
      << 3 << QStringList{"10.0.0.10", "10.0.0.100", "10.0.0.11",  "9.0.0.1",
                          "10.0.0.9",  "no-address", "2001:db8::1"}
      << QStringList{"10.0.0.9",  "no-address", "2001:db8::1", "9.0.0.1",
                     "10.0.0.11", "10.0.0.100", "10.0.0.10"};
  QTest::newRow("reasons, none last")
      << 4 << QStringList{"10.0.0.9",  "9.0.0.1",    "10.0.0.11",  "10.0.0.100",
                          "10.0.0.10", "no-address", "2001:db8::1"}
      << QStringList{"10.0.0.10", "no-address", "2001:db8::1", "10.0.0.100",
                     "10.0.0.11", "9.0.0.1",    "10.0.0.9"};
}

void TAddressesTabTest::sortsOnEveryTitle() {
  QFETCH(int, column);
  QFETCH(QStringList, first);
  QFETCH(QStringList, second);
  TStringGrid visits(4, 1, 0, 0);
  FillSortingVisits(visits);
  TAddressesTab tab(nullptr, CrawlerNames[1], visits,
                    std::make_shared<TLookups>(SortingResolver()));
  QAbstractItemModelTester tester(tab.TableView1->model(),
                                  QAbstractItemModelTester::FailureReportingMode::QtTest);
  tab.show();
  QVERIFY(QTest::qWaitForWindowExposed(&tab));
  const QAbstractItemModel& model = *tab.TableView1->model();
  QCOMPARE(Addresses(model), (QStringList{"10.0.0.9", "10.0.0.10", "no-address", "9.0.0.1",
                                          "2001:db8::1", "10.0.0.100", "10.0.0.11"}));
  Click(tab.Button1);
  QTRY_VERIFY(!tab.Checking());
  ClickTitle(*tab.TableView1, column);
  QCOMPARE(Addresses(model), first);
  ClickTitle(*tab.TableView1, column);
  QCOMPARE(Addresses(model), second);
  // Ctrl+C copies in the order shown.
  tab.TableView1->setFocus();
  tab.TableView1->selectRow(0);
  QTest::keyClick(tab.TableView1, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(tab.TableView1, Qt::Key_C, Qt::ControlModifier);
  const QStringList copied = QApplication::clipboard()->text().split(u'\n');
  QCOMPARE(copied.size(), 3);
  QVERIFY(copied[1].startsWith(second[0] + u'\t'));
  QVERIFY(copied[2].startsWith(second[1] + u'\t'));
}

// The check reports by the model's order: a table sorted by its addresses before the check gets
// each result on its own address's row, and stays sorted by verdict as they arrive.
void TAddressesTabTest::sortedBeforeTheCheck() {
  TStringGrid visits(4, 1, 0, 0);
  FillSortingVisits(visits);
  TAddressesTab tab(nullptr, CrawlerNames[1], visits,
                    std::make_shared<TLookups>(SortingResolver()));
  tab.show();
  QVERIFY(QTest::qWaitForWindowExposed(&tab));
  const QAbstractItemModel& model = *tab.TableView1->model();
  ClickTitle(*tab.TableView1, 0);
  Click(tab.Button1);
  QTRY_VERIFY(!tab.Checking());
  const QStringList want[] = {
      {"9.0.0.1", "1", Utf8("冒充"), "crawl.example.net"},
      {"10.0.0.9", "12", Utf8("冒充"), ""},
      {"10.0.0.10", "2", Utf8("已核实"), "crawl-10.googlebot.com"},
      {"10.0.0.11", "1", Utf8("冒充"), "crawl-11.googlebot.com"},
      {"10.0.0.100", "1", Utf8("冒充"), "crawl-100.googlebot.com"},
      {"2001:db8::1", "1", Utf8("无应答"), ""},
      {"no-address", "2", Utf8("无法核对"), ""},
  };
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 4; ++col) QCOMPARE(Cell(model, row, col), want[row][col]);
  QCOMPARE(tab.Label1->text(), Utf8("已核实 2 次访问　冒充 15 次访问　无应答 1 次访问　"
                                    "无法核对 2 次访问　待核对 0 次访问"));

  ClickTitle(*tab.TableView1, 2);
  Click(tab.Button1);  // checked again, the answers kept: the rows keep to their verdicts
  QTRY_VERIFY(!tab.Checking());
  QCOMPARE(Addresses(model), (QStringList{"10.0.0.10", "9.0.0.1", "10.0.0.9", "10.0.0.11",
                                          "10.0.0.100", "2001:db8::1", "no-address"}));
}

void TAddressesTabTest::impostorsSayWhy() {
  TStringGrid visits(4, 1, 0, 0);
  FillSortingVisits(visits);
  TAddressesTab tab(nullptr, CrawlerNames[1], visits,
                    std::make_shared<TLookups>(SortingResolver()));
  tab.resize(900, 400);
  tab.show();
  QVERIFY(QTest::qWaitForWindowExposed(&tab));
  Click(tab.Button1);
  QTRY_VERIFY(!tab.Checking());
  ClickTitle(*tab.TableView1, 0);
  struct Want {
    const char* reason;
    const char* tip;
  };
  // In the order of the addresses: 9.0.0.1, 10.0.0.9, 10.0.0.10, 10.0.0.11, 10.0.0.100, the
  // IPv6 address without an answer, no-address.
  const Want want[] = {
      {"主机名不在其域名内",
       "反查得到的主机名 crawl.example.net 不在其制作者公布的域名（googlebot.com、google.com、"
       "googleusercontent.com）之内。"},
      {"地址没有主机名", "按地址反查主机名，域名服务器答复这个地址没有主机名。"},
      {"", ""},
      {"主机名查不到地址",
       "按主机名 crawl-11.googlebot.com 查地址，域名服务器答复没有这个主机名，或它没有地址。"},
      {"主机名查回的是别的地址",
       "按主机名 crawl-100.googlebot.com 查回的地址是 10.0.0.7、2001:db8::7，不含 10.0.0.100。"},
      {"", ""},
      {"", ""},
  };
  QTableView& view = *tab.TableView1;
  // The pointer rests on a cell: Qt asks the view for its tooltip.
  const auto rest = [&](int row, int col) {
    const QPoint at = view.visualRect(view.model()->index(row, col)).center();
    QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);
  };
  for (int row = 0; row < 7; ++row) {
    QCOMPARE(Cell(*view.model(), row, 4), Utf8(want[row].reason));
    rest(row, 4);
    if (*want[row].tip)
      QTRY_COMPARE(QToolTip::text(), Utf8(want[row].tip));
    else
      QTRY_VERIFY(!QToolTip::isVisible());  // the tip before it goes
  }
  // The verdict tells it too; two rows whose tips differ, after the last tip has gone.
  QToolTip::hideText();
  QTRY_VERIFY(!QToolTip::isVisible());
  for (const int row : {0, 4}) {
    rest(row, 2);
    QTRY_COMPARE(QToolTip::text(), Utf8(want[row].tip));
    QVERIFY(QToolTip::isVisible());
  }
}

void TAddressesTabTest::summaryMenuOpensTheCheck() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("access.log"));
  std::ofstream(path.toStdString(), std::ios::binary)
      << "1.2.3.4 - - [01/Mar/2023:00:00:01 +0800] \"GET /a HTTP/1.1\" 200 5 \"-\" \"Googlebot\"\n"
         "1.2.3.5 - - [01/Mar/2023:00:00:02 +0800] \"GET /b HTTP/1.1\" 200 5 \"-\" \"Googlebot\"\n"
         "1.2.3.4 - - [01/Mar/2023:00:00:03 +0800] \"GET /c HTTP/1.1\" 200 5 \"-\" \"Googlebot\"\n";
  TForm1 form;
  form.show();
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  form.ImportLogFile(path.toStdString());
  QCoreApplication::processEvents();
  TStringGridView& summary = *form.StringGrid2;
  const QPoint googlebot = summary.visualRect(summary.model()->index(2, 1)).center();
  bool entryEnabled = false;
  QTimer::singleShot(0, this, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* entry = nullptr;
    for (QAction* action : menu ? menu->actions() : QList<QAction*>())
      if (action->text() == Utf8("核对地址")) entry = action;
    if (!entry || !entry->isEnabled()) {
      if (menu) menu->close();
      return;
    }
    entryEnabled = true;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
  });
  QTest::mouseClick(form.windowHandle(), Qt::RightButton, {},
                    summary.viewport()->mapTo(&form, googlebot));
  QVERIFY(entryEnabled);
  const auto reports = form.findChildren<TReportForm*>();
  QCOMPARE(reports.size(), 1);
  TReportForm& report = *reports.first();
  QCOMPARE(report.windowTitle(), Utf8("访问报告 - Googlebot - access.log"));
  QVERIFY(report.TabSheet4);
  QCOMPARE(report.PageControl1->currentWidget(), report.TabSheet4);
  QCOMPARE(report.PageControl1->tabText(report.PageControl1->indexOf(report.TabSheet4)),
           Utf8("访问地址"));
  TAddressesTab& tab = *report.TabSheet4;
  QVERIFY(!tab.isWindow());
  QCOMPARE(Cell(*tab.TableView1->model(), 0, 0), QStringLiteral("1.2.3.4"));
  QCOMPARE(Cell(*tab.TableView1->model(), 0, 1), QStringLiteral("2"));
  QVERIFY(!tab.Checking());  // opening the page looks nothing up
}

void TAddressesTabTest::closingTheReportStopsTheCheck() {
  TLogAnalysis analysis;
  TStringGrid visits(4, 1, 0, 0);
  FillVisits(visits, {{"Googlebot", "10.0.0.1"}, {"Googlebot", "10.0.0.2"}});
  auto resolver = std::make_shared<TFakeResolver>();
  resolver->held = {"10.0.0.1", "10.0.0.2"};
  QWidget owner;
  QPointer<TReportForm> report =
      OpenCrawlerReport(&owner, analysis, visits, CrawlerNames[1], QStringLiteral("access.log"),
                        TReportForm::rtAddresses, std::make_shared<TLookups>(resolver));
  QVERIFY(report);
  QPointer<TAddressesTab> tab = report->TabSheet4;
  Click(tab->Button1);
  QVERIFY(tab->Checking());
  QVERIFY(resolver->WaitInFlight(2));  // both lookups under way
  report->close();
  QVERIFY(!tab->Checking());  // stopped at once, before the window goes
  QTRY_VERIFY(!report);
  QVERIFY(!tab);
  // The answers that come now reach no page (the sanitizers would see one that did).
  resolver->Release();
  QTest::qWait(200);
}

QTEST_MAIN(TAddressesTabTest)
#include "AddressesTabTest.moc"
