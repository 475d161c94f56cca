#pragma once
// The generator's mechanics: its random numbers and the buffer it writes records into.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "bench/LogGen.h"

namespace vemblow::loggen {

/// xoshiro256**, seeded through splitmix64: fast, and the same sequence everywhere.
class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) {
    for (auto& word : state_) {
      seed += 0x9E3779B97F4A7C15u;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      word = z ^ (z >> 31);
    }
  }
  std::uint64_t Next() {
    const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }
  /// A number in [0, n), n below 2^32.
  std::uint32_t Below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
  }
  std::uint32_t Between(std::uint32_t lo, std::uint32_t hi) { return lo + Below(hi - lo + 1); }
  bool Percent(std::uint32_t pct) { return Below(100) < pct; }

 private:
  static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t state_[4];
};

template <class T, std::size_t N>
const T& PickWeighted(TRandom& random, const std::array<T, N>& items) {
  std::uint32_t total = 0;
  for (const auto& item : items) total += item.weight;
  std::uint32_t roll = random.Below(total);
  for (const auto& item : items) {
    if (roll < item.weight) return item;
    roll -= item.weight;
  }
  return items[0];
}

template <class T, std::size_t N>
const T& Pick(TRandom& random, const std::array<T, N>& items) {
  return items[random.Below(static_cast<std::uint32_t>(N))];
}

/// The output: records are written at its end and can be taken back until the next flush.
class TOutput {
 public:
  explicit TOutput(const TLogSink& sink) : sink_(sink) { bytes_.reserve(kChunk + kSlack); }
  void Put(std::string_view text) { bytes_.append(text); }
  void Put(char ch) { bytes_.push_back(ch); }
  void PutNumber(std::uint64_t value) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) bytes_.push_back(digits[--n]);
  }
  void PutTwoDigits(unsigned value) {
    bytes_.push_back(static_cast<char>('0' + value / 10));
    bytes_.push_back(static_cast<char>('0' + value % 10));
  }
  void PutHex(std::uint32_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    int n = 0;
    do {
      digits[n++] = kHex[value & 15];
      value >>= 4;
    } while (value != 0);
    while (n > 0) bytes_.push_back(digits[--n]);
  }
  std::size_t Size() const { return bytes_.size(); }
  void TakeBack(std::size_t size) { bytes_.resize(size); }
  /// Hands the bytes to the sink; between records only, since it ends TakeBack's reach.
  void Flush() {
    if (!bytes_.empty()) sink_(bytes_);
    bytes_.clear();
  }

  static constexpr std::size_t kChunk = 1 << 20;

 private:
  static constexpr std::size_t kSlack = 64 << 10;
  const TLogSink& sink_;
  std::string bytes_;
};

}  // namespace vemblow::loggen
