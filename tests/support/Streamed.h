#pragma once
// What the build's decoding libraries give of a compressed stream fed to them a byte at a time:
// the text that the decompressing source must hand out, and the error it must end with.

#include <cstddef>
#include <string>
#include <string_view>

namespace vemblow::support {

/// What the build's decoding library (zlib or ISA-L for gzip, libzstd) gives of `bytes`, fed
/// one byte at a time, member after member or frame after frame: the longest text it hands
/// out, and the error that ended it: 0, ioDamagedCompressedData for damage or a cut, or
/// ioUnsupportedCompression for a zstd window over the decoder's limit. The rules the decoders
/// add to the libraries' checks hold here too: a gzip header with a reserved flag bit is
/// damage, and so is a zstd frame whose text differs from the size its header gives.
struct TStreamed {
  std::string text;
  int error = 0;
  bool filled = false;  // the text reached the most asked for, and decoding stopped there
};
/// Decodes at most `most` bytes of text. Bytes that begin with zstd's magic are zstd where this
/// build reads zstd; all others are gzip.
TStreamed StreamedText(std::string_view bytes, std::size_t most);

}  // namespace vemblow::support
