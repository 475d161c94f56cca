#pragma once
// Telling the progress hook.

#include <chrono>
#include <span>
#include <string_view>

#include "analysis/LogAnalysis.h"

namespace vemblow {

inline constexpr auto kProgressPeriod = std::chrono::milliseconds(50);

/// Calls the progress hook when a period has passed since the last call.
class TProgressClock {
 public:
  TProgressClock(const TImportProgress& hook, std::int64_t total) : hook_(hook), total_(total) {}
  void Tick(std::int64_t done) {
    if (!hook_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kProgressPeriod) return;
    last_ = now;
    hook_(done, total_);
  }

 private:
  const TImportProgress& hook_;
  std::int64_t total_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace vemblow
