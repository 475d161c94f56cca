#include "FileSource.h"

#include <atomic>

#include "InOutError.h"

namespace vemblow {

namespace {

/// A file read by offset, with a position of its own for Read, that notices when the file
/// becomes shorter than it was when opened.
class TFileSource final : public TByteSource {
 public:
  explicit TFileSource(std::unique_ptr<TFileAccess> file)
      : file_(std::move(file)), size_(file_->Size()), mayShrink_(file_->MayShrink()) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = ReadAt(at_, buffer, size);
    at_ += static_cast<std::int64_t>(got);
    return got;
  }
  std::int64_t SizeHint() const override { return size_; }
  bool CanReadAt() const override { return true; }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) override {
    if (changed_.load(std::memory_order_relaxed)) throw EInOutError(ioFileChanged);
    const std::size_t got = file_->ReadAt(offset, buffer, size);
    // The size is asked after the read: where the file was cut before the read began, it is
    // still shorter now (unless refilled beyond its old size in between), so the read that
    // may have handed out another file's bytes fails, and every read after it.
    if (mayShrink_ && file_->Size() < size_) {
      changed_.store(true, std::memory_order_relaxed);
      throw EInOutError(ioFileChanged);
    }
    return got;
  }

 private:
  std::unique_ptr<TFileAccess> file_;
  const std::int64_t size_;  // when the file was opened
  const bool mayShrink_;
  std::atomic<bool> changed_{false};  // a read found the file shorter than size_
  std::int64_t at_ = 0;               // where Read goes on
};

}  // namespace

std::unique_ptr<TByteSource> OpenFileSource(std::unique_ptr<TFileAccess> file) {
  return std::make_unique<TFileSource>(std::move(file));
}

std::unique_ptr<TByteSource> OpenFileBytes(const std::string& fileName) {
  return OpenFileSource(OpenFileAccess(fileName));
}

}  // namespace vemblow
