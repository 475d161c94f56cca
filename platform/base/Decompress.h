#pragma once
// Compressed logs read as the text they hold: a gzip or zstd stream, recognised by its first
// bytes, handed out decompressed by a byte source like any other.

#include <cstddef>
#include <memory>

#include "ByteSource.h"

namespace vemblow {

/// How a decompressing source divides its work. Zero picks the default; tests set them.
struct TDecompressTuning {
  std::size_t blockSize = 0;  ///< bytes of text per block, 1 MiB by default
  int blocks = 0;             ///< blocks decoded ahead of the reader at most, 8 by default
  std::size_t inputSize = 0;  ///< compressed bytes per read of the input, 1 MiB by default
  bool ownThread = true;      ///< decode on a thread of its own; false decodes inside Read
};

/// `input` as the text it holds:
/// - beginning with 1f 8b, a gzip stream of one or more members, read to its end;
/// - beginning with 28 b5 2f fd, a zstd stream of one or more frames, read to its end;
/// - anything else is handed out byte for byte as `input` would (positional reads included).
/// A compressed stream is read sequentially (no positional reads); SizeHint() is the input's,
/// and Consumed() counts the compressed bytes decoded so far. Decoding starts at once on one
/// thread of its own, on a CPU kept for it (TKeptCpu), or on the reading thread where no thread
/// can be started, at most `blocks` blocks ahead,
/// so memory stays bounded whatever the stream expands to. The text in front of damaged or
/// cut-off data is handed out first; then Read throws EInOutError(ioDamagedCompressedData).
/// A zstd stream on a build without zstd, or a frame that needs a window over 128 MiB, is
/// refused with EInOutError(ioUnsupportedCompression), the first at once.
std::unique_ptr<TByteSource> OpenDecompressed(std::unique_ptr<TByteSource> input,
                                              const TDecompressTuning& tuning = {});

}  // namespace vemblow
