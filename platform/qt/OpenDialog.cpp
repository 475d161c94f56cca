#include "OpenDialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QSettings>

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

namespace vemblow {

namespace {

// Qt's own file dialog keeps its history, last folder and view state in the user's settings
// file. The program writes no settings, so that file is pointed at a folder inside the program
// file, which can never be created: reading finds nothing and writing fails quietly.
void KeepDialogStateOffDisk() {
  const QString nowhere = QCoreApplication::applicationFilePath() + QStringLiteral("/settings");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

#ifdef _WIN32
/// On Windows Qt keeps the dialog's state in the registry, which no path moves. While this
/// lives, the process's HKEY_CURRENT_USER is an empty volatile key, which Windows keeps in
/// memory only and which is deleted at the end: the dialog starts from its defaults and what it
/// saves is gone.
class TVolatileUserKey {
 public:
  TVolatileUserKey()
      : name_(L"Software\\Vemblow volatile " + std::to_wstring(GetCurrentProcessId())) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key_, nullptr) != ERROR_SUCCESS)
      key_ = nullptr;
    else
      RegOverridePredefKey(HKEY_CURRENT_USER, key_);
  }
  ~TVolatileUserKey() {
    if (!key_) return;
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
  }
  TVolatileUserKey(const TVolatileUserKey&) = delete;
  TVolatileUserKey& operator=(const TVolatileUserKey&) = delete;

 private:
  std::wstring name_;
  HKEY key_ = nullptr;
};
#endif

}  // namespace

std::string LogFileName(const QString& path) {
#ifdef _WIN32
  return path.toStdString();
#else
  return QFile::encodeName(path).toStdString();
#endif
}

QStringList QtNameFilters(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
  return filters;
}

bool TOpenDialog::Execute() {
  KeepDialogStateOffDisk();
#ifdef _WIN32
  const TVolatileUserKey noRegistry;  // outlives the dialog, which saves its state as it goes
#endif
  QFileDialog dialog(owner_);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(QtNameFilters(Filter));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName_ = LogFileName(dialog.selectedFiles().constFirst());
  return true;
}

}  // namespace vemblow
