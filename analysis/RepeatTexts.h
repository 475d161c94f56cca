#pragma once
// Short field texts that recur, kept once: a crawler fetches its pages from a few hundred
// addresses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/base/Text.h"

namespace vemblow {

/// The short texts last put into one arena: Put hands out the cell of an equal text put before
/// instead of copying it again, where that text still holds its slot. A slot is taken by the
/// last text whose hash picks it, so the set holds at most kSlots texts, the recent ones; it
/// keeps their bytes in the slot, so that telling texts apart never reads the arena, whose
/// texts lie anywhere. Not thread-safe: one scanner's own; the arena must outlive it.
class TRepeatTexts {
 public:
  static constexpr std::size_t kMaxSize = 16;

  explicit TRepeatTexts(TTextArena& arena) : arena_(arena) {}

  /// `bytes` put into the arena, or the cell of an equal text put before; `bytes` of the result
  /// is then the caller's view, equal to the kept bytes.
  TTextArena::TCounted Put(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxSize) return arena_.PutCounted(bytes);
    std::array<std::uint64_t, 2> words{};
    std::memcpy(words.data(), bytes.data(), bytes.size());
    if (slots_.empty()) slots_.resize(kSlots);
    TSlot& slot = slots_[Hash(words, bytes.size())];
    if (slot.words == words && slot.size == bytes.size()) return {bytes, slot.ref};
    const TTextArena::TCounted kept = arena_.PutCounted(bytes);
    // A text that no cell of 4 bytes names is not kept.
    slot =
        kept.ref != 0 ? TSlot{words, kept.ref, static_cast<std::uint32_t>(bytes.size())} : TSlot{};
    return kept;
  }

 private:
  static constexpr unsigned kSlotBits = 13;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  /// A text's bytes, zero beyond its size, and its cell; size 0 for a free slot.
  struct TSlot {
    std::array<std::uint64_t, 2> words{};
    std::uint32_t ref = 0;
    std::uint32_t size = 0;
  };

  static std::size_t Hash(const std::array<std::uint64_t, 2>& words, std::size_t size) noexcept {
    const std::uint64_t h =
        (words[0] ^ size) * 0x9E3779B97F4A7C15ull ^ words[1] * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h >> (64 - kSlotBits));
  }

  TTextArena& arena_;
  std::vector<TSlot> slots_;  // kSlots of them once a text was put
};

}  // namespace vemblow
