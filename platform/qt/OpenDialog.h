#pragma once
// The file-open dialog component.

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

namespace vemblow {

/// A file name as OpenLogFile takes it: in the file system's encoding, and on Windows in UTF-8,
/// since there files are opened by their wide names (a name outside the ANSI code page too).
std::string LogFileName(const QString& path);
/// The path back from such a name, for showing it.
QString FromLogFileName(const std::string& name);

/// Asks for a file to open. Its defaults are the component library's: resizable, no read-only
/// box, no default extension, and no check that the typed file or its folder exists, so a
/// missing file reaches the caller (whose open then reports it). Nothing of the dialog, such as
/// its history or last folder, is kept on disk, which is why it is Qt's own dialog and not the
/// desktop's (GTK's records chosen files in recently-used.xbel). Each time it has read a folder,
/// shows another or takes another filter, its list's columns widen to what they show, and the
/// dialog with them, within the screen. The filter entry the user chose shows again the next
/// time, for the program's run.
class TOpenDialog final {
 public:
  explicit TOpenDialog(QWidget* owner) : owner_(owner) {}

  /// Filter entries as "name|patterns|name|patterns", patterns separated by ";".
  QString Filter;
  /// Lets the user select several files in the list (Ctrl and Shift with a click, as the
  /// platform's lists do), as the component library's ofAllowMultiSelect does.
  bool AllowMultiSelect = false;

  /// Shows the dialog modally; true when the user confirmed a file, whose path FileName gives.
  bool Execute();
  /// The full path of the confirmed file (the first of several), in the file system's bytes.
  const std::string& FileName() const noexcept { return files_.front(); }
  /// The full paths of every confirmed file, in the order the dialog gives them.
  const std::vector<std::string>& Files() const noexcept { return files_; }

 private:
  QWidget* owner_;
  std::vector<std::string> files_ = {std::string()};
  QString chosenFilter_;  // the entry shown when the dialog last closed, in Qt's form
};

/// The filter entries of "name|patterns|..." in Qt's form, "name (patterns)" with spaces
/// between the patterns.
QStringList QtNameFilters(const QString& filter);

}  // namespace vemblow
