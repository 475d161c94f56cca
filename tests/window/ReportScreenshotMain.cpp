// Draws the crawler report of a summary row after importing a log, opened by a real double
// click on the row, and saves its tabs as the screen shows them:
//   vemblow-report-screenshot LOG PAGES_PNG RESPONSES_PNG [CODE_PNG CODE] [ROW]
// CODE_PNG is the pages tab showing the pages that got CODE, chosen by a double click on it in
// the responses tab.

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "GridPoints.h"
#include "Screenshots.h"
#include "platform/base/CodePage.h"
#include "platform/qt/Application.h"
#include "window/ReportForm.h"
#include "window/Unit1.h"

namespace {

using namespace vemblow;

/// Saves the window as the screen shows it, once it has settled.
bool SaveWindow(const QWidget& window, const char* path) {
  QTest::qWait(300);
  return SaveScreen(window.frameGeometry(), path);
}

/// The item of `code` in the responses tab, or null.
QTreeWidgetItem* CodeItem(QTreeWidget& tree, const QString& code) {
  for (int g = 0; g < tree.topLevelItemCount(); ++g)
    for (int c = 0; c < tree.topLevelItem(g)->childCount(); ++c)
      if (tree.topLevelItem(g)->child(c)->text(0) == code) return tree.topLevelItem(g)->child(c);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  SetAnsiCodePage(TCodePage::User());
  QApplication qtApplication(argc, argv);
  InstallQtTranslations(QLocale::system());
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: vemblow-report-screenshot LOG PAGES_PNG RESPONSES_PNG "
                 "[CODE_PNG CODE] [ROW]\n");
    return 2;
  }
  const char* codePng = argc > 5 ? argv[4] : nullptr;
  const QString code = argc > 5 ? QString::fromUtf8(argv[5]) : QString();
  const int row = argc > 6 ? std::atoi(argv[6]) : 2;
  TForm1 form;
  if (!ShowWithLog(form, argv[1])) return 1;
  TStringGridView& summary = *form.StringGrid2;
  QTest::mouseDClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, row));
  auto* report = form.findChild<TReportForm*>();
  if (!report || !QTest::qWaitForWindowExposed(report)) return 1;
  report->move(40, 30);
  report->activateWindow();
  report->ShowTab(TReportForm::rtPages);
  if (!SaveWindow(*report, argv[2])) return 1;
  report->ShowTab(TReportForm::rtResponses);
  if (!SaveWindow(*report, argv[3])) return 1;
  if (codePng) {
    QTreeWidget& tree = *report->TreeView1;
    QTreeWidgetItem* item = CodeItem(tree, code);
    if (!item) return 1;
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
    if (report->PageControl1->currentWidget() != report->TabSheet2) {
      report->ShowPagesWithStatus(static_cast<TStatus>(code.toInt()));  // where the click missed
    }
    if (!SaveWindow(*report, codePng)) return 1;
  }
  return 0;
}
