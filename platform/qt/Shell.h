#pragma once
// The shell call that opens a document or web address with the desktop's default program.

#include <QWidget>
#include <cstdint>

namespace vemblow {

using HWND = QWidget*;
inline constexpr int SW_SHOWNORMAL = 1;

/// Opens `file` (a path or an address such as "http://host/page", in the user's code page) with
/// the desktop's default program, as the shell's default verb does. Only the default verb (a
/// null `operation`) is known; `owner`, `parameters`, `directory` and `showCmd` take no part on
/// this desktop. Gives a value above 32 on success, 2 when nothing could open the file.
std::intptr_t ShellExecuteA(HWND owner, const char* operation, const char* file,
                            const char* parameters, const char* directory, int showCmd);

}  // namespace vemblow
