// gzip through ISA-L's inflate.

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "Decoder.h"
#include "InOutError.h"

namespace vemblow {

namespace {

// ISA-L counts in 32 bits; a step takes at most this much of either side.
constexpr std::size_t kMostPerStep = std::size_t{1} << 30;

// The flag bits of a gzip header (its byte 3) that announce its optional fields.
constexpr unsigned kHeaderCrcFlag = 2;
constexpr unsigned kExtraFlag = 4;
constexpr unsigned kNameFlag = 8;
constexpr unsigned kCommentFlag = 16;
// The flag bits that RFC 1952 reserves: a reader must refuse a member with one set.
constexpr unsigned kReservedFlags = 0xe0;

/// A member's header, read as it comes, in pieces of any size: RFC 1952's ten fixed bytes,
/// then the extra field (up to 64 KiB), the file name and the comment (of any length) and the
/// header CRC that the flags announce. It keeps no more of them than the few bytes that give
/// a field's length or check one, so any header RFC 1952 allows is read in fixed memory.
/// ISA-L reads the header too, but checks its CRC wrongly when it comes in pieces.
class TGzipHeader {
 public:
  enum class TState { kReading, kRead, kDamaged };

  /// Reads on from in[0, size); returns the bytes taken: all of them while the header goes
  /// on, those up to its end once it is read. It is damaged where its first bytes are not
  /// gzip's magic number and deflate's method, where it sets a reserved flag bit (which ISA-L
  /// ignores), and where its header CRC is wrong.
  std::size_t Read(const char* in, std::size_t size) {
    std::size_t at = 0;
    while (at < size && state_ == TState::kReading) {
      const char* from = in + at;
      std::size_t n = size - at;
      bool ended = false;
      if (field_ == TField::kName || field_ == TField::kComment) {
        if (const void* zero = std::memchr(from, '\0', n)) {
          n = static_cast<std::size_t>(static_cast<const char*>(zero) - from) + 1;
          ended = true;
        }
      } else {
        n = std::min(n, left_);
        if (field_ != TField::kExtra) std::memcpy(kept_.data() + fieldSize_ - left_, from, n);
        left_ -= n;
        ended = left_ == 0;
      }
      if (field_ != TField::kCrc)
        crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(from), n);
      at += n;
      if (ended) EndField();
    }
    return at;
  }

  TState State() const { return state_; }

 private:
  /// The fields in their order in the header.
  enum class TField { kFixed, kExtraLength, kExtra, kName, kComment, kCrc, kEnd };

  /// Checks the field just read, and moves on to the next one there is.
  void EndField() {
    const auto at = [&](std::size_t i) { return unsigned{kept_[i]}; };
    switch (field_) {
      case TField::kFixed:
        flags_ = at(3);
        if (at(0) != 0x1f || at(1) != 0x8b || at(2) != 8 || (flags_ & kReservedFlags) != 0)
          state_ = TState::kDamaged;
        break;
      case TField::kExtraLength:
        extraLength_ = at(0) | at(1) << 8;
        break;
      case TField::kCrc:
        if ((at(0) | at(1) << 8) != (crc_ & 0xffff)) state_ = TState::kDamaged;
        break;
      default:
        break;
    }
    for (bool there = false; !there && state_ == TState::kReading;) {
      field_ = static_cast<TField>(static_cast<int>(field_) + 1);
      switch (field_) {
        case TField::kExtraLength:
          there = Expect((flags_ & kExtraFlag) != 0, 2);
          break;
        case TField::kExtra:
          there = Expect((flags_ & kExtraFlag) != 0 && extraLength_ > 0, extraLength_);
          break;
        case TField::kName:
          there = (flags_ & kNameFlag) != 0;
          break;
        case TField::kComment:
          there = (flags_ & kCommentFlag) != 0;
          break;
        case TField::kCrc:
          there = Expect((flags_ & kHeaderCrcFlag) != 0, 2);
          break;
        default:
          state_ = TState::kRead;
          break;
      }
    }
  }

  /// Whether a field of `size` bytes is `there`; if so, it is the one read next.
  bool Expect(bool there, std::size_t size) {
    fieldSize_ = left_ = size;
    return there;
  }

  TState state_ = TState::kReading;
  TField field_ = TField::kFixed;  // the field being read
  unsigned flags_ = 0;             // once the fixed field is read: its flag byte
  std::size_t extraLength_ = 0;    // once the extra field's length is read: that length
  std::size_t fieldSize_ = 10;     // the length of a field of known length being read
  std::size_t left_ = 10;          // bytes of it still to come
  /// The bytes so far of the fixed, length or CRC field being read, kept_[0, fieldSize_ -
  /// left_): those are ten bytes at most (the extra field, which may be longer, is not kept).
  std::array<unsigned char, 10> kept_{};
  std::uint32_t crc_ = 0;  // CRC-32 of the header's bytes so far, but its CRC field's
};

class TIsalGzipDecoder final : public TDecoder {
 public:
  TIsalGzipDecoder()
      : state_(std::make_unique<inflate_state>()), saved_(std::make_unique<inflate_state>()) {
    Start();
  }

  TStep Decode(const char* in, std::size_t inSize, char* out, std::size_t outSize) override {
    if (failed_) return HandOutLeft(out, outSize);
    if (header_.State() == TGzipHeader::TState::kRead) return Body(in, inSize, out, outSize);
    const std::size_t taken = header_.Read(in, inSize);
    if (header_.State() == TGzipHeader::TState::kDamaged) return Damaged();
    return {taken, 0, false};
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
    header_ = TGzipHeader();
    isal_inflate_init(state_.get());
    // The header is read here; ISA-L checks the CRC and length in the trailer.
    state_->crc_flag = ISAL_GZIP_NO_HDR_VER;
  }

  std::unique_ptr<inflate_state> state_;  // large (the window and tables): kept off the stack
  std::unique_ptr<inflate_state> saved_;  // state_ as it was when the step began
  TGzipHeader header_;                    // the member's header, read before its data
  bool failed_ = false;                   // ISA-L found damage
  std::string left_;                      // once failed_: its text not yet handed out,
  std::size_t leftAt_ = 0;                // from left_[leftAt_] on
};

}  // namespace

std::unique_ptr<TDecoder> NewGzipDecoder() {
  return std::make_unique<TIsalGzipDecoder>();
}

}  // namespace vemblow
