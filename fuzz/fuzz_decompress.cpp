// Arbitrary bytes behind the gzip and the zstd magic: the decompressing source, at block, read
// and thread settings taken from the input, must hand out exactly what the format's library
// gives when it decodes the whole input in one call, and fail where that fails (with the
// damaged-data error, after text that agrees with the library's); the import of the stream
// must then leave the rows that the line-by-line oracle leaves on the same text, failing at
// the same byte. Any difference says what differs and traps.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzHeap.h"
#include "analysis/LogAnalysis.h"
#include "platform/base/Decompress.h"
#include "platform/base/InOutError.h"

#ifdef VEMBLOW_FUZZ_GZIP_ZLIB
#include <zlib.h>
#else
#include <isa-l/igzip_lib.h>
#endif
#ifdef VEMBLOW_FUZZ_ZSTD
#include <zstd.h>
#include <zstd_errors.h>
#endif

namespace {

using namespace vemblow;

// Texts beyond this are not compared (a small input may expand to gigabytes).
constexpr std::size_t kMostText = std::size_t{1} << 20;

/// Room for a text, kept from input to input: filling fresh room for each would cost more
/// than the decoding.
char* Room() {
  static const auto room = std::make_unique<char[]>(kMostText);
  return room.get();
}

/// What decoding gave: the text so far, and whether it ended cleanly.
struct TDecoded {
  std::string text;
  bool ok = true;
  bool tooLong = false;
  bool windowTooLarge = false;  // a zstd frame that asks for more window than the decoder takes
};

[[noreturn]] void Differ(const char* what, const std::string& input) {
  std::fprintf(stderr, "%s (input of %zu bytes)\n", what, input.size());
  __builtin_trap();
}

#ifdef VEMBLOW_FUZZ_GZIP_ZLIB
/// zlib's inflate, each member in one call with all the input and room for all the text.
TDecoded LibraryGzip(const std::string& bytes) {
  TDecoded out;
  char* room = Room();
  z_stream stream{};
  inflateInit2(&stream, 15 + 16);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(room);
  stream.avail_out = static_cast<uInt>(kMostText);
  for (;;) {
    const int result = inflate(&stream, Z_FINISH);
    if (result == Z_STREAM_END) {
      if (stream.avail_in == 0) break;
      inflateReset(&stream);
      continue;
    }
    if (stream.avail_out == 0) out.tooLong = true;
    out.ok = false;
    break;
  }
  out.text.assign(room, stream.total_out);
  inflateEnd(&stream);
  return out;
}
#else
/// ISA-L's inflate, each member in one call with all the input and room for all the text.
TDecoded LibraryGzip(const std::string& bytes) {
  TDecoded out;
  char* room = Room();
  auto state = std::make_unique<inflate_state>();
  auto* in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data()));
  std::size_t inLeft = bytes.size(), produced = 0;
  for (;;) {
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP;
    state->next_in = in;
    state->avail_in = static_cast<std::uint32_t>(inLeft);
    state->next_out = reinterpret_cast<std::uint8_t*>(room + produced);
    state->avail_out = static_cast<std::uint32_t>(kMostText - produced);
    const int result = isal_inflate(state.get());
    produced = kMostText - state->avail_out;
    in = state->next_in;
    inLeft = state->avail_in;
    if (result == ISAL_DECOMP_OK && state->block_state == ISAL_BLOCK_FINISH) {
      if (inLeft == 0) break;
      continue;
    }
    if (state->avail_out == 0) out.tooLong = true;
    out.ok = false;
    break;
  }
  out.text.assign(room, produced);
  return out;
}
#endif

#ifdef VEMBLOW_FUZZ_ZSTD
/// libzstd's streaming decoder, as the zstd tool uses it, given the whole input and room for
/// the whole text at once, frame after frame. (ZSTD_decompress is no reference: it takes frames
/// whose blocks are larger than their window, which the streaming decoder and the zstd tool
/// refuse.)
TDecoded LibraryZstd(const std::string& bytes) {
  TDecoded out;
  char* room = Room();
  ZSTD_DCtx* context = ZSTD_createDCtx();
  ZSTD_inBuffer input{bytes.data(), bytes.size(), 0};
  ZSTD_outBuffer output{room, kMostText, 0};
  std::size_t result = 0;
  for (;;) {
    const std::size_t before = input.pos + output.pos;
    result = ZSTD_decompressStream(context, &output, &input);
    if (ZSTD_isError(result) || (result == 0 && input.pos == input.size)) break;
    if (input.pos + output.pos == before || output.pos == kMostText) break;
  }
  ZSTD_freeDCtx(context);
  out.ok = !ZSTD_isError(result) && result == 0 && input.pos == input.size;
  out.tooLong = output.pos == kMostText;
  out.windowTooLarge =
      ZSTD_isError(result) && ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge;
  out.text.assign(room, output.pos);
  return out;
}

/// Whether libzstd's streaming decoder, given less room than a frame's text (as a stream read
/// in blocks gives it), refuses one of the frames for the window it asks for. With room for
/// the whole text it decodes a frame in one go and checks no window, failing later, if at all.
bool RefusesAWindow(const std::string& bytes) {
  ZSTD_DCtx* context = ZSTD_createDCtx();
  ZSTD_inBuffer input{bytes.data(), bytes.size(), 0};
  char byte = 0;
  bool refused = false;
  for (std::size_t step = 0; step < kMostText; ++step) {
    ZSTD_outBuffer output{&byte, 1, 0};
    const std::size_t before = input.pos;
    const std::size_t result = ZSTD_decompressStream(context, &output, &input);
    if (ZSTD_isError(result)) {
      refused = ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge;
      break;
    }
    if ((result == 0 && input.pos == input.size) || (input.pos == before && output.pos == 0)) break;
  }
  ZSTD_freeDCtx(context);
  return refused;
}
#endif

using TRows = std::vector<std::string>;

TRows Rows(const TStringGrid& grid) {
  TRows rows;
  for (std::int64_t r = 0; r < grid.RowCount(); ++r)
    for (int c = 0; c < 4; ++c) rows.emplace_back(grid.CellView(c, r));
  return rows;
}

struct TImported {
  TRows rows;
  std::vector<TStatus> statuses;  // kept beside the rows
  std::string error;
  bool operator==(const TImported&) const = default;
};

template <typename TLoad>
TImported Import(TLoad load) {
  TLogAnalysis analysis;
  analysis.SetImportTuning({.blockSize = 64});
  TStringGrid visits(4, 1, 0, 0);
  TImported out;
  try {
    load(analysis, visits);
  } catch (const EInOutError& error) {
    out.error = error.what();
  }
  out.rows = Rows(visits);
  const TVisitStatuses* statuses = analysis.VisitStatuses(visits);
  for (std::int64_t r = 0; r < visits.RowCount(); ++r)
    out.statuses.push_back(statuses ? statuses->At(r) : TStatus{9999});
  return out;
}

const std::size_t kChunks[] = {1, 7, 4096, std::string::npos};
// Small blocks and reads: fresh large ones for each input would cost more than the decoding.
const std::size_t kBlocks[] = {1, 13, 4096, 65536};
// Blocks of a byte or a few are handed between threads for small texts only: for a text of a
// megabyte they would cost seconds.
constexpr std::size_t kMostTinyBlocks = 4096;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FillCrawlerNames();
  KeepFreedBlocksInTheHeap();
  return 0;
}

/// Input: a settings byte (bit 0: zstd, else gzip; bits 1-2: input reads of 1, 7, 4096 bytes or
/// all; bits 3-4: blocks of 1, 13, 4096 or 65536 bytes; bit 5: 4 blocks in flight, else 1; bit
/// 6: decode on the reading thread; bit 7: read the text 5 bytes at a time), then the bytes
/// behind the format's magic.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned pick = data[0];
  const bool zstd = pick & 1;
#ifndef VEMBLOW_FUZZ_ZSTD
  if (zstd) return 0;
#endif
  std::string bytes(zstd ? "\x28\xb5\x2f\xfd" : "\x1f\x8b");
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t chunk = kChunks[(pick >> 1) & 3];
  TDecompressTuning tuning{.blockSize = kBlocks[(pick >> 3) & 3],
                           .blocks = 1 + static_cast<int>((pick >> 5) & 1) * 3,
                           .inputSize = chunk == std::string::npos ? 65536 : chunk + 3,
                           .ownThread = !(pick & 0x40)};
  TDecoded want;
#ifdef VEMBLOW_FUZZ_ZSTD
  if (zstd) want = LibraryZstd(bytes);
#endif
  if (!zstd) want = LibraryGzip(bytes);
  if (want.tooLong) return 0;
  if (tuning.ownThread && tuning.blockSize < 4096 && want.text.size() > kMostTinyBlocks)
    tuning.blockSize = 4096;

  // The stream read on its own.
  std::string got;
  int error = 0;
  {
    auto source = OpenDecompressed(std::make_unique<TMemorySource>(bytes, chunk), tuning);
    std::vector<char> buffer(pick & 0x80 ? 5 : 65536);
    try {
      while (const std::size_t n = source->Read(buffer.data(), buffer.size())) {
        got.append(buffer.data(), n);
        if (got.size() <= kMostText) continue;
        if (want.ok) Differ("the stream's text is longer than the library's", bytes);
        return 0;
      }
    } catch (const EInOutError& e) {
      error = e.ErrorCode();
    }
  }
  if (want.ok && !(error == ioUnsupportedCompression && want.windowTooLarge)) {
    if (error != 0) Differ("the stream failed where the library read it", bytes);
    if (got != want.text) Differ("the stream's text differs from the library's", bytes);
  } else if (!want.ok) {
#ifdef VEMBLOW_FUZZ_ZSTD
    // Asked only then: it decodes a byte at a time.
    if (zstd && error == ioUnsupportedCompression && !want.windowTooLarge)
      want.windowTooLarge = RefusesAWindow(bytes);
#endif
    if (error != ioDamagedCompressedData &&
        !(error == ioUnsupportedCompression && want.windowTooLarge))
      Differ("the stream did not fail with the damaged-data error where the library failed", bytes);
    const std::size_t common = std::min(got.size(), want.text.size());
    if (got.compare(0, common, want.text, 0, common) != 0)
      Differ("the text in front of the damage differs from the library's", bytes);
  }

  // The import of the stream against the oracle on the text it handed out.
  const TImported fast = Import([&](const TLogAnalysis& a, TStringGrid& visits) {
    auto source = OpenDecompressed(std::make_unique<TMemorySource>(bytes, chunk), tuning);
    a.LoadLog(*source, visits);
  });
  const TImported oracle = Import([&](const TLogAnalysis& a, TStringGrid& visits) {
    TMemorySource source(got, std::string::npos, error ? got.size() : std::string::npos,
                         error ? error : 1005);
    a.LoadLogLineByLine(source, visits);
  });
  if (!(fast == oracle)) Differ("the import differs from the line-by-line import", bytes);
  return 0;
}
