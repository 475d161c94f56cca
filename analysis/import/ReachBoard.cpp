#include "ReachBoard.h"

#include <algorithm>
#include <chrono>

#include "platform/base/Parallel.h"

namespace vemblow {

void TReachBoard::Tell(std::int64_t from, std::int64_t clear, TLineReach reach) {
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(reaches_.begin(), reaches_.end(),
                           [from](const TReach& f) { return f.from == from; });
    if (reach == TLineReach::kGone) {
      if (it != reaches_.end()) reaches_.erase(it);
    } else if (it != reaches_.end()) {
      *it = TReach{from, clear, reach == TLineReach::kEndsAt};
    } else {
      reaches_.push_back(TReach{from, clear, reach == TLineReach::kEndsAt});
    }
  }
  changed_.notify_all();
}

std::int64_t TReachBoard::StartIn(std::int64_t start, std::int64_t end,
                                  const std::function<bool()>& wanted) {
  // The line feeds that matter are those in [start - 1, end - 1).
  std::unique_lock lock(mutex_);
  // A line that ended in front of this range tells nothing to it or to those after it.
  std::erase_if(reaches_, [&](const TReach& f) { return f.endsAt && f.clear < start - 1; });
  for (;;) {
    const auto it = std::find_if(reaches_.begin(), reaches_.end(), [&](const TReach& f) {
      return f.from < start && (f.endsAt ? f.clear >= start - 1 : true);
    });
    if (it == reaches_.end()) return -1;
    if (it->endsAt) return it->clear >= end - 1 ? end : it->clear + 1;
    if (it->clear >= end) return end;
    if (!wanted()) return end;
    // Help follow the line meanwhile: its pieces are parts waiting on the pool. The pool gives
    // no signal when such a part is queued, so the wait is timed.
    lock.unlock();
    const bool helped = HelpWithWork();
    lock.lock();
    if (!helped) changed_.wait_for(lock, std::chrono::milliseconds(1));
  }
}

void TReachBoard::Wake() {
  // Taken and given back, so that a waiter between its look at `wanted` and its wait sees it.
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

}  // namespace vemblow
