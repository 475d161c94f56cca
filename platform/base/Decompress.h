#pragma once
// Compressed logs read as the text they hold: a gzip or zstd stream, recognised by its first
// bytes, handed out decompressed by a byte source like any other.

#include <cstddef>
#include <memory>
#include <string_view>

#include "ByteSource.h"

namespace vemblow {

/// How a decompressing source divides its work. Zero picks the default; tests set them.
struct TDecompressTuning {
  std::size_t blockSize = 0;  ///< bytes of text per block, 1 MiB by default
  int blocks = 0;             ///< blocks decoded ahead of the reader at most, 8 by default
  std::size_t inputSize = 0;  ///< compressed bytes per read of the input, 1 MiB by default
  bool ownThread = true;      ///< decode on a thread of its own; false decodes inside Read
};

/// The formats that a compressed log is read in.
enum class TCompression { kNone, kGzip, kZstd };

/// The first bytes of an input that tell its format: CompressionOf needs no more.
inline constexpr std::size_t kCompressionMagic = 4;

/// The format of an input whose first bytes are `head` (kCompressionMagic of them, or all of a
/// shorter input): gzip at 1f 8b; zstd at the magic number of either kind of zstd frame that
/// a stream may begin with, 28 b5 2f fd (0xFD2FB528 little-endian) for a frame of text, or
/// 50 to 5f then 2a 4d 18 (0x184D2A50 to 0x184D2A5F) for a skippable one, as `pzstd` writes
/// in front of every frame; none for anything else.
TCompression CompressionOf(std::string_view head);

/// `input` as the text it holds, in the format CompressionOf gives for its first bytes:
/// - gzip, a stream of one or more members, read to its end;
/// - zstd, a stream of one or more frames of text or skippable ones, read to its end (a
///   stream of skippable frames alone holds an empty text);
/// - none, handed out byte for byte as `input` would (positional reads included).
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
