// The main window on the offscreen platform: its layout, its grids at start, and its commands
// driven through real mouse, key, wheel and drop events and the real open dialog.

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>
#include <QTreeView>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#include "GridPoints.h"
#include "SelectEvents.h"
#include "platform/base/InOutError.h"
#include "platform/qt/Application.h"
#include "platform/qt/OpenDialog.h"
#include "window/Unit1.h"

using namespace vemblow;

namespace {

constexpr const char* kFirstLog =
    "1.2.3.4 - - [01/Mar/2023:00:00:01 +0800] \"GET /a HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n"
    "5.6.7.8 - - [01/Mar/2023:00:00:02 +0800] \"GET /b HTTP/1.1\" 200 5 \"-\" \"Mozilla/5.0\"\n"
    "9.9.9.9 - - [01/Mar/2023:00:00:03 +0800] \"GET /c HTTP/1.1\" 200 5 \"-\" \"Sogou web\"\n"
    "1.2.3.5 - - [01/Mar/2023:00:00:04 +0800] \"GET /d HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n"
    "4.4.4.4 - - [01/Mar/2023:00:00:05 +0800] \"GET /e HTTP/1.1\" 200 5 \"-\" \"msnbot/2.0b\"\n";
constexpr const char* kSecondLog =
    "7.7.7.7 - - [02/Mar/2023:09:00:00 +0800] \"GET /z HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n";

QString Text(const TStringGrid& grid, int col, std::int64_t row) {
  return QString::fromUtf8(grid.CellView(col, row));
}

/// Every cell of a grid with its shape, to compare a grid before and after a command.
QStringList Snapshot(const TStringGrid& grid) {
  QStringList cells{QString::number(grid.ColCount()), QString::number(grid.RowCount()),
                    QString::number(grid.FixedCols()), QString::number(grid.FixedRows())};
  for (std::int64_t row = 0; row < grid.RowCount(); ++row)
    for (int col = 0; col < grid.ColCount(); ++col) cells << Text(grid, col, row);
  return cells;
}

/// The listing's crawler and page columns from row 1 on.
QStringList Listed(const TStringGrid& listing) {
  QStringList rows;
  for (std::int64_t row = 1; row < listing.RowCount(); ++row)
    rows << Text(listing, 0, row) + u' ' + Text(listing, 3, row);
  return rows;
}

/// A double click as the window system delivers it: press, release, press, double click, release.
void DoubleClick(QWidget* widget, QPoint at) {
  QWidget* window = widget->window();
  QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
}

/// A log with `googlebot` Googlebot visits of long pages, then one msnbot visit.
std::string LongLog(int googlebot) {
  std::string log;
  for (int i = 0; i < googlebot; ++i)
    log += "1.2.3.4 - - [01/Mar/2023:00:00:01 +0800] \"GET /" + std::string(200, 'p') +
           std::to_string(i) + " HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n";
  return log + kFirstLog;
}

/// The names a file dialog lists, and can open, in its current folder.
QStringList ListedNames(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return {};
  QStringList names;
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row) {
    const QModelIndex index = view->model()->index(row, 0, root);
    if (index.flags() & Qt::ItemIsEnabled) names << index.data().toString();
  }
  names.sort();
  return names;
}

/// The titles of a file dialog's columns that do not show their title or a listed cell whole,
/// or that lie outside the list's view.
QStringList CutColumns(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return {QStringLiteral("no list")};
  QHeaderView* header = view->header();
  const QModelIndex root = view->rootIndex();
  // An item view draws a cell's text inside a margin of the focus frame's width plus one pixel.
  const int margins =
      2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
  QStringList cut;
  for (int col = 0; col < header->count(); ++col) {
    const QString title = header->model()->headerData(col, Qt::Horizontal).toString();
    int needed = header->fontMetrics().horizontalAdvance(title);
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
      const QString text = view->model()->index(row, col, root).data().toString();
      const int icon = col == 0 ? view->iconSize().width() + 4 : 0;
      needed = std::max(needed, view->fontMetrics().horizontalAdvance(text) + icon);
    }
    const int left = header->sectionViewportPosition(col);
    const int width = header->sectionSize(col);
    if (left < 0 || left + width > view->viewport()->width() || width < needed + margins)
      cut << title;
  }
  return cut;
}

/// The contrast of two colours as WCAG reckons it, from 1 (alike) to 21 (black on white).
double Contrast(QColor a, QColor b) {
  const auto luminance = [](QColor c) {
    const auto linear = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The tooltip that resting the pointer on a cell shows, or an empty text.
QString TipAt(TStringGridView& grid, int col, int row) {
  QToolTip::hideText();
  if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return QStringLiteral("stays");
  const QPoint at = CellCenter(grid, col, row);
  QHelpEvent event(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid.viewport(), &event);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

/// The strongest contrast of a cell's drawn pixels (its text) against the cell's fill.
double TextContrast(TStringGridView& grid, int col, int row) {
  const QRect cell = grid.visualRect(grid.model()->index(row, col));
  const QImage image = grid.viewport()->grab().toImage();
  const QColor fill = image.pixelColor(cell.right() - 3, cell.top() + 3);
  double best = 1;
  for (int y = cell.top() + 2; y < cell.bottom() - 2; ++y)
    for (int x = cell.left() + 2; x < cell.right() - 2; ++x)
      best = std::max(best, Contrast(image.pixelColor(x, y), fill));
  return best;
}

/// The one file of Qt's own translations for Chinese (China), or an empty path.
QString QtChineseTranslations() {
  const QString path =
      QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
  return QFile::exists(path) ? path : QString();
}

}  // namespace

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
  void dialogOffersAllFiles();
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
  void focusIsSeenOnTheGrids();
  void gridsOfAnEarlierImportAreMuted();
  void focusIsSeenOnTheButtonAndTheNotice();
  void longImportShowsProgress();
  void noSecondImportWhileOneRuns();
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
  QStringList ChooseFromMenu(TStringGridView& grid, int col, int row, const QString& entry);

  std::unique_ptr<TForm1> form_;
  QTemporaryDir dir_;
  QStringList reports_;
  QStringList opened_;
  QStringList dialogSettings_;  // the name filters, DontUseNativeDialog, the default suffix
  int selectEvents_ = 0;
};

void TWindowTest::initTestCase() {
  QVERIFY(dir_.isValid());
  QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "OpenUrl");
}

void TWindowTest::cleanupTestCase() {
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void TWindowTest::init() {
  reports_.clear();
  opened_.clear();
  Application.SetErrorReporter(
      [this](const QString& caption, const QString& text) { reports_ << caption + u'|' + text; });
  form_ = std::make_unique<TForm1>();
  form_->show();
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TWindowTest::cleanup() {
  form_.reset();
  Application.SetErrorReporter({});
}

QString TWindowTest::WriteLog(const char* name, const char* text) {
  const QString path = dir_.filePath(QString::fromLatin1(name));
  std::ofstream(path.toStdString(), std::ios::binary) << text;
  return path;
}

void TWindowTest::OnDialog(std::function<void(QFileDialog&)> act) {
  // Whatever happens, the dialog is closed, so that a failure cannot leave the test waiting.
  QTimer::singleShot(0, this, [this, act] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return OnDialog(act);  // not shown yet
    act(*dialog);
    if (dialog->isVisible()) dialog->reject();
  });
}

void TWindowTest::AnswerDialog(const QString& path) {
  OnDialog([this, path](QFileDialog& dialog) {
    dialogSettings_ = QStringList{dialog.nameFilters()}
                      << QString::number(dialog.testOption(QFileDialog::DontUseNativeDialog))
                      << dialog.defaultSuffix();
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (path.isEmpty() || !name) return;
    // Typed into the name box and confirmed with Enter, as a user would.
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
  });
}

void TWindowTest::ImportWithDialog(const QString& path) {
  AnswerDialog(path);
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  // The offscreen platform does not hand activation back once a dialog closes.
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TWindowTest::WatchSelectEvents() {
  CountSelectEvents(*form_, selectEvents_);
}

void TWindowTest::Key(int key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(form_->windowHandle(), static_cast<Qt::Key>(key), modifiers);
}

QStringList TWindowTest::ChooseFromMenu(TStringGridView& grid, int col, int row,
                                        const QString& entry) {
  QStringList entries;
  std::function<void()> choose = [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return QTimer::singleShot(10, this, choose);  // not shown yet
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      entries << action->text();
      if (action->text() == entry) chosen = action;
    }
    if (chosen)
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    else
      menu->close();
  };
  QTimer::singleShot(0, this, choose);
  const QPoint at = grid.viewport()->mapTo(form_.get(), CellCenter(grid, col, row));
  QTest::mouseClick(form_->windowHandle(), Qt::RightButton, {}, at);
  return entries;
}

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

void TWindowTest::importThroughDialog() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  QCOMPARE(dialogSettings_, (QStringList{"log files (*.log)", "all files (*)", "1", ""}));
  const QStringList counts{Text(*form_->StringGrid2, 1, 1), Text(*form_->StringGrid2, 1, 2),
                           Text(*form_->StringGrid2, 1, 3), Text(*form_->StringGrid2, 1, 6)};
  QCOMPARE(counts, (QStringList{"0", "2", "1", "1"}));
  QCOMPARE(Text(*form_->StringGrid2, 0, 2), QStringLiteral("Googlebot"));
  QCOMPARE(form_->StringGrid1->RowCount(), 4);
  QCOMPARE(Text(*form_->StringGrid1, 2, 0), QStringLiteral("1.2.3.4 "));
  QCOMPARE(form_->StringGrid3->RowCount(), 2);  // the listing waits for a selection
  QVERIFY(reports_.isEmpty());
}

void TWindowTest::cancelledDialogChangesNothing() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  QTest::mouseClick(form_->StringGrid2->viewport(), Qt::LeftButton, {},
                    CellCenter(*form_->StringGrid2, 1, 2));
  const QList<QStringList> before{Snapshot(*form_->StringGrid1), Snapshot(*form_->StringGrid2),
                                  Snapshot(*form_->StringGrid3)};
  ImportWithDialog(QString());
  const QList<QStringList> after{Snapshot(*form_->StringGrid1), Snapshot(*form_->StringGrid2),
                                 Snapshot(*form_->StringGrid3)};
  QCOMPARE(after, before);
  QVERIFY(reports_.isEmpty());
}

void TWindowTest::missingFileIsReported_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("report");
  QTest::addRow("missing file") << "typed.log"
                                << "File not found.";
  QTest::addRow("missing folder") << "no such folder/typed.log"
                                  << "Invalid filename.";
}

void TWindowTest::missingFileIsReported() {
  QFETCH(QString, typed);
  QFETCH(QString, report);
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  const QStringList summary = Snapshot(*form_->StringGrid2);
  ImportWithDialog(dir_.filePath(typed));
  QCOMPARE(reports_, QStringList{Application.Title() + u'|' + report});
  QCOMPARE(Snapshot(*form_->StringGrid2), summary);
  QCOMPARE(Snapshot(*form_->StringGrid1), (QStringList{"4", "1", "0", "0", "", "", "", ""}));
}

void TWindowTest::droppedFileIsImported() {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(WriteLog("dropped.log", kFirstLog))});
  const QPoint at(400, 300);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(form_.get(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(form_.get(), &drop);
  QCOMPARE(Text(*form_->StringGrid2, 1, 2), QStringLiteral("2"));
}

void TWindowTest::severalFilesChosenInTheDialog() {
  QDir folder(dir_.filePath(QStringLiteral("week")));
  QVERIFY(folder.mkpath(QStringLiteral(".")));
  std::ofstream(folder.filePath(QStringLiteral("access.log")).toStdString()) << kSecondLog;
  std::ofstream(folder.filePath(QStringLiteral("access.log.1")).toStdString()) << kFirstLog;
  std::ofstream(folder.filePath(QStringLiteral("other.log")).toStdString()) << LongLog(3);
  OnDialog([&](QFileDialog& dialog) {
    dialog.setDirectory(folder.path());
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    QTRY_COMPARE(ListedNames(dialog).size(), 2);  // access.log, other.log
    QTest::keyClick(types, Qt::Key_Down);         // all files
    QTRY_COMPARE(ListedNames(dialog).size(), 3);
    QAbstractItemView* list = nullptr;  // the list or the detailed list, whichever shows
    for (const char* name : {"listView", "treeView"})
      if (auto* view = dialog.findChild<QAbstractItemView*>(QString::fromLatin1(name));
          view && view->isVisible())
        list = view;
    QVERIFY(list);
    const auto click = [&](const QString& name, Qt::KeyboardModifiers keys) {
      const QModelIndexList found =
          list->model()->match(list->model()->index(0, 0, list->rootIndex()), Qt::DisplayRole, name,
                               1, Qt::MatchExactly);
      QVERIFY(!found.isEmpty());
      QTest::mouseClick(list->viewport(), Qt::LeftButton, keys,
                        list->visualRect(found.first()).center());
    };
    click(QStringLiteral("access.log"), {});
    click(QStringLiteral("access.log.1"), Qt::ControlModifier);
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
  });
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  QVERIFY(reports_.isEmpty());
  // Oldest first: access.log.1's rows, then access.log's.
  QCOMPARE(Text(*form_->StringGrid1, 1, 0), QStringLiteral("01/Mar/2023:00:00:01 +0800"));
  QCOMPARE(form_->StringGrid1->RowCount(), 5);
  QCOMPARE(Text(*form_->StringGrid1, 1, 4), QStringLiteral("02/Mar/2023:09:00:00 +0800"));
  QCOMPARE(Text(*form_->StringGrid2, 1, 2), QStringLiteral("3"));
  const QString tip = form_->LogSetTip();
  QVERIFY2(tip.indexOf(QStringLiteral("access.log.1  01/Mar/2023:00:00:01 +0800\naccess.log  "
                                      "02/Mar/2023:09:00:00 +0800")) > 0,
           qPrintable(tip));
  QVERIFY2(tip.endsWith(QStringLiteral("01/Mar/2023:00:00:01 +0800 – 02/Mar/2023:09:00:00 +0800")),
           qPrintable(tip));
  // The tooltip of the summary's title row names them; its sizes and texts stay.
  QWidget* viewport = form_->StringGrid2->viewport();
  const QPoint title = CellCenter(*form_->StringGrid2, 0, 0);
  QHelpEvent help(QEvent::ToolTip, title, viewport->mapToGlobal(title));
  QApplication::sendEvent(viewport, &help);
  QTRY_COMPARE(QToolTip::text(), tip);
  QToolTip::hideText();
  // One file chosen afterwards is one file's import: no tooltip of a set.
  ImportWithDialog(folder.filePath(QStringLiteral("access.log")));
  QCOMPARE(form_->LogSetTip(), QString());
  QCOMPARE(form_->StringGrid1->RowCount(), 1);
}

void TWindowTest::severalFilesDropped() {
  const QString first = WriteLog("first.log", kFirstLog);
  const QString second = WriteLog("second.log", kSecondLog);
  const auto drop = [&](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(400, 300);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(form_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(form_.get(), &dropped);
  };
  drop({QUrl::fromLocalFile(second), QUrl::fromLocalFile(first)});
  QCOMPARE(Text(*form_->StringGrid2, 1, 2), QStringLiteral("3"));
  QCOMPARE(Text(*form_->StringGrid1, 3, 0), QStringLiteral("/a HTTP/1.1"));
  QVERIFY(!form_->LogSetTip().isEmpty());
  // A file of the set that cannot be opened is named in the report; nothing is read.
  const QStringList summary = Snapshot(*form_->StringGrid2);
  drop(
      {QUrl::fromLocalFile(first), QUrl::fromLocalFile(dir_.filePath(QStringLiteral("gone.log")))});
  QCOMPARE(reports_,
           QStringList{Application.Title() + QStringLiteral("|gone.log: File not found.")});
  QCOMPARE(Snapshot(*form_->StringGrid2), summary);
  QCOMPARE(Snapshot(*form_->StringGrid1), (QStringList{"4", "1", "0", "0", "", "", "", ""}));
  QCOMPARE(form_->LogSetTip(), QString());
}

void TWindowTest::dropsAnywhere_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<int>("files");  // dropped local files; 0 drops text
  QTest::addColumn<bool>("imported");
  for (const char* target : {"Memo1", "Button1", "Label1", "Panel3", "StringGrid2", "StringGrid3"})
    QTest::addRow("a file on %s", target) << target << 1 << true;
  for (const char* target : {"Memo1", "StringGrid3"}) {
    QTest::addRow("text on %s", target) << target << 0 << false;
    QTest::addRow("two files on %s", target) << target << 2 << true;
  }
}

void TWindowTest::dropsAnywhere() {
  QFETCH(QString, target);
  QFETCH(int, files);
  QFETCH(bool, imported);
  QWidget* widget = form_->findChild<QWidget*>(target);
  QVERIFY(widget);
  const QString memo = form_->Memo1->toPlainText();
  QMimeData data;
  if (files == 0) data.setText(QStringLiteral("dropped words"));
  QList<QUrl> urls;
  for (int i = 0; i < files; ++i)
    urls << QUrl::fromLocalFile(WriteLog(i == 0 ? "dropped.log" : "other.log", kFirstLog));
  if (files > 0) data.setUrls(urls);
  // Through the window, which hands the drag to the widget under the pointer that takes drops.
  QWindow* window = form_->windowHandle();
  const QPoint at = widget->mapTo(form_.get(), widget->rect().center());
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(window, &enter);
  if (enter.isAccepted()) {
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &drop);
  } else {
    QDragLeaveEvent leave;
    QApplication::sendEvent(window, &leave);
  }
  QCOMPARE(enter.isAccepted(), imported);
  // Two files hold the first log's two Googlebot visits each.
  QCOMPARE(Text(*form_->StringGrid2, 1, 2), imported ? QString::number(2 * files) : QString());
  QCOMPARE(form_->Memo1->toPlainText(), memo);
}

void TWindowTest::tabRunsThroughTheControls() {
  const QString memo = form_->Memo1->toPlainText();
  QCOMPARE(QApplication::focusWidget(), form_->Button1);
  const QList<QWidget*> forward{form_->Memo1, form_->StringGrid2, form_->StringGrid3,
                                form_->Button1, form_->Memo1};
  for (QWidget* next : forward) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
  }
  const QList<QWidget*> back{form_->Button1, form_->StringGrid3, form_->StringGrid2, form_->Memo1};
  for (QWidget* next : back) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), next);
  }
  QCOMPARE(form_->Memo1->toPlainText(), memo);
}

void TWindowTest::newListingStartsAtTheTopLeft_data() {
  QTest::addColumn<int>("next");  // the summary row selected after scrolling Googlebot's listing
  QTest::addRow("fewer rows") << 3;
  QTest::addRow("the same listing again") << 2;
  QTest::addRow("no rows") << 1;
}

void TWindowTest::newListingStartsAtTheTopLeft() {
  QFETCH(int, next);
  const std::string log = LongLog(40);
  ImportWithDialog(WriteLog("long.log", log.c_str()));
  TStringGridView& summary = *form_->StringGrid2;
  TStringGridView& listing = *form_->StringGrid3;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  QTest::mouseClick(listing.viewport(), Qt::LeftButton, {}, CellCenter(listing, 1, 3));
  QTest::keyClick(&listing, Qt::Key_End, Qt::ControlModifier);
  QVERIFY(listing.verticalScrollBar()->value() > 0);
  QVERIFY(listing.horizontalScrollBar()->value() > 0);

  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, next));
  QCoreApplication::processEvents();
  QCOMPARE(listing.verticalScrollBar()->value(), 0);
  QCOMPARE(listing.horizontalScrollBar()->value(), 0);
  QCOMPARE(listing.visualRect(listing.model()->index(0, 0)).topLeft(), QPoint(0, 0));
  QCOMPARE(QPoint(listing.Col(), int(listing.Row())), QPoint(0, 0));
  QCOMPARE(listing.currentIndex(), listing.model()->index(0, 0));
}

void TWindowTest::cellsCanBeReadWhole() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  TStringGridView& summary = *form_->StringGrid2;
  TStringGridView& listing = *form_->StringGrid3;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  const QString time = QStringLiteral("01/Mar/2023:00:00:01 +0800");
  QVERIFY(listing.fontMetrics().horizontalAdvance(time) > listing.ColWidth(1));
  QCOMPARE(TipAt(listing, 1, 1), time);
  QCOMPARE(TipAt(summary, 0, 2), QString());  // "Googlebot" fits the summary

  // The listing's title row scrolls, the summary's is fixed: both take a border drag.
  const auto border = [](TStringGridView& grid, int col) {
    return QPoint(grid.columnViewportPosition(col) + grid.columnWidth(col) - 1,
                  CellCenter(grid, col, 0).y());
  };
  QTest::mouseDClick(listing.viewport(), Qt::LeftButton, {}, border(listing, 1));
  QCoreApplication::processEvents();
  QCOMPARE(TipAt(listing, 1, 1), QString());
  const QPoint from = border(summary, 0);
  QTest::mousePress(summary.viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(summary.viewport(), from + QPoint(30, 0));
  QTest::mouseRelease(summary.viewport(), Qt::LeftButton, {}, from + QPoint(30, 0));
  QCOMPARE(summary.ColWidth(0), 130);
  QCOMPARE(Listed(listing), (QStringList{"Googlebot /a HTTP/1.1", "Googlebot /d HTTP/1.1"}));
}

void TWindowTest::dialogOffersAllFiles() {
  QDir(dir_.path()).mkpath(QStringLiteral("rotated"));
  const QString folder = dir_.filePath(QStringLiteral("rotated"));
  for (const char* name : {"access.log", "access.log.1", "access_log", "access.log.2.gz"})
    std::ofstream((folder + u'/' + QString::fromLatin1(name)).toStdString()) << kSecondLog;
  QStringList chosen;
  QStringList logFiles;
  QStringList allFiles;
  OnDialog([&](QFileDialog& dialog) {
    dialog.setDirectory(folder);
    chosen << dialog.selectedNameFilter();
    QTRY_COMPARE(ListedNames(dialog), QStringList{"access.log"});
    logFiles = ListedNames(dialog);
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    QTest::keyClick(types, Qt::Key_Down);  // the next choice, as a user picks it
    QTRY_COMPARE(ListedNames(dialog).size(), 4);
    allFiles = ListedNames(dialog);
  });
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QCOMPARE(chosen, QStringList{"log files (*.log)"});
  QCOMPARE(logFiles, QStringList{"access.log"});
  QCOMPARE(allFiles, (QStringList{"access.log", "access.log.1", "access.log.2.gz", "access_log"}));
}

void TWindowTest::dialogShowsItsColumns() {
  WriteLog("first.log", kFirstLog);
  QStringList cut;
  int columns = 0;
  OnDialog([&](QFileDialog& dialog) {
    dialog.setDirectory(dir_.path());
    QTRY_VERIFY(ListedNames(dialog).contains(QStringLiteral("first.log")));
    QTRY_COMPARE(CutColumns(dialog), QStringList());
    cut = CutColumns(dialog);
    columns = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))->header()->count();
  });
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QCOMPARE(columns, 4);
  QCOMPARE(cut, QStringList());
}

void TWindowTest::dialogFitsEachFolder() {
  // Beside the tests rather than in the busy temporary folder, whose changes the dialog reads too.
  const QTemporaryDir quiet(QDir::currentPath() + QStringLiteral("/dialog-XXXXXX"));
  QVERIFY(quiet.isValid());
  std::ofstream(LogFileName(quiet.filePath(QStringLiteral("a.log")))) << kFirstLog;
  QDir(quiet.path()).mkpath(QStringLiteral("other"));
  const QString other = quiet.filePath(QStringLiteral("other"));
  const QString longName =
      QString::fromUtf8("应用程序日志_") + QStringLiteral("access_log_of_www.example.net.log");
  std::ofstream(LogFileName(other + u'/' + longName)) << std::string(123456789 / 100, 'x');
  QStringList cut{QStringLiteral("not reached")};
  OnDialog([&](QFileDialog& dialog) {
    dialog.setDirectory(quiet.path());
    QTRY_VERIFY(ListedNames(dialog).contains(QStringLiteral("a.log")));
    QTRY_COMPARE(CutColumns(dialog), QStringList());
    // Typed into the name box, as a user goes to another folder: the completer reads it first.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    QSignalSpy loaded(dialog.findChild<QFileSystemModel*>(), &QFileSystemModel::directoryLoaded);
    QTest::keyClicks(name, other + u'/');
    QTRY_VERIFY(std::any_of(loaded.begin(), loaded.end(),
                            [&](const QList<QVariant>& args) { return args[0] == other; }));
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(ListedNames(dialog), QStringList{longName});
    // At once: the folder is read already, and nothing else may happen to widen the columns.
    QTRY_COMPARE_WITH_TIMEOUT(CutColumns(dialog), QStringList(), 300);
    cut = CutColumns(dialog);
  });
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QCOMPARE(cut, QStringList());
}

void TWindowTest::qtTextsAreTranslated() {
  const QString file = QtChineseTranslations();
  if (file.isEmpty()) QSKIP("Qt's translations for zh_CN are not installed");
  QVERIFY(InstallQtTranslations(QLocale(QLocale::Chinese, QLocale::China)));
  QStringList dialogTexts;
  OnDialog([&](QFileDialog& dialog) {
    for (const char* name : {"lookInLabel", "fileNameLabel"})
      if (auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name)))
        dialogTexts << label->text();
  });
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QString okText;
  Application.SetErrorReporter({});
  QTimer::singleShot(0, this, [&okText] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    okText = box->button(QMessageBox::Ok)->text();
    box->button(QMessageBox::Ok)->click();
  });
  Application.ShowException("File not found");
  InstallQtTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
  QCOMPARE(dialogTexts,
           (QStringList{QString::fromUtf8("查找范围："), QString::fromUtf8("文件名称(&N)：")}));
  QCOMPARE(okText.remove(u'&'), QString::fromUtf8("确定"));
}

void TWindowTest::selectionByClick() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  WatchSelectEvents();
  TStringGridView& summary = *form_->StringGrid2;
  const QStringList googlebot{"Googlebot /a HTTP/1.1", "Googlebot /d HTTP/1.1"};

  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  QCOMPARE(Listed(*form_->StringGrid3), googlebot);
  QCOMPARE(Text(*form_->StringGrid3, 3, 0), QString::fromUtf8("访问页面"));
  QCOMPARE(form_->StringGrid3->FixedRows(), 0);

  // A second click on the current cell rebuilds the listing.
  form_->StringGrid3->Cells(3, 1) = TText::Static("stale");
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  QCOMPARE(Listed(*form_->StringGrid3), googlebot);
  QCOMPARE(selectEvents_, 2);

  DoubleClick(summary.viewport(), CellCenter(summary, 1, 6));
  QCOMPARE(Listed(*form_->StringGrid3), QStringList{"Sogou /c HTTP/1.1"});
  QCOMPARE(selectEvents_, 3);

  // Fixed cells: the crawler column and the title row.
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 0, 2));
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 0));
  QCOMPARE(selectEvents_, 3);
  QCOMPARE(Listed(*form_->StringGrid3), QStringList{"Sogou /c HTTP/1.1"});
}

void TWindowTest::selectionBeforeImport() {
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 1));
  QCOMPARE(
      Snapshot(*form_->StringGrid3),
      (QStringList{"4", "2", "0", "0", QString::fromUtf8("搜索引擎"), QString::fromUtf8("访问时间"),
                   QString::fromUtf8("来自"), QString::fromUtf8("访问页面"), "", "", "", ""}));
}

void TWindowTest::selectionByKeyboardAndWheel() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  QVERIFY(summary.hasFocus());

  QTest::keyClick(&summary, Qt::Key_Down);
  QCOMPARE(Listed(*form_->StringGrid3), QStringList{"msnbot /e HTTP/1.1"});
  QTest::keyClick(&summary, Qt::Key_Up);
  QCOMPARE(Listed(*form_->StringGrid3),
           (QStringList{"Googlebot /a HTTP/1.1", "Googlebot /d HTTP/1.1"}));

  const QPoint at = CellCenter(summary, 1, 2);
  const QPoint global = summary.viewport()->mapToGlobal(at);
  QWheelEvent down(at, global, {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(summary.viewport(), &down);
  QCOMPARE(Listed(*form_->StringGrid3), QStringList{"msnbot /e HTTP/1.1"});
  QWheelEvent up(at, global, {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(summary.viewport(), &up);
  QCOMPARE(Listed(*form_->StringGrid3),
           (QStringList{"Googlebot /a HTTP/1.1", "Googlebot /d HTTP/1.1"}));
}

void TWindowTest::keysRunCommands_data() {
  QTest::addColumn<QString>("focus");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("does");
  for (const char* focus : {"Button1", "Memo1", "StringGrid2", "StringGrid3"}) {
    QTest::addRow("Ctrl+O in %s", focus)
        << focus << int(Qt::Key_O) << int(Qt::ControlModifier) << "import";
    QTest::addRow("F1 in %s", focus) << focus << int(Qt::Key_F1) << 0 << "help";
    QTest::addRow("Ctrl+Q in %s", focus)
        << focus << int(Qt::Key_Q) << int(Qt::ControlModifier) << "close";
  }
}

void TWindowTest::keysRunCommands() {
  QFETCH(QString, focus);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, does);
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  const QString memo = form_->Memo1->toPlainText();
  form_->findChild<QWidget*>(focus)->setFocus();
  QStringList done;
  if (does == u"import") AnswerDialog(WriteLog("second.log", kSecondLog));
  Key(key, Qt::KeyboardModifiers(modifiers));
  if (Text(*form_->StringGrid2, 1, 2) == u"1") done << QStringLiteral("import");
  if (!opened_.isEmpty()) done << QStringLiteral("help");
  if (!form_->isVisible()) done << QStringLiteral("close");
  QCOMPARE(done, QStringList{does});
  QCOMPARE(opened_, QStringList(opened_.size(), QString::fromStdString(HelpPageAddress())));
  QCOMPARE(form_->Memo1->toPlainText(), memo);
  QVERIFY(reports_.isEmpty());
}

void TWindowTest::selectAllThenCopy() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  TStringGridView& summary = *form_->StringGrid2;
  TStringGridView& listing = *form_->StringGrid3;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  WatchSelectEvents();
  const QStringList listed = Listed(listing);
  QClipboard& clipboard = *QApplication::clipboard();

  // The summary's counts, without a selection event: the listing stays Googlebot's.
  summary.setFocus();
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(clipboard.text(), QStringLiteral("0\n2\n1\n0\n0\n1"));
  QCOMPARE(selectEvents_, 0);
  QCOMPARE(Listed(listing), listed);
  QCOMPARE(summary.Row(), 2);

  // The whole listing, its title row too.
  listing.setFocus();
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  QStringList rows;
  for (int row = 0; row < listing.RowCount(); ++row) {
    QStringList cells;
    for (int col = 0; col < listing.ColCount(); ++col) cells << Text(listing, col, row);
    rows << cells.join(u'\t');
  }
  QCOMPARE(clipboard.text(), rows.join(u'\n'));
  QCOMPARE(rows.size(), 3);
  // A move of the current cell ends it.
  Key(Qt::Key_Down);
  Key(Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(clipboard.text(), QStringLiteral("Googlebot"));

  // The memo keeps its own Ctrl+A.
  form_->Memo1->setFocus();
  Key(Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(form_->Memo1->textCursor().selectedText().size(), form_->Memo1->toPlainText().size());
}

void TWindowTest::gridMenus_data() {
  QTest::addColumn<QString>("grid");
  QTest::addColumn<QString>("copied");
  QTest::addRow("summary") << "StringGrid2"
                           << "0\n2\n1\n0\n0\n1";
  QTest::addRow("listing") << "StringGrid3"
                           << QString::fromUtf8("搜索引擎\t访问时间\t来自\t访问页面\n") +
                                  "Googlebot\t01/Mar/2023:00:00:01 +0800\t1.2.3.4 \t/a HTTP/1.1\n"
                                  "Googlebot\t01/Mar/2023:00:00:04 +0800\t1.2.3.5 \t/d HTTP/1.1";
}

void TWindowTest::gridMenus() {
  QFETCH(QString, grid);
  QFETCH(QString, copied);
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  WatchSelectEvents();
  TStringGridView& view = *form_->findChild<TStringGridView*>(grid);
  QApplication::clipboard()->clear();
  const QStringList entries = ChooseFromMenu(view, 1, 1, QString::fromUtf8("全选"));
  QCOMPARE(entries.mid(entries.size() - 2),
           (QStringList{QString::fromUtf8("复制"), QString::fromUtf8("全选")}));
  ChooseFromMenu(view, 1, 1, QString::fromUtf8("复制"));
  QCOMPARE(QApplication::clipboard()->text(), copied);
  QCOMPARE(selectEvents_, 0);
  QCOMPARE(Listed(*form_->StringGrid3),
           (QStringList{"Googlebot /a HTTP/1.1", "Googlebot /d HTTP/1.1"}));
}

void TWindowTest::focusIsSeenOnTheGrids() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  QVERIFY(summary.hasFocus());
  const QRect cell = summary.visualRect(summary.model()->index(2, 1));
  const QPoint fill(cell.right() - 8, cell.center().y());  // clear of the text "2"
  const QPoint edge(cell.left(), cell.center().y());
  const QImage focused = summary.viewport()->grab().toImage();
  QTest::keyClick(form_->windowHandle(), Qt::Key_Tab);
  QVERIFY(form_->StringGrid3->hasFocus());
  const QImage unfocused = summary.viewport()->grab().toImage();
  // The focused grid frames its current cell; the other draws its selection apart, unframed.
  QVERIFY2(Contrast(focused.pixelColor(edge), focused.pixelColor(fill)) >= 3,
           qPrintable(focused.pixelColor(edge).name() + u' ' + focused.pixelColor(fill).name()));
  QVERIFY2(Contrast(focused.pixelColor(fill), unfocused.pixelColor(fill)) >= 1.5,
           qPrintable(focused.pixelColor(fill).name() + u' ' + unfocused.pixelColor(fill).name()));
  QVERIFY(Contrast(unfocused.pixelColor(edge), unfocused.pixelColor(fill)) < 1.2);
  QVERIFY(unfocused.pixelColor(fill) != form_->StringGrid2->palette().color(QPalette::Base));
}

void TWindowTest::gridsOfAnEarlierImportAreMuted() {
  TStringGridView& summary = *form_->StringGrid2;
  TStringGridView& listing = *form_->StringGrid3;
  const QString first = WriteLog("first.log", kFirstLog);
  const QString second = WriteLog("second.log", kSecondLog);
  const QString missing = dir_.filePath(QStringLiteral("missing.log"));
  const auto select = [&] {
    QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  };
  const QString listingTip = QString::fromUtf8(
      "这些访问来自之前导入的 %1。在左侧表格中选择一个搜索引擎，即可列出本次导入的访问。");
  const QString summaryTip = QString::fromUtf8("导入 %1 没有完成，这些次数仍是之前导入的 %2 的。");
  struct TStep {
    const char* did;
    std::function<void()> act;
    QString summaryTip;  // empty where the grid is drawn as usual
    QString listingTip;
  };
  const QList<TStep> steps = {
      {"a first import", [&] { ImportWithDialog(first); }, {}, {}},
      {"a selection", select, {}, {}},
      {"a second import", [&] { ImportWithDialog(second); }, {}, listingTip.arg("first.log")},
      {"the next selection", select, {}, {}},
      {"a failed import", [&] { ImportWithDialog(missing); },
       summaryTip.arg("missing.log", "second.log"), listingTip.arg("second.log")},
      {"a selection of the rows it read", select, summaryTip.arg("missing.log", "second.log"), {}},
      {"an import that counts",
       [&] { ImportWithDialog(first); },
       {},
       listingTip.arg("missing.log")},
  };
  for (const TStep& step : steps) {
    const QList<QStringList> before{Snapshot(summary), Snapshot(listing)};
    step.act();
    QCoreApplication::processEvents();
    if (std::string_view(step.did).find("import") != std::string_view::npos) {
      QCOMPARE(Snapshot(listing), before[1]);  // an import leaves the listing's cells as they were
    }
    // The tip on a count, on a crawler's name (fixed) and on a listed page.
    QCOMPARE(TipAt(summary, 1, 3), step.summaryTip);
    QCOMPARE(TipAt(summary, 0, 3), step.summaryTip);
    QCOMPARE(TipAt(listing, 3, 1), step.listingTip);
    // Muted text reads, but fainter than the usual black on white.
    for (const auto& [grid, tip] :
         {std::pair{&summary, step.summaryTip}, std::pair{&listing, step.listingTip}}) {
      if (grid->CellView(1, 1).empty()) continue;  // the listing before a selection
      const double contrast = TextContrast(*grid, 1, 1);
      QVERIFY2(tip.isEmpty() ? contrast > 8 : contrast > 2.5 && contrast < 6,
               qPrintable(QString::fromUtf8(step.did) + u' ' + QString::number(contrast)));
    }
  }
}

void TWindowTest::focusIsSeenOnTheButtonAndTheNotice() {
  QWidget& panel = *form_->Panel3;
  const QColor blue = panel.grab().toImage().pixelColor(5, 5);
  // From the listing on with Tab, as the style draws the frame after a key moved the focus.
  form_->StringGrid3->setFocus();
  QTest::keyClick(form_->windowHandle(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), form_->Button1);
  const QImage focused = panel.grab().toImage();
  QTest::keyClick(form_->windowHandle(), Qt::Key_Tab);
  const QImage unfocused = panel.grab().toImage();
  const QRect around = form_->Button1->geometry().adjusted(-2, -2, 2, 2);
  double best = 0;
  for (int y = around.top(); y <= around.bottom(); ++y)
    for (int x = around.left(); x <= around.right(); ++x)
      if (focused.pixel(x, y) != unfocused.pixel(x, y))
        best = std::max(best, Contrast(focused.pixelColor(x, y), blue));
  // WCAG asks 3 of a control's focus indicator against what is around it.
  QVERIFY2(best >= 3, qPrintable(QString::number(best)));

  // The notice, next in the tab order, on its own blue.
  QCOMPARE(QApplication::focusWidget(), form_->Memo1);
  QWidget& notice = *form_->Panel4;
  const QImage noticeFocused = notice.grab().toImage();
  const QColor noticeBlue = noticeFocused.pixelColor(notice.width() - 10, notice.height() / 2);
  QTest::keyClick(form_->windowHandle(), Qt::Key_Tab);
  const QImage noticeUnfocused = notice.grab().toImage();
  best = 0;
  for (int y = 0; y < notice.height(); ++y)
    for (int x = 0; x < notice.width(); ++x)
      if (noticeFocused.pixel(x, y) != noticeUnfocused.pixel(x, y))
        best = std::max(best, Contrast(noticeFocused.pixelColor(x, y), noticeBlue));
  QVERIFY2(best >= 3, qPrintable(QString::number(best)));
}

void TWindowTest::secondImportKeepsListing() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  TStringGridView& summary = *form_->StringGrid2;
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  ImportWithDialog(WriteLog("second.log", kSecondLog));
  QCOMPARE(Text(summary, 1, 2), QStringLiteral("1"));
  QCOMPARE(Listed(*form_->StringGrid3),
           (QStringList{"Googlebot /a HTTP/1.1", "Googlebot /d HTTP/1.1"}));
  QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  QCOMPARE(Listed(*form_->StringGrid3), QStringList{"Googlebot /z HTTP/1.1"});
}

void TWindowTest::longImportShowsProgress() {
  TImportMonitor& monitor = form_->ImportMonitor();
  QProgressBar& bar = *monitor.Bar();
  monitor.Report(1, 2);  // no import runs: nothing shows
  QVERIFY(!bar.isVisible());
  {
    const TImportMonitor::TScope running(monitor);
    monitor.Report(1, 2);  // inside the first half second: nothing shows yet
    QVERIFY(!bar.isVisible());
    monitor.SetDelay(0);
    monitor.Report(250, 1000);
    QVERIFY(bar.isVisible());
    QCOMPARE(bar.value(), bar.maximum() / 4);
    QCOMPARE(bar.geometry().bottom(), form_->rect().bottom());
    monitor.Report(5, -1);  // a source of unknown size
    QCOMPARE(bar.maximum(), 0);
  }
  QVERIFY(!bar.isVisible());
}

void TWindowTest::noSecondImportWhileOneRuns() {
  ImportWithDialog(WriteLog("first.log", kFirstLog));
  const QStringList summary = Snapshot(*form_->StringGrid2);
  {
    const TImportMonitor::TScope running(form_->ImportMonitor());
    form_->ImportLogFile(WriteLog("other.log", "x Sogou\n").toStdString());
    QCloseEvent close;
    QApplication::sendEvent(form_.get(), &close);
    QVERIFY(!close.isAccepted());
  }
  QCOMPARE(Snapshot(*form_->StringGrid2), summary);
  QCOMPARE(form_->StringGrid1->RowCount(), 4);
}

void TWindowTest::helpPage_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QPoint>("at");
  QTest::addColumn<bool>("doubleClick");
  QTest::addColumn<int>("opened");
  QTest::addRow("label") << "Label1" << QPoint(10, 6) << false << 1;
  QTest::addRow("memo, first line") << "Memo1" << QPoint(5, 5) << false << 1;
  QTest::addRow("memo, below the text") << "Memo1" << QPoint(400, 85) << false << 1;
  QTest::addRow("memo, double click") << "Memo1" << QPoint(30, 20) << true << 1;
}

void TWindowTest::helpPage() {
  QFETCH(QString, target);
  QFETCH(QPoint, at);
  QFETCH(bool, doubleClick);
  QFETCH(int, opened);
  QWidget* widget = target == u"Memo1" ? form_->Memo1->viewport() : form_->Label1;
  if (doubleClick) {
    DoubleClick(widget, at);
  } else {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  }
  QCOMPARE(opened_,
           QStringList(opened,
                       QStringLiteral("http://www.vemblow.net/showKnowledge?id=282&source=log")));
  QCOMPARE(QString::fromStdString(HelpPageAddress()), opened_.value(0));
}

void TWindowTest::errorReport_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("text");
  QTest::addRow("file not found") << 0 << "File not found.";
  QTest::addRow("out of memory") << 1 << "Out of memory.";
  QTest::addRow("ends in a period") << 2 << "Disk on fire.";
  QTest::addRow("ends below the period") << 3 << "Disk on fire!";
}

void TWindowTest::errorReport() {
  QFETCH(int, kind);
  QFETCH(QString, text);
  Application.Guard([kind] {
    if (kind == 0) throw EInOutError(ioFileNotFound);
    if (kind == 1) throw std::bad_alloc();
    throw std::runtime_error(kind == 2 ? "Disk on fire." : "Disk on fire!");
  });
  QCOMPARE(reports_, QStringList{Application.Title() + u'|' + text});
}

void TWindowTest::defaultErrorReport() {
  Application.SetErrorReporter({});
  QStringList shown;
  QTimer::singleShot(0, this, [&shown] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    shown << box->windowTitle() << box->text() << QString::number(box->icon())
          << QString::number(box->standardButtons());
    box->button(QMessageBox::Ok)->click();
  });
  Application.ShowException("File not found");
  QCOMPARE(shown,
           (QStringList{Application.Title(), "File not found.",
                        QString::number(QMessageBox::Critical), QString::number(QMessageBox::Ok)}));
}

void TWindowTest::errorReportFitsItsCaption_data() {
  QTest::addColumn<QString>("message");
  QTest::addRow("short") << "File not found";
  QString words;
  for (int i = 0; i < 200; ++i) words += QStringLiteral("word ");
  QTest::addRow("many words") << words;
  QTest::addRow("one long word") << QString(600, u'w');
}

void TWindowTest::errorReportFitsItsCaption() {
  QFETCH(QString, message);
  Application.SetErrorReporter({});
  QRect box;
  QRect text;
  QTimer::singleShot(0, this, [&] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!shown) return;
    box = shown->geometry();
    if (auto* label = shown->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
      text = QRect(label->mapTo(shown, QPoint(0, 0)), label->sizeHint().boundedTo(label->size()));
    shown->button(QMessageBox::Ok)->click();
  });
  Application.ShowException(message.toStdString());
  // A title bar shows the caption beside the window's icon and three buttons, each about as wide
  // as the bar is high.
  QFont titleFont = QApplication::font();
  titleFont.setBold(true);
  const int bar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  const int caption = QFontMetrics(titleFont).horizontalAdvance(Application.Title()) + 4 * bar;
  QVERIFY2(box.width() >= caption, qPrintable(QString::number(box.width())));
  const QRect screen = form_->screen()->availableGeometry();
  QVERIFY(box.width() <= screen.width());
  QVERIFY(text.right() < box.width());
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

QTEST_MAIN(TWindowTest)
#include "WindowTest.moc"
