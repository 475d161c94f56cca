/*
 * Chains opening a file with decompression, giving callers one byte source.
 */
#include "LogFile.h"

#include "Decompress.h"
#include "FileSource.h"

namespace vemblow {

std::unique_ptr<TByteSource> OpenLogFile(const std::string& fileName) {
  return OpenDecompressed(OpenFileBytes(fileName));
}

}  // namespace vemblow
