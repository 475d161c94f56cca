#pragma once
// The board where long lines of a file tell how far they are known to reach.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "LineInput.h"

namespace vemblow {

/// Long lines being followed publish their reach here, so that a range that starts inside one
/// learns where its first line starts without reading the line. Thread-safe: its one mutex is
/// taken and released inside each call and never held while another lock is taken.
class TReachBoard {
 public:
  /// Publishes how far the line that starts at `from` is known to reach (see TLineReach).
  void Tell(std::int64_t from, std::int64_t clear, TLineReach reach);

  /// The first line start in [start, end) that a long line's reach tells, end when the line
  /// covers the range, -1 when none tells. While a line is followed towards the range it waits,
  /// helping with the pool's work meanwhile, until the line tells more or `wanted()` turns false
  /// (then: end).
  std::int64_t StartIn(std::int64_t start, std::int64_t end, const std::function<bool()>& wanted);

  /// Wakes those waiting in StartIn, to look at `wanted` again.
  void Wake();

 private:
  struct TReach {
    std::int64_t from;   // where the line starts
    std::int64_t clear;  // no line feed in [from, clear), or (endsAt) the line feed at clear
    bool endsAt;
  };
  std::mutex mutex_;
  std::condition_variable changed_;  // a reach was told, or Wake
  std::vector<TReach> reaches_;      // with mutex_; one per line followed past its range
};

}  // namespace vemblow
