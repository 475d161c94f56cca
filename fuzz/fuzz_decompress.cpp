// Arbitrary bytes behind the gzip and the zstd magic: the decompressing source, at block, read
// and thread settings taken from the input, must hand out exactly the text that the format's
// library gives when its streaming decoder is fed a byte at a time (the longest text it gives
// before its error), and end with the same error; the import of the stream must then leave the
// rows that the line-by-line oracle leaves on exactly that text, failing at its end where it
// fails. Any difference says what differs and traps.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzHeap.h"
#include "Rows.h"
#include "Sources.h"
#include "Streamed.h"
#include "analysis/LogAnalysis.h"
#include "platform/base/Decompress.h"
#include "platform/base/InOutError.h"

namespace {

using namespace vemblow;

// Texts beyond this are not compared (a small input may expand to gigabytes).
constexpr std::size_t kMostText = std::size_t{1} << 20;

/// What decoding gave: the text, and the error that ended it (0 at a clean end).
struct TDecoded {
  std::string text;
  int error = 0;
  bool tooLong = false;  // longer than kMostText: not compared
};

[[noreturn]] void Differ(const char* what, const std::string& input) {
  std::fprintf(stderr, "%s (input of %zu bytes)\n", what, input.size());
  __builtin_trap();
}

using support::Rows;
using support::TRows;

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
  out.statuses = support::Statuses(analysis, visits);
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
/// behind the format's magic (for zstd, behind a skippable frame's magic where they begin with
/// 'S').
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned pick = data[0];
  const bool zstd = pick & 1;
#ifndef VEMBLOW_FUZZ_ZSTD
  if (zstd) return 0;
#endif
  // A zstd stream whose first byte behind the settings is 'S' begins with a skippable frame.
  const bool skippable = zstd && size > 1 && data[1] == 'S';
  std::string bytes(skippable ? "\x50\x2a\x4d\x18" : zstd ? "\x28\xb5\x2f\xfd" : "\x1f\x8b");
  bytes.append(reinterpret_cast<const char*>(data + 1 + skippable), size - 1 - skippable);
  const std::size_t chunk = kChunks[(pick >> 1) & 3];
  TDecompressTuning tuning{.blockSize = kBlocks[(pick >> 3) & 3],
                           .blocks = 1 + static_cast<int>((pick >> 5) & 1) * 3,
                           .inputSize = chunk == std::string::npos ? 65536 : chunk + 3,
                           .ownThread = !(pick & 0x40)};
  const support::TStreamed want = support::StreamedText(bytes, kMostText);
  if (want.filled) return 0;

  // The stream read on its own: the whole text and the error that ends it must be the
  // library's. Blocks of a byte or a few are handed between threads for small texts only:
  // once such a stream has handed out kMostTinyBlocks bytes it is read again in 4 KiB blocks.
  const auto readStream = [&](const TDecompressTuning& t, std::size_t most) {
    TDecoded got;
    auto source = OpenDecompressed(std::make_unique<TMemorySource>(bytes, chunk), t);
    std::vector<char> buffer(pick & 0x80 ? 5 : 65536);
    try {
      while (const std::size_t n = source->Read(buffer.data(), buffer.size())) {
        got.text.append(buffer.data(), n);
        if (got.text.size() <= most) continue;
        got.tooLong = true;
        return got;
      }
    } catch (const EInOutError& e) {
      got.error = e.ErrorCode();
    }
    return got;
  };
  TDecoded got;
  if (tuning.ownThread && tuning.blockSize < 4096) {
    got = readStream(tuning, kMostTinyBlocks);
    if (got.tooLong) tuning.blockSize = 4096;
  }
  if (!(tuning.ownThread && tuning.blockSize < 4096)) got = readStream(tuning, kMostText);
  if (got.tooLong) Differ("the stream's text is longer than the library's", bytes);
  if (got.error != want.error) {
    std::fprintf(stderr, "stream error %d, library %d\n", got.error, want.error);
    Differ("the stream ends with another error than the library", bytes);
  }
  if (got.text != want.text) {
    std::fprintf(stderr, "stream text %zu bytes, library %zu\n", got.text.size(), want.text.size());
    Differ("the stream's text differs from the library's", bytes);
  }

  // The import of the stream against the oracle on the text it handed out.
  const TImported fast = Import([&](const TLogAnalysis& a, TStringGrid& visits) {
    auto source = OpenDecompressed(std::make_unique<TMemorySource>(bytes, chunk), tuning);
    a.LoadLog(*source, visits);
  });
  const TImported oracle = Import([&](const TLogAnalysis& a, TStringGrid& visits) {
    TMemorySource source(want.text, std::string::npos,
                         want.error ? want.text.size() : std::string::npos,
                         want.error ? want.error : 1005);
    a.LoadLogLineByLine(source, visits);
  });
  if (!(fast == oracle)) Differ("the import differs from the line-by-line import", bytes);
  return 0;
}
