#include "Unit1.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include "platform/qt/Application.h"
#include "platform/qt/Shell.h"

namespace vemblow {

TForm1* Form1 = nullptr;

std::string HelpPageAddress() {
  return std::string("http://") + kHelpHost + "/showKnowledge?id=282&source=log";
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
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
  ConnectReport();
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
  if (!OpenDialog1->Execute()) return;
  ImportLogFile(OpenDialog1->FileName());
}

void TForm1::ImportLogFile(const std::string& fileName) {
  if (importMonitor_.Busy()) return;
  const TImportMonitor::TScope running(importMonitor_);
  countedFile_.reset();
  tableFile_ = fileName;
  ++imports_;
  // On every way out, a failed import too.
  struct TMarkAtEnd {
    TForm1& form;
    ~TMarkAtEnd() { form.MarkEarlierImports(); }
  } markAtEnd{*this};
  MarkEarlierImports();  // while the import runs, its progress shows over them
  LoadLogFile(fileName, *StringGrid1);
  CountVisits(*StringGrid1, *StringGrid2);
  countedFile_ = fileName;
  summaryFile_ = fileName;
}

namespace {

/// A log file's name as the window shows it, without its folder.
QString ShownName(const std::string& fileName) {
  return QFileInfo(FromLogFileName(fileName)).fileName();
}

}  // namespace

void TForm1::MarkEarlierImports() {
  const bool listingEarlier = listingImport_ != 0 && listingImport_ != imports_;
  StringGrid3->SetMuted(
      listingEarlier
          ? QString::fromUtf8("这些访问来自之前导入的 %1。在左侧表格中选择一个搜索引擎，即可列出"
                              "本次导入的访问。")
                .arg(ShownName(listingFile_))
          : QString());
  const bool summaryEarlier = summaryFile_ && !countedFile_;
  StringGrid2->SetMuted(summaryEarlier
                            ? QString::fromUtf8("导入 %1 没有完成，这些次数仍是之前导入的 %2 的。")
                                  .arg(ShownName(tableFile_), ShownName(*summaryFile_))
                            : QString());
}

void TForm1::ImportLogFiles(const std::vector<std::string>& fileNames) {
  if (!fileNames.empty()) ImportLogFile(fileNames.front());
}

void TForm1::ImportAtStart(std::vector<std::string> fileNames) {
  if (fileNames.empty()) return;
  QTimer::singleShot(0, this, [this, fileNames = std::move(fileNames)] {
    Application.Guard([&] { ImportLogFiles(fileNames); });
  });
}

void TForm1::StringGrid2SelectCell(QObject* sender, int, std::int64_t aRow, bool&) {
  const TText name = dynamic_cast<TStringGrid&>(*sender).Cells(0, aRow);
  SetGridRows(0, *StringGrid3);
  ShowCrawlerVisits(name, *StringGrid1, *StringGrid3);
  listingImport_ = imports_;
  listingFile_ = tableFile_;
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

/// The one local file that a drag carries, or an empty path.
QString DraggedFile(const QMimeData* data) {
  if (!data || data->urls().size() != 1 || !data->urls().constFirst().isLocalFile()) return {};
  return data->urls().constFirst().toLocalFile();
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!importMonitor_.Busy() && !DraggedFile(event->mimeData()).isEmpty())
    event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString path = DraggedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  Application.Guard([&] { ImportLogFile(LogFileName(path)); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (importMonitor_.Busy()) event->ignore();
}

void TForm1::ConnectReport() {
  StringGrid2->OnDblClick = [this](QObject* sender, int aCol, std::int64_t aRow) {
    Application.Guard([&] { StringGrid2DblClick(sender, aCol, aRow); });
  };
}

void TForm1::StringGrid2DblClick(QObject*, int, std::int64_t aRow) {
  ShowCrawlerReport(aRow, TReportForm::rtChart);
}

void TForm1::StringGrid2ContextMenu(const QPoint& at) {
  const QModelIndex index = StringGrid2->indexAt(at);
  const std::int64_t row =
      index.isValid() && index.row() >= StringGrid2->FixedRows() ? index.row() : StringGrid2->Row();
  QMenu menu(this);
  const bool enabled = countedFile_ && IsCrawlerName(StringGrid2->Cells(0, row));
  std::vector<std::pair<QAction*, TReportForm::TReportTab>> entries;
#ifdef VEMBLOW_CHART
  entries.emplace_back(menu.addAction(QString::fromUtf8("访问趋势")), TReportForm::rtChart);
#endif
  entries.emplace_back(menu.addAction(QString::fromUtf8("访问页面")), TReportForm::rtPages);
  entries.emplace_back(menu.addAction(QString::fromUtf8("返回状态")), TReportForm::rtResponses);
  for (const auto& [action, tab] : entries) action->setEnabled(enabled);
  menu.addSeparator();
  AddGridCommands(menu, *StringGrid2);
  QAction* chosen = menu.exec(StringGrid2->viewport()->mapToGlobal(at));
  for (const auto& [action, tab] : entries)
    if (action == chosen) ShowCrawlerReport(row, tab);
}

void TForm1::ShowCrawlerReport(std::int64_t summaryRow, TReportForm::TReportTab tab) {
  if (countedFile_)
    OpenCrawlerReport(this, *this, *StringGrid1, StringGrid2->Cells(0, summaryRow), *countedFile_,
                      tab);
}

}  // namespace vemblow
