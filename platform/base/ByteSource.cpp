#include "ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "Decompress.h"
#include "InOutError.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vemblow {

namespace {

#ifdef _WIN32

/// A UTF-8 name as the wide path that CreateFileW takes, so that a name outside the ANSI code
/// page opens too; empty when the bytes are not UTF-8.
std::wstring Widened(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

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
class TFileSource final : public TByteSource {
 public:
  explicit TFileSource(const std::string& fileName) {
    if (fileName.empty()) throw EInOutError(ioFileNotFound);
    const std::wstring wide = Widened(fileName);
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
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file_, &size)) size_ = size.QuadPart;
  }
  ~TFileSource() override { CloseHandle(file_); }
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = ReadAt(at_, buffer, size);
    at_ += static_cast<std::int64_t>(got);
    return got;
  }
  std::int64_t SizeHint() const override { return size_; }
  bool CanReadAt() const override { return true; }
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
  std::int64_t size_ = -1;
  std::int64_t at_ = 0;
};

#else

int OpenErrorCode(int error, const std::string& fileName) {
  switch (error) {
    case ENOENT: {
      // A missing file in an existing folder, or a missing folder on the way to it.
      const std::size_t slash = fileName.find_last_of('/');
      if (slash == std::string::npos) return ioFileNotFound;
      const std::string folder = slash == 0 ? "/" : fileName.substr(0, slash);
      struct stat info {};
      if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ioFileNotFound;
      return ioInvalidFilename;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return ioInvalidFilename;
    case EMFILE:
    case ENFILE:
      return ioTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENXIO:  // a socket, or a device without its driver
    case ENODEV:
      return ioAccessDenied;
    default:
      return ioReadFailedBase + error;
  }
}

class TFileSource final : public TByteSource {
 public:
  explicit TFileSource(const std::string& fileName) {
    if (fileName.empty()) throw EInOutError(ioFileNotFound);
    // Non-blocking open, so that a FIFO is refused instead of waiting for a writer.
    fd_ = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) throw EInOutError(OpenErrorCode(errno, fileName));
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd_);
      throw EInOutError(ioAccessDenied);
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = static_cast<std::int64_t>(info.st_size);
#ifdef POSIX_FADV_SEQUENTIAL
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  }
  ~TFileSource() override {
    close(fd_);
  }
  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = read(fd_, buffer, std::min<std::size_t>(size, 1u << 30));
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw EInOutError(ioReadFailedBase + errno);
    }
  }
  std::int64_t SizeHint() const override {
    return size_;
  }
  bool CanReadAt() const override {
    return true;
  }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got =
          pread(fd_, buffer, std::min<std::size_t>(size, 1u << 30), static_cast<off_t>(offset));
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw EInOutError(ioReadFailedBase + errno);
    }
  }

 private:
  int fd_ = -1;
  std::int64_t size_ = -1;
};

#endif

}  // namespace

std::size_t TByteSource::ReadAt(std::int64_t, char*, std::size_t) {
  throw std::logic_error("this byte source has no positional reads");
}

std::unique_ptr<TByteSource> OpenLogFile(const std::string& fileName) {
  return OpenDecompressed(OpenFileBytes(fileName));
}

std::unique_ptr<TByteSource> OpenFileBytes(const std::string& fileName) {
  return std::make_unique<TFileSource>(fileName);
}

TMemorySource::TMemorySource(std::string bytes, std::size_t chunk, std::size_t failAfter,
                             int failCode)
    : bytes_(std::move(bytes)),
      chunk_(std::max<std::size_t>(chunk, 1)),
      failAfter_(failAfter),
      failCode_(failCode) {}

std::size_t TMemorySource::Read(char* buffer, std::size_t size) {
  if (at_ >= failAfter_) throw EInOutError(failCode_);
  std::size_t n = std::min({size, chunk_, bytes_.size() - at_, failAfter_ - at_});
  std::memcpy(buffer, bytes_.data() + at_, n);
  at_ += n;
  return n;
}

}  // namespace vemblow
