// zstd through libzstd.

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <new>
#include <string>

#include "Decoder.h"
#include "InOutError.h"

namespace vemblow {

namespace {

class TZstdDecoder final : public TDecoder {
 public:
  // The context keeps its default window limit (128 MiB, as the zstd tool does), so a frame
  // cannot make it take more memory than that.
  TZstdDecoder() : context_(ZSTD_createDCtx()) {
    if (!context_) throw std::bad_alloc();
  }
  ~TZstdDecoder() override { ZSTD_freeDCtx(context_); }
  TZstdDecoder(const TZstdDecoder&) = delete;
  TZstdDecoder& operator=(const TZstdDecoder&) = delete;

  TStep Decode(const char* in, std::size_t inSize, char* out, std::size_t outSize) override {
    ZSTD_inBuffer input{in, inSize, 0};
    ZSTD_outBuffer output{out, outSize, 0};
    TStep step;
    // libzstd returns an error without the text it flushed in the same call, so each call
    // takes at most the rest of one unit of the frame (its header, a block's header, a
    // block, the checksum): a call that fails has produced nothing. Such calls stop at the
    // end of a frame too; the next step starts the next one.
    for (;;) {
      const std::size_t before = input.pos + output.pos;
      ZSTD_inBuffer unit{in, std::min(inSize, input.pos + UnitLeft()), input.pos};
      const std::size_t result = ZSTD_decompressStream(context_, &output, &unit);
      input.pos = unit.pos;
      if (ZSTD_isError(result)) {
        step.failure = Failure(result);
        break;
      }
      hint_ = result;
      if (result == 0) {
        step.streamEnd = true;
        break;
      }
      if (output.pos == outSize || input.pos == inSize || input.pos + output.pos == before) break;
    }
    step.consumed = input.pos;
    step.produced = output.pos;
    produced_ += output.pos;
    // The frame's header, for the content size that it may give.
    header_.append(in, std::min(input.pos, kHeaderMost - header_.size()));
    if (!step.streamEnd || step.failure != 0) return step;
    // libzstd checks the size given in the header against the frame's text only when it has
    // room for the whole text at once; a frame that falls short is damaged all the same.
    const unsigned long long size = ZSTD_getFrameContentSize(header_.data(), header_.size());
    if (size != ZSTD_CONTENTSIZE_UNKNOWN && size != ZSTD_CONTENTSIZE_ERROR && size != produced_)
      step.failure = ioDamagedCompressedData;
    header_.clear();
    produced_ = 0;
    hint_ = kFrameStart;
    return step;
  }

 private:
  // The longest frame header there is (ZSTD_FRAMEHEADERSIZE_MAX, outside the stable API).
  static constexpr std::size_t kHeaderMost = 18;
  // libzstd's block header size, which its hint adds while a block is to come.
  static constexpr std::size_t kBlockHeader = 3;
  // The first bytes of a frame (its magic number and the frame header's first byte), which
  // cannot hold text; a hint as if it asked for them.
  static constexpr std::size_t kFrameStart = 5 + kBlockHeader;

  /// The most input the next call may take without passing the end of the unit it is in, nor
  /// its last byte, from libzstd's last hint: the unit's rest, plus the next block's header
  /// where a block that is not the frame's last is read. The last byte of a unit goes alone,
  /// since a raw block hands out its bytes as they come and a check at a frame's last block
  /// fails the call that ends it; a hint of 4 or less is fed a byte at a time for the same
  /// reason.
  std::size_t UnitLeft() const { return hint_ > kBlockHeader + 1 ? hint_ - kBlockHeader - 1 : 1; }

  static int Failure(std::size_t result) {
    switch (ZSTD_getErrorCode(result)) {
      case ZSTD_error_memory_allocation:
        throw std::bad_alloc();
      case ZSTD_error_frameParameter_windowTooLarge:
        return ioUnsupportedCompression;
      default:
        return ioDamagedCompressedData;
    }
  }

  ZSTD_DCtx* context_;
  std::size_t hint_ = kFrameStart;   // libzstd's last hint of the input it wants next
  std::string header_;               // the frame's first bytes, up to kHeaderMost
  unsigned long long produced_ = 0;  // bytes of the frame's text so far
};

}  // namespace

std::unique_ptr<TDecoder> NewZstdDecoder() {
  return std::make_unique<TZstdDecoder>();
}

}  // namespace vemblow
