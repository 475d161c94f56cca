#include "Compress.h"

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/base/InOutError.h"

#ifdef VEMBLOW_TEST_ZSTD
#include <zstd.h>
#include <zstd_errors.h>
#endif
#ifndef VEMBLOW_TEST_GZIP_ZLIB
#include <isa-l/igzip_lib.h>
#endif

namespace vemblow::compressed {

namespace {

std::string GzipWith(std::string_view text, int level, bool fullHeader, int memLevel) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string name = "access.log", comment = "rotated", extra = "ab\x04\x00wxyz";
  gz_header header{};
  if (fullHeader) {
    header.name = reinterpret_cast<Bytef*>(name.data());
    header.comment = reinterpret_cast<Bytef*>(comment.data());
    header.extra = reinterpret_cast<Bytef*>(extra.data());
    header.extra_len = static_cast<uInt>(extra.size());
    header.hcrc = 1;
    header.time = 1700000000;
    deflateSetHeader(&stream, &header);
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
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
  return GzipWith(text, level, fullHeader, 8);
}

std::string GzipSmallBlocks(std::string_view text) {
  // The least memory level: deflate ends a block every 128 symbols.
  return GzipWith(text, 6, false, 1);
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
  if (!bytes.starts_with("\x28\xb5\x2f\xfd")) return ZlibText(bytes);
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

std::string ZstdSkippable(std::size_t size) {
  std::string frame = "\x50\x2a\x4d\x18";  // the first of the skippable frames' magic numbers
  for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>((size >> shift) & 0xff);
  return frame + std::string(size, 'S');
}

namespace {

// Room for the text of a damaged test file, and more than any of them hands out.
constexpr std::size_t kStreamRoom = std::size_t{4} << 20;

#ifdef VEMBLOW_TEST_GZIP_ZLIB
TStreamed StreamedGzip(std::string_view bytes) {
  struct {
    std::string text;
    bool damaged = false;
  } out;
  std::string room(kStreamRoom, '\0');
  z_stream stream{};
  inflateInit2(&stream, 15 + 16);
  stream.next_out = reinterpret_cast<Bytef*>(room.data());
  stream.avail_out = static_cast<uInt>(room.size());
  std::size_t at = 0;
  bool inMember = false;
  while (at < bytes.size()) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
    stream.avail_in = 1;
    const int result = inflate(&stream, Z_NO_FLUSH);
    at += 1 - stream.avail_in;
    inMember = true;
    if (result == Z_STREAM_END) {
      inflateReset(&stream);
      inMember = false;
    } else if (result != Z_OK) {
      out.damaged = true;
      break;
    }
  }
  if (inMember) out.damaged = true;
  out.text.assign(room.data(), room.size() - stream.avail_out);
  inflateEnd(&stream);
  return {out.text, out.damaged ? ioDamagedCompressedData : 0};
}
#else
bool HasReservedFlags(std::string_view member) {
  return member.size() > 3 && (static_cast<unsigned char>(member[3]) & 0xe0) != 0;
}

/// ISA-L reads a header CRC wrongly from pieces, so each header is read whole, and the
/// member's deflate data and trailer a byte at a time.
TStreamed StreamedGzip(std::string_view bytes) {
  struct {
    std::string text;
    bool damaged = false;
  } out;
  std::string room(kStreamRoom, '\0');
  std::size_t produced = 0;
  auto state = std::make_unique<inflate_state>();
  const auto* base = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t at = 0;
  while (at < bytes.size() && !out.damaged) {
    out.damaged = true;
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP_NO_HDR_VER;
    state->next_in = const_cast<std::uint8_t*>(base + at);
    state->avail_in = static_cast<std::uint32_t>(bytes.size() - at);
    isal_gzip_header header{};
    if (HasReservedFlags(bytes.substr(at)) ||
        isal_read_gzip_header(state.get(), &header) != ISAL_DECOMP_OK)
      break;
    at = static_cast<std::size_t>(state->next_in - base);
    while (at < bytes.size()) {
      state->next_in = const_cast<std::uint8_t*>(base + at);
      state->avail_in = 1;
      state->next_out = reinterpret_cast<std::uint8_t*>(room.data() + produced);
      state->avail_out = static_cast<std::uint32_t>(room.size() - produced);
      const int result = isal_inflate(state.get());
      produced = room.size() - state->avail_out;
      at = static_cast<std::size_t>(state->next_in - base);
      if (result != ISAL_DECOMP_OK && result != ISAL_END_INPUT) break;
      if (state->block_state == ISAL_BLOCK_FINISH) {
        out.damaged = false;
        break;
      }
    }
  }
  out.text.assign(room.data(), produced);
  return {out.text, out.damaged ? ioDamagedCompressedData : 0};
}
#endif

#ifdef VEMBLOW_TEST_ZSTD
TStreamed StreamedZstd(std::string_view bytes) {
  TStreamed out;
  std::string room(kStreamRoom, '\0');
  ZSTD_DCtx* context = ZSTD_createDCtx();
  ZSTD_outBuffer output{room.data(), room.size(), 0};
  std::size_t at = 0, frameStart = 0, frameText = 0;
  bool inFrame = false;
  while (at < bytes.size()) {
    ZSTD_inBuffer input{bytes.data() + at, 1, 0};
    const std::size_t before = output.pos;
    const std::size_t result = ZSTD_decompressStream(context, &output, &input);
    if (ZSTD_isError(result)) {
      out.error = ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge
                      ? ioUnsupportedCompression
                      : ioDamagedCompressedData;
      break;
    }
    at += input.pos;
    frameText += output.pos - before;
    inFrame = true;
    if (result != 0) continue;
    // A frame ended: its text against the size its header gives.
    const unsigned long long size =
        ZSTD_getFrameContentSize(bytes.data() + frameStart, at - frameStart);
    if (size != ZSTD_CONTENTSIZE_UNKNOWN && size != ZSTD_CONTENTSIZE_ERROR && size != frameText) {
      out.error = ioDamagedCompressedData;
      break;
    }
    inFrame = false;
    frameStart = at;
    frameText = 0;
  }
  if (inFrame && out.error == 0) out.error = ioDamagedCompressedData;
  out.text.assign(room.data(), output.pos);
  ZSTD_freeDCtx(context);
  return out;
}
#endif

}  // namespace

TStreamed StreamedText(std::string_view bytes) {
#ifdef VEMBLOW_TEST_ZSTD
  if (bytes.starts_with("\x28\xb5\x2f\xfd")) return StreamedZstd(bytes);
#endif
  return StreamedGzip(bytes);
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
