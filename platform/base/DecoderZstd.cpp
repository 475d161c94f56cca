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
    // Stops at the end of a frame; the next call starts the next one.
    const std::size_t result = ZSTD_decompressStream(context_, &output, &input);
    if (ZSTD_isError(result)) {
      switch (ZSTD_getErrorCode(result)) {
        case ZSTD_error_memory_allocation:
          throw std::bad_alloc();
        case ZSTD_error_frameParameter_windowTooLarge:
          throw EInOutError(ioUnsupportedCompression);
        default:
          throw EInOutError(ioDamagedCompressedData);
      }
    }
    // The frame's header, for the content size that it may give.
    const std::size_t take = std::min(input.pos, kHeaderMost - header_.size());
    header_.append(in, take);
    produced_ += output.pos;
    if (result != 0) return {input.pos, output.pos, false};
    // libzstd checks the size given in the header against the frame's text only when it has
    // room for the whole text at once; a frame that falls short is damaged all the same.
    const unsigned long long size = ZSTD_getFrameContentSize(header_.data(), header_.size());
    if (size != ZSTD_CONTENTSIZE_UNKNOWN && size != ZSTD_CONTENTSIZE_ERROR && size != produced_)
      throw EInOutError(ioDamagedCompressedData);
    header_.clear();
    produced_ = 0;
    return {input.pos, output.pos, true};
  }

 private:
  // The longest frame header there is (ZSTD_FRAMEHEADERSIZE_MAX, outside the stable API).
  static constexpr std::size_t kHeaderMost = 18;

  ZSTD_DCtx* context_;
  std::string header_;               // the frame's first bytes, up to kHeaderMost
  unsigned long long produced_ = 0;  // bytes of the frame's text so far
};

}  // namespace

std::unique_ptr<TDecoder> NewZstdDecoder() {
  return std::make_unique<TZstdDecoder>();
}

}  // namespace vemblow
