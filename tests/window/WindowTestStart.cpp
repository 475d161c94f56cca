// The main window as it opens: its layout at three sizes, the form's settings and tab order,
// its grids before any import, and the title taken from the program's path.

#include <QApplication>
#include <QTest>

#include "WindowTest.h"
#include "platform/qt/Application.h"

using namespace vemblow;

void TWindowTest::layout_data() {
  QTest::addColumn<QSize>("client");
  QTest::addColumn<QString>("control");
  QTest::addColumn<QRect>("place");
  const QSize start(792, 466);
  const QSize large(1000, 600);
  const QSize small(300, 200);
  struct TRow {
    const char* control;
    QRect atStart, atLarge, atSmall;
  };
  const TRow rows[] = {
      {"Panel1", {0, 0, 792, 97}, {0, 0, 1000, 97}, {0, 0, 300, 97}},
      {"Panel3", {1, 1, 136, 95}, {1, 1, 136, 95}, {1, 1, 136, 95}},
      {"Button1", {32, 24, 75, 25}, {32, 24, 75, 25}, {32, 24, 75, 25}},
      {"Label1", {40, 64, 48, 13}, {40, 64, 48, 13}, {40, 64, 48, 13}},
      {"Panel4", {137, 1, 654, 95}, {137, 1, 862, 95}, {137, 1, 162, 95}},
      {"Memo1", {1, 1, 652, 93}, {1, 1, 860, 93}, {1, 1, 160, 93}},
      {"Panel2", {0, 97, 792, 369}, {0, 97, 1000, 503}, {0, 97, 300, 103}},
      {"Panel5", {1, 1, 208, 367}, {1, 1, 208, 501}, {1, 1, 208, 101}},
      {"StringGrid2", {1, 1, 206, 365}, {1, 1, 206, 499}, {1, 1, 206, 99}},
      {"StringGrid1", {48, 144, 144, 215}, {48, 144, 144, 215}, {48, 144, 144, 215}},
      {"Panel6", {209, 1, 582, 367}, {209, 1, 790, 501}, {209, 1, 90, 101}},
      {"StringGrid3", {1, 1, 580, 365}, {1, 1, 788, 499}, {1, 1, 88, 99}},
  };
  for (const TRow& row : rows) {
    QTest::addRow("start %s", row.control) << start << row.control << row.atStart;
    QTest::addRow("large %s", row.control) << large << row.control << row.atLarge;
    QTest::addRow("small %s", row.control) << small << row.control << row.atSmall;
  }
}

void TWindowTest::layout() {
  QFETCH(QSize, client);
  QFETCH(QString, control);
  QFETCH(QRect, place);
  if (client != form_->size()) form_->resize(client);
  QCOMPARE(form_->size(), client);
  auto* widget = form_->findChild<QWidget*>(control);
  QVERIFY(widget);
  QCOMPARE(widget->geometry(), place);
}

void TWindowTest::formSettings() {
  QCOMPARE(form_->windowTitle(), QStringLiteral("Vemblow.1"));
  QCOMPARE(form_->pos(), QPoint(201, 233));
  QVERIFY(form_->StringGrid1->isHidden());
  const QStringList lines = form_->Memo1->toPlainText().split(u'\n');
  QCOMPARE(lines.size(), 4);
  QCOMPARE(lines[3], QString::fromUtf8("如有建议，请email至") + QString::fromLatin1(kContactEmail) +
                         QString::fromUtf8("。谢谢！"));
  QVERIFY(!form_->Memo1->isReadOnly());
  QCOMPARE(form_->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  // The tab order: the button first, then the memo, the summary and the listing.
  QCOMPARE(QApplication::focusWidget(), form_->Button1);
  QList<QWidget*> order;
  for (QWidget* w = form_->nextInFocusChain(); w != form_.get(); w = w->nextInFocusChain())
    if (w->isVisibleTo(form_.get()) && (w->focusPolicy() & Qt::TabFocus)) order << w;
  const QList<QWidget*> expected{form_->Button1, form_->Memo1, form_->StringGrid2,
                                 form_->StringGrid3};
  QCOMPARE(order, expected);
}

void TWindowTest::gridsAtStart_data() {
  QTest::addColumn<QString>("grid");
  QTest::addColumn<QStringList>("shape");  // ColCount, RowCount, FixedCols, FixedRows
  QTest::addRow("visit table") << "StringGrid1" << QStringList{"4", "1", "0", "0"};
  QTest::addRow("summary") << "StringGrid2" << QStringList{"2", "5", "1", "1"};
  QTest::addRow("listing") << "StringGrid3" << QStringList{"4", "2", "0", "1"};
}

void TWindowTest::gridsAtStart() {
  QFETCH(QString, grid);
  QFETCH(QStringList, shape);
  const QStringList cells = Snapshot(*form_->findChild<TStringGridView*>(grid));
  QCOMPARE(cells.mid(0, 4), shape);
  for (const QString& cell : cells.mid(4)) QVERIFY(cell.isEmpty());
}

void TWindowTest::title_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");
  QTest::addRow("plain") << "/usr/bin/vemblow"
                         << "vemblow";
  QTest::addRow("extension") << "C:/Tools/PROJECT1.exe"
                             << "Project1";
  QTest::addRow("first period") << "/opt/VEMBLOW.app.bin"
                                << "Vemblow";
  QTest::addRow("period in folder") << "/opt/v1.2/Tool"
                                    << "Tool";
  QTest::addRow("leading period") << "/home/x/.hidden"
                                  << "";
}

void TWindowTest::title() {
  QFETCH(QString, path);
  QFETCH(QString, title);
  QCOMPARE(TitleFromProgramPath(path), title);
}
