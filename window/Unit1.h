#pragma once
// Unit1: the main window TForm1, its controls and its command handlers.

#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ImportMonitor.h"
#include "ReportForm.h"
#include "analysis/LogAnalysis.h"
#include "analysis/crawlers/AddressChecker.h"
#include "platform/qt/Controls.h"
#include "platform/qt/OpenDialog.h"
#include "platform/qt/StringGridView.h"

namespace vemblow {

/// The maker's contact address, shown in the notice's last line.
inline constexpr const char* kContactEmail = "help@vemblow.net";
/// The host of the help page that the help link and the notice open.
inline constexpr const char* kHelpHost = "www.vemblow.net";
/// The help page: http on kHelpHost, path and query fixed.
std::string HelpPageAddress();
/// The summary menu's chart entry, greyed, in a build without the chart window.
inline constexpr const char* kNoChartEntry = "访问趋势（此版本未含图表）";

/// The main window: the import button, the help link and the notice above; the summary grid
/// and the listing grid below, with the hidden visit table. The analysis methods come from
/// TLogAnalysis and take these grids as arguments.
class TForm1 final : public QWidget, public TLogAnalysis {
 public:
  /// Builds the controls as the window's description gives them, then runs FormCreate.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  TPanel* Panel1;
  TPanel* Panel3;
  QPushButton* Button1;
  TLabel* Label1;
  TPanel* Panel4;
  TMemo* Memo1;
  TPanel* Panel2;
  TPanel* Panel5;
  TStringGridView* StringGrid2;
  /// The status line over the foot of the summary, below its rows: which files the summary
  /// counts, or what became of the last import; hidden where the rows reach it.
  QLabel* Label2;
  TStringGridView* StringGrid1;
  TPanel* Panel6;
  TStringGridView* StringGrid3;
  std::unique_ptr<TOpenDialog> OpenDialog1;

  void FormCreate(QObject* sender);
  /// The import command: asks for a log file, or several, reads it into the visit table and
  /// counts.
  void Button1Click(QObject* sender);
  /// Lists the visits of the crawler named in column 0 of row aRow of the summary grid.
  void StringGrid2SelectCell(QObject* sender, int aCol, std::int64_t aRow, bool& canSelect);
  /// Opens the report of the crawler in row aRow of the summary grid, at its chart (at its
  /// pages in a build without the chart). Enter on the summary does the same for its current
  /// row.
  void StringGrid2DblClick(QObject* sender, int aCol, std::int64_t aRow);
  /// The summary grid's menu at `at` (viewport coordinates): "访问趋势" (where the build has
  /// the chart), "访问页面" and "返回状态" for the row there, or the current row where the menu
  /// was asked for elsewhere, and "核对地址", each opening the report at that tab; then the
  /// grid's copy and select-all. Selects nothing itself.
  void StringGrid2ContextMenu(const QPoint& at);
  /// The listing's menu at `at`: copy and select-all.
  void StringGrid3ContextMenu(const QPoint& at);
  /// A report window of the summary row's crawler over the visit table as it is now, at `tab`;
  /// nothing when the row names no crawler or the summary does not count the visit table.
  void ShowCrawlerReport(std::int64_t summaryRow, TReportForm::TReportTab tab);
  void Label1Click(QObject* sender);
  void Memo1Click(QObject* sender);
  /// Opens the help page in the default web browser; a failure is not reported.
  void OpenHelpPage();

  /// The import of Button1Click once a file is chosen: read the file, then count its visits.
  /// Refused while another import runs. An import stopped by the user (TImportMonitor) ends as
  /// a failed read does, without an error report.
  void ImportLogFile(const std::string& fileName);
  /// The same for several files chosen at once, read as one (LoadLogFiles); one file is
  /// ImportLogFile, none changes nothing.
  void ImportLogFiles(const std::vector<std::string>& fileNames);
  /// Imports the files named on the command line (ImportLogFiles) once the message loop runs,
  /// so after the window is shown; an error reaches the error report as the command's does.
  void ImportAtStart(std::vector<std::string> fileNames);
  /// Which files the visit table that the summary counts was read from, and their span: the
  /// tooltip of the summary's title row after an import of several files; empty otherwise.
  const QString& LogSetTip() const noexcept { return logSetTip_; }
  /// The progress of a running import.
  TImportMonitor& ImportMonitor() noexcept { return importMonitor_; }
  /// The tooltip of the summary's title row, which shows LogSetTip().
  TRestTip* TitleTip() const noexcept { return titleTip_; }

 protected:
  /// Dropped local files are imported as if chosen in the open dialog.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  /// Closing the window stops a running import at once.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  /// The import button, the help link and the notice.
  void CreateUpperBand();
  /// The summary grid with the hidden visit table, and the listing grid.
  void CreateLowerBand();
  void ConnectEvents();
  /// The summary row that a menu asked for at `at` (viewport coordinates) is about: the row
  /// there, or the current row where it was asked for elsewhere.
  std::int64_t SummaryMenuRow(const QPoint& at) const;
  /// Draws muted, with a tooltip that says so, a grid whose cells describe an earlier import:
  /// the listing after an import until the next selection, the summary after a failed import
  /// until the next import that counts its file; and the listing of the rows that a failed or
  /// stopped import read, until an import counts. The cells stay as they are. Then tells the
  /// status line.
  void MarkEarlierImports();
  /// Says in the status line what the summary counts or what became of the last import, and
  /// places it.
  void ShowStatus();
  /// The window's keys: Ctrl+O imports, F1 opens the help page, Ctrl+Q closes the window.
  void ConnectKeys();
  /// The summary grid's double click and Enter, which open the report.
  void ConnectReport();
  /// The summary's title row shows LogSetTip() as its tooltip, once the pointer rests there,
  /// above the summary or below its rows, never over the counts.
  void ConnectTitleTip();
  /// Keeps the status line at the summary's foot, and takes Enter on the summary.
  bool eventFilter(QObject* watched, QEvent* event) override;

  TImportMonitor importMonitor_{*this};
  TRestTip* titleTip_ = nullptr;
  QString status_;  // the status line's whole text
  // The file or files that the summary counts, as chart titles name them; none from the moment
  // an import cuts the visit table until it counts the new table, and so after an import that
  // fails: the summary then still shows the earlier files, and a chart of the table would
  // contradict it.
  std::optional<QString> countedLogs_;
  QString logSetTip_;  // with countedLogs_, for several files
  // The address checks' lookups, whose answers are kept for the program's run.
  std::shared_ptr<TLookups> lookups_;
  std::optional<QString> summaryLogs_;  // the files whose counts the summary shows, if any
  std::uint64_t imports_ = 0;           // the imports begun
  // The import (by its number in imports_) and the files whose visit table the listing shows;
  // import 0 where the listing was built before any import or never.
  std::uint64_t listingImport_ = 0;
  QString listingLogs_;
  QString tableLogs_;  // the files the visit table was last read from, as the window names them
  /// Marks the grids that show an earlier import when an import ends, on every way out.
  struct TMarkAtEnd {
    TForm1& form;
    ~TMarkAtEnd();
  };
};

/// The main window, set by the application object's CreateForm.
extern TForm1* Form1;

}  // namespace vemblow
