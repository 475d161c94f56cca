// A build without the chart window (a Windows build whose Qt has no Qt Charts): the summary's
// menu shows the chart's entry greyed, with the reason, beside the report's other entries and
// the copy commands.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "window/Unit1.h"

using namespace vemblow;

class TNoChartTest : public QObject {
  Q_OBJECT

 private slots:
  void summaryMenuSaysTheChartIsMissing() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TStringGridView& summary = *form.StringGrid2;
    QStringList entries;
    QTimer::singleShot(0, this, [&entries] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* action : menu->actions())
        if (!action->isSeparator())
          entries << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
      menu->close();
    });
    const QPoint at = summary.visualRect(summary.model()->index(2, 1)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, summary.viewport()->mapToGlobal(at));
    QApplication::sendEvent(summary.viewport(), &event);
    // Before any import no report opens and the address check is greyed too; the grid's own
    // commands follow.
    QCOMPARE(entries,
             (QStringList{QString::fromUtf8("访问趋势（此版本未含图表） (off)"),
                          QString::fromUtf8("访问页面 (off)"), QString::fromUtf8("返回状态 (off)"),
                          QString::fromUtf8("核对地址 (off)"), QString::fromUtf8("复制"),
                          QString::fromUtf8("全选")}));
  }
};

QTEST_MAIN(TNoChartTest)
#include "NoChartTest.moc"
