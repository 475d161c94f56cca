#include "InOutError.h"

#include "WideText.h"

namespace vemblow {

namespace {

/// A file's name in the code page of the messages: on Windows, UTF-8 put in the ANSI code page
/// (characters it lacks become its default character); elsewhere the bytes as they are.
std::string NameInMessages(const std::string& name) {
#ifdef _WIN32
  const std::optional<std::wstring> text = WideFromUtf8(name);
  if (!text || text->empty()) return name;  // not UTF-8: its bytes as they are
  const int wide = static_cast<int>(text->size());
  const int narrow =
      WideCharToMultiByte(CP_ACP, 0, text->data(), wide, nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) return name;
  std::string shown(static_cast<std::size_t>(narrow), '\0');
  WideCharToMultiByte(CP_ACP, 0, text->data(), wide, shown.data(), narrow, nullptr, nullptr);
  return shown;
#else
  return name;
#endif
}

}  // namespace

EInOutError::EInOutError(const std::string& name, const EInOutError& error)
    : std::runtime_error(NameInMessages(name) + ": " + error.what()), code_(error.code_) {}

std::string InOutMessage(int code) {
  switch (code) {
    case ioFileNotFound:
      return "File not found";
    case ioInvalidFilename:
      return "Invalid filename";
    case ioTooManyOpenFiles:
      return "Too many open files";
    case ioAccessDenied:
      return "File access denied";
    case ioReadBeyondEnd:
      return "Read beyond end of file";
    case ioDiskFull:
      return "Disk full";
    case ioInvalidNumericInput:
      return "Invalid numeric input";
    case ioDamagedCompressedData:
      return "Damaged compressed data";
    case ioUnsupportedCompression:
      return "Unsupported compressed data";
    case ioFileChanged:
      return "The file changed while it was read";
    default:
      return "I/O error " + std::to_string(code);
  }
}

std::string ErrorReportText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

}  // namespace vemblow
