#pragma once
// A file's bytes as a byte source: the open file behind a seam of its own, one per platform.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ByteSource.h"

namespace vemblow {

/// An open file as the log file's source reads it. Each platform opens its own
/// (FileSourcePosix.cpp, FileSourceWin32.cpp, which the build chooses); tests stand in for one.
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

/// The file's own bytes, compressed or not, with positional reads: OpenLogFile without the
/// decompression, which OpenDecompressed adds. Throws as OpenLogFile does but for code 151.
std::unique_ptr<TByteSource> OpenFileBytes(const std::string& fileName);

}  // namespace vemblow
