// The open dialog and drops: files dropped on the window and on each control, several files
// chosen or dropped as a set, the dialog's filters, its columns in each folder, and its texts
// in Qt's Chinese translations.

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <fstream>
#include <string>

#include "GridPoints.h"
#include "WindowTest.h"
#include "platform/qt/Application.h"
#include "platform/qt/OpenDialog.h"

using namespace vemblow;

namespace {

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

/// The one file of Qt's own translations for Chinese (China), or an empty path.
QString QtChineseTranslations() {
  const QString path =
      QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
  return QFile::exists(path) ? path : QString();
}

}  // namespace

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
    QTest::keyClick(types, Qt::Key_Down);         // rotated logs too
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
  QTest::mouseMove(form_->windowHandle(),
                   InWindow(form_->StringGrid2->viewport(), CellCenter(*form_->StringGrid2, 0, 0)));
  auto* titleTip = form_->TitleTip();
  QVERIFY(titleTip);
  QTRY_VERIFY(titleTip->isVisible());
  QCOMPARE(titleTip->text(), tip);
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

void TWindowTest::dialogFiltersKeepTheirChoice() {
  QDir(dir_.path()).mkpath(QStringLiteral("rotated"));
  const QString folder = dir_.filePath(QStringLiteral("rotated"));
  for (const char* name : {"access.log", "access.log.1", "access_log", "access.log.2.gz",
                           "access.log.3.zst", "notes.txt"})
    std::ofstream((folder + u'/' + QString::fromLatin1(name)).toStdString()) << kSecondLog;
  const QString logs = QStringLiteral("log files (*.log)");
  const QString rotated = QStringLiteral("rotated and compressed logs (*.log *.log.* *.gz *.zst)");
  const QString all = QStringLiteral("all files (*)");
  const QStringList rotatedNames{"access.log", "access.log.1", "access.log.2.gz",
                                 "access.log.3.zst"};
  struct TRun {
    const char* name;
    int key;  // how the user moves in the list of filters, or 0
    QString shownFirst, chosen;
    QStringList listed;  // with the chosen filter
    bool confirm;
  };
  const TRun runs[] = {
      {"first", Qt::Key_Down, logs, rotated, rotatedNames, false},
      {"after a cancel", Qt::Key_Down, rotated, all,
       rotatedNames + QStringList{"access_log", "notes.txt"}, true},
      {"after an import", Qt::Key_Up, all, rotated, rotatedNames, false},
      {"left as it was", 0, rotated, rotated, rotatedNames, false},
  };
  for (const TRun& run : runs) {
    QString shownFirst;
    QStringList listed;
    OnDialog([&](QFileDialog& dialog) {
      dialog.setDirectory(folder);
      shownFirst = dialog.selectedNameFilter();
      auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      QVERIFY(types);
      if (run.key != 0)
        QTest::keyClick(types, static_cast<Qt::Key>(run.key));  // as a user picks it
      QTRY_COMPARE(dialog.selectedNameFilter(), run.chosen);
      QTRY_COMPARE(ListedNames(dialog), run.listed);
      listed = ListedNames(dialog);
      if (!run.confirm) return;
      auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      name->setText(folder + QStringLiteral("/access.log"));
      QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QVERIFY2(shownFirst == run.shownFirst, run.name);
    QVERIFY2(listed == run.listed, run.name);
  }
  QCOMPARE(Text(*form_->StringGrid2, 1, 2), QStringLiteral("1"));  // the import confirmed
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
