// Log files on POSIX systems.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "FileSource.h"
#include "InOutError.h"

namespace vemblow {

namespace {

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

/// The file opened for reads by offset. Other processes may write it meanwhile: a web server
/// appends to its log, and a rotation may cut it.
class TPosixFile final : public TFileAccess {
 public:
  explicit TPosixFile(const std::string& fileName) {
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
#ifdef POSIX_FADV_SEQUENTIAL
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  }
  ~TPosixFile() override {
    close(fd_);
  }
  TPosixFile(const TPosixFile&) = delete;
  TPosixFile& operator=(const TPosixFile&) = delete;

  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got =
          pread(fd_, buffer, std::min<std::size_t>(size, 1u << 30), static_cast<off_t>(offset));
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw EInOutError(ioReadFailedBase + errno);
    }
  }
  std::int64_t Size() override {
    struct stat info {};
    if (fstat(fd_, &info) != 0) throw EInOutError(ioReadFailedBase + errno);
    return static_cast<std::int64_t>(info.st_size);
  }
  bool MayShrink() const override {
    return true;
  }

 private:
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<TFileAccess> OpenFileAccess(const std::string& fileName) {
  return std::make_unique<TPosixFile>(fileName);
}

}  // namespace vemblow
