#pragma once
// Telling the progress hook.

#include <chrono>
#include <span>
#include <string_view>

#include "analysis/LogAnalysis.h"

namespace vemblow {

/// Calls the progress hook when `period` (ProgressPeriod) has passed since the last call.
class TProgressClock {
 public:
  TProgressClock(const TImportProgress& hook, std::int64_t total, std::chrono::nanoseconds period)
      : hook_(hook), total_(total), period_(period) {}
  void Tick(std::int64_t done) {
    if (!hook_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < period_) return;
    last_ = now;
    hook_(done, total_);
  }
  /// The longest a wait of the thread that calls Tick may last.
  std::chrono::nanoseconds Period() const noexcept { return period_; }

 private:
  const TImportProgress& hook_;
  std::int64_t total_;
  std::chrono::nanoseconds period_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace vemblow
