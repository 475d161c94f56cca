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

std::wstring Widened(const std::string& utf8) {
  const int n =
      MultiByteToWideChar(CP_ACP, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

class TFileSource final : public TByteSource {
 public:
  explicit TFileSource(const std::string& fileName) {
    file_ = CreateFileW(Widened(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) throw EInOutError(static_cast<int>(GetLastError()));
    if (GetFileType(file_) != FILE_TYPE_DISK) {
      CloseHandle(file_);
      throw EInOutError(ioAccessDenied);
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file_, &size)) size_ = size.QuadPart;
  }
  ~TFileSource() override { CloseHandle(file_); }
  std::size_t Read(char* buffer, std::size_t size) override {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(file_, buffer, want, &got, nullptr))
      throw EInOutError(static_cast<int>(GetLastError()));
    return got;
  }
  std::int64_t SizeHint() const override { return size_; }

 private:
  HANDLE file_;
  std::int64_t size_ = -1;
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
  return OpenDecompressed(std::make_unique<TFileSource>(fileName));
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
