// gzip through ISA-L's inflate.

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>

#include "Decoder.h"
#include "InOutError.h"

namespace vemblow {

namespace {

// ISA-L counts in 32 bits; a step takes at most this much of either side.
constexpr std::size_t kMostPerStep = std::size_t{1} << 30;

class TIsalGzipDecoder final : public TDecoder {
 public:
  TIsalGzipDecoder() : state_(std::make_unique<inflate_state>()) { Start(); }

  TStep Decode(const char* in, std::size_t inSize, char* out, std::size_t outSize) override {
    const auto inWant = static_cast<std::uint32_t>(std::min(inSize, kMostPerStep));
    const auto outWant = static_cast<std::uint32_t>(std::min(outSize, kMostPerStep));
    // ISA-L reads through next_in without writing it.
    state_->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in));
    state_->avail_in = inWant;
    state_->next_out = reinterpret_cast<std::uint8_t*>(out);
    state_->avail_out = outWant;
    const int result = isal_inflate(state_.get());
    TStep step{inWant - state_->avail_in, outWant - state_->avail_out, false};
    if (result != ISAL_DECOMP_OK && result != ISAL_END_INPUT && result != ISAL_OUT_OVERFLOW)
      throw EInOutError(ioDamagedCompressedData);
    if (state_->block_state == ISAL_BLOCK_FINISH) {
      // The trailer is checked and the member's text handed out; ISA-L gives back the input
      // it had buffered beyond the trailer, so the next member starts at next_in.
      step.streamEnd = true;
      Start();
    }
    return step;
  }

 private:
  void Start() {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP;  // parse the header, check the CRC and length in the trailer
  }

  std::unique_ptr<inflate_state> state_;  // large (the window and tables): kept off the stack
};

}  // namespace

std::unique_ptr<TDecoder> NewGzipDecoder() {
  return std::make_unique<TIsalGzipDecoder>();
}

}  // namespace vemblow
