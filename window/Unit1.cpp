#include "Unit1.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "WindowTexts.h"
#include "analysis/report/TimeBuckets.h"
#include "platform/qt/Application.h"
#include "platform/qt/Shell.h"

namespace vemblow {

TForm1* Form1 = nullptr;

std::string HelpPageAddress() {
  return std::string("http://") + kHelpHost + "/showKnowledge?id=282&source=log";
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), lookups_(std::make_shared<TLookups>(SystemResolver())) {
  CreateControls();
  ConnectEvents();
  SetImportProgress(
      [this](std::int64_t done, std::int64_t total) { importMonitor_.Report(done, total); });
  Application.Guard([this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

void TForm1::ConnectEvents() {
  connect(Button1, &QPushButton::clicked, this,
          Application.Guarded([this] { Button1Click(Button1); }));
  Label1->OnClick = [this] { Application.Guard([this] { Label1Click(Label1); }); };
  Memo1->OnClick = [this] { Application.Guard([this] { Memo1Click(Memo1); }); };
  StringGrid2->OnSelectCell = [this](QObject* sender, int aCol, std::int64_t aRow,
                                     bool& canSelect) {
    Application.Guard([&] { StringGrid2SelectCell(sender, aCol, aRow, canSelect); });
  };
  for (TStringGridView* grid : {StringGrid2, StringGrid3}) {
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
      Application.Guard([&] {
        if (grid == StringGrid2)
          StringGrid2ContextMenu(at);
        else
          StringGrid3ContextMenu(at);
      });
    });
  }
  ConnectKeys();
  ConnectTitleTip();
  ConnectReport();
  Panel5->installEventFilter(this);
}

void TForm1::ConnectKeys() {
  // The memo keeps its own keys (Ctrl+A selects its text): none of these is one of them.
  const auto key = [this](QKeySequence keys, auto handler) {
    connect(new QShortcut(keys, this), &QShortcut::activated, this,
            Application.Guarded(std::move(handler)));
  };
  key(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { Button1Click(Button1); });
  key(QKeySequence(Qt::Key_F1), [this] { OpenHelpPage(); });
  key(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
}

void TForm1::FormCreate(QObject*) {
  FillCrawlerNames();
}

void TForm1::Button1Click(QObject*) {
  // Its key runs while an import runs (TImportMonitor), which takes no second import.
  if (importMonitor_.Busy()) return;
  if (!OpenDialog1->Execute()) return;
  if (OpenDialog1->Files().size() > 1)
    ImportLogFiles(OpenDialog1->Files());
  else
    ImportLogFile(OpenDialog1->FileName());
}

namespace {

QString ShownName(const std::string& path) {
  return QFileInfo(FromLogFileName(path)).fileName();
}

/// The text of a time cell, as the listing shows it.
QString TimeText(std::string_view cell) {
  return QString::fromLocal8Bit(cell.data(), static_cast<qsizetype>(cell.size()));
}

/// The time of the first and of the last visit in the table whose time reads as a log's time.
std::pair<QString, QString> VisitSpan(const TStringGrid& visits) {
  TLogTime time;
  std::pair<QString, QString> span;
  for (std::int64_t row = 0; row < visits.RowCount(); ++row)
    if (ReadLogTime(visits.CellView(vcTime, row), time)) {
      span.first = TimeText(visits.CellView(vcTime, row));
      break;
    }
  for (std::int64_t row = visits.RowCount() - 1; row >= 0; --row)
    if (ReadLogTime(visits.CellView(vcTime, row), time)) {
      span.second = TimeText(visits.CellView(vcTime, row));
      break;
    }
  return span;
}

}  // namespace

void TForm1::ImportLogFile(const std::string& fileName) {
  if (importMonitor_.Busy()) return;
  // On every way out, a failed import too, once it no longer runs.
  const TMarkAtEnd markAtEnd{*this};
  const TImportMonitor::TScope running(importMonitor_);
  countedLogs_.reset();
  logSetTip_.clear();
  tableLogs_ = ShownName(fileName);
  ++imports_;
  MarkEarlierImports();  // while the import runs, its progress shows over them
  try {
    LoadLogFile(fileName, *StringGrid1);
  } catch (const EImportStopped&) {
    return;  // the outcome of a failed read, told in the status line
  }
  CountVisits(*StringGrid1, *StringGrid2);
  countedLogs_ = ShownName(fileName);
  summaryLogs_ = countedLogs_;
}

void TForm1::ImportLogFiles(const std::vector<std::string>& fileNames) {
  if (fileNames.empty()) return;
  if (fileNames.size() == 1) return ImportLogFile(fileNames.front());
  if (importMonitor_.Busy()) return;
  const TMarkAtEnd markAtEnd{*this};
  const TImportMonitor::TScope running(importMonitor_);
  countedLogs_.reset();
  logSetTip_.clear();
  tableLogs_ =
      QString::fromUtf8("%1 等 %2 个文件").arg(ShownName(fileNames.front())).arg(fileNames.size());
  ++imports_;
  MarkEarlierImports();
  std::vector<TLogSetFile> files;
  try {
    files = LoadLogFiles(fileNames, *StringGrid1);
  } catch (const EImportStopped&) {
    return;
  }
  CountVisits(*StringGrid1, *StringGrid2);
  if (files.size() == 1) {
    countedLogs_ = ShownName(files.front().name);
    summaryLogs_ = countedLogs_;
    tableLogs_ = *countedLogs_;
    return;
  }
  const auto [from, to] = VisitSpan(*StringGrid1);
  const QString span = from.isEmpty() ? QString() : from + QStringLiteral(" – ") + to;
  QString tip = QString::fromUtf8("%1 个日志文件，按时间顺序：").arg(files.size());
  for (const TLogSetFile& file : files) {
    tip += u'\n' + ShownName(file.name);
    if (file.hasTime) tip += QStringLiteral("  ") + TimeText(file.firstTimeText);
  }
  if (!span.isEmpty()) tip += QString::fromUtf8("\n访问时间：") + span;
  logSetTip_ = tip;
  QString shown = ShownName(files.front().name) + QStringLiteral(" … ") +
                  ShownName(files.back().name) + QString::fromUtf8("（%1 个文件").arg(files.size());
  if (!span.isEmpty()) shown += QString::fromUtf8("，") + span;
  countedLogs_ = shown + QString::fromUtf8("）");
  summaryLogs_ = countedLogs_;
  tableLogs_ = *countedLogs_;
}

TForm1::TMarkAtEnd::~TMarkAtEnd() {
  form.MarkEarlierImports();
}

void TForm1::MarkEarlierImports() {
  const bool listingEarlier = listingImport_ != 0 && listingImport_ != imports_;
  // Rows of a visit table that no import counted: read by one that failed or was stopped.
  const bool listingPartial = listingImport_ != 0 && !listingEarlier && !countedLogs_;
  StringGrid3->SetMuted(
      listingEarlier
          ? QString::fromUtf8("这些访问来自之前导入的 %1。在左侧表格中选择一个搜索引擎，即可列出"
                              "本次导入的访问。")
                .arg(listingLogs_)
      : listingPartial ? Utf8(kPartialListingTip).arg(listingLogs_)
                       : QString());
  const bool summaryEarlier = summaryLogs_ && !countedLogs_;
  StringGrid2->SetMuted(summaryEarlier
                            ? QString::fromUtf8("导入 %1 没有完成，这些次数仍是之前导入的 %2 的。")
                                  .arg(tableLogs_, *summaryLogs_)
                            : QString());
  ShowStatus();
}

void TForm1::ShowStatus() {
  // While an import runs its progress shows over the line, which then tells what it came to.
  if (!importMonitor_.Busy()) {
    if (countedLogs_)
      status_ = Utf8(kStatusImported).arg(*countedLogs_);
    else if (imports_ == 0)
      status_.clear();
    else if (importMonitor_.Stopped())
      status_ = Utf8(kStatusStopped);
    else
      status_ = Utf8(kStatusNotFinished).arg(tableLogs_);
  }
  // Over the summary's foot, inside its frame, where no row reaches; elided to its width, with
  // the whole text as its tooltip.
  const int frame = StringGrid2->frameWidth();
  const QRect grid = StringGrid2->geometry().adjusted(frame, frame, -frame, -frame);
  const int height = Label2->fontMetrics().height() + 6;
  const QRect place(grid.left(), grid.bottom() + 1 - height, grid.width(), height);
  Label2->setGeometry(place);
  const int room = Label2->contentsRect().width() - 2 * Label2->indent();  // a margin each side
  const QString shown = Label2->fontMetrics().elidedText(status_, Qt::ElideRight, room);
  Label2->setText(shown);
  Label2->setToolTip(shown == status_ ? QString() : status_);
  std::int64_t rowsBottom = 0;
  for (std::int64_t row = 0; row < StringGrid2->RowCount(); ++row)
    rowsBottom += StringGrid2->RowHeight(row);
  Label2->setVisible(!status_.isEmpty() && grid.top() + rowsBottom <= place.top());
  Label2->raise();
}

void TForm1::ImportAtStart(std::vector<std::string> fileNames) {
  if (fileNames.empty()) return;
  QTimer::singleShot(0, this, [this, fileNames = std::move(fileNames)] {
    Application.Guard([&] { ImportLogFiles(fileNames); });
  });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Panel5 && event->type() == QEvent::Resize) ShowStatus();
  // Enter on the summary, as a double click on its current row: the grid itself takes no Enter.
  if (watched == StringGrid2 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      Application.Guard(
          [this] { StringGrid2DblClick(StringGrid2, StringGrid2->Col(), StringGrid2->Row()); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::ConnectTitleTip() {
  // A tip of a dozen lines: under the pointer it would cover the counts, and take the click
  // meant for one of them.
  titleTip_ = new TRestTip(StringGrid2->viewport());
  titleTip_->TextAt = [this](QPoint at) {
    const QModelIndex index = StringGrid2->indexAt(at);
    return index.isValid() && index.row() == 0 ? logSetTip_ : QString();
  };
  titleTip_->PlaceFor = [this](QSize size) {
    const QRect grid(StringGrid2->mapToGlobal(QPoint(0, 0)), StringGrid2->size());
    QAbstractItemModel& rows = *StringGrid2->model();
    const QRect last = StringGrid2->visualRect(rows.index(rows.rowCount() - 1, 0));
    const int rowsBottom = StringGrid2->viewport()->mapToGlobal(last.bottomLeft()).y();
    const QRect screen = StringGrid2->screen()->availableGeometry();
    const auto fits = [&](QPoint at) { return screen.contains(QRect(at, size)); };
    const int left = std::clamp(grid.left(), screen.left(),
                                std::max(screen.left(), screen.right() + 1 - size.width()));
    // Above the summary, else below its rows, else beside it from its title row down.
    for (const QPoint at :
         {QPoint(left, grid.top() - size.height()), QPoint(left, rowsBottom + 1),
          QPoint(grid.right() + 1, grid.top()), QPoint(grid.left() - size.width(), grid.top())})
      if (fits(at)) return at;
    return QPoint(left, rowsBottom + 1);
  };
}

void TForm1::StringGrid2SelectCell(QObject* sender, int, std::int64_t aRow, bool&) {
  const TText name = dynamic_cast<TStringGrid&>(*sender).Cells(0, aRow);
  SetGridRows(0, *StringGrid3);
  ShowCrawlerVisits(name, *StringGrid1, *StringGrid3);
  listingImport_ = imports_;
  listingLogs_ = tableLogs_;
  MarkEarlierImports();
  // The grid cut to its title row has no row to scroll to; a new listing is read from its left.
  StringGrid3->StartOver();
}

namespace {

/// A grid's own commands at the end of a context menu, with the keys that also run them.
void AddGridCommands(QMenu& menu, TStringGridView& grid) {
  QAction* copy = menu.addAction(QString::fromUtf8("复制"));
  copy->setShortcut(QKeySequence::Copy);
  QObject::connect(copy, &QAction::triggered, &grid,
                   Application.Guarded([&grid] { grid.CopySelection(); }));
  QAction* all = menu.addAction(QString::fromUtf8("全选"));
  all->setShortcut(QKeySequence::SelectAll);
  QObject::connect(all, &QAction::triggered, &grid,
                   Application.Guarded([&grid] { grid.SelectAll(); }));
  for (QAction* action : {copy, all}) action->setShortcutVisibleInContextMenu(true);
}

}  // namespace

void TForm1::StringGrid3ContextMenu(const QPoint& at) {
  QMenu menu(this);
  AddGridCommands(menu, *StringGrid3);
  menu.exec(StringGrid3->viewport()->mapToGlobal(at));
}

void TForm1::Label1Click(QObject*) {
  OpenHelpPage();
}

void TForm1::Memo1Click(QObject*) {
  OpenHelpPage();
}

void TForm1::OpenHelpPage() {
  ShellExecuteA(Application.Handle(), nullptr, HelpPageAddress().c_str(), nullptr, nullptr,
                SW_SHOWNORMAL);
}

namespace {

/// The local files that a drag carries; none unless every address it carries is one.
std::vector<std::string> DraggedFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    files.push_back(LogFileName(url.toLocalFile()));
  }
  return files;
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!importMonitor_.Busy() && !DraggedFiles(event->mimeData()).empty())
    event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::vector<std::string> files = DraggedFiles(event->mimeData());
  if (files.empty()) return;
  event->acceptProposedAction();
  Application.Guard([&] { ImportLogFiles(files); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The window closes now; the import ends at its next progress report, as a stop ends it.
  importMonitor_.Stop();
  QWidget::closeEvent(event);
}

void TForm1::ConnectReport() {
  StringGrid2->OnDblClick = [this](QObject* sender, int aCol, std::int64_t aRow) {
    Application.Guard([&] { StringGrid2DblClick(sender, aCol, aRow); });
  };
  StringGrid2->installEventFilter(this);  // Enter
}

void TForm1::StringGrid2DblClick(QObject*, int, std::int64_t aRow) {
  ShowCrawlerReport(aRow, TReportForm::rtChart);
}

void TForm1::StringGrid2ContextMenu(const QPoint& at) {
  const std::int64_t row = SummaryMenuRow(at);
  QMenu menu(this);
  const bool enabled = countedLogs_ && IsCrawlerName(StringGrid2->Cells(0, row));
  std::vector<std::pair<QAction*, TReportForm::TReportTab>> entries;
#ifdef VEMBLOW_CHART
  entries.emplace_back(menu.addAction(QString::fromUtf8("访问趋势")), TReportForm::rtChart);
#else
  // Built without the chart (a Windows build whose Qt has no Qt Charts): the chart's entry shows
  // greyed, saying why, so that the user learns that the chart is missing; the report's other
  // tabs are there, and a double click opens its pages.
  menu.addAction(QString::fromUtf8(kNoChartEntry))->setEnabled(false);
#endif
  entries.emplace_back(menu.addAction(QString::fromUtf8("访问页面")), TReportForm::rtPages);
  entries.emplace_back(menu.addAction(QString::fromUtf8("返回状态")), TReportForm::rtResponses);
  entries.emplace_back(menu.addAction(QString::fromUtf8("核对地址")), TReportForm::rtAddresses);
  for (const auto& [action, tab] : entries) action->setEnabled(enabled);
  menu.addSeparator();
  AddGridCommands(menu, *StringGrid2);
  QAction* chosen = menu.exec(StringGrid2->viewport()->mapToGlobal(at));
  if (chosen == nullptr) return;
  for (const auto& [action, tab] : entries)
    if (action == chosen) ShowCrawlerReport(row, tab);
}

void TForm1::ShowCrawlerReport(std::int64_t summaryRow, TReportForm::TReportTab tab) {
  if (countedLogs_)
    OpenCrawlerReport(this, *this, *StringGrid1, StringGrid2->Cells(0, summaryRow), *countedLogs_,
                      tab, lookups_);
}

std::int64_t TForm1::SummaryMenuRow(const QPoint& at) const {
  const QModelIndex index = StringGrid2->indexAt(at);
  return index.isValid() && index.row() >= StringGrid2->FixedRows() ? index.row()
                                                                    : StringGrid2->Row();
}

}  // namespace vemblow
