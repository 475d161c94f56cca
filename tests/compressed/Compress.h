#pragma once
// Compressed test data made with the formats' reference libraries, and reading a source to
// its end or to its failure.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/ByteSource.h"

namespace vemblow::compressed {

/// A gzip member holding `text`, made by zlib at `level` (0 stores it). A full header carries
/// a file name, a comment, an extra field and a header CRC.
std::string Gzip(std::string_view text, int level = 6, bool fullHeader = false);

/// Whether this build reads zstd, and so whether Zstd() can make frames.
bool HaveZstd();
/// A zstd frame holding `text`, with a content checksum.
std::string Zstd(std::string_view text, int level = 3);
/// A skippable zstd frame of `size` bytes of payload.
std::string ZstdSkippable(std::size_t size);

/// The text that the format's reference library (zlib, libzstd) decodes from `bytes`, member
/// after member or frame after frame, up to their end or to the first damage.
std::string LibraryText(std::string_view bytes);

/// What reading a source to its end gave: the text, and the code and message of the
/// input/output error that ended it (0 and empty for none).
struct TReadOut {
  std::string text;
  int error = 0;
  std::string message;
};
/// Reads `source` to its end in reads of `size` bytes, or to its first failure.
TReadOut ReadToEnd(TByteSource& source, std::size_t size = 4099);

}  // namespace vemblow::compressed
