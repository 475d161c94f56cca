#include "Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTranslator>
#include <algorithm>
#include <exception>
#include <new>

#include "OpenDialog.h"
#include "platform/base/InOutError.h"

namespace vemblow {

TApplication Application;

namespace {

// A message box takes the width of its text, but a window manager shows the caption in the
// box's title bar beside the window's icon and buttons: a short text would leave the caption
// cut. The box is made wide enough for the caption in a bold title font beside four buttons as
// wide as the bar is high, with as much again for the bar's margins, within the screen; a long
// text still wraps as the box wraps it.
void MakeRoomForCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const int bar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  const int wanted = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 8 * bar;
  const int room = box.screen() ? box.screen()->availableGeometry().width() : wanted;
  grid->addItem(new QSpacerItem(std::min(wanted, room), 0, QSizePolicy::Fixed), grid->rowCount(), 0,
                1, grid->columnCount());
}

}  // namespace

QString TitleFromProgramPath(const QString& path) {
  QString name = QFileInfo(path).fileName();
  const qsizetype period = name.indexOf(u'.');
  if (period >= 0) name.truncate(period);
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

bool InstallQtTranslations(const QLocale& locale) {
  static std::unique_ptr<QTranslator> installed;
  if (installed) QCoreApplication::removeTranslator(installed.get());
  installed = std::make_unique<QTranslator>();
  // Widgets, Gui and Core are the Qt modules the program uses; qtbase holds all their texts.
  if (!installed->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installed.reset();
    return false;
  }
  QCoreApplication::installTranslator(installed.get());
  return true;
}

TApplication::TApplication() = default;

TApplication::~TApplication() = default;

void TApplication::Initialize(int& argc, char** argv) {
  qtApplication_ = std::make_unique<QApplication>(argc, argv);
  InstallQtTranslations(QLocale::system());
}

void TApplication::Adopt(std::unique_ptr<QWidget> form) {
  if (!mainForm_) mainForm_ = form.get();
  forms_.push_back(std::move(form));
}

int TApplication::Run() {
  if (mainForm_) mainForm_->show();
  const int result = QApplication::exec();
  mainForm_ = nullptr;
  forms_.clear();
  qtApplication_.reset();
  return result;
}

std::vector<std::string> TApplication::ParamFiles() const {
  std::vector<std::string> files;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) files.push_back(LogFileName(arguments[i]));
  return files;
}

QString TApplication::Title() const {
  return TitleFromProgramPath(QCoreApplication::applicationFilePath());
}

void TApplication::Guard(const std::function<void()>& handler) noexcept {
  try {
    try {
      handler();
    } catch (const std::bad_alloc&) {
      ShowException("Out of memory");
    } catch (const std::exception& error) {
      ShowException(error.what());
    }
  } catch (...) {
    // Nothing may leave a handler; a report that itself fails is dropped.
  }
}

void TApplication::ShowException(const std::string& message) {
  const QString text = QString::fromLocal8Bit(ErrorReportText(message));
  if (reporter_) {
    reporter_(Title(), text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, mainForm_);
  MakeRoomForCaption(box);
  box.exec();
}

void TApplication::SetErrorReporter(TErrorReporter reporter) {
  reporter_ = std::move(reporter);
}

}  // namespace vemblow
