#pragma once
// Compressed test data made with the formats' reference libraries, and reading a source to
// its end or to its failure.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/base/ByteSource.h"
#include "platform/base/Decompress.h"

namespace vemblow::compressed {

/// A gzip member holding `text`, made by zlib at `level` (0 stores it). A full header carries
/// a file name, a comment, an extra field and a header CRC.
std::string Gzip(std::string_view text, int level = 6, bool fullHeader = false);

/// The optional fields of a gzip member's header; an empty one is left out.
struct TGzipFields {
  std::string extra;    // up to 65,535 bytes
  std::string name;     // no NUL in it
  std::string comment;  // no NUL in it
  bool headerCrc = false;
};
/// A gzip member holding `text`, made by zlib, whose header carries `fields`.
std::string GzipWithHeader(std::string_view text, const TGzipFields& fields);
/// An extra field of `size` bytes (4 to 65,535), one subfield of RFC 1952's form.
std::string GzipExtra(std::size_t size);

/// A gzip member of `text` in many small deflate blocks.
std::string GzipSmallBlocks(std::string_view text);

/// Whether this build reads zstd, and so whether Zstd() can make frames.
bool HaveZstd();
/// A zstd frame holding `text`, with a content checksum.
std::string Zstd(std::string_view text, int level = 3);
/// A zstd frame of `text` in blocks of at most 1 KiB (the frame's window).
std::string ZstdSmallBlocks(std::string_view text);
/// A skippable zstd frame of `size` bytes of payload, under the `kind`th (0 to 15) of the
/// magic numbers such frames have.
std::string ZstdSkippable(std::size_t size, unsigned kind = 0);
/// A skippable zstd frame whose payload gives the size of the frame that follows it, as
/// `pzstd` puts in front of each of its frames.
std::string PzstdSkippable(std::size_t frameSize);
/// `text` as `pzstd` writes it: in `frames` frames of about equal parts (Zstd), each behind
/// a skippable frame (PzstdSkippable).
std::string Pzstd(std::string_view text, std::size_t frames);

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

inline constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

/// How a decompressing source is read in a test: its blocks, and the reads on both sides.
struct TTuning {
  const char* name;
  TDecompressTuning tuning;
  std::size_t inputChunk;  // the most bytes one read of the input hands out
  std::size_t readSize;    // bytes the reader asks for at a time
};

inline const TTuning kTunings[] = {
    {"defaults", {}, kNever, 512 << 10},
    {"16-byte blocks, one in flight, 1-byte input reads", {16, 1, 1}, 1, 3},
    {"7-byte blocks, on the reading thread", {7, 2, 5, false}, 3, 4099},
    {"4 KiB blocks, 3 in flight, odd input reads", {4096, 3, 1000}, 777, 1 << 16},
};

/// The text of the compressed `bytes` read at the tuning's settings, the input failing with
/// EIO once `failAfter` bytes of it have been read.
TReadOut Read(const std::string& bytes, const TTuning& t, std::size_t failAfter = kNever);

}  // namespace vemblow::compressed
