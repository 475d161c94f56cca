#include "Streamed.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/base/Decompress.h"
#include "platform/base/InOutError.h"

#ifdef VEMBLOW_SUPPORT_GZIP_ZLIB
#include <zlib.h>
#else
#include <isa-l/igzip_lib.h>
#endif
#ifdef VEMBLOW_SUPPORT_ZSTD
#include <zstd.h>
#include <zstd_errors.h>
#endif

namespace vemblow::support {

namespace {

/// Room for a text, kept from call to call on each thread: fresh room for every small input
/// of a fuzzer would cost more than decoding it.
char* Room(std::size_t size) {
  thread_local std::unique_ptr<char[]> room;
  thread_local std::size_t roomSize = 0;
  if (roomSize < size) {
    room = std::make_unique_for_overwrite<char[]>(size);
    roomSize = size;
  }
  return room.get();
}

#ifdef VEMBLOW_SUPPORT_GZIP_ZLIB
/// zlib's inflate fed a byte at a time, member after member.
TStreamed StreamedGzip(std::string_view bytes, std::size_t most) {
  TStreamed out;
  char* room = Room(most);
  z_stream stream{};
  inflateInit2(&stream, 15 + 16);
  stream.next_out = reinterpret_cast<Bytef*>(room);
  stream.avail_out = static_cast<uInt>(most);
  bool inMember = false;
  for (std::size_t at = 0; at < bytes.size() && stream.avail_out > 0;) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
    stream.avail_in = 1;
    const int result = inflate(&stream, Z_NO_FLUSH);
    at += 1 - stream.avail_in;
    inMember = true;
    if (result == Z_STREAM_END) {
      inflateReset(&stream);
      inMember = false;
    } else if (result != Z_OK) {
      out.error = ioDamagedCompressedData;
      break;
    }
  }
  if (inMember && out.error == 0) out.error = ioDamagedCompressedData;
  out.filled = stream.avail_out == 0;
  out.text.assign(room, most - stream.avail_out);
  inflateEnd(&stream);
  return out;
}
#else
/// ISA-L's inflate, member after member: each header read whole (ISA-L reads a header CRC
/// wrongly from pieces; a reserved flag bit is damage), the deflate data and trailer fed a byte
/// at a time.
TStreamed StreamedGzip(std::string_view bytes, std::size_t most) {
  TStreamed out;
  char* room = Room(most);
  auto state = std::make_unique<inflate_state>();
  const auto* base = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t at = 0, produced = 0;
  while (at < bytes.size() && out.error == 0 && produced < most) {
    out.error = ioDamagedCompressedData;
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP_NO_HDR_VER;
    state->next_in = const_cast<std::uint8_t*>(base + at);
    state->avail_in = static_cast<std::uint32_t>(bytes.size() - at);
    isal_gzip_header header{};
    if (bytes.size() - at > 3 && (base[at + 3] & 0xe0) != 0) break;
    if (isal_read_gzip_header(state.get(), &header) != ISAL_DECOMP_OK) break;
    at = static_cast<std::size_t>(state->next_in - base);
    while (at < bytes.size() && produced < most) {
      state->next_in = const_cast<std::uint8_t*>(base + at);
      state->avail_in = 1;
      state->next_out = reinterpret_cast<std::uint8_t*>(room + produced);
      state->avail_out = static_cast<std::uint32_t>(most - produced);
      const int result = isal_inflate(state.get());
      produced = most - state->avail_out;
      at = static_cast<std::size_t>(state->next_in - base);
      if (result != ISAL_DECOMP_OK && result != ISAL_END_INPUT) break;
      if (state->block_state == ISAL_BLOCK_FINISH) {
        out.error = 0;
        break;
      }
    }
  }
  out.filled = produced >= most;
  out.text.assign(room, std::min(produced, most));
  return out;
}
#endif

#ifdef VEMBLOW_SUPPORT_ZSTD
/// libzstd's streaming decoder, as the zstd tool uses it, fed a byte at a time, frame after
/// frame. Fed so, it checks every frame's window, which it skips where it has the whole frame
/// and room for its text at once.
TStreamed StreamedZstd(std::string_view bytes, std::size_t most) {
  TStreamed out;
  char* room = Room(most);
  ZSTD_DCtx* context = ZSTD_createDCtx();
  ZSTD_outBuffer output{room, most, 0};
  std::size_t frameStart = 0, frameText = 0;
  bool inFrame = false;
  for (std::size_t at = 0; at < bytes.size() && output.pos < most;) {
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
  ZSTD_freeDCtx(context);
  out.filled = output.pos == most;
  out.text.assign(room, output.pos);
  return out;
}
#endif

}  // namespace

TStreamed StreamedText(std::string_view bytes, std::size_t most) {
#ifdef VEMBLOW_SUPPORT_ZSTD
  if (CompressionOf(bytes.substr(0, kCompressionMagic)) == TCompression::kZstd)
    return StreamedZstd(bytes, most);
#endif
  return StreamedGzip(bytes, most);
}

}  // namespace vemblow::support
