#pragma once
// What the main window's tests share: the fixture, which shows a fresh window for each test,
// answers the open dialog as a user would and keeps the error reports and the web pages the
// window opened; the logs they import; and what they read off the grids. The tests themselves
// are in one file per area: WindowTestStart.cpp (the window as it opens), WindowTestImport.cpp
// (the import and its errors), WindowTestDialog.cpp (the open dialog and drops),
// WindowTestGrids.cpp (the summary and the listing), WindowTestKeys.cpp (keys and focus) and
// WindowTestMuted.cpp (the grids of an earlier import, the status line). They run in the order
// declared here.

#include <QColor>
#include <QFileDialog>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/StringGrid.h"
#include "platform/qt/StringGridView.h"
#include "window/Unit1.h"

namespace vemblow {

/// The logs the tests import: Googlebot twice, Sogou and msnbot once and a browser's visit; then
/// one more Googlebot visit on the next day.
inline constexpr const char* kFirstLog =
    "1.2.3.4 - - [01/Mar/2023:00:00:01 +0800] \"GET /a HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n"
    "5.6.7.8 - - [01/Mar/2023:00:00:02 +0800] \"GET /b HTTP/1.1\" 200 5 \"-\" \"Mozilla/5.0\"\n"
    "9.9.9.9 - - [01/Mar/2023:00:00:03 +0800] \"GET /c HTTP/1.1\" 200 5 \"-\" \"Sogou web\"\n"
    "1.2.3.5 - - [01/Mar/2023:00:00:04 +0800] \"GET /d HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n"
    "4.4.4.4 - - [01/Mar/2023:00:00:05 +0800] \"GET /e HTTP/1.1\" 200 5 \"-\" \"msnbot/2.0b\"\n";
inline constexpr const char* kSecondLog =
    "7.7.7.7 - - [02/Mar/2023:09:00:00 +0800] \"GET /z HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n";

/// A cell's bytes as UTF-8 text.
QString Text(const TStringGrid& grid, int col, std::int64_t row);
/// Every cell of a grid with its shape, to compare a grid before and after a command.
QStringList Snapshot(const TStringGrid& grid);
/// A double click as the window system delivers it: press, release, press, double click, release.
void DoubleClick(QWidget* widget, QPoint at);
/// A log with `googlebot` Googlebot visits of long pages, then one msnbot visit.
std::string LongLog(int googlebot);
/// The contrast of two colours as WCAG reckons it, from 1 (alike) to 21 (black on white).
double Contrast(QColor a, QColor b);
/// The tooltip that resting the pointer on a cell shows, or an empty text.
QString TipAt(TStringGridView& grid, int col, int row);

}  // namespace vemblow

class TWindowTest : public QObject {
  Q_OBJECT

 public slots:
  void OpenUrl(const QUrl& url) { opened_ << url.toString(); }

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void layout_data();
  void layout();
  void formSettings();
  void gridsAtStart_data();
  void gridsAtStart();
  void importThroughDialog();
  void cancelledDialogChangesNothing();
  void missingFileIsReported_data();
  void missingFileIsReported();
  void droppedFileIsImported();
  void severalFilesChosenInTheDialog();
  void severalFilesDropped();
  void dropsAnywhere_data();
  void dropsAnywhere();
  void tabRunsThroughTheControls();
  void newListingStartsAtTheTopLeft_data();
  void newListingStartsAtTheTopLeft();
  void cellsCanBeReadWhole();
  void dialogFiltersKeepTheirChoice();
  void dialogShowsItsColumns();
  void dialogFitsEachFolder();
  void qtTextsAreTranslated();
  void selectionByClick();
  void selectionBeforeImport();
  void selectionByKeyboardAndWheel();
  void keysRunCommands_data();
  void keysRunCommands();
  void selectAllThenCopy();
  void gridMenus_data();
  void gridMenus();
  void secondImportKeepsListing();
  void titleTipWaitsAndKeepsClearOfTheCounts_data();
  void titleTipWaitsAndKeepsClearOfTheCounts();
  void enterOpensTheReport_data();
  void enterOpensTheReport();
  void focusIsSeenOnTheGrids();
  void gridsOfAnEarlierImportAreMuted();
  void statusLineNamesWhatIsCounted();
  void focusIsSeenOnTheButtonAndTheNotice();
  void longImportShowsProgress();
  void noSecondImportWhileOneRuns();
  void importCanBeStopped_data();
  void importCanBeStopped();
  void helpPage_data();
  void helpPage();
  void errorReport_data();
  void errorReport();
  void defaultErrorReport();
  void errorReportFitsItsCaption_data();
  void errorReportFitsItsCaption();
  void title_data();
  void title();

 private:
  /// Runs `act` on the next open dialog once it shows, then closes the dialog if still open.
  void OnDialog(std::function<void(QFileDialog&)> act);
  /// Answers the next open dialog: confirms `path`, or cancels when it is empty.
  void AnswerDialog(const QString& path);
  void ImportWithDialog(const QString& path);
  QString WriteLog(const char* name, const char* text);
  /// Counts the summary's OnSelectCell events in selectEvents_ from now on.
  void WatchSelectEvents();
  /// A key press as the window system delivers it, to the focused control of the window.
  void Key(int key, Qt::KeyboardModifiers modifiers = {});
  /// Right-clicks `grid` at its cell (col, row) and chooses `entry` from the menu that shows;
  /// returns the menu's entries, separators as empty texts.
  QStringList ChooseFromMenu(vemblow::TStringGridView& grid, int col, int row,
                             const QString& entry);

  std::unique_ptr<vemblow::TForm1> form_;
  QTemporaryDir dir_;
  QStringList reports_;
  QStringList opened_;
  QStringList dialogSettings_;  // the name filters, DontUseNativeDialog, the default suffix
  int selectEvents_ = 0;
};
