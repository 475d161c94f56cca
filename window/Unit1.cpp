#include "Unit1.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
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
  ConnectReport();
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
  LoadLogFile(fileName, *StringGrid1);
  CountVisits(*StringGrid1, *StringGrid2);
  countedFile_ = fileName;
}

void TForm1::StringGrid2SelectCell(QObject* sender, int, std::int64_t aRow, bool&) {
  const TText name = dynamic_cast<TStringGrid&>(*sender).Cells(0, aRow);
  SetGridRows(0, *StringGrid3);
  ShowCrawlerVisits(name, *StringGrid1, *StringGrid3);
  // The grid cut to its title row has no row to scroll to; a new listing is read from its left.
  StringGrid3->StartOver();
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
  StringGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StringGrid2, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { Application.Guard([&] { StringGrid2ContextMenu(at); }); });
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
