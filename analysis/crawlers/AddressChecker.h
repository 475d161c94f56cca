#pragma once
// Checking many addresses of a crawler at once: the lookups run on threads of their own, never
// on the caller's, a bounded number at a time, each bounded in time, and their answers are kept
// in memory for the program's run.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AddressCheck.h"
#include "platform/base/Resolver.h"

namespace vemblow {

/// At most this many lookups are in flight at once.
inline constexpr int kLookupsInFlight = 32;
/// A lookup that has not ended after this long counts as no answer.
inline constexpr std::chrono::milliseconds kLookupTime{8000};
/// A check pauses after this many lookups in a row got no answer: a whole round of the lookups
/// in flight, enough to tell a resolver that does not answer from a few addresses that do not.
inline constexpr int kSilentLookupsToPause = kLookupsInFlight;

/// Where TLookups took an answer from.
enum class TAnswerFrom : unsigned char {
  kKept,      ///< an earlier lookup's answer, kept; the resolver was not asked
  kResolver,  ///< the resolver, asked now
  kNotAsked,  ///< nowhere: `hold` was set when a place in flight came free; the answer is empty
};

/// The lookups of the program's run: all through one resolver, at most `inFlight` at once over
/// every check that shares this object, and their answers kept in memory (never on disk) for
/// as long as it lives. A lookup that got no answer is not kept, so a later check asks again.
/// Safe to use from several threads at once.
class TLookups {
 public:
  explicit TLookups(std::shared_ptr<TResolver> resolver, int inFlight = kLookupsInFlight);
  TLookups(const TLookups&) = delete;
  TLookups& operator=(const TLookups&) = delete;

  /// The reverse lookup of `address`, whose text is `text`; blocks the calling thread. Where
  /// `hold` is set by the time a place in flight is free, no lookup is made. `from` says where
  /// the answer came from.
  TReverseAnswer Reverse(const std::string& text, const TIpAddress& address,
                         const std::atomic<bool>& hold, TAnswerFrom& from);
  /// The forward lookup of `host`, in the same way.
  TForwardAnswer Forward(const std::string& host, const std::atomic<bool>& hold, TAnswerFrom& from);
  /// How many lookups may be in flight at once.
  int Limit() const noexcept { return limit_; }

 private:
  /// Waits for one of the places in flight, makes the lookup unless `hold` is set by then, and
  /// gives the place back.
  template <class TAnswer, class TCall>
  TAnswer InFlight(const std::atomic<bool>& hold, TAnswerFrom& from, TCall&& call);
  /// The answer kept under `key` in `kept`, or else InFlight's, kept where it is an answer.
  template <class TAnswer, class TCall>
  TAnswer KeptOrAsked(std::unordered_map<std::string, TAnswer>& kept, const std::string& key,
                      const std::atomic<bool>& hold, TAnswerFrom& from, TCall&& call);

  const std::shared_ptr<TResolver> resolver_;
  const int limit_;
  std::mutex mutex_;                   // guards all below
  std::condition_variable placeFree_;  // a lookup has ended
  int inFlight_ = 0;                   // lookups made now; never above limit_
  // Answers (kAnswered and kNoName only), by address text and by name as the reverse gave it.
  std::unordered_map<std::string, TReverseAnswer> reverse_;
  std::unordered_map<std::string, TForwardAnswer> forward_;
};

/// The outcome for one address.
struct TAddressResult {
  TVerdict verdict = TVerdict::kUnchecked;
  std::string host;  ///< the name the reverse lookup gave; empty when none, no answer, unchecked
  TImpostorReason reason = TImpostorReason::kNone;  ///< why, where the verdict is kImpostor
  std::vector<TIpAddress> forward{};  ///< the name's addresses, where the reason is kOtherAddresses
};

/// One check at a time of a list of addresses for one crawler. Start hands the addresses to
/// threads of the check's own (as many as the lookups have places in flight, for a lookup blocks
/// its thread while it waits on the network) and returns at once; each result is reported as it
/// arrives.
///
/// A resolver that does not answer makes each lookup wait for the system's time-outs (10 s with
/// glibc's defaults). So when kSilentLookupsToPause lookups of the check in a row, in the order
/// they ended, got no answer (kNoAnswer, or past their time), and addresses are left, the check
/// pauses: it says so, starts no lookup until Resume, and lets those in flight end. Answers kept
/// from earlier lookups are no lookups; any other lookup that ends breaks the row, and Resume
/// starts it anew.
///
/// A lookup cannot be called back once the system has it, so a lookup still running when it
/// times out, or when the check is stopped, goes on on its thread until the system gives up;
/// its answer is then kept for later checks but not reported. Its place in flight stays taken
/// until then, so the bound on lookups in flight holds across checks too.
///
/// Locks: a check's own lock is held while its callbacks run, so they may take locks of their
/// own but never one held while calling Start or Stop; the lock of TLookups is never held with a
/// check's.
class TAddressChecker {
 public:
  /// Called for each address once, as its result arrives, on one of the check's threads (never
  /// the one that called Start); never after Stop has returned. Calls are never made at the
  /// same time as each other. They must not call Start or Stop, and must not throw.
  using TOnResult = std::function<void(std::size_t index, const TAddressResult& result)>;
  /// Called once after the last result, in the same way.
  using TOnDone = std::function<void()>;
  /// Called when the check pauses, in the same way; never twice without a Resume between.
  using TOnPause = std::function<void()>;

  explicit TAddressChecker(std::shared_ptr<TLookups> lookups,
                           std::chrono::milliseconds lookupTime = kLookupTime);
  /// Stops the check; does not wait for lookups still in flight.
  ~TAddressChecker();
  TAddressChecker(const TAddressChecker&) = delete;
  TAddressChecker& operator=(const TAddressChecker&) = delete;

  /// Checks `addresses` (address cells without their trailing space) for the crawler whose
  /// token is `token`, after stopping any check still running. An address that is not one, and
  /// every address of a crawler without domains, is reported unchecked without a lookup.
  /// Without `onPause` the check never pauses. Throws std::system_error when no thread could
  /// be started.
  void Start(std::string_view token, std::vector<std::string> addresses, TOnResult onResult,
             TOnDone onDone, TOnPause onPause = {});
  /// Goes on with a paused check, counting lookups without answer from none; nothing when no
  /// check is paused. Must not be called from the callbacks.
  void Resume();
  /// Ends the check: no result is reported after this returns; lookups in flight are left to
  /// end on their own.
  void Stop();

 private:
  struct TCheckRun;
  std::shared_ptr<TLookups> lookups_;
  std::chrono::milliseconds lookupTime_;
  std::shared_ptr<TCheckRun> run_;  // the check running or last run; shared with its threads
};

}  // namespace vemblow
