// Log files on Windows.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "FileSource.h"
#include "InOutError.h"
#include "WideText.h"

namespace vemblow {

namespace {

/// Whether a part of the path is longer than a file system's name may be (255 UTF-16 units),
/// which Windows reports in more than one way, and wine as a missing file.
bool HasTooLongPart(const std::wstring& path) {
  std::size_t part = 0;
  for (const wchar_t ch : path) {
    part = ch == L'\\' || ch == L'/' ? 0 : part + 1;
    if (part > 255) return true;
  }
  return false;
}

int OpenErrorCode(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return ioFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
      return ioInvalidFilename;
    case ERROR_TOO_MANY_OPEN_FILES:
      return ioTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
      return ioAccessDenied;
    case ERROR_SHARING_VIOLATION:
      return ioSharingViolation;
    default:
      return ioReadFailedBase + static_cast<int>(error);
  }
}

/// The file opened for overlapped reads: every read names its offset, so threads read at once
/// and Read keeps a position of its own.
class TWin32File final : public TFileAccess {
 public:
  explicit TWin32File(const std::string& fileName) {
    if (fileName.empty()) throw EInOutError(ioFileNotFound);
    // The wide path that CreateFileW takes, so that a name outside the ANSI code page opens too.
    const std::wstring wide = WideFromUtf8(fileName).value_or(std::wstring());
    if (wide.empty() || HasTooLongPart(wide)) throw EInOutError(ioInvalidFilename);
    // Read sharing only: while the import holds the file no one may write it, and a file that
    // another process holds open for writing is refused with ERROR_SHARING_VIOLATION.
    file_ = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) throw EInOutError(OpenErrorCode(GetLastError()));
    if (GetFileType(file_) != FILE_TYPE_DISK) {
      CloseHandle(file_);
      throw EInOutError(ioAccessDenied);
    }
  }
  ~TWin32File() override { CloseHandle(file_); }
  TWin32File(const TWin32File&) = delete;
  TWin32File& operator=(const TWin32File&) = delete;

  std::int64_t Size() override {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file_, &size) ? size.QuadPart : -1;
  }
  /// The open shares the file for reading only: no process can write it while it is open.
  bool MayShrink() const override { return false; }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) override {
    // Each read waits on an event of its own: the handle's own signal cannot tell apart the
    // reads of several threads.
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!done) throw EInOutError(ioReadFailedBase + static_cast<int>(GetLastError()));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    at.hEvent = done;
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD error = ERROR_SUCCESS;
    if (!ReadFile(file_, buffer, want, nullptr, &at) &&
        (error = GetLastError()) == ERROR_IO_PENDING)
      error = GetOverlappedResult(file_, &at, &got, TRUE) ? ERROR_SUCCESS : GetLastError();
    else if (error == ERROR_SUCCESS && !GetOverlappedResult(file_, &at, &got, TRUE))
      error = GetLastError();
    CloseHandle(done);
    if (error == ERROR_HANDLE_EOF) return 0;
    if (error != ERROR_SUCCESS) throw EInOutError(ioReadFailedBase + static_cast<int>(error));
    return got;
  }

 private:
  HANDLE file_;
};

}  // namespace

std::unique_ptr<TFileAccess> OpenFileAccess(const std::string& fileName) {
  return std::make_unique<TWin32File>(fileName);
}

}  // namespace vemblow
