// zstd through libzstd.

#include <zstd.h>
#include <zstd_errors.h>

#include <new>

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
    return {input.pos, output.pos, result == 0};
  }

 private:
  ZSTD_DCtx* context_;
};

}  // namespace

std::unique_ptr<TDecoder> NewZstdDecoder() {
  return std::make_unique<TZstdDecoder>();
}

}  // namespace vemblow
