// Project1, the main block: start the application, create the main window, run the loop.

#include <QGuiApplication>
#include <clocale>

#include "platform/base/CodePage.h"
#include "platform/qt/Application.h"
#include "window/Unit1.h"

int main(int argc, char** argv) {
  using namespace vemblow;
  std::setlocale(LC_ALL, "");
  SetAnsiCodePage(TCodePage::User());
  Application.Initialize(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("vemblow"));  // its entry and icon
  Application.CreateForm(Form1);
  Form1->ImportAtStart(Application.ParamFiles());  // a file manager's "Open with", say
  return Application.Run();
}
