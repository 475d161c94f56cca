#pragma once
// The log file as the import reads it: a file's bytes, or the text a compressed file holds.

#include <memory>
#include <string>

#include "ByteSource.h"

namespace vemblow {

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

}  // namespace vemblow
