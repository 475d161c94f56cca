#include "SlotRing.h"

#include "platform/base/Parallel.h"

#include <algorithm>
#include <cassert>

namespace vemblow {

using TState = TRangeSlot::TState;

TSlotRing::TSlotRing(std::size_t slots, std::int64_t ranges) : slots_(slots), ranges_(ranges) {}

void TSlotRing::Move(TRangeSlot& slot, [[maybe_unused]] TState from, TState to) {
  assert(slot.state == from && "a slot moved from a state it is not in");
  slot.state = to;
}

bool TSlotRing::Over() const {
  return stopping_ || nextRange_ >= ranges_ || !Wanted(nextRange_);
}

std::optional<std::int64_t> TSlotRing::Take(
    TWait wait, const std::function<bool()>& help,
    const std::function<bool(std::int64_t, TRangeSlot&)>& cut) {
  std::unique_lock lock(mutex_);
  const auto free = [&] { return Of(nextRange_).state == TState::kFree; };
  // While the ranges ahead are all taken, copy, or help with a long line's pieces. The pool
  // gives no signal when such a piece is queued, so the wait is timed; and while a copy is due
  // (one running frees a slot soon) the thread looks again at once, as the holder of the read
  // stage must not sleep through the slot it waits for.
  while (wait == TWait::kWait && !Over() && !free()) {
    lock.unlock();
    const bool helped = help();
    lock.lock();
    if (!helped)
      freed_.wait_for(lock, std::chrono::milliseconds(1),
                      [&] { return Over() || free() || copiesDue_ > 0; });
  }
  if (Over() || !free()) return std::nullopt;
  const std::int64_t range = nextRange_++;
  TRangeSlot& slot = Of(range);
  Move(slot, TState::kFree, TState::kScanning);
  if (cut && cut(range, slot)) ranges_ = range + 1;
  return range;
}

void TSlotRing::Scanned(std::int64_t range) {
  {
    std::lock_guard lock(mutex_);
    Move(Of(range), TState::kScanning, TState::kScanned);
  }
  scanned_.notify_one();  // the placing thread alone waits for it
}

TSlotRing::TNext TSlotRing::TakeScanned() {
  std::lock_guard lock(mutex_);
  if (placed_ >= ranges_) return {true, nullptr};
  TRangeSlot& slot = Of(placed_);
  if (slot.state != TState::kScanned) return {};
  ++placed_;
  return {false, &slot};
}

void TSlotRing::WaitScanned(std::chrono::nanoseconds period) {
  std::unique_lock lock(mutex_);
  if (placed_ < ranges_ && Of(placed_).state != TState::kScanned) scanned_.wait_for(lock, period);
}

void TSlotRing::Placed(TRangeSlot& slot) {
  {
    std::lock_guard lock(mutex_);
    Move(slot, TState::kScanned, TState::kPlaced);
    ++copiesDue_;
  }
  freed_.notify_all();  // a copy to take
}

void TSlotRing::MakeFree(TRangeSlot& slot) {
  TSpare spare{std::move(slot.cells), std::move(slot.statuses)};
  spare.cells.clear();
  spare.statuses.clear();
  slot = TRangeSlot();
  spares_.push_back(std::move(spare));
}

void TSlotRing::Free(TRangeSlot& slot) {
  {
    std::lock_guard lock(mutex_);
    Move(slot, TState::kScanned, TState::kFree);
    MakeFree(slot);
  }
  freed_.notify_all();
}

TRangeSlot* TSlotRing::TakeCopy() {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(slots_.begin(), slots_.end(),
                               [](const TRangeSlot& s) { return s.state == TState::kPlaced; });
  if (it == slots_.end()) return nullptr;
  Move(*it, TState::kPlaced, TState::kCopying);
  return &*it;
}

void TSlotRing::Copied(TRangeSlot& slot) {
  {
    std::lock_guard lock(mutex_);
    Move(slot, TState::kCopying, TState::kFree);
    --copiesDue_;
    MakeFree(slot);
  }
  freed_.notify_all();
}

bool TSlotRing::WaitForCopies() {
  std::unique_lock lock(mutex_);
  // Signalled: a copy running elsewhere ends with Copied.
  freed_.wait(lock, [&] {
    return copiesDue_ == 0 || std::any_of(slots_.begin(), slots_.end(), [](const TRangeSlot& s) {
             return s.state == TState::kPlaced;
           });
  });
  return copiesDue_ > 0;
}

TSlotRing::TSpare TSlotRing::TakeSpare() {
  std::lock_guard lock(mutex_);
  if (spares_.empty()) return {};
  TSpare spare = std::move(spares_.back());
  spares_.pop_back();
  return spare;
}

void TSlotRing::SetRangeCount(std::int64_t ranges) {
  std::lock_guard lock(mutex_);
  ranges_ = ranges;
}

void TSlotRing::Unwant(std::int64_t range) {
  LowerTo(lastWanted_, range);
}

void TSlotRing::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  lastWanted_.store(-1);
  freed_.notify_all();
}

}  // namespace vemblow
