#pragma once
// Input/output errors with the run time's codes and messages, and the default error report's
// wording.

#include <stdexcept>
#include <string>

namespace vemblow {

/// The run time's input/output error codes.
enum TInOutCode : int {
  ioFileNotFound = 2,
  ioInvalidFilename = 3,
  ioTooManyOpenFiles = 4,
  ioAccessDenied = 5,
  ioReadBeyondEnd = 100,
  ioDiskFull = 101,
  ioInvalidNumericInput = 106,
  ioSharingViolation = 32,
  /// This program's own codes, for compressed logs and files that change, numbers that neither the
  /// Linux build (which reports system errors as 1000 + errno) nor Windows file access gives.
  ioDamagedCompressedData = 150,   ///< damaged or cut-off gzip or zstd data
  ioUnsupportedCompression = 151,  ///< compressed data this build cannot read
  ioFileChanged = 152,             ///< the file became shorter while it was read
  /// A read that failed part way reports 1000 plus the system's error number (EIO gives 1005),
  /// so it never borrows a message of the table above that would misstate the cause.
  ioReadFailedBase = 1000,
};

/// The message for a code: the table's text, or "I/O error N".
std::string InOutMessage(int code);

/// An input/output error: carries the code and its message.
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int code) : std::runtime_error(InOutMessage(code)), code_(code) {}
  /// The same error of one file of several: its message behind the file's `name` and ": ". On
  /// Windows, where file names are UTF-8 here and messages are in the ANSI code page (as the
  /// error report shows them), the name is put in that code page.
  EInOutError(const std::string& name, const EInOutError& error);
  int ErrorCode() const noexcept { return code_; }

 private:
  int code_;
};

/// The default error report's text for a message: a period is added when the last character
/// sorts above ".".
std::string ErrorReportText(const std::string& message);

}  // namespace vemblow
