// The main window on the offscreen platform: its layout, its grids at start, and its commands
// driven through real mouse, key, wheel and drop events and the real open dialog. Here the
// fixture and what the tests share; the tests are in WindowTest*.cpp, one file per area.

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "GridPoints.h"
#include "SelectEvents.h"
#include "WindowTest.h"
#include "platform/qt/Application.h"

using namespace vemblow;

namespace vemblow {

QString Text(const TStringGrid& grid, int col, std::int64_t row) {
  return QString::fromUtf8(grid.CellView(col, row));
}

QStringList Snapshot(const TStringGrid& grid) {
  QStringList cells{QString::number(grid.ColCount()), QString::number(grid.RowCount()),
                    QString::number(grid.FixedCols()), QString::number(grid.FixedRows())};
  for (std::int64_t row = 0; row < grid.RowCount(); ++row)
    for (int col = 0; col < grid.ColCount(); ++col) cells << Text(grid, col, row);
  return cells;
}

void DoubleClick(QWidget* widget, QPoint at) {
  QWidget* window = widget->window();
  QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
}

std::string LongLog(int googlebot) {
  std::string log;
  for (int i = 0; i < googlebot; ++i)
    log += "1.2.3.4 - - [01/Mar/2023:00:00:01 +0800] \"GET /" + std::string(200, 'p') +
           std::to_string(i) + " HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n";
  return log + kFirstLog;
}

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

QString TipAt(TStringGridView& grid, int col, int row) {
  QToolTip::hideText();
  if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return QStringLiteral("stays");
  const QPoint at = CellCenter(grid, col, row);
  QHelpEvent event(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid.viewport(), &event);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

}  // namespace vemblow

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

QTEST_MAIN(TWindowTest)
