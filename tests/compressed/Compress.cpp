#include "Compress.h"

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Sources.h"
#include "platform/base/InOutError.h"

#ifdef VEMBLOW_TEST_ZSTD
#include <zstd.h>
#include <zstd_errors.h>
#endif

namespace vemblow::compressed {

namespace {

/// A gzip member of `text`, its header carrying `fields` where they are given.
std::string GzipWith(std::string_view text, int level, int memLevel, const TGzipFields* fields) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // zlib reads the header's fields from here while it deflates.
  TGzipFields kept = fields ? *fields : TGzipFields();
  gz_header header{};
  if (fields) {
    if (!kept.extra.empty()) {
      header.extra = reinterpret_cast<Bytef*>(kept.extra.data());
      header.extra_len = static_cast<uInt>(kept.extra.size());
    }
    if (!kept.name.empty()) header.name = reinterpret_cast<Bytef*>(kept.name.data());
    if (!kept.comment.empty()) header.comment = reinterpret_cast<Bytef*>(kept.comment.data());
    header.hcrc = kept.headerCrc ? 1 : 0;
    header.time = 1700000000;
    deflateSetHeader(&stream, &header);
  }
  const std::size_t fieldBytes = kept.extra.size() + kept.name.size() + kept.comment.size();
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + fieldBytes + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

}  // namespace

std::string Gzip(std::string_view text, int level, bool fullHeader) {
  const TGzipFields full{"ab\x04\x00wxyz", "access.log", "rotated", true};
  return GzipWith(text, level, 8, fullHeader ? &full : nullptr);
}

std::string GzipWithHeader(std::string_view text, const TGzipFields& fields) {
  return GzipWith(text, 6, 8, &fields);
}

std::string GzipExtra(std::size_t size) {
  // One subfield: two ID bytes, its length, its data.
  const std::size_t data = size - 4;
  return "Vb" + std::string{static_cast<char>(data & 0xff), static_cast<char>(data >> 8)} +
         std::string(data, 'x');
}

std::string GzipSmallBlocks(std::string_view text) {
  // The least memory level: deflate ends a block every 128 symbols.
  return GzipWith(text, 6, 1, nullptr);
}

std::string ZlibText(std::string_view bytes) {
  std::string text;
  z_stream stream{};
  inflateInit2(&stream, 15 + 16);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  char out[1 << 16];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = sizeof out;
    const int result = inflate(&stream, Z_NO_FLUSH);
    text.append(out, sizeof out - stream.avail_out);
    if (result == Z_STREAM_END && stream.avail_in > 0)
      inflateReset(&stream);
    else if (result != Z_OK)
      break;
  }
  inflateEnd(&stream);
  return text;
}

#ifdef VEMBLOW_TEST_ZSTD
bool HaveZstd() {
  return true;
}

std::string LibraryText(std::string_view bytes) {
  if (CompressionOf(bytes.substr(0, kCompressionMagic)) != TCompression::kZstd)
    return ZlibText(bytes);
  std::string text;
  ZSTD_DCtx* context = ZSTD_createDCtx();
  ZSTD_inBuffer input{bytes.data(), bytes.size(), 0};
  char out[1 << 16];
  for (;;) {
    ZSTD_outBuffer output{out, sizeof out, 0};
    const std::size_t result = ZSTD_decompressStream(context, &output, &input);
    text.append(out, output.pos);
    if (ZSTD_isError(result) || (output.pos == 0 && input.pos == input.size)) break;
  }
  ZSTD_freeDCtx(context);
  return text;
}

namespace {

std::string ZstdWith(std::string_view text, int level, int windowLog) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(text.size()), '\0');
  const std::size_t size =
      ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress2");
  out.resize(size);
  return out;
}

}  // namespace

std::string Zstd(std::string_view text, int level) {
  return ZstdWith(text, level, 0);
}

std::string ZstdSmallBlocks(std::string_view text) {
  return ZstdWith(text, 3, 10);  // ZSTD_WINDOWLOG_MIN: a block is no larger than the window
}
#else
bool HaveZstd() {
  return false;
}

std::string LibraryText(std::string_view bytes) {
  return ZlibText(bytes);
}

std::string Zstd(std::string_view, int) {
  throw std::logic_error("a build without zstd");
}

std::string ZstdSmallBlocks(std::string_view) {
  throw std::logic_error("a build without zstd");
}
#endif

namespace {

void AppendLittleEndian32(std::string& bytes, std::size_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((value >> shift) & 0xff);
}

}  // namespace

std::string ZstdSkippable(std::size_t size, unsigned kind) {
  std::string frame;
  AppendLittleEndian32(frame, 0x184d2a50 + kind);
  AppendLittleEndian32(frame, size);
  return frame + std::string(size, 'S');
}

std::string PzstdSkippable(std::size_t frameSize) {
  std::string frame;
  AppendLittleEndian32(frame, 0x184d2a50);
  AppendLittleEndian32(frame, 4);
  AppendLittleEndian32(frame, frameSize);
  return frame;
}

std::string Pzstd(std::string_view text, std::size_t frames) {
  std::string bytes;
  for (std::size_t i = 0; i < frames; ++i) {
    const std::size_t from = text.size() * i / frames, to = text.size() * (i + 1) / frames;
    const std::string frame = Zstd(text.substr(from, to - from));
    bytes += PzstdSkippable(frame.size()) + frame;
  }
  return bytes;
}

TReadOut ReadToEnd(TByteSource& source, std::size_t size) {
  TReadOut out;
  std::vector<char> buffer(size);
  try {
    while (const std::size_t got = source.Read(buffer.data(), buffer.size()))
      out.text.append(buffer.data(), got);
  } catch (const EInOutError& error) {
    out.error = error.ErrorCode();
    out.message = error.what();
  }
  return out;
}

TReadOut Read(const std::string& bytes, const TTuning& t, std::size_t failAfter) {
  auto source =
      OpenDecompressed(std::make_unique<TMemorySource>(bytes, t.inputChunk, failAfter), t.tuning);
  return ReadToEnd(*source, t.readSize);
}

}  // namespace vemblow::compressed
