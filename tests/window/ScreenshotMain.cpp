// Draws the main window after importing a log, with the crawler of a summary row selected by a
// real click, and saves the picture:
//   vemblow-screenshot LOG PNG [ROW] [--tooltip PNG] [--focus PNG] [--button PNG] [--stale PNG]
//                      [--dialog PNG]
// --tooltip also rests the pointer on a cut cell of the listing and saves the screen around the
// window and its tooltip; --focus moves the focus on to the listing with Tab, and --button on
// to the import button, each saving the window; --stale imports a file that does not exist,
// rests the pointer on the summary's count and saves the window with its tooltip; --dialog
// opens the open dialog with the import button and saves the screen around it. All take the
// screen as the window system shows it, with a window manager's frames where one runs.

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "GridPoints.h"
#include "Screenshots.h"
#include "platform/base/CodePage.h"
#include "platform/qt/Application.h"
#include "window/Unit1.h"

namespace {

using namespace vemblow;

/// The window's place on screen with its frame, where a window manager draws one.
QRect Framed(const QWidget& window) {
  return window.frameGeometry();
}

/// Rests the pointer on the listing's time cell of the first visit until its tooltip shows.
bool SaveTooltip(TForm1& form, const char* path) {
  TStringGridView& listing = *form.StringGrid3;
  const QRect cell = listing.visualRect(listing.model()->index(1, 1));
  const QPoint at = listing.viewport()->mapTo(&form, cell.center());
  QTest::mouseMove(form.windowHandle(), at - QPoint(10, 0));
  QTest::mouseMove(form.windowHandle(), at);
  if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000)) return false;
  QTest::qWait(300);  // the tooltip fades in
  QRect area = Framed(form);
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->inherits("QTipLabel")) area |= top->frameGeometry();
  return SaveScreen(area, path);
}

/// Moves the focus on with Tab, as a user does, and saves the window.
bool SaveAfterTab(TForm1& form, const char* path) {
  QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
  QTest::qWait(300);
  return SaveScreen(Framed(form), path);
}

/// Rests the pointer on `grid`'s cell until its tooltip shows, and saves the window with it.
bool SaveCellTip(TForm1& form, TStringGridView& grid, int col, int row, const char* path) {
  QToolTip::hideText();
  QTest::qWait(300);
  const QRect cell = grid.visualRect(grid.model()->index(row, col));
  const QPoint at = grid.viewport()->mapTo(&form, cell.center());
  QTest::mouseMove(form.windowHandle(), at - QPoint(6, 0));
  QTest::mouseMove(form.windowHandle(), at);
  if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000)) return false;
  QTest::qWait(300);  // the tooltip fades in
  QRect area = Framed(form);
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->inherits("QTipLabel")) area |= top->frameGeometry();
  const bool saved = SaveScreen(area, path);
  QToolTip::hideText();
  return saved;
}

/// Imports a file that does not exist, so that both grids show an earlier import, and saves the
/// window with the tooltip of the summary's count in `row`.
bool SaveStale(TForm1& form, int row, const char* path) {
  Application.SetErrorReporter([](const QString&, const QString&) {});
  Application.Guard([&] { form.ImportLogFile("no such file.log"); });
  Application.SetErrorReporter({});
  QCoreApplication::processEvents();
  return SaveCellTip(form, *form.StringGrid2, 1, row, path);
}

/// Opens the dialog as the import button does, lets it read its folder, and saves it.
bool SaveDialog(TForm1& form, const char* path) {
  bool saved = false;
  std::function<void()> answer;
  answer = [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      QTimer::singleShot(50, &form, answer);  // not shown yet
      return;
    }
    QTest::qWait(1500);  // the folder is read by a thread of its own
    saved = SaveScreen(Framed(*dialog), path);
    dialog->reject();
  };
  QTimer::singleShot(0, &form, answer);
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  SetAnsiCodePage(TCodePage::User());
  QApplication qtApplication(argc, argv);
  InstallQtTranslations(QLocale::system());
  const char* tooltip = nullptr;
  const char* focus = nullptr;
  const char* button = nullptr;
  const char* stale = nullptr;
  const char* dialog = nullptr;
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tooltip") == 0 && i + 1 < argc)
      tooltip = argv[++i];
    else if (std::strcmp(argv[i], "--focus") == 0 && i + 1 < argc)
      focus = argv[++i];
    else if (std::strcmp(argv[i], "--button") == 0 && i + 1 < argc)
      button = argv[++i];
    else if (std::strcmp(argv[i], "--stale") == 0 && i + 1 < argc)
      stale = argv[++i];
    else if (std::strcmp(argv[i], "--dialog") == 0 && i + 1 < argc)
      dialog = argv[++i];
    else
      args.push_back(argv[i]);
  }
  if (args.size() < 2) {
    std::fprintf(stderr,
                 "usage: vemblow-screenshot LOG PNG [ROW] [--tooltip PNG] [--focus PNG] "
                 "[--button PNG] [--stale PNG] [--dialog PNG]\n");
    return 2;
  }
  const int row = args.size() > 2 ? std::atoi(args[2]) : 2;
  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  form.activateWindow();
  if (!QTest::qWaitForWindowActive(&form)) return 1;
  form.ImportLogFile(args[0]);
  TStringGridView& summary = *form.StringGrid2;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, row));
  QCoreApplication::processEvents();
  if (!form.grab().save(QFile::decodeName(args[1]))) return 1;
  if (tooltip && !SaveTooltip(form, tooltip)) return 1;
  if (focus && !SaveAfterTab(form, focus)) return 1;
  if (button && !SaveAfterTab(form, button)) return 1;
  if (stale && !SaveStale(form, row, stale)) return 1;
  if (dialog && !SaveDialog(form, dialog)) return 1;
  return 0;
}
