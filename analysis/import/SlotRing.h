#pragma once
// The slots that ranges of the import go through, from their scan to their copy into the table.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ImportWait.h"
#include "analysis/VisitStatuses.h"
#include "platform/base/StringGrid.h"

namespace vemblow {

/// A range's place while it is scanned, placed and copied. Its state changes with the ring's
/// mutex held; the rest belongs to whoever moved it into its state (see TSlotRing), so it is
/// read and written without the lock.
struct TRangeSlot {
  enum class TState { kFree, kScanning, kScanned, kPlaced, kCopying };
  TState state = TState::kFree;
  std::vector<TCellRef> cells;    // the range's rows, vcCount cells each
  std::vector<TStatus> statuses;  // a status per row
  std::vector<std::pair<std::size_t, std::string_view>> longCells;
  TStoreRef store;
  bool ended = false;          // a 0x1A ended the input
  std::exception_ptr failure;  // the rows in front of it are in cells
  std::size_t firstCell = 0;   // where placing put the rows
  // A positional source's bytes [start, end); the last range reads on to the input's end.
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool last = false;
};

/// The ring of slots: range r goes through slot r % slots. Moves (TRangeSlot::TState):
///   kFree -> kScanning     Take, on any thread: the range is handed out in order;
///   kScanning -> kScanned  Scanned, by the thread that took it;
///   kScanned -> kPlaced    Placed, by the placing thread, once TakeScanned gave it in order;
///   kScanned -> kFree      Free, by the placing thread, for a range without rows;
///   kPlaced -> kCopying    TakeCopy, on any thread;
///   kCopying -> kFree      Copied, by that thread; its cell vector is kept for a range to come.
/// Debug builds assert each move. So at most `slots` ranges' rows wait outside the table.
/// Thread-safe: its mutex guards the states and every member below; it is taken and released
/// inside each call, and no other lock is taken with it held (Take's `cut` takes none; `help`
/// runs with it released). Where the read stage's lock is held, it is taken before this one.
class TSlotRing {
 public:
  static constexpr std::int64_t kUnknown = std::numeric_limits<std::int64_t>::max();

  /// `ranges`: their count where known up front, else kUnknown until SetRangeCount.
  TSlotRing(std::size_t slots, std::int64_t ranges);

  TRangeSlot& Of(std::int64_t range) noexcept {
    return slots_[static_cast<std::size_t>(range) % slots_.size()];
  }

  /// Takes the next range and its slot (kFree -> kScanning) and returns the range. With kWait,
  /// while its slot is taken, runs `help` (with the lock released) and waits; gives up once no
  /// range is left to hand out. `cut`, with the lock held, sets a positional range's bytes and
  /// says whether it is the last range.
  std::optional<std::int64_t> Take(TWait wait, const std::function<bool()>& help,
                                   const std::function<bool(std::int64_t, TRangeSlot&)>& cut);
  void Scanned(std::int64_t range);

  /// The placing thread's next range in order: kAll when every range is placed, else its slot
  /// where it is scanned (counted placed from now on), or null.
  struct TNext {
    bool all = false;
    TRangeSlot* slot = nullptr;
  };
  TNext TakeScanned();
  /// Waits at most `period` for the next range in order to be scanned.
  void WaitScanned(std::chrono::nanoseconds period);
  void Placed(TRangeSlot& slot);
  void Free(TRangeSlot& slot);
  /// A placed slot, moved to kCopying, or null.
  TRangeSlot* TakeCopy();
  void Copied(TRangeSlot& slot);
  /// Waits until a placed slot waits for its copy or no copy is due; false when none is due.
  bool WaitForCopies();

  /// A cell vector and a status vector emptied by a copy, for a range to come; empty when there
  /// is none.
  struct TSpare {
    std::vector<TCellRef> cells;
    std::vector<TStatus> statuses;
  };
  TSpare TakeSpare();

  void SetRangeCount(std::int64_t ranges);
  /// Ranges behind `range` are not needed: it ended the input or failed.
  void Unwant(std::int64_t range);
  bool Wanted(std::int64_t range) const noexcept {
    return range <= lastWanted_.load(std::memory_order_relaxed);
  }
  /// No range is handed out any more.
  void Stop();

 private:
  /// With the lock: no range is left to hand out.
  bool Over() const;
  static void Move(TRangeSlot& slot, TRangeSlot::TState from, TRangeSlot::TState to);
  void MakeFree(TRangeSlot& slot);

  std::mutex mutex_;
  std::condition_variable scanned_;  // a range is scanned
  std::condition_variable freed_;    // a slot is free, a copy is due or done, or the ring stops
  std::vector<TRangeSlot> slots_;
  // Cell vectors copied and emptied, for the next ranges: their memory is in already, and
  // freeing it would cost every thread a TLB flush.
  std::vector<TSpare> spares_;
  std::int64_t ranges_;         // known up front for a positional source, else once read
  std::int64_t nextRange_ = 0;  // the next to hand out
  std::int64_t placed_ = 0;     // ranges given to the placing thread: nextRange_ >= placed_
  std::int64_t copiesDue_ = 0;  // slots kPlaced or kCopying
  bool stopping_ = false;
  // Without the lock: ranges behind the first that ended the input or failed are not needed
  // (-1 once stopped); it only falls.
  std::atomic<std::int64_t> lastWanted_{kUnknown};
};

}  // namespace vemblow
