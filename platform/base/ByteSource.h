#pragma once
// Where the import's bytes come from: the log file, or anything else behind the same seam.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace vemblow {

/// A sequential source of bytes. Read failures throw EInOutError. The import calls Read on one
/// thread at a time, front to back, and never reads anything twice unless CanReadAt().
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  /// Reads up to `size` bytes (size > 0); returns 0 only at the end of the input.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  /// The input's size in bytes where known (a regular file), for progress; -1 otherwise. A
  /// source that decodes its input may give the size of what it decodes.
  virtual std::int64_t SizeHint() const { return -1; }
  /// How much of the input Read has consumed so far, in the unit of SizeHint(), for progress;
  /// -1 (the default) when that is the bytes Read handed out. Called on the thread that reads,
  /// right after a Read.
  virtual std::int64_t Consumed() const { return -1; }
  /// Whether ReadAt works, so that several threads may read the input at once.
  virtual bool CanReadAt() const { return false; }
  /// Reads up to `size` bytes (size > 0) from byte `offset` on, without moving the position
  /// Read uses; returns 0 only at the end of the input. Safe to call from several threads at
  /// once. Read failures throw EInOutError; a source without positional reads throws
  /// std::logic_error.
  virtual std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size);
  /// A new source that hands out the same bytes from the start, independently of this one,
  /// for a source without positional reads (a decompressed stream decodes them again); null
  /// where there is none. The new source may refer to this one and must not outlive it.
  virtual std::unique_ptr<TByteSource> ReadAgain() { return nullptr; }
};

/// An open file as the log file's source reads it. Each platform opens its own
/// (ByteSourcePosix.cpp, ByteSourceWin32.cpp); tests stand in for one.
class TFileAccess {
 public:
  virtual ~TFileAccess() = default;
  /// Reads up to `size` bytes (size > 0) from byte `offset` on; 0 only at the end of the file.
  /// Safe from several threads at once. Throws EInOutError.
  virtual std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) = 0;
  /// The file's size now, in bytes.
  virtual std::int64_t Size() = 0;
  /// Whether another process may make the file shorter while it is open: false where the open
  /// itself keeps every writer out.
  virtual bool MayShrink() const = 0;
};

/// Opens a file for reading, failing as OpenLogFile lists (but for 151).
std::unique_ptr<TFileAccess> OpenFileAccess(const std::string& fileName);

/// The bytes of an open file, by offset from any thread or front to back; SizeHint() is the
/// size the file had when this source was made. A file that grows meanwhile is read as it
/// stands. Where the file may shrink, every read asks the file's size once it has read: when
/// the file has become shorter than it was, the read fails with EInOutError(ioFileChanged)
/// ("The file changed while it was read"), since what it handed out may no longer be the
/// file's bytes, and so does every read after it.
std::unique_ptr<TByteSource> OpenFileSource(std::unique_ptr<TFileAccess> file);

/// Opens a log file for reading; other processes may go on reading it meanwhile. A gzip or
/// zstd file is read as the text it holds (see OpenDecompressed). Throws EInOutError before
/// anything is read:
///   2 "File not found"      the file does not exist (its folder does);
///   3 "Invalid filename"    a folder on the path does not exist or is not a folder, or the
///                           name is too long;
///   4 "Too many open files";
///   5 "File access denied"  permission denied, or the path names a folder, a FIFO, a device,
///                           a socket or anything else that is not a regular file;
///   32                      (Windows only) another process holds the file open for writing;
///   151                     a zstd file on a build without zstd ("Unsupported compressed
///                           data");
///   otherwise 1000 + the system's error number.
/// On Windows `fileName` is UTF-8 (a name that is not gives 3) and is opened by its wide path.
/// The file is closed when the returned source is destroyed. Reads fail with 152 ("The file
/// changed while it was read") once the file has become shorter than it was when opened (see
/// OpenFileSource); on Windows no process can write the file while it is open.
std::unique_ptr<TByteSource> OpenLogFile(const std::string& fileName);
/// The file's own bytes, compressed or not, with positional reads: OpenLogFile without the
/// decompression, which OpenDecompressed adds. Throws as OpenLogFile does but for code 151.
std::unique_ptr<TByteSource> OpenFileBytes(const std::string& fileName);

/// Bytes from memory, handed out at most `chunk` at a time, optionally failing with
/// EInOutError(failCode) once `failAfter` bytes have been handed out. For tests.
class TMemorySource final : public TByteSource {
 public:
  explicit TMemorySource(std::string bytes,
                         std::size_t chunk = std::numeric_limits<std::size_t>::max(),
                         std::size_t failAfter = std::numeric_limits<std::size_t>::max(),
                         int failCode = 1005);
  std::size_t Read(char* buffer, std::size_t size) override;
  std::int64_t SizeHint() const override { return static_cast<std::int64_t>(bytes_.size()); }
  /// The same bytes, chunks and failure, from the start.
  std::unique_ptr<TByteSource> ReadAgain() override {
    return std::make_unique<TMemorySource>(bytes_, chunk_, failAfter_, failCode_);
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t failAfter_;
  int failCode_;
  std::size_t at_ = 0;
};

}  // namespace vemblow
