// Draws the main window after importing a log, with the crawler of a summary row selected by a
// real click, and saves the picture: vemblow-screenshot LOG PNG [ROW].

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTest>
#include <clocale>
#include <cstdio>

#include "platform/base/CodePage.h"
#include "platform/qt/Application.h"
#include "window/Unit1.h"

int main(int argc, char** argv) {
  using namespace vemblow;
  std::setlocale(LC_ALL, "");
  SetAnsiCodePage(TCodePage::User());
  QApplication qtApplication(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: vemblow-screenshot LOG PNG [ROW]\n");
    return 2;
  }
  const int row = argc > 3 ? std::atoi(argv[3]) : 2;
  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  form.ImportLogFile(argv[1]);
  QCoreApplication::processEvents();
  TStringGridView& summary = *form.StringGrid2;
  const QRect cell = summary.visualRect(summary.model()->index(row, 1));
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, cell.center());
  QCoreApplication::processEvents();
  if (!form.grab().save(QFile::decodeName(argv[2]))) return 1;
  return 0;
}
