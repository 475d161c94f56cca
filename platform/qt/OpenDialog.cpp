#include "OpenDialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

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

// Widens the columns of the dialog's detailed list (name, size, type, date) to what they show,
// never narrower than they were, and the dialog, within its screen, until all of them fit.
void ShowWholeColumns(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return;
  QHeaderView* header = view->header();
  for (int col = 0; col < header->count(); ++col) {
    const int before = header->sectionSize(col);
    view->resizeColumnToContents(col);
    if (header->sectionSize(col) < before) header->resizeSection(col, before);
  }
  const int missing = header->length() - view->viewport()->width();
  if (missing <= 0) return;
  const int room = dialog.screen() ? dialog.screen()->availableGeometry().width() : dialog.width();
  dialog.resize(std::min(dialog.width() + missing, room), dialog.height());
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

QString FromLogFileName(const std::string& name) {
#ifdef _WIN32
  return QString::fromStdString(name);
#else
  return QFile::decodeName(QByteArray::fromStdString(name));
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
  if (!chosenFilter_.isEmpty()) dialog.selectNameFilter(chosenFilter_);
  // The list fills in from a thread of its own; its columns are sized once a folder is read,
  // and again whenever the dialog shows another folder: one that the name box's completer has
  // read already (while the user typed its path) is read no more.
  QTimer refit;  // once for every batch of rows that a filter shows or whose types come in
  refit.setSingleShot(true);
  QObject::connect(&refit, &QTimer::timeout, &dialog, [&dialog] { ShowWholeColumns(dialog); });
  if (auto* files = dialog.findChild<QFileSystemModel*>()) {
    QObject::connect(files, &QFileSystemModel::directoryLoaded, &dialog,
                     [&dialog] { ShowWholeColumns(dialog); });
    // Another filter shows other names, and their types come in from a thread of the model's
    // own (a compressed file's type is a long text).
    const auto later = [&refit] { refit.start(0); };
    QObject::connect(files, &QFileSystemModel::layoutChanged, &refit, later);
    QObject::connect(files, &QFileSystemModel::rowsInserted, &refit, later);
    QObject::connect(files, &QFileSystemModel::dataChanged, &refit, later);
    QObject::connect(files, &QFileSystemModel::rootPathChanged, &dialog, [&dialog] {
      // Once the list has taken the folder as its root.
      QTimer::singleShot(0, &dialog, [&dialog] { ShowWholeColumns(dialog); });
    });
  }
  // Kept in the mode that takes a typed name of a missing file (whose open then reports it);
  // only the list's selection takes several.
  if (AllowMultiSelect)
    for (auto* list : dialog.findChildren<QAbstractItemView*>(
             QRegularExpression(QStringLiteral("^(listView|treeView)$"))))
      list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  chosenFilter_ = dialog.selectedNameFilter();  // also when cancelled: the user chose it
  if (!confirmed || dialog.selectedFiles().isEmpty()) return false;
  files_.clear();
  const QStringList chosen = dialog.selectedFiles();
  for (const QString& path : AllowMultiSelect ? chosen : chosen.first(1))
    files_.push_back(LogFileName(path));
  return true;
}

}  // namespace vemblow
