#include "InOutError.h"

namespace vemblow {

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
