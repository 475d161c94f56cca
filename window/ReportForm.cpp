#include "ReportForm.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#ifdef VEMBLOW_CHART
#include "ChartForm.h"
#include "analysis/report/TimeBuckets.h"
#endif
#include "WindowTexts.h"
#include "analysis/crawlers/CrawlerTable.h"
#include "platform/qt/Application.h"

namespace vemblow {

namespace {

/// A share of `total` as a percentage with one decimal, in the user's locale.
QString Share(std::int64_t count, std::int64_t total) {
  const double share =
      total > 0 ? 100.0 * static_cast<double>(count) / static_cast<double>(total) : 0.0;
  return QLocale().toString(share, 'f', 1) + u'%';
}

/// Where a row of the responses keeps the statuses it counts: the first and the last.
constexpr int kLowRole = Qt::UserRole;
constexpr int kHighRole = Qt::UserRole + 1;

/// A row of the responses: `count` of the crawler's `total` visits, those that got `statuses`
/// (a code, the codes of a class, or no status).
void SetResponseRow(QTreeWidgetItem* item, const QString& name, std::int64_t count,
                    std::int64_t total, TStatusRange statuses) {
  item->setText(0, name);
  item->setText(1, QString::number(count));
  item->setText(2, Share(count, total));
  item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  item->setData(0, kLowRole, statuses.low);
  item->setData(0, kHighRole, statuses.high);
  item->setToolTip(0, statuses.IsClass() ? Utf8("双击查看得到这类状态码的页面")
                                         : Utf8("双击查看得到这个状态码的页面"));
}

}  // namespace

TReportForm::TReportForm(QWidget* owner, std::size_t crawler, const QString& shownLogs,
                         TPageReport pages, TResponseReport responses, QWidget* chart,
                         TAddressesTab* addresses)
    : QWidget(owner, Qt::Window),
      TabSheet1(chart),
      TabSheet4(addresses),
      crawler_(crawler),
      pages_(std::move(pages)),
      responses_(std::move(responses)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("ReportForm"));
  setWindowTitle(Utf8("访问报告 - ") + CrawlerName(crawler_) + Utf8(" - ") + shownLogs);
  resize(820, 540);
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(PageControl1);
  if (TabSheet1) PageControl1->addTab(TabSheet1, Utf8("访问趋势"));
  CreatePagesTab();
  CreateResponsesTab();
  if (TabSheet4) {
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    PageControl1->addTab(TabSheet4, Utf8("访问地址"));
  }
  // A window of its own that the user opened: it closes as a dialog does, from any tab.
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
    connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
}

void TReportForm::CreatePagesTab() {
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  auto* layout = new QVBoxLayout(TabSheet2);
  CreatePagesFilter(layout);
  CreateStatusPanel(layout);
  CreatePagesView(layout);
  PageControl1->addTab(TabSheet2, Utf8("访问页面"));
  ConnectPagesTab();
  UpdateCount();
}

void TReportForm::CreatePagesFilter(QVBoxLayout* layout) {
  auto* filterRow = new QHBoxLayout;
  auto* filterLabel = new QLabel(Utf8("筛选页面："), TabSheet2);
  Edit1 = new QLineEdit(TabSheet2);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setPlaceholderText(Utf8("只显示含有这段文字的页面"));
  Edit1->setClearButtonEnabled(true);
  filterLabel->setBuddy(Edit1);
  Label1 = new QLabel(TabSheet2);
  Label1->setObjectName(QStringLiteral("Label1"));
  filterRow->addWidget(filterLabel);
  filterRow->addWidget(Edit1, 1);
  filterRow->addWidget(Label1);
  layout->addLayout(filterRow);
}

void TReportForm::CreateStatusPanel(QVBoxLayout* layout) {
  Panel1 = new QWidget(TabSheet2);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* panelRow = new QHBoxLayout(Panel1);
  panelRow->setContentsMargins(0, 0, 0, 0);
  Label2 = new QLabel(Panel1);
  Label2->setObjectName(QStringLiteral("Label2"));
  Button1 = new QPushButton(Utf8("显示全部页面"), Panel1);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button2 = new QPushButton(Utf8("返回状态码"), Panel1);
  Button2->setObjectName(QStringLiteral("Button2"));
  panelRow->addWidget(Label2, 1);
  panelRow->addWidget(Button1);
  panelRow->addWidget(Button2);
  Panel1->hide();
  layout->addWidget(Panel1);
}

void TReportForm::CreatePagesView(QVBoxLayout* layout) {
  ListView1 = new QTableView(TabSheet2);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  model_ = new TPagesModel(pages_, this);
  ListView1->setModel(model_);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setWordWrap(false);
  ListView1->setTextElideMode(Qt::ElideRight);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  // Rows of one height, so that a million of them cost no measuring.
  ListView1->verticalHeader()->hide();
  ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 6);
  QHeaderView* header = ListView1->horizontalHeader();
  header->setSortIndicator(-1, Qt::DescendingOrder);  // the report's own order, no column's
  header->setSortIndicatorShown(true);
  ListView1->setSortingEnabled(true);
  // Wide enough for the titles that name a chosen status ("得到 404 的次数").
  ListView1->setColumnWidth(TPagesModel::pcKey, 280);
  ListView1->setColumnWidth(TPagesModel::pcMethods, 60);
  ListView1->setColumnWidth(TPagesModel::pcVisits, 105);
  ListView1->setColumnWidth(TPagesModel::pcTime, 180);
  ListView1->setColumnWidth(TPagesModel::pcStatus, 120);
  layout->addWidget(ListView1, 1);
}

void TReportForm::ConnectPagesTab() {
  connect(Edit1, &QLineEdit::textChanged, this, Application.Guarded([this] {
    // The keys are the log's bytes: the text typed in the code page's bytes where it holds
    // them, else as typed.
    const std::string typed = Edit1->text().toStdString();
    model_->SetTextFilter(AnsiCodePage().Encode(typed).value_or(typed));
  }));
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { UpdateCount(); });
  connect(Button1, &QPushButton::clicked, this, Application.Guarded([this] { ShowAllPages(); }));
  connect(Button2, &QPushButton::clicked, this, Application.Guarded([this] {
    ShowAllPages();
    ShowTab(rtResponses);
  }));
  auto* copy = new QShortcut(QKeySequence::Copy, ListView1);
  copy->setContext(Qt::WidgetShortcut);
  connect(copy, &QShortcut::activated, this, Application.Guarded([this] { CopyPages(); }));
  connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    Application.Guard([&] {
      QMenu menu(this);
      QAction* copyRows = menu.addAction(Utf8("复制"));
      copyRows->setShortcut(QKeySequence::Copy);
      copyRows->setEnabled(ListView1->selectionModel()->hasSelection());
      if (menu.exec(ListView1->viewport()->mapToGlobal(at)) == copyRows) CopyPages();
    });
  });
}

void TReportForm::CreateResponsesTab() {
  TabSheet3 = new QWidget;
  TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
  auto* layout = new QVBoxLayout(TabSheet3);
  CreateResponsesTree();
  FillResponsesTree();
  layout->addWidget(TreeView1, 1);
  auto* hint = new QLabel(Utf8("共 ") + QString::number(responses_.total) +
                              Utf8(" 次访问。双击一个状态码，查看得到它的页面。"),
                          TabSheet3);
  hint->setObjectName(QStringLiteral("Label3"));
  layout->addWidget(hint);
  PageControl1->addTab(TabSheet3, Utf8("返回状态"));
  // A double click or Enter on a row shows its pages, on a class's as on a code's; a class
  // folds by its arrow, not by a double click.
  connect(TreeView1, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) {
    Application.Guard([&] {
      if (item) ShowPagesWithStatus(StatusesOfItem(*item));
    });
  });
}

void TReportForm::CreateResponsesTree() {
  TreeView1 = new QTreeWidget(TabSheet3);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setColumnCount(3);
  TreeView1->setHeaderLabels({Utf8("状态码"), Utf8("访问次数"), Utf8("占比")});
  TreeView1->setRootIsDecorated(true);
  TreeView1->setExpandsOnDoubleClick(false);
  TreeView1->setUniformRowHeights(true);
  TreeView1->setColumnWidth(0, 220);
  TreeView1->setColumnWidth(1, 120);
  TreeView1->setColumnWidth(2, 100);
  TreeView1->header()->setStretchLastSection(false);
}

void TReportForm::FillResponsesTree() {
  static constexpr std::array<const char*, 6> kClasses = {
      "1xx 信息", "2xx 成功", "3xx 重定向", "4xx 客户端错误", "5xx 服务器错误", "- 无状态码"};
  const std::int64_t total = responses_.total;
  for (std::size_t c = 0; c < kClasses.size(); ++c) {
    const bool none = c + 1 == kClasses.size();
    const auto low = static_cast<TStatus>(100 * (c + 1));
    std::int64_t count = 0;
    if (none)
      count = responses_.visits[kNoStatus];
    else
      for (TStatus s = low; s < low + 100; ++s) count += responses_.visits[s];
    // The four classes always show; informational codes and visits without one where they occur.
    if (count == 0 && (c == 0 || none)) continue;
    auto* group = new QTreeWidgetItem(TreeView1);
    SetResponseRow(group, Utf8(kClasses[c]), count, total,
                   none ? TStatusRange::Code(kNoStatus) : TStatusRange::Class(low));
    QFont bold = group->font(0);
    bold.setBold(true);
    for (int col = 0; col < 3; ++col) group->setFont(col, bold);
    if (none) continue;
    for (TStatus s = low; s < low + 100; ++s)
      if (responses_.visits[s] > 0)
        SetResponseRow(new QTreeWidgetItem(group), QString::fromLatin1(StatusText(s)),
                       responses_.visits[s], total, TStatusRange::Code(s));
  }
  TreeView1->expandAll();
}

TStatusRange TReportForm::StatusesOfItem(const QTreeWidgetItem& item) {
  return {static_cast<TStatus>(item.data(0, kLowRole).toUInt()),
          static_cast<TStatus>(item.data(0, kHighRole).toUInt())};
}

void TReportForm::UpdateCount() {
  Label1->setText(Utf8("显示 ") + QString::number(model_->ShownCount()) + Utf8(" 个，共 ") +
                  QString::number(pages_.Size()) + Utf8(" 个页面"));
}

void TReportForm::ShowTab(TReportTab tab) {
  QWidget* sheet = tab == rtResponses                ? TabSheet3
                   : tab == rtChart && TabSheet1     ? TabSheet1
                   : tab == rtAddresses && TabSheet4 ? TabSheet4
                                                     : TabSheet2;
  PageControl1->setCurrentWidget(sheet);
  // The keys go to the tab's first control in the tab order, also before the window shows
  // (it takes its focus when activated).
  for (QWidget* control = sheet->nextInFocusChain(); control != sheet;
       control = control->nextInFocusChain())
    if (sheet->isAncestorOf(control) && control->isVisibleTo(sheet) && control->isEnabled() &&
        (control->focusPolicy() & Qt::TabFocus)) {
      control->setFocus(Qt::OtherFocusReason);
      return;
    }
}

void TReportForm::closeEvent(QCloseEvent* event) {
  // The window goes only later (WA_DeleteOnClose): no result of a check may come in meanwhile.
  if (TabSheet4 && TabSheet4->Checking()) TabSheet4->Button2Click();
  QWidget::closeEvent(event);
}

void TReportForm::ShowPagesWithStatus(TStatusRange statuses) {
  model_->SetStatusChoice(statuses);
  // The pages in the choice's own order, under no column's sort.
  ListView1->horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
  if (statuses == TStatusRange::Code(kNoStatus))
    Label2->setText(Utf8("只显示有访问没有状态码的页面"));
  else if (statuses.IsClass())
    Label2->setText(Utf8("只显示有访问得到 ") + QString::number(statuses.low / 100) +
                    Utf8("xx 状态码的页面"));
  else
    Label2->setText(Utf8("只显示有访问得到状态码 ") +
                    QString::fromLatin1(StatusText(statuses.low)) + Utf8(" 的页面"));
  Panel1->show();
  ShowTab(rtPages);
  ListView1->setFocus();
}

void TReportForm::ShowAllPages() {
  model_->SetStatusChoice(std::nullopt);
  ListView1->horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
  Panel1->hide();
}

void TReportForm::CopyPages() const {
  std::vector<int> rows;
  for (const QItemSelectionRange& range : ListView1->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  if (rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QApplication::clipboard()->setText(model_->RowsText(rows));
}

bool IsCrawlerName(const TText& name) {
  return !name.Empty() && CrawlerIndexIn(name.View(), CrawlerViews()) < kCrawlerCount;
}

TReportForm* OpenCrawlerReport(QWidget* owner, const TLogAnalysis& analysis,
                               const TStringGrid& visits, const TText& name,
                               const QString& shownLogs, TReportForm::TReportTab tab,
                               std::shared_ptr<TLookups> lookups) {
  if (!IsCrawlerName(name)) return nullptr;
  const std::size_t crawler = CrawlerIndexIn(name.View(), CrawlerViews());
  const TVisitStatuses* statuses = analysis.VisitStatuses(visits);
  const std::string_view token = CrawlerNames[crawler].View();
  QWidget* chart = nullptr;
#ifdef VEMBLOW_CHART
  chart = new TChartForm(nullptr, CountTimeBuckets(visits), crawler, shownLogs);
#endif
  auto* addresses = new TAddressesTab(nullptr, name, visits, std::move(lookups));
  TPageReport pages = CrawlerPages(visits, statuses, token);
  TResponseReport responses = ResponsesOf(pages);
  auto* report =
      new TReportForm(owner, crawler, shownLogs, std::move(pages), responses, chart, addresses);
  report->ShowTab(tab);
  report->show();
  return report;
}

}  // namespace vemblow
