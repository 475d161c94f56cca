#include "AddressChecker.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace vemblow {

TLookups::TLookups(std::shared_ptr<TResolver> resolver, int inFlight)
    : resolver_(std::move(resolver)), limit_(std::max(inFlight, 1)) {}

template <class TAnswer, class TCall>
TAnswer TLookups::InFlight(const std::atomic<bool>& hold, TAnswerFrom& from, TCall&& call) {
  {
    std::unique_lock lock(mutex_);
    placeFree_.wait(lock, [&] { return inFlight_ < limit_; });
    if (hold) {
      lock.unlock();
      placeFree_.notify_one();  // the place this thread was woken for goes to another
      from = TAnswerFrom::kNotAsked;
      return {};
    }
    ++inFlight_;
  }
  from = TAnswerFrom::kResolver;
  struct TPlaceBack {
    TLookups& lookups;
    ~TPlaceBack() {
      {
        const std::lock_guard lock(lookups.mutex_);
        --lookups.inFlight_;
      }
      lookups.placeFree_.notify_one();
    }
  } giveBack{*this};
  return call();
}

namespace {

/// Whether an answer is kept for later lookups: what the resolver said, not that it said nothing.
bool Kept(TLookupStatus status) {
  return status == TLookupStatus::kAnswered || status == TLookupStatus::kNoName;
}

}  // namespace

template <class TAnswer, class TCall>
TAnswer TLookups::KeptOrAsked(std::unordered_map<std::string, TAnswer>& kept,
                              const std::string& key, const std::atomic<bool>& hold,
                              TAnswerFrom& from, TCall&& call) {
  {
    const std::lock_guard lock(mutex_);
    if (const auto it = kept.find(key); it != kept.end()) {
      from = TAnswerFrom::kKept;
      return it->second;
    }
  }
  TAnswer answer = InFlight<TAnswer>(hold, from, std::forward<TCall>(call));
  if (Kept(answer.status)) {
    const std::lock_guard lock(mutex_);
    kept.emplace(key, answer);
  }
  return answer;
}

TReverseAnswer TLookups::Reverse(const std::string& text, const TIpAddress& address,
                                 const std::atomic<bool>& hold, TAnswerFrom& from) {
  return KeptOrAsked(reverse_, text, hold, from, [&] { return resolver_->Reverse(address); });
}

TForwardAnswer TLookups::Forward(const std::string& host, const std::atomic<bool>& hold,
                                 TAnswerFrom& from) {
  return KeptOrAsked(forward_, host, hold, from, [&] { return resolver_->Forward(host); });
}

/// One check, shared by the checker and the check's threads: the workers, which take the
/// addresses in order and make their lookups, and the watch, which reports a lookup that has
/// run past its time as no answer.
///
/// Each address is reported once, by whichever comes first: its worker with the verdict, or
/// the watch with no answer; `reported` says which addresses are done, and a worker whose
/// address the watch has reported drops its result and takes the next.
///
/// The lookups without answer are counted where they end: by the worker that got the answer,
/// or by the watch that gave up on it, whichever reports the address; the pause is decided
/// where an address is reported. Moves: running -> paused (ReportLocked) -> running (Resume),
/// and either -> stopped (Stop), for good. `hold` is set exactly while paused or stopped.
struct TAddressChecker::TCheckRun {
  using Clock = std::chrono::steady_clock;

  TCheckRun(std::shared_ptr<TLookups> lookupsIn, std::span<const std::string_view> domainsIn,
            std::vector<std::string> addressesIn, TOnResult onResultIn, TOnDone onDoneIn,
            TOnPause onPauseIn, std::chrono::milliseconds lookupTimeIn, std::size_t workers)
      : lookups(std::move(lookupsIn)),
        domains(domainsIn),
        addresses(std::move(addressesIn)),
        onResult(std::move(onResultIn)),
        onDone(std::move(onDoneIn)),
        onPause(std::move(onPauseIn)),
        lookupTime(lookupTimeIn),
        reported(addresses.size(), false),
        slots(workers) {}

  /// What a worker is waiting on.
  struct TLookupSlot {
    bool waiting = false;  // in a lookup of address `item` since `since`
    std::size_t item = 0;
    Clock::time_point since;
    std::string host;  // the reverse lookup's name, while the forward lookup runs
  };

  const std::shared_ptr<TLookups> lookups;
  const std::span<const std::string_view> domains;  // kCrawlerDomains' static storage
  const std::vector<std::string> addresses;
  const TOnResult onResult;
  const TOnDone onDone;
  const TOnPause onPause;
  const std::chrono::milliseconds lookupTime;

  std::mutex mutex;                 // guards all below, and is held while reporting
  std::condition_variable changed;  // a lookup began, an address was reported, a pause moved
  bool stopped = false;             // set once, by Stop; nothing is reported after it
  bool paused = false;              // from the pause to Resume; no lookup starts meanwhile
  // `stopped || paused` for the lookups, read where they wait for a place in flight without
  // this lock; written under it.
  std::atomic<bool> hold = false;
  // Lookups without answer in a row, in the order they ended, since the last that ended
  // otherwise, the start or Resume.
  int silentInRow = 0;
  std::size_t next = 0;            // the next address a worker takes
  std::size_t done = 0;            // addresses reported
  std::vector<bool> reported;      // per address
  std::vector<TLookupSlot> slots;  // per worker

  void ReportLocked(std::size_t item, const TAddressResult& result) {
    if (stopped || reported[item]) return;
    reported[item] = true;
    onResult(item, result);
    if (++done == addresses.size()) {
      onDone();
    } else if (!paused && onPause && silentInRow >= kSilentLookupsToPause) {
      paused = true;
      hold = true;
      onPause();
    }
    changed.notify_all();
  }

  void Report(std::size_t item, const TAddressResult& result) {
    const std::lock_guard lock(mutex);
    ReportLocked(item, result);
  }

  /// Runs `call(from)`, a lookup for address `item`, in worker `worker`'s slot with `host`
  /// known so far, once no pause holds it, and again where a pause came while it waited for a
  /// place in flight; counts it. Nothing when the address was reported meanwhile, by the
  /// watch, or the check stopped.
  template <class TCall>
  auto Lookup(std::size_t worker, std::size_t item, const std::string& host, TCall&& call)
      -> std::optional<decltype(call(std::declval<TAnswerFrom&>()))> {
    for (;;) {
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopped || !paused; });
        if (stopped || reported[item]) return std::nullopt;
        slots[worker] = {true, item, Clock::now(), host};
      }
      changed.notify_all();
      TAnswerFrom from = TAnswerFrom::kNotAsked;
      auto answer = call(from);
      const std::lock_guard lock(mutex);
      slots[worker].waiting = false;
      if (stopped || reported[item]) return std::nullopt;
      if (from == TAnswerFrom::kNotAsked) continue;
      if (from == TAnswerFrom::kResolver)
        silentInRow = answer.status == TLookupStatus::kNoAnswer ? silentInRow + 1 : 0;
      return answer;
    }
  }

  void Check(std::size_t worker, std::size_t item) {
    const std::string& text = addresses[item];
    TIpAddress address;
    if (domains.empty() || !ParseIpAddress(text, address)) return Report(item, {});
    TAddressLookups made;
    auto reverse = Lookup(worker, item, {}, [&](TAnswerFrom& from) {
      return lookups->Reverse(text, address, hold, from);
    });
    if (!reverse) return;
    made.reverse = std::move(*reverse);
    if (NeedsForward(domains, made.reverse)) {
      auto forward = Lookup(worker, item, made.reverse.host, [&](TAnswerFrom& from) {
        return lookups->Forward(made.reverse.host, hold, from);
      });
      if (!forward) return;
      made.forward = std::move(*forward);
    }
    const TJudgement judged = Judge(domains, address, made);
    TAddressResult result{judged.verdict, std::move(made.reverse.host), judged.reason};
    if (judged.reason == TImpostorReason::kOtherAddresses)
      result.forward = std::move(made.forward.addresses);
    Report(item, result);
  }

  void Work(std::size_t worker) {
    for (;;) {
      std::size_t item;
      {
        const std::lock_guard lock(mutex);
        if (stopped || next == addresses.size()) return;
        item = next++;
      }
      try {
        Check(worker, item);
      } catch (const std::exception&) {
        // A lookup that could not be made (out of memory, say) got no answer.
        const std::lock_guard lock(mutex);
        slots[worker].waiting = false;
        ReportLocked(item, {TVerdict::kNoAnswer, {}});
      }
    }
  }

  void Watch() {
    std::unique_lock lock(mutex);
    if (addresses.empty() && !stopped) onDone();
    while (!stopped && done < addresses.size()) {
      const Clock::time_point now = Clock::now();
      std::optional<Clock::time_point> wake;
      for (const TLookupSlot& slot : slots) {
        if (!slot.waiting || reported[slot.item]) continue;
        const Clock::time_point end = slot.since + lookupTime;
        if (end <= now) {
          ++silentInRow;  // the lookup's own end is not counted: its address is reported
          ReportLocked(slot.item, {TVerdict::kNoAnswer, slot.host});
        } else if (!wake || end < *wake)
          wake = end;
      }
      if (wake)
        changed.wait_until(lock, *wake);
      else
        changed.wait(lock);
    }
  }
};

TAddressChecker::TAddressChecker(std::shared_ptr<TLookups> lookups,
                                 std::chrono::milliseconds lookupTime)
    : lookups_(std::move(lookups)), lookupTime_(lookupTime) {}

TAddressChecker::~TAddressChecker() {
  Stop();
}

void TAddressChecker::Start(std::string_view token, std::vector<std::string> addresses,
                            TOnResult onResult, TOnDone onDone, TOnPause onPause) {
  Stop();
  const std::size_t workers =
      std::min<std::size_t>(static_cast<std::size_t>(lookups_->Limit()), addresses.size());
  run_ = std::make_shared<TCheckRun>(lookups_, CrawlerDomains(token), std::move(addresses),
                                     std::move(onResult), std::move(onDone), std::move(onPause),
                                     lookupTime_, workers);
  // The threads own the check with the checker, so that a lookup still in flight after Stop
  // finds it alive; they end on their own.
  try {
    std::thread(&TCheckRun::Watch, run_).detach();
  } catch (const std::system_error&) {
    Stop();
    throw;
  }
  for (std::size_t worker = 0; worker < workers; ++worker) {
    try {
      std::thread([run = run_, worker] { run->Work(worker); }).detach();
    } catch (const std::system_error&) {
      if (worker == 0) {
        Stop();
        throw;
      }
      break;  // the workers started share the addresses
    }
  }
}

void TAddressChecker::Resume() {
  if (!run_) return;
  {
    const std::lock_guard lock(run_->mutex);
    if (run_->stopped || !run_->paused) return;
    run_->paused = false;
    run_->hold = false;
    run_->silentInRow = 0;
  }
  run_->changed.notify_all();
}

void TAddressChecker::Stop() {
  if (!run_) return;
  {
    const std::lock_guard lock(run_->mutex);
    run_->stopped = true;
    run_->hold = true;
  }
  run_->changed.notify_all();
  run_.reset();
}

}  // namespace vemblow
