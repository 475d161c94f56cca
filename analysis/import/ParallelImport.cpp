#include "ParallelImport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <string_view>

#include "LineScan.h"
#include "analysis/crawlers/CrawlerTable.h"
#include "platform/base/Parallel.h"

namespace vemblow {

namespace {

// The first range of a file; the later ones are sized by their rows (see TFileCuts).
constexpr std::int64_t kFirstRange = std::int64_t{2} << 20;
// A block of a source read in order is held whole while it waits, so blocks are smaller.
constexpr std::size_t kDefaultBlockOfLines = std::size_t{1} << 20;
constexpr std::size_t kDefaultLongLine = std::size_t{4} << 20;

}  // namespace

TFileCuts::TFileCuts(std::int64_t size, std::int64_t firstRange, bool sized)
    : size_(size), firstRange_(firstRange), sized_(sized), rangeSize_(firstRange) {}

std::int64_t TFileCuts::MostRanges() const noexcept {
  const std::int64_t smallest = sized_ ? std::max<std::int64_t>(1, firstRange_ / 2) : firstRange_;
  return (size_ + smallest - 1) / smallest;
}

bool TFileCuts::Cut(TRangeSlot& slot) {
  slot.start = nextStart_;
  slot.end = std::min(size_, nextStart_ + rangeSize_.load(std::memory_order_relaxed));
  slot.last = slot.end >= size_;
  nextStart_ = slot.end;
  return slot.last;
}

void TFileCuts::Learn(const TRangeSlot& slot) {
  if (!sized_ || slot.end <= slot.start) return;
  const auto packed = static_cast<std::int64_t>(slot.cells.size() * sizeof(slot.cells[0]));
  rangeSize_.store(
      std::clamp((slot.end - slot.start) * 2 * firstRange_ / std::max<std::int64_t>(packed, 1),
                 std::max<std::int64_t>(1, firstRange_ / 2), 4 * firstRange_),
      std::memory_order_relaxed);
}

TParallelImport::TParallelImport(const TLogAnalysis& analysis, TByteSource& source,
                                 TStringGrid& grid, TVisitStatuses& statuses,
                                 const TImportTuning& tuning, TProgressClock& clock,
                                 std::int64_t firstRow)
    : analysis_(analysis),
      source_(source),
      writer_(grid),
      statuses_(statuses),
      clock_(clock),
      positional_(source.CanReadAt() && source.SizeHint() >= 0),
      blockSize_(tuning.blockSize ? tuning.blockSize : kReadSize),
      longLine_(tuning.longLine ? tuning.longLine : kDefaultLongLine),
      threadCount_(tuning.threads > 0 ? tuning.threads : RunnableCpus()),
      cuts_(positional_ ? source.SizeHint() : 0,
            tuning.rangeSize ? static_cast<std::int64_t>(tuning.rangeSize) : kFirstRange,
            positional_ && !tuning.fixedRanges),
      mostRanges_(positional_ ? cuts_.MostRanges() : TSlotRing::kUnknown),
      ring_(static_cast<std::size_t>(
                std::max<std::int64_t>(1, std::min<std::int64_t>(mostRanges_, threadCount_ + 2))),
            positional_ && cuts_.Size() == 0 ? 0 : TSlotRing::kUnknown),
      rowsPlaced_(firstRow) {
  if (!positional_)
    stage_.emplace(source_, blockSize_, tuning.rangeSize ? tuning.rangeSize : kDefaultBlockOfLines,
                   longLine_, threadCount_, bytesDone_);
}

void TParallelImport::Run() {
  // Part 0 places, the others scan; where one thread is asked for, it scans and places alone.
  const std::int64_t scanners = std::min<std::int64_t>(threadCount_, mostRanges_);
  const auto parts = static_cast<std::size_t>(scanners > 1 ? scanners + 1 : 1);
  // Rows need at least kShortestRow bytes of a file; a file that grows while it is read may need
  // more room, which moves the table of pages when no copy runs.
  if (positional_) {
    const std::int64_t most =
        rowsPlaced_ + cuts_.Size() / static_cast<std::int64_t>(kShortestRow) + 1;
    writer_.ReserveRows(most);
    statuses_.Reserve(most);
  }
  // A decoder ahead of the scanning scans blocks itself meanwhile. The work is taken back
  // before the run's state goes.
  std::optional<TWorkerState> aheadState;
  TAheadWork* const ahead = positional_ ? nullptr : source_.AheadWork();
  if (ahead)
    ahead->Set([this, &aheadState](bool mayWait) { return ScanAhead(aheadState, mayWait); });
  struct TTakeBack {
    TAheadWork* work;
    ~TTakeBack() {
      if (work) work->Set(nullptr);
    }
  } takeBack{ahead};
  bool complete = true;
  RunInParts(
      parts,
      [&](std::size_t part) {
        std::optional<TWorkerState> state;
        if (part != 0) {
          scanners_.fetch_add(1);
          while (WaitForTurn(part) && DoSomeWork(state, TWait::kWait, TWork::kCopyOrScan)) {
          }
          scanners_.fetch_sub(1);
          return;
        }
        struct TStopAtEnd {
          TParallelImport& import;
          ~TStopAtEnd() { import.Stop(); }
        } stop{*this};
        try {
          complete = PlaceWhileScanning(state);
        } catch (...) {
          CopyAllPlaced();
          throw;
        }
        CopyAllPlaced();
      },
      TPartKind::kCooperating);
  if (!complete || !positional_) return;  // a 0x1A ended it, or the reads went to the end
  // A reader going front to back asks for more after the last line, and fails when that read
  // fails; so does this import.
  char byte = 0;
  source_.ReadAt(cuts_.Size(), &byte, 1);
}

bool TParallelImport::PlaceWhileScanning(std::optional<TWorkerState>& state) {
  for (;;) {
    const TSlotRing::TNext next = ring_.TakeScanned();
    if (next.all) return true;
    if (!next.slot) {
      // Rather than wait for the range, copy one, or help follow a long line; scan one only
      // where no other thread scans (none could be started, or they are all done).
      const TWork work = scanners_.load() == 0 ? TWork::kCopyOrScan : TWork::kCopyOnly;
      if (!DoSomeWork(state, TWait::kGiveUp, work) && !HelpWithWork())
        ring_.WaitScanned(clock_.Period());
      clock_.Tick(bytesDone_.load(std::memory_order_relaxed));
      continue;
    }
    if (!Place(*next.slot)) return false;
    clock_.Tick(bytesDone_.load(std::memory_order_relaxed));
  }
}

bool TParallelImport::Place(TRangeSlot& slot) {
  const bool ended = slot.ended;
  const std::exception_ptr failure = slot.failure;
  const auto rows = static_cast<std::int64_t>(slot.cells.size() / vcCount);
  if (positional_) cuts_.Learn(slot);
  if (rows > 0) {
    // The first row takes the place of the blank row the table starts with.
    const std::int64_t total = rowsPlaced_ + rows;
    if (!writer_.GrowInPlace(total, slot.store.Get()) || !statuses_.GrowTo(total, false)) {
      CopyAllPlaced();  // no copy runs from here until this range is placed
      writer_.GrowMoving(total, slot.store.Get());
      statuses_.GrowTo(total, true);
    }
    for (const auto& [index, bytes] : slot.longCells)
      slot.cells[index] = writer_.Pack(bytes, slot.store);
    slot.firstCell = static_cast<std::size_t>(rowsPlaced_) * vcCount;
    rowsPlaced_ = total;
    ring_.Placed(slot);
  } else {
    ring_.Free(slot);
  }
  if (failure) std::rethrow_exception(failure);
  return !ended;
}

bool TParallelImport::CopyOne() {
  TRangeSlot* slot = ring_.TakeCopy();
  if (!slot) return false;
  writer_.Write(slot->firstCell, slot->cells);
  statuses_.Write(static_cast<std::int64_t>(slot->firstCell / vcCount), slot->statuses);
  ring_.Copied(*slot);
  return true;
}

void TParallelImport::CopyAllPlaced() {
  while (CopyOne() || ring_.WaitForCopies()) {
  }
}

bool TParallelImport::WaitForTurn(std::size_t part) {
  return positional_ || stage_->Turns().Wait(part);
}

bool TParallelImport::DoSomeWork(std::optional<TWorkerState>& state, TWait wait, TWork work) {
  // Copies come first: they free a range's place for the next.
  if (CopyOne()) return true;
  if (work == TWork::kCopyOnly) return false;
  return positional_ ? ScanNextRange(state, wait) : ScanNextBlock(state, wait);
}

bool TParallelImport::ScanNextRange(std::optional<TWorkerState>& state, TWait wait) {
  const std::optional<std::int64_t> range = ring_.Take(
      wait, [this] { return CopyOne() || HelpWithWork(); },
      [this](std::int64_t, TRangeSlot& slot) { return cuts_.Cut(slot); });
  if (!range) return false;
  // Only this thread touches the slot until it is marked scanned.
  TRangeSlot& slot = ring_.Of(*range);
  try {
    TWorkerState& worker = Prepare(state);
    Collect(*range, slot, worker, ScanByOffset(*range, slot, worker));
  } catch (...) {
    Fail(*range, slot, std::current_exception());
  }
  ring_.Scanned(*range);
  return true;
}

bool TParallelImport::ScanNextBlock(std::optional<TWorkerState>& state, TWait wait) {
  // Blocks are read one at a time, in range order: the range is taken with the stage held.
  std::int64_t range = -1;
  const auto take = [&]() -> std::optional<TReadStage::TReadTo> {
    const std::optional<std::int64_t> taken = ring_.Take(
        wait, [this] { return CopyOne() || HelpWithWork(); }, nullptr);
    if (!taken) return std::nullopt;
    range = *taken;
    try {
      TWorkerState& worker = Prepare(state);
      return TReadStage::TReadTo{&worker.buffer, &worker.scanner};
    } catch (...) {
      Fail(range, ring_.Of(range), std::current_exception());
      return TReadStage::TReadTo{};
    }
  };
  const std::optional<TReadStage::TLineBlock> block = stage_->Read(wait, take);
  if (!block) return false;
  // Lines the source lent go back once scanned (or unscanned, where the range failed).
  struct TLentBack {
    TByteSource& source;
    void* token;
    ~TLentBack() {
      if (token) source.GiveBack(token);
    }
  } giveBack{source_, block->lentToken};
  if (block->last) ring_.SetRangeCount(range + 1);
  TRangeSlot& slot = ring_.Of(range);
  if (!slot.failure) {
    try {
      using Clock = std::chrono::steady_clock;
      const Clock::time_point began = Clock::now();
      TScanEnd end = block->end;
      // True where a 0x1A ends the input.
      const auto scan = [&](std::string_view lines) {
        return !lines.empty() && state->scanner.Scan(lines.data(), lines.data() + lines.size()) !=
                                     std::string_view::npos;
      };
      if (scan({state->buffer.Data(), block->whole}) || scan(block->lent))
        end = TScanEnd{true, nullptr};
      stage_->Turns().Learn(block->readTime, Clock::now() - began);
      Collect(range, slot, *state, end);
    } catch (...) {
      Fail(range, slot, std::current_exception());
    }
  }
  ring_.Scanned(range);
  return true;
}

bool TParallelImport::ScanAhead(std::optional<TWorkerState>& state, bool mayWait) noexcept {
  // The decoding thread has no caller to hand a failure to: a range's own failures are its
  // slot's, and anything else only ends its help.
  try {
    return ScanNextBlock(state, mayWait ? TWait::kWait : TWait::kGiveUp);
  } catch (...) {
    return false;
  }
}

TParallelImport::TWorkerState& TParallelImport::Prepare(std::optional<TWorkerState>& state) {
  if (!state) state.emplace(analysis_, blockSize_);
  if (state->rows.cells.capacity() == 0) {
    TSlotRing::TSpare spare = ring_.TakeSpare();
    state->rows.cells = std::move(spare.cells);
    state->rows.statuses = std::move(spare.statuses);
  }
  // Room for as many rows as the range before had, and some, saves growing the vectors.
  state->rows.cells.clear();
  state->rows.statuses.clear();
  state->rows.longCells.clear();
  const std::size_t room = state->lastCells + state->lastCells / 4 + 64;
  state->rows.cells.reserve(room);
  state->rows.statuses.reserve(room / vcCount);
  return *state;
}

void TParallelImport::Collect(std::int64_t range, TRangeSlot& slot, TWorkerState& state,
                              const TScanEnd& end) {
  state.lastCells = state.rows.cells.size();
  slot.cells = std::move(state.rows.cells);
  slot.statuses = std::move(state.rows.statuses);
  slot.longCells = std::move(state.rows.longCells);
  slot.store = state.rows.store;
  slot.ended = end.ended;
  slot.failure = end.failure;
  if (end.ended || end.failure) ring_.Unwant(range);  // ranges behind this one are not needed
}

void TParallelImport::Fail(std::int64_t range, TRangeSlot& slot, std::exception_ptr failure) {
  slot.failure = std::move(failure);  // std::bad_alloc, say: the rows do not matter then
  ring_.Unwant(range);
}

TScanEnd TParallelImport::ScanByOffset(std::int64_t range, const TRangeSlot& slot,
                                       TWorkerState& state) {
  const std::int64_t end = slot.end;
  const std::int64_t first = FirstLineStart(range, slot.start, end, state.buffer);
  if (first >= end) return {};
  // The last range reads on to the end of the input, as a sequential reader would, also when
  // the file has grown since its size was taken.
  TLineInput input;
  input.limit = slot.last ? std::numeric_limits<std::int64_t>::max() : end - first;
  std::int64_t at = first;
  input.read = [&](char* to, std::size_t size) {
    const std::size_t got = source_.ReadAt(at, to, size);
    at += static_cast<std::int64_t>(got);
    return got;
  };
  input.afterBlock = [&](std::size_t bytes) {
    bytesDone_.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
    return ring_.Wanted(range);
  };
  input.readAt = [&](std::int64_t offset, char* to, std::size_t size) {
    return source_.ReadAt(first + offset, to, size);
  };
  input.longLine = longLine_;
  input.tellReach = [&](std::int64_t from, std::int64_t clear, TLineReach reach) {
    board_.Tell(first + from, first + clear, reach);
  };
  input.seek = [&](std::int64_t offset) { at = first + offset; };
  return ScanLines(input, state.buffer, state.scanner);
}

std::int64_t TParallelImport::FirstLineStart(std::int64_t range, std::int64_t start,
                                             std::int64_t end, TBlockBuffer& buffer) {
  // A line starts in this range where the byte in front of it, from the range's first byte on
  // back by one, is a line feed.
  if (start == 0) return 0;
  const std::int64_t told = board_.StartIn(start, end, [&] { return ring_.Wanted(range); });
  if (told >= 0) return told;
  // Lines are short as a rule: look in small reads first.
  std::int64_t piece = 4096;
  for (std::int64_t at = start - 1; at < end - 1;
       piece = std::min<std::int64_t>(piece * 2, 1 << 30)) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>({end - 1 - at, piece, static_cast<std::int64_t>(buffer.Size())}));
    const std::size_t got = source_.ReadAt(at, buffer.Data(), want);
    if (got == 0) break;
    if (const void* lf = std::memchr(buffer.Data(), '\n', got))
      return at + (static_cast<const char*>(lf) - buffer.Data()) + 1;
    at += static_cast<std::int64_t>(got);
  }
  return end;
}

void TParallelImport::Stop() {
  ring_.Stop();
  board_.Wake();
  if (stage_) stage_->Turns().Close();
}

}  // namespace vemblow
