// The string grid component on Qt: which user actions raise OnSelectCell, how the view follows
// its grid, and what it shows and copies.

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QList>
#include <QPoint>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>
#include <memory>
#include <string>

#include "platform/base/CodePage.h"
#include "platform/qt/StringGridText.h"
#include "platform/qt/StringGridView.h"

using vemblow::TStringGridView;
using vemblow::TText;

namespace {

// DoubleClick sends a widget's events as Qt delivers them; WindowDoubleClick goes through the
// window system's path, where Qt turns the second press into the double click event.
enum class TAction { Click, DoubleClick, WindowDoubleClick, Key, Wheel };

// Column 0 and row 0 start out fixed, so the cells a user can select in the starting grid run from
// (1, 1) to (3, 9).
constexpr int kCols = 4;
constexpr int kRows = 10;

}  // namespace

// The macro specialises a Qt template, so it has to stand outside the unnamed namespace. It lets a
// test data column hold a TAction.
Q_DECLARE_METATYPE(TAction)

class TStringGridViewTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TStringGridView> view_;
  // Watches the view's model through every change and reports a broken model rule as a test
  // failure.
  std::unique_ptr<QAbstractItemModelTester> tester_;
  QList<QPoint> selected_;  // the (col, row) of every OnSelectCell, in order
  // While true, the OnSelectCell handler set in init answers that the cell may not be selected.
  bool refuse_ = false;

  // The helpers take column then row, while a model index takes row then column. The result is in
  // viewport coordinates, and fixed cells work too because they are cells of the same model.
  QPoint CellCenter(int col, int row) const {
    return view_->visualRect(view_->model()->index(row, col)).center();
  }

  void Click(int col, int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, modifiers, CellCenter(col, row));
  }

  // 120 is one notch and a negative angle turns the wheel down. The pointer is over (1, 1), yet
  // the tests expect the current cell to move, wherever it is.
  void Wheel(int angle) {
    const QPoint at = CellCenter(1, 1);
    QWheelEvent event(at, view_->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view_->viewport(), &event);
  }

  // A QPoint holds a cell as x = column and y = row. Narrowing the row to int loses nothing with
  // the few hundred rows used here.
  QPoint Current() const { return {view_->Col(), static_cast<int>(view_->Row())}; }

  /// A point on the right border of a column, in the given row.
  QPoint Border(int col, int row) const {
    // Position plus width is the first pixel of the next column, so one less is the last pixel of
    // this one.
    return {view_->columnViewportPosition(col) + view_->columnWidth(col) - 1,
            CellCenter(col, row).y()};
  }

  /// Moves the pointer, no button held, through the window system.
  void Hover(QPoint at) {
    // The view is the top-level window here, so mapping from the viewport to the view gives window
    // coordinates.
    QTest::mouseMove(view_->windowHandle(), view_->viewport()->mapTo(view_.get(), at));
    QCoreApplication::processEvents();
  }

  /// The tooltip a pointer resting on the cell brings up, or an empty text for none.
  QString TipAt(int col, int row) {
    // A tip left from an earlier call would be taken for this cell's. Hiding may take a moment,
    // hence the wait; if it runs out, the text returned matches no expected tip.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
      return QStringLiteral("a tooltip that stays");
    const QPoint at = CellCenter(col, row);
    // Sending the help event directly skips the hover delay, and since sendEvent returns after the
    // event is handled, the tip can be asked for at once.
    QHelpEvent event(QEvent::ToolTip, at, view_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view_->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }

 private slots:
  // Runs before each test and each data row. The tester is attached before the grid gets its size,
  // so it sees the model grow. The handler is installed last, after the pending events have run,
  // so nothing from the setup is recorded as a user's selection.
  void init() {
    view_ = std::make_unique<TStringGridView>();
    tester_ = std::make_unique<QAbstractItemModelTester>(
        view_->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    view_->SetColCount(kCols);
    view_->SetRowCount(kRows);
    view_->resize(400, 400);
    view_->show();
    // Keys and the wheel need keyboard focus, which the view can hold only once its window is
    // active.
    QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    view_->setFocus();
    // Changes to the grid reach the model when the event loop runs, so without this the tests
    // would start on a model of another size.
    QCoreApplication::processEvents();
    selected_.clear();
    refuse_ = false;
    view_->OnSelectCell = [this](QObject* sender, int col, std::int64_t row, bool& canSelect) {
      // A failed comparison returns from the handler alone, but the test is still marked as
      // failed.
      QCOMPARE(sender, view_.get());
      selected_.append(QPoint(col, static_cast<int>(row)));
      if (refuse_) canSelect = false;
    };
  }

  // The tester goes before the view whose model it watches. The code page is process-wide, so it
  // is reset for the next test.
  void cleanup() {
    tester_.reset();
    view_.reset();
    vemblow::SetAnsiCodePage(vemblow::TCodePage());
  }

  void startsAtTheFirstNonFixedCell() {
    QCOMPARE(Current(), QPoint(1, 1));
    // The grid's current cell and Qt's current index are separate values that must agree, so both
    // are checked.
    QCOMPARE(view_->currentIndex(), view_->model()->index(1, 1));
  }

  // Each row gives a starting cell, one user action and the exact list of OnSelectCell calls it
  // must raise. An empty list also means that the current cell stays where it was.
  void raisesSelectCell_data() {
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<TAction>("action");
    QTest::addColumn<int>("what");   // the key, or the wheel's angle
    QTest::addColumn<QPoint>("at");  // the cell clicked
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QList<QPoint>>("raised");

    const QPoint home(1, 1);
    const QPoint cell(2, 3);
    const auto none = QList<QPoint>();
    const int plain = Qt::NoModifier;
    // clang-format off
    QTest::newRow("click") << home << TAction::Click << 0 << cell << plain << true << QList{cell};
    QTest::newRow("ctrl click") << home << TAction::Click << 0 << cell << int(Qt::ControlModifier) << true << QList{cell};
    QTest::newRow("alt click") << home << TAction::Click << 0 << cell << int(Qt::AltModifier) << true << QList{cell};
    // Shift with a click extends the selection but leaves the current cell alone, so there is
    // nothing to ask the handler.
    QTest::newRow("shift click only stretches") << home << TAction::Click << 0 << cell << int(Qt::ShiftModifier) << true << none;
    // The two presses land on the same cell, but only one of them may raise the event.
    QTest::newRow("double click raises once") << home << TAction::DoubleClick << 0 << cell << plain << true << QList{cell};
    QTest::newRow("double click from the window system") << home << TAction::WindowDoubleClick << 0 << cell << plain << true << QList{cell};
    // A click asks the handler even when the cell is already current; the keys and the wheel stay
    // silent when they cannot move.
    QTest::newRow("click on the current cell") << home << TAction::Click << 0 << home << plain << true << QList{home};
    QTest::newRow("click on a fixed column") << home << TAction::Click << 0 << QPoint(0, 3) << plain << true << none;
    QTest::newRow("click on a fixed row") << home << TAction::Click << 0 << QPoint(2, 0) << plain << true << none;
    QTest::newRow("down") << home << TAction::Key << int(Qt::Key_Down) << home << plain << true << QList{QPoint(1, 2)};
    // Unlike a shift click, a shifted arrow key moves the current cell, so the event is raised.
    QTest::newRow("shift down") << home << TAction::Key << int(Qt::Key_Down) << home << int(Qt::ShiftModifier) << true << QList{QPoint(1, 2)};
    QTest::newRow("right") << home << TAction::Key << int(Qt::Key_Right) << home << plain << true << QList{QPoint(2, 1)};
    QTest::newRow("up into the fixed row") << home << TAction::Key << int(Qt::Key_Up) << home << plain << true << none;
    QTest::newRow("left into the fixed column") << home << TAction::Key << int(Qt::Key_Left) << home << plain << true << none;
    // Starts from (2, 3): Home stays in row 3 and stops at column 1, since column 0 is fixed.
    QTest::newRow("home") << cell << TAction::Key << int(Qt::Key_Home) << home << plain << true << QList{QPoint(1, 3)};
    QTest::newRow("end") << home << TAction::Key << int(Qt::Key_End) << home << plain << true << QList{QPoint(kCols - 1, 1)};
    // With Ctrl, End goes to the last row as well as the last column, from (1, 1) to (3, 9) with a
    // single event.
    QTest::newRow("ctrl end") << home << TAction::Key << int(Qt::Key_End) << home << int(Qt::ControlModifier) << true << QList{QPoint(kCols - 1, kRows - 1)};
    QTest::newRow("page down stops at the last row") << home << TAction::Key << int(Qt::Key_PageDown) << home << plain << true << QList{QPoint(1, kRows - 1)};
    QTest::newRow("page up stops at the first row") << cell << TAction::Key << int(Qt::Key_PageUp) << home << plain << true << QList{QPoint(2, 1)};
    QTest::newRow("wheel down") << cell << TAction::Wheel << -120 << home << plain << true << QList{QPoint(2, 4)};
    QTest::newRow("wheel up") << cell << TAction::Wheel << 120 << home << plain << true << QList{QPoint(2, 2)};
    // One wheel event of two notches is two steps, and the handler hears of each row: from (2, 3)
    // to (2, 4), then (2, 5).
    QTest::newRow("two notches") << cell << TAction::Wheel << -240 << home << plain << true << QList{QPoint(2, 4), QPoint(2, 5)};
    QTest::newRow("wheel up at the first row") << home << TAction::Wheel << 120 << home << plain << true << none;
    QTest::newRow("wheel down at the last row") << QPoint(1, kRows - 1) << TAction::Wheel << -120 << home << plain << true << none;
    // Same turn as the plain wheel down row, but a view without focus must not move its current
    // cell.
    QTest::newRow("wheel without focus") << cell << TAction::Wheel << -120 << home << plain << false << none;
    // clang-format on
  }

  void raisesSelectCell() {
    QFETCH(QPoint, start);
    QFETCH(TAction, action);
    QFETCH(int, what);
    QFETCH(QPoint, at);
    QFETCH(int, modifiers);
    QFETCH(bool, focused);
    QFETCH(QList<QPoint>, raised);
    // The click that reaches the starting cell raises OnSelectCell itself, so the record is
    // cleared after it. When the start is already current, no click is needed.
    if (start != Current()) Click(start.x(), start.y());
    QCOMPARE(Current(), start);
    selected_.clear();
    if (!focused) view_->clearFocus();
    const auto mods = Qt::KeyboardModifiers(modifiers);
    switch (action) {
      case TAction::Click:
        Click(at.x(), at.y(), mods);
        break;
      case TAction::DoubleClick:
        Click(at.x(), at.y(), mods);
        // For a widget, mouseDClick sends only the double click event, so the click before it and
        // the release behind it are sent separately.
        QTest::mouseDClick(view_->viewport(), Qt::LeftButton, mods, CellCenter(at.x(), at.y()));
        QTest::mouseRelease(view_->viewport(), Qt::LeftButton, mods, CellCenter(at.x(), at.y()));
        break;
      case TAction::WindowDoubleClick: {
        const QPoint inWindow = view_->viewport()->mapTo(view_.get(), CellCenter(at.x(), at.y()));
        // For a window, mouseDClick sends both presses and releases, and Qt forms the double click
        // from them.
        QTest::mouseDClick(view_->windowHandle(), Qt::LeftButton, mods, inWindow);
        break;
      }
      case TAction::Key:
        QTest::keyClick(view_.get(), Qt::Key(what), mods);
        break;
      case TAction::Wheel:
        Wheel(what);
        break;
    }
    QCOMPARE(selected_, raised);
    // The current cell must end on the last cell raised, or stay at the start if none was.
    QCOMPARE(Current(), raised.isEmpty() ? start : raised.last());
    QCOMPARE(view_->currentIndex(), view_->model()->index(Current().y(), Current().x()));
  }

  // The cells hold no text, so the pixel at a centre is plain background. The base-coloured sample
  // (2, 4) is away from the current cell (1, 1), whose highlight would change the colour.
  void drawsFixedCellsAsHeaders() {
    const QImage shot = view_->grab().toImage();
    const QPalette& palette = view_->palette();
    QCOMPARE(shot.pixelColor(CellCenter(0, 4)), palette.color(QPalette::Button));
    QCOMPARE(shot.pixelColor(CellCenter(2, 0)), palette.color(QPalette::Button));
    QCOMPARE(shot.pixelColor(CellCenter(2, 4)), palette.color(QPalette::Base));
  }

  void refusedSelectionKeepsTheCell() {
    refuse_ = true;
    Click(2, 3);
    QTest::keyClick(view_.get(), Qt::Key_Down);
    Wheel(-120);
    // The refused click leaves the current cell at (1, 1), so the key asks for (1, 2). That is
    // refused too, so the wheel asks for the same cell again.
    QCOMPARE(selected_, (QList{QPoint(2, 3), QPoint(1, 2), QPoint(1, 2)}));
    QCOMPARE(Current(), QPoint(1, 1));
  }

  void shiftStretchesTheSelectionFromTheCurrentCell() {
    // Selects (1, 1) and (1, 2) while the current cell stays at (1, 1).
    Click(1, 2, Qt::ShiftModifier);
    // Moves the current cell to (2, 1) while the corner at (1, 2) holds, so the selection becomes
    // two columns by two rows.
    QTest::keyClick(view_.get(), Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(Current(), QPoint(2, 1));
    const QModelIndexList cells = view_->selectionModel()->selectedIndexes();
    QCOMPARE(cells.size(), 4);  // columns 1 and 2 of rows 1 and 2
    for (const QModelIndex& index : cells) {
      QVERIFY(index.column() >= 1 && index.column() <= 2);
      QVERIFY(index.row() >= 1 && index.row() <= 2);
    }
  }

  // The grid takes changes at once, but the view picks them up together when the event loop next
  // runs. The rounds cover new rows, text and sizes, then changes with the same row count, then a
  // new default height.
  void followsTheGridOnceTheEventLoopRuns() {
    view_->SetRowCount(30);
    view_->Cells(2, 25) = TText::Static("late");
    view_->SetColWidth(2, 150);
    view_->SetRowHeight(4, 40);
    QCOMPARE(view_->model()->rowCount(), kRows);  // nothing before the loop runs
    QCoreApplication::processEvents();
    QCOMPARE(view_->model()->rowCount(), 30);
    QCOMPARE(view_->model()->index(25, 2).data().toString(), QString("late"));
    QCOMPARE(view_->columnWidth(2), 150);
    QCOMPARE(view_->rowHeight(4), 40);
    QCOMPARE(view_->rowHeight(5), vemblow::TStringGrid::kDefaultRowHeight);

    view_->Cells(1, 1) = TText::Static("changed");
    // Row 4 had its own height of 40; going back to the default must undo it in the view as well.
    view_->SetRowHeight(4, vemblow::TStringGrid::kDefaultRowHeight);
    view_->SetRowHeight(6, 50);
    QCoreApplication::processEvents();
    QCOMPARE(view_->model()->index(1, 1).data().toString(), QString("changed"));
    QCOMPARE(view_->rowHeight(4), vemblow::TStringGrid::kDefaultRowHeight);
    QCOMPARE(view_->rowHeight(6), 50);

    // A new default replaces heights set for single rows: row 6 goes from 50 to 30.
    view_->SetDefaultRowHeight(30);
    QCoreApplication::processEvents();
    QCOMPARE(view_->rowHeight(6), 30);
    QCOMPARE(view_->rowHeight(29), 30);
  }

  void hiddenViewFollowsWhenShown() {
    view_->hide();
    view_->SetRowCount(30);
    QCoreApplication::processEvents();
    // The event loop has run, but a hidden view leaves its model at the old size.
    QCOMPARE(view_->model()->rowCount(), kRows);
    view_->show();
    // No events are processed between show and this check, so showing the view must itself bring
    // the model up to date.
    QCOMPARE(view_->model()->rowCount(), 30);
    view_->SetRowCount(40);  // and it is told again
    QCoreApplication::processEvents();
    QCOMPARE(view_->model()->rowCount(), 40);
  }

  void shrinkingTheGridMovesTheCurrentCellIntoIt() {
    Click(3, 8);
    view_->SetRowCount(5);
    // Both changes are made before the event loop runs, so the view has to take them in one step.
    view_->SetColCount(3);
    QCoreApplication::processEvents();
    // Each coordinate is brought to the last one left: column 3 of three columns becomes 2, and
    // row 8 of five rows becomes 4.
    QCOMPARE(Current(), QPoint(2, 4));
    QCOMPARE(view_->currentIndex(), view_->model()->index(4, 2));
    QVERIFY(selected_.size() == 1);  // only the click raised it
  }

  void listingCutToItsTitleRowCanSelectIt() {
    view_->SetColCount(4);
    view_->SetRowCount(2);
    view_->SetFixedCols(0);
    QCoreApplication::processEvents();
    // With no fixed column, the first cell that can be selected moves from (1, 1) to (0, 1).
    QCOMPARE(Current(), QPoint(0, 1));
    Click(2, 1);
    view_->SetRowCount(1);
    // A single row cannot be fixed with nothing below it, so the fixed row is given up at once,
    // before the event loop runs.
    QCOMPARE(view_->FixedRows(), 0);
    QCoreApplication::processEvents();
    // The click had made (2, 1) current. Here the column is not kept: the current cell goes back
    // to the first cell of the grid.
    QCOMPARE(Current(), QPoint(0, 0));
    selected_.clear();
    // Row 0 was a title row that ignored clicks; now that it is no longer fixed, a click must
    // select in it and raise the event.
    Click(2, 0);
    QCOMPARE(selected_, QList{QPoint(2, 0)});
    QCOMPARE(Current(), QPoint(2, 0));
  }

  void decodesCellsWithTheCodePage() {
    vemblow::SetAnsiCodePage(vemblow::TCodePage::Gbk());
    // Eight bytes make four GBK characters: cb d1, cb f7, d2 fd and c7 e6.
    view_->Cells(1, 1) = TText::Static("\xcb\xd1\xcb\xf7\xd2\xfd\xc7\xe6");
    view_->Cells(2, 1) = TText::Static("bad \xff byte");
    QCoreApplication::processEvents();
    QCOMPARE(view_->model()->index(1, 1).data().toString(), QString::fromUtf8("搜索引擎"));
    // Row 1, column 2 of the model is the cell written as Cells(2, 1); the undefined byte is
    // replaced and the text around it kept.
    QCOMPARE(view_->model()->index(1, 2).data().toString(), QString::fromUtf8("bad \uFFFD byte"));
  }

  void showsAHugeCellCutAndKeepsItsBytes() {
    const std::size_t size = std::size_t{1} << 20;
    view_->Cells(1, 1) = TText::Copy(std::string(size, 'x'));
    QCoreApplication::processEvents();
    const QString shown = view_->model()->index(1, 1).data().toString();
    // Each 'x' is one byte and one character, so the length is exactly the byte limit plus the
    // ellipsis.
    QCOMPARE(shown.size(), qsizetype(vemblow::TCellText::kShownBytes + 1));
    QVERIFY(shown.endsWith(QChar(u'\u2026')));
    // The cut is for display only: the grid still holds the full 1 MiB.
    QCOMPARE(view_->CellView(1, 1).size(), size);
  }

  void tooltipShowsACutCellWhole_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("tip");  // empty: no tooltip
    const QByteArray address = "220.181.89.182 ";
    const QByteArray longPage = "/" + QByteArray(150, 'p');
    QString longTip = QString::fromLatin1(longPage);
    // The page has 151 characters, so the break falls behind the slash and 99 letters, leaving 51
    // for the second line.
    longTip.insert(100, u'\n');
    const QByteArray huge(1 << 20, 'h');
    QString hugeTip;
    // Nine lines of 100 letters and one of 99 with the ellipsis make 1000 characters, not counting
    // the line breaks.
    for (int line = 0; line < 10; ++line)
      hugeTip += QString(line < 9 ? 100 : 99, u'h') + (line < 9 ? u'\n' : u'\u2026');
    // clang-format off
    QTest::newRow("fits") << QByteArray("Sogou") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("cut address") << address << QString::fromLatin1(address);
    // The tip has to show the same text as the cell, including the symbol that stands for the tab.
    QTest::newRow("gbk decoded as drawn") << QByteArray("\xcb\xd1\xcb\xf7\xd2\xfd\xc7\xe6\xcb\xd1\xcb\xf7\xd2\xfd\xc7\xe6\t.") << QString::fromUtf8("搜索引擎搜索引擎\u2409.");
    QTest::newRow("long page in lines") << longPage << longTip;
    QTest::newRow("huge cell cut") << huge << hugeTip;
    // clang-format on
  }

  void tooltipShowsACutCellWhole() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, tip);
    // GBK is set for every row; the ASCII texts read the same in it.
    vemblow::SetAnsiCodePage(vemblow::TCodePage::Gbk());
    // Narrow enough to cut the address, yet wide enough for the short name, which must bring up no
    // tip.
    view_->SetColWidth(1, 64);
    view_->Cells(1, 2) = TText::Copy(bytes.toStdString());
    QCoreApplication::processEvents();
    QCOMPARE(TipAt(1, 2), tip);
  }

  void sizesColumnsAtTheTitleRow_data() {
    QTest::addColumn<int>("fixedRows");
    QTest::addColumn<int>("row");  // where the border is taken
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("width");  // column 1's width afterwards
    QTest::addColumn<bool>("selects");
    const int start = vemblow::TStringGrid::kDefaultColWidth;
    QTest::newRow("wider, fixed title row") << 1 << 0 << 40 << start + 40 << false;
    // The first row sizes columns even when it is not a fixed row.
    QTest::newRow("wider, title row that scrolls") << 0 << 0 << 40 << start + 40 << false;
    QTest::newRow("narrower") << 1 << 0 << -20 << start - 20 << false;
    // Pulled 200 pixels to the left, the column stops at 8 and so keeps a border that can be
    // gripped again.
    QTest::newRow("no narrower than a grip") << 0 << 0 << -200 << 8 << false;
    // Two rows down, the same drag starts on an ordinary cell: the width stays and the press
    // selects.
    QTest::newRow("below the title row it selects") << 1 << 2 << 40 << start << true;
  }

  void sizesColumnsAtTheTitleRow() {
    QFETCH(int, fixedRows);
    QFETCH(int, row);
    QFETCH(int, dx);
    QFETCH(int, width);
    QFETCH(bool, selects);
    view_->SetFixedRows(fixedRows);
    QCoreApplication::processEvents();
    // Changing the fixed rows can move the current cell, so the record is cleared and the cell
    // read only after the view has caught up.
    selected_.clear();
    const QPoint current = Current();
    const QPoint border = Border(1, row);
    // Starting over an ordinary cell shows the arrow first, so a split cursor seen next must come
    // from the border.
    Hover(CellCenter(2, 2));
    QCOMPARE(view_->viewport()->cursor().shape(), Qt::ArrowCursor);
    Hover(border);
    QCOMPARE(view_->viewport()->cursor().shape(), row == 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
    QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, border);
    QTest::mouseMove(view_->viewport(), border + QPoint(dx, 0));
    QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, border + QPoint(dx, 0));
    QCoreApplication::processEvents();
    QCOMPARE(view_->ColWidth(1), width);
    // The grid's width and the width Qt draws are separate values, and the drag must change both.
    QCOMPARE(view_->columnWidth(1), width);
    // The neighbours keep their widths: sizing a column takes no room from the next one.
    QCOMPARE(view_->ColWidth(0), vemblow::TStringGrid::kDefaultColWidth);
    QCOMPARE(view_->ColWidth(2), vemblow::TStringGrid::kDefaultColWidth);
    // A press on a border in the title row starts a drag, so it must not count as a selection.
    QCOMPARE(selected_.isEmpty(), !selects);
    if (!selects) QCOMPARE(Current(), current);
  }

  void doubleClickOnABorderFitsTheColumn_data() {
    QTest::addColumn<TAction>("action");
    QTest::addColumn<QByteArray>("widest");  // the widest text on screen in column 1
    QTest::addColumn<bool>("cutBefore");
    const QByteArray time("18/Sep/2013:12:55:01 +0800");
    QTest::newRow("wider") << TAction::DoubleClick << time << true;
    QTest::newRow("from the window system") << TAction::WindowDoubleClick << time << true;
    // The text fits beforehand, so this row shows that fitting also shrinks a column.
    QTest::newRow("narrower") << TAction::DoubleClick << QByteArray("ab") << false;
  }

  void doubleClickOnABorderFitsTheColumn() {
    QFETCH(TAction, action);
    QFETCH(QByteArray, widest);
    QFETCH(bool, cutBefore);
    view_->SetRowCount(500);
    view_->SetFixedRows(0);
    view_->Cells(1, 0) = TText::Static("a");
    view_->Cells(1, 3) = TText::Copy(widest.toStdString());
    // Far wider than the other texts, but in the last of 500 rows; if it were measured, the width
    // checks below would fail.
    view_->Cells(1, 499) = TText::Copy(std::string(300, 'w'));  // out of view
    QCoreApplication::processEvents();
    // A tip appears only for a cut cell, so it tells whether the text fitted before the double
    // click.
    QCOMPARE(!TipAt(1, 3).isEmpty(), cutBefore);
    selected_.clear();
    const QPoint current = Current();
    const QPoint border = Border(1, 0);
    if (action == TAction::DoubleClick) {
      QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, border);
    } else {
      const QPoint inWindow = view_->viewport()->mapTo(view_.get(), border);
      QTest::mouseDClick(view_->windowHandle(), Qt::LeftButton, {}, inWindow);
    }
    QCoreApplication::processEvents();
    // The room a cell leaves its text: the grid line and the item's text margins off its width.
    const int margins =
        2 * (view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_.get()) + 1);
    const qreal text = QFontMetricsF(view_->font()).horizontalAdvance(QString::fromLatin1(widest));
    QVERIFY(view_->ColWidth(1) - 1 - margins >= text);
    // Together with the check above, this asks for the smallest whole width that holds the text: a
    // text 150.4 pixels wide needs room for 151, and 152 would be too much.
    QVERIFY(view_->ColWidth(1) - 1 - margins < text + 1);
    QCOMPARE(view_->columnWidth(1), view_->ColWidth(1));
    QCOMPARE(TipAt(1, 3), QString());  // it shows whole now
    // Neither press of the double click may select the title cell under the border.
    QCOMPARE(selected_, QList<QPoint>());
    QCOMPARE(Current(), current);
  }

  void copiesTheSelectionAsTabSeparatedText() {
    view_->Cells(1, 1) = TText::Static("a");
    view_->Cells(2, 1) = TText::Static("b\tc");
    // The cell holds bytes, so the code page may be set afterwards: decoding happens when the text
    // is read.
    view_->Cells(1, 2) = TText::Static("\xc4\xe3");
    vemblow::SetAnsiCodePage(vemblow::TCodePage::Gbk());
    QCoreApplication::processEvents();
    // Stretches the selection from the current cell (1, 1) to two columns by two rows.
    Click(2, 2, Qt::ShiftModifier);
    QTest::keyClick(view_.get(), Qt::Key_C, Qt::ControlModifier);
    // Tabs part the columns and line feeds the rows. The tab inside the cell is copied as its
    // symbol, so it cannot pass for a column break, and the empty last cell still leaves its tab.
    QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8("a\tb\u2409c\n你\t"));
  }
};

QTEST_MAIN(TStringGridViewTest)
#include "StringGridViewTest.moc"
