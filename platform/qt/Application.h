#pragma once
// The application object: starts Qt, owns the forms, runs the loop, and reports what escapes an
// event handler.

#include <QLocale>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QApplication;

namespace vemblow {

/// The application's title for a program file: its name without the folder, cut at the first
/// period, and lower-cased from the second character on ("/opt/VEMBLOW.bin" gives "Vemblow").
QString TitleFromProgramPath(const QString& path);

/// Makes Qt's own texts (its dialogs' labels and buttons) speak the language of `locale`, from
/// the Qt translations installed on the system, in place of any installed before. False when
/// none are installed for it: Qt's texts stay in English.
bool InstallQtTranslations(const QLocale& locale);

class TApplication {
 public:
  /// Shows an error report: the caption and the text of a message box.
  using TErrorReporter = std::function<void(const QString& caption, const QString& text)>;

  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  /// Starts the Qt application, with Qt's texts in the user's language; argc and argv must
  /// outlive Run.
  void Initialize(int& argc, char** argv);
  /// Creates a form and points `form` at it; the first form created is the main window.
  template <class TFormClass>
  void CreateForm(TFormClass*& form) {
    auto created = std::make_unique<TFormClass>();
    form = created.get();
    Adopt(std::move(created));
  }
  /// Shows the main window and runs the message loop until it is closed; then releases the
  /// forms and the Qt application.
  int Run();

  /// The main window, the owner of dialogs and shell calls (null before the first form).
  QWidget* Handle() const noexcept { return mainForm_; }
  /// The program's arguments after Qt has taken its own options (-platform and the like), as
  /// file names for OpenLogFile (LogFileName).
  std::vector<std::string> ParamFiles() const;
  /// The program file's title (TitleFromProgramPath), the caption of error reports.
  QString Title() const;

  /// Runs an event handler. An exception that escapes it is reported (ShowException) and the
  /// program goes on: exceptions may not cross Qt's event loop.
  void Guard(const std::function<void()>& handler) noexcept;
  /// A slot for Qt's connect that runs `handler` inside Guard, ignoring the signal's arguments.
  template <class THandler>
  auto Guarded(THandler handler) {
    return [this, handler](auto&&...) { Guard(handler); };
  }
  /// The default error report: a message box captioned with the title, with the message and
  /// a period added when its last character sorts above ".", an error icon and an OK button.
  void ShowException(const std::string& message);
  /// Replaces the message box of the error report (for tests); an empty reporter restores it.
  void SetErrorReporter(TErrorReporter reporter);

 private:
  void Adopt(std::unique_ptr<QWidget> form);

  std::unique_ptr<QApplication> qtApplication_;
  std::vector<std::unique_ptr<QWidget>> forms_;
  QWidget* mainForm_ = nullptr;
  TErrorReporter reporter_;
};

/// The one application object.
extern TApplication Application;

}  // namespace vemblow
