// Linked with the program's own main block (app/Project1.cpp), this watches a real start-up:
// once the QApplication exists it takes the error reports, notes what the summary grid holds
// when the main window is first shown, and after the loop has run the work queued at start-up
// prints one line, then closes the window, which ends the program:
//   probe| shown with R rows | C,C,C,C,C,C | REPORT; ...
// C are the summary's six counts (empty before an import), REPORT each error report as
// "caption|text". The tests in CMakeLists.txt match that line.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include "platform/qt/Application.h"
#include "window/Unit1.h"

namespace {

using namespace vemblow;

QStringList reports;
int shownRows = -1;

void Report() {
  QStringList counts;
  for (std::int64_t row = 1; row < Form1->StringGrid2->RowCount(); ++row)
    counts << QString::fromUtf8(Form1->StringGrid2->CellView(1, row));
  const QString line = QStringLiteral("probe| shown with %1 rows | %2 | %3")
                           .arg(shownRows)
                           .arg(counts.join(u','), reports.join(QStringLiteral("; ")));
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
  Form1->close();
}

class TShowWatch final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && Form1 && watched == Form1 && shownRows < 0) {
      shownRows = static_cast<int>(Form1->StringGrid2->RowCount());
      // Posted after whatever start-up queued before showing the window.
      QTimer::singleShot(0, qApp, Report);
    }
    return false;
  }
};

void Watch() {
  Application.SetErrorReporter(
      [](const QString& caption, const QString& text) { reports << caption + u'|' + text; });
  qApp->installEventFilter(new TShowWatch(qApp));  // released with the application
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Watch)
