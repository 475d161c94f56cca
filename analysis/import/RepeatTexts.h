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

  /// A look-up begun: the text's bytes (zero beyond its size) and its slot, which Start asks
  /// the processor to fetch, so that work done before Finish hides the wait for it. No slot for
  /// a text the set does not keep (empty, or longer than kMaxSize).
  struct TLookup {
    std::array<std::uint64_t, 2> words{};
    std::uint32_t size = 0;
    const void* slot = nullptr;
  };
  TLookup Start(std::string_view bytes) {
    TLookup lookup;
    if (bytes.empty() || bytes.size() > kMaxSize) return lookup;
    std::memcpy(lookup.words.data(), bytes.data(), bytes.size());
    lookup.size = static_cast<std::uint32_t>(bytes.size());
    if (slots_.empty()) slots_.resize(kSlots);
    lookup.slot = &slots_[Hash(lookup.words, bytes.size())];
    __builtin_prefetch(lookup.slot);
    return lookup;
  }
  /// The text of a lookup with a slot put into the arena, or the cell of an equal text put
  /// before; `bytes` of the result is the arena's copy only where it was put now.
  TTextArena::TCounted Finish(const TLookup& lookup) {
    TRecentSlot& slot = *static_cast<TRecentSlot*>(const_cast<void*>(lookup.slot));
    if (slot.words[0] == lookup.words[0] && slot.words[1] == lookup.words[1] &&
        slot.size == lookup.size)
      return {{}, slot.ref};
    const TTextArena::TCounted kept =
        arena_.PutCounted({reinterpret_cast<const char*>(lookup.words.data()), lookup.size});
    // A text that no cell of 4 bytes names is not kept.
    slot = kept.ref != 0 ? TRecentSlot{lookup.words, kept.ref, lookup.size} : TRecentSlot{};
    return kept;
  }

  /// Start and Finish at once; a text the set does not keep is put into the arena.
  TTextArena::TCounted Put(std::string_view bytes) {
    const TLookup lookup = Start(bytes);
    return lookup.slot != nullptr ? Finish(lookup) : arena_.PutCounted(bytes);
  }

 private:
  static constexpr unsigned kSlotBits = 13;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  /// A text's bytes, zero beyond its size, and its cell; size 0 for a free slot.
  struct TRecentSlot {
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
  std::vector<TRecentSlot> slots_;  // kSlots of them once a text was put
};

}  // namespace vemblow
