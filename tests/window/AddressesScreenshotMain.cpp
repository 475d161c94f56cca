// Draws the Addresses page of a crawler after importing a log: opened from the summary's menu
// by a real right click, checked by a click on its start button, and saved once the check has
// ended, with the window manager's frame where one runs:
//   vemblow-addresses-screenshot LOG PNG [ROW]
// The check asks the system's resolver: run it against a DNS server of its own
// (tools/addresses-screenshot.sh).

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "GridPoints.h"
#include "Screenshots.h"
#include "platform/base/CodePage.h"
#include "window/AddressesTab.h"
#include "window/Unit1.h"

int main(int argc, char** argv) {
  using namespace vemblow;
  std::setlocale(LC_ALL, "");
  SetAnsiCodePage(TCodePage::User());
  QApplication qtApplication(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: vemblow-addresses-screenshot LOG PNG [ROW]\n");
    return 2;
  }
  const int row = argc > 3 ? std::atoi(argv[3]) : 2;
  TForm1 form;
  if (!ShowWithLog(form, argv[1])) return 1;
  TStringGridView& summary = *form.StringGrid2;
  const QPoint at = CellCenter(summary, 1, row);
  QTimer::singleShot(300, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* entry : menu->actions())
      if (entry->text() == QString::fromUtf8("核对地址"))
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
  });
  QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, summary.viewport()->mapTo(&form, at));
  auto* tab = form.findChild<TAddressesTab*>();
  if (!tab || !QTest::qWaitForWindowExposed(tab)) return 1;
  tab->move(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(60, 60));
  QTest::qWait(200);
  QTest::mouseClick(tab->Button1, Qt::LeftButton);
  if (!QTest::qWaitFor([tab] { return !tab->Checking(); }, 60000)) return 1;
  QTest::qWait(300);
  return SaveScreen(tab->frameGeometry(), argv[2]) ? 0 : 1;
}
