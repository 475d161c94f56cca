// gzip through ISA-L's inflate.

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "Decoder.h"
#include "InOutError.h"

namespace vemblow {

namespace {

// ISA-L counts in 32 bits; a step takes at most this much of either side.
constexpr std::size_t kMostPerStep = std::size_t{1} << 30;
// A member's header (with its file name and comment) longer than this is taken for damage.
constexpr std::size_t kMostHeader = std::size_t{64} << 10;

// The flag bits (byte 3) that RFC 1952 reserves: a reader must refuse a member with one set.
constexpr unsigned kReservedFlags = 0xe0;

/// Whether `bytes`, the first of a gzip header, set a reserved flag bit (which ISA-L ignores).
bool HasReservedFlags(std::string_view bytes) {
  return bytes.size() > 3 && (static_cast<unsigned char>(bytes[3]) & kReservedFlags) != 0;
}

/// The length of the gzip header at the front of `bytes` once they hold all of it, 0 while
/// more are needed: ten bytes, then the optional extra field, name, comment and header CRC
/// that the flags in byte 3 announce.
std::size_t HeaderLength(std::string_view bytes) {
  if (bytes.size() < 10) return 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  const unsigned flags = byte(3);
  std::size_t at = 10;
  if (flags & 4) {
    if (bytes.size() < at + 2) return 0;
    at += 2 + byte(at) + (std::size_t{byte(at + 1)} << 8);
  }
  for (const unsigned text : {8u, 16u}) {
    if (!(flags & text)) continue;
    const std::size_t zero = bytes.find('\0', std::min(at, bytes.size()));
    if (zero == std::string_view::npos) return 0;
    at = zero + 1;
  }
  if (flags & 2) at += 2;
  return bytes.size() >= at ? at : 0;
}

class TIsalGzipDecoder final : public TDecoder {
 public:
  TIsalGzipDecoder()
      : state_(std::make_unique<inflate_state>()), saved_(std::make_unique<inflate_state>()) {
    Start();
  }

  TStep Decode(const char* in, std::size_t inSize, char* out, std::size_t outSize) override {
    if (failed_) return HandOutLeft(out, outSize);
    if (!header_) return Body(in, inSize, out, outSize);
    // ISA-L checks a header CRC wrongly when the header reaches it in pieces, so a member's
    // header is gathered and handed over whole.
    const std::size_t before = gathered_.size();
    gathered_.append(in, std::min(inSize, kMostHeader + 1 - before));
    if (HasReservedFlags(gathered_)) return Damaged();
    const std::size_t length = HeaderLength(gathered_);
    if (length == 0) {
      if (gathered_.size() > kMostHeader) return Damaged();
      return {gathered_.size() - before, 0, false};
    }
    gathered_.resize(length);
    const TStep header = Inflate(gathered_.data(), length, out, outSize);
    if (header.failure != 0 || header.consumed != length) return Damaged();
    header_ = false;
    return {length - before, header.produced, header.streamEnd};
  }

 private:
  /// The member's deflate data and trailer. ISA-L's fast decoding may run on past damage that
  /// its careful decoding, fed a byte at a time, stops at (and so does zlib's); where a step
  /// finds damage, it is decoded again from the step's start a byte at a time, so that the
  /// text in front of the damage does not depend on how the input was divided.
  TStep Body(const char* in, std::size_t inSize, char* out, std::size_t outSize) {
    std::memcpy(saved_.get(), state_.get(), sizeof(inflate_state));
    const TStep bulk = Inflate(in, inSize, out, outSize);
    if (!failed_) return bulk;
    std::memcpy(state_.get(), saved_.get(), sizeof(inflate_state));
    failed_ = false;
    left_.clear();
    TStep step;
    while (!failed_ && !step.streamEnd && step.consumed < inSize && step.produced < outSize) {
      const TStep one =
          Inflate(in + step.consumed, 1, out + step.produced, outSize - step.produced);
      // A member's end may give back bytes of the input: consumed wraps as a negative step.
      step.consumed += one.consumed;
      step.produced += one.produced;
      step.streamEnd = one.streamEnd;
      step.failure = one.failure;
      if (one.consumed == 0 && one.produced == 0 && !failed_) break;
    }
    return step;
  }

  TStep Inflate(const char* in, std::size_t inSize, char* out, std::size_t outSize) {
    const auto inWant = static_cast<std::uint32_t>(std::min(inSize, kMostPerStep));
    const auto outWant = static_cast<std::uint32_t>(std::min(outSize, kMostPerStep));
    // ISA-L reads through next_in without writing it.
    state_->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in));
    state_->avail_in = inWant;
    state_->next_out = reinterpret_cast<std::uint8_t*>(out);
    state_->avail_out = outWant;
    const int result = isal_inflate(state_.get());
    TStep step{inWant - state_->avail_in, outWant - state_->avail_out, false};
    if (result != ISAL_DECOMP_OK && result != ISAL_END_INPUT && result != ISAL_OUT_OVERFLOW) {
      // ISA-L decodes into a buffer of its own where the room is small, and hands out of it
      // only what fits: the rest of the text in front of the damage follows in the next steps.
      failed_ = true;
      const auto from = static_cast<std::size_t>(state_->tmp_out_processed);
      const auto to = static_cast<std::size_t>(state_->tmp_out_valid);
      if (to > from)
        left_.assign(reinterpret_cast<const char*>(state_->tmp_out_buffer) + from, to - from);
      if (left_.empty()) step.failure = ioDamagedCompressedData;
      return step;
    }
    if (state_->block_state == ISAL_BLOCK_FINISH) {
      // The trailer is checked and the member's text handed out; ISA-L gives back the input
      // it had buffered beyond the trailer, so the next member starts at next_in.
      step.streamEnd = true;
      Start();
    }
    return step;
  }

  static TStep Damaged() { return {0, 0, false, ioDamagedCompressedData}; }

  /// After damage: the text ISA-L decoded in front of it and still held, then the failure.
  TStep HandOutLeft(char* out, std::size_t outSize) {
    const std::size_t n = std::min(outSize, left_.size() - leftAt_);
    std::memcpy(out, left_.data() + leftAt_, n);
    leftAt_ += n;
    return {0, n, false, leftAt_ == left_.size() ? ioDamagedCompressedData : 0};
  }

  void Start() {
    header_ = true;
    gathered_.clear();
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP;  // parse the header, check the CRC and length in the trailer
  }

  std::unique_ptr<inflate_state> state_;  // large (the window and tables): kept off the stack
  std::unique_ptr<inflate_state> saved_;  // state_ as it was when the step began
  bool header_ = true;                    // at a member's header, which is being gathered
  std::string gathered_;                  // the header's bytes so far
  bool failed_ = false;                   // ISA-L found damage
  std::string left_;                      // once failed_: its text not yet handed out,
  std::size_t leftAt_ = 0;                // from left_[leftAt_] on
};

}  // namespace

std::unique_ptr<TDecoder> NewGzipDecoder() {
  return std::make_unique<TIsalGzipDecoder>();
}

}  // namespace vemblow
