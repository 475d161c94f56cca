#include "OpenDialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QSettings>

namespace vemblow {

namespace {

// Qt's own file dialog keeps its history, last folder and view state in the user's settings
// file. The program writes no settings, so that file is pointed at a folder inside the program
// file, which can never be created: reading finds nothing and writing fails quietly.
void KeepDialogStateOffDisk() {
  // On Windows the native format is the registry, which a path does not move: the dialog's
  // settings go to the file format there too.
  QSettings::setDefaultFormat(QSettings::IniFormat);
  const QString nowhere = QCoreApplication::applicationFilePath() + QStringLiteral("/settings");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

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
