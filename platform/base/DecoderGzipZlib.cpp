// gzip through zlib, for builds without ISA-L (the Windows build).

#include <zlib.h>

#include <algorithm>
#include <new>

#include "Decoder.h"
#include "InOutError.h"

namespace vemblow {

namespace {

// zlib counts in 32 bits; a step takes at most this much of either side.
constexpr std::size_t kMostPerStep = std::size_t{1} << 30;

class TZlibGzipDecoder final : public TDecoder {
 public:
  TZlibGzipDecoder() {
    // 15 + 16: the largest window, and a gzip header and trailer only. zlib refuses a header
    // with reserved flag bits set, as RFC 1952 asks.
    if (inflateInit2(&stream_, 15 + 16) != Z_OK) throw std::bad_alloc();
  }
  ~TZlibGzipDecoder() override { inflateEnd(&stream_); }
  TZlibGzipDecoder(const TZlibGzipDecoder&) = delete;
  TZlibGzipDecoder& operator=(const TZlibGzipDecoder&) = delete;

  TStep Decode(const char* in, std::size_t inSize, char* out, std::size_t outSize) override {
    const auto inWant = static_cast<uInt>(std::min(inSize, kMostPerStep));
    const auto outWant = static_cast<uInt>(std::min(outSize, kMostPerStep));
    // zlib reads through next_in without writing it.
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    stream_.avail_in = inWant;
    stream_.next_out = reinterpret_cast<Bytef*>(out);
    stream_.avail_out = outWant;
    const int result = inflate(&stream_, Z_NO_FLUSH);
    TStep step{inWant - stream_.avail_in, outWant - stream_.avail_out, false};
    switch (result) {
      case Z_OK:
      case Z_BUF_ERROR:  // no progress possible for now: more input is needed
        return step;
      case Z_STREAM_END:
        step.streamEnd = true;
        inflateReset(&stream_);
        return step;
      case Z_MEM_ERROR:
        throw std::bad_alloc();
      default:  // zlib's output position stands at the damage
        step.failure = ioDamagedCompressedData;
        return step;
    }
  }

 private:
  z_stream stream_{};
};

}  // namespace

std::unique_ptr<TDecoder> NewGzipDecoder() {
  return std::make_unique<TZlibGzipDecoder>();
}

}  // namespace vemblow
