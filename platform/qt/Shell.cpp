/*
 * Hands a path or address to the desktop through Qt and returns the outcome as a shell-style
 * number.
 */
#include "Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace vemblow {

std::intptr_t ShellExecuteA(HWND, const char* operation, const char* file, const char*, const char*,
                            int) {
  constexpr std::intptr_t kOpened = 33;
  constexpr std::intptr_t kNotOpened = 2;
  if (operation || !file) return kNotOpened;
  const QUrl address = QUrl::fromUserInput(QString::fromLocal8Bit(file));
  return QDesktopServices::openUrl(address) ? kOpened : kNotOpened;
}

}  // namespace vemblow
