#include "Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <exception>
#include <new>

#include "platform/base/InOutError.h"

namespace vemblow {

TApplication Application;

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
  box.exec();
}

void TApplication::SetErrorReporter(TErrorReporter reporter) {
  reporter_ = std::move(reporter);
}

}  // namespace vemblow
