#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeResolver.h"
#include "analysis/crawlers/AddressChecker.h"

namespace vemblow {
namespace {

using namespace std::chrono_literals;

/// The results of one check, as they arrive.
struct TCollected {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<TAddressResult> results;
  std::vector<int> reports;  // per address: how often it was reported
  int done = 0;
  bool doneAfterAll = true;
  bool paused = false;           // from a pause until the test goes on
  std::vector<int> pausedAfter;  // per pause: the addresses reported by then
  int callsWhilePaused = 0;      // lookups begun while paused
  bool onCallersThread = false;
  std::thread::id caller = std::this_thread::get_id();

  explicit TCollected(std::size_t n) : results(n), reports(n) {}

  TAddressChecker::TOnResult OnResult() {
    return [this](std::size_t index, const TAddressResult& result) {
      const std::lock_guard lock(mutex);
      results[index] = result;
      ++reports[index];
      onCallersThread |= std::this_thread::get_id() == caller;
      changed.notify_all();
    };
  }
  TAddressChecker::TOnDone OnDone() {
    return [this] {
      const std::lock_guard lock(mutex);
      ++done;
      doneAfterAll &= std::all_of(reports.begin(), reports.end(), [](int n) { return n == 1; });
      changed.notify_all();
    };
  }
  TAddressChecker::TOnPause OnPause() {
    return [this] {
      const std::lock_guard lock(mutex);
      paused = true;
      pausedAfter.push_back(ReportedLocked());
      changed.notify_all();
    };
  }
  /// For TFakeResolver::onCall.
  std::function<void()> OnCall() {
    return [this] {
      const std::lock_guard lock(mutex);
      callsWhilePaused += paused;
    };
  }
  bool WaitDone() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return done > 0; });
  }
  bool WaitDoneOrPaused() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return done > 0 || paused; });
  }
  /// Waits until the check is done, resuming it at each pause.
  bool RunThroughPauses(TAddressChecker& checker) {
    while (WaitDoneOrPaused()) {
      {
        const std::lock_guard lock(mutex);
        if (done > 0) return true;
        paused = false;
      }
      checker.Resume();
    }
    return false;
  }
  int Reported() {
    const std::lock_guard lock(mutex);
    return ReportedLocked();
  }
  int ReportedLocked() const {
    return static_cast<int>(std::count_if(reports.begin(), reports.end(), [](int n) { return n; }));
  }
};

TIpAddress Ip(const char* text) {
  TIpAddress address;
  EXPECT_TRUE(ParseIpAddress(text, address));
  return address;
}

constexpr TLookupStatus kAnswered = TLookupStatus::kAnswered;

TEST(AddressCheckerTest, ReportsEveryAddressOnceOffTheCallersThread) {
  auto resolver = std::make_shared<TFakeResolver>();
  resolver->delay = 1ms;
  std::vector<std::string> addresses;
  std::vector<TAddressResult> want;
  for (int i = 0; i < 300; ++i) {
    const std::string address = "10.0." + std::to_string(i / 100) + "." + std::to_string(i % 100);
    const std::string host = "crawl-" + std::to_string(i) + ".googlebot.com";
    addresses.push_back(address);
    switch (i % 5) {
      case 0:  // verified
        resolver->reverse[address] = {kAnswered, host};
        resolver->forward[host] = {kAnswered, {Ip("10.9.9.9"), Ip(address.c_str())}};
        want.push_back({TVerdict::kVerified, host});
        break;
      case 1:  // the name gives another address
        resolver->reverse[address] = {kAnswered, host};
        resolver->forward[host] = {kAnswered, {Ip("10.9.9.9")}};
        want.push_back({TVerdict::kImpostor, host});
        break;
      case 2:  // no name
        want.push_back({TVerdict::kImpostor, ""});
        break;
      case 3:  // no answer
        resolver->reverse[address] = {TLookupStatus::kNoAnswer, {}};
        want.push_back({TVerdict::kNoAnswer, ""});
        break;
      case 4:  // not an address
        addresses.back() = "host-" + std::to_string(i);
        want.push_back({TVerdict::kUnchecked, ""});
        break;
    }
  }
  TCollected got(addresses.size());
  TAddressChecker checker(std::make_shared<TLookups>(resolver));
  checker.Start("Googlebot", addresses, got.OnResult(), got.OnDone());
  ASSERT_TRUE(got.WaitDone());
  const std::lock_guard lock(got.mutex);
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(addresses[i]);
    EXPECT_EQ(got.reports[i], 1);
    EXPECT_EQ(got.results[i].verdict, want[i].verdict);
    EXPECT_EQ(got.results[i].host, want[i].host);
  }
  EXPECT_EQ(got.done, 1);
  EXPECT_TRUE(got.doneAfterAll);
  EXPECT_FALSE(got.onCallersThread);
  EXPECT_LE(resolver->MostInFlight(), kLookupsInFlight);
  EXPECT_GT(resolver->MostInFlight(), 1) << "the lookups run side by side";
  EXPECT_EQ(resolver->Calls(), 60 * 2 + 60 * 2 + 60 + 60);
}

TEST(AddressCheckerTest, UncheckedWithoutLookups) {
  auto resolver = std::make_shared<TFakeResolver>();
  TAddressChecker checker(std::make_shared<TLookups>(resolver));
  TCollected got(2);
  checker.Start("YoudaoBot", {"10.0.0.1", "2001:db8::1"}, got.OnResult(), got.OnDone());
  ASSERT_TRUE(got.WaitDone());
  EXPECT_EQ(got.results[0].verdict, TVerdict::kUnchecked);
  EXPECT_EQ(got.results[1].verdict, TVerdict::kUnchecked);
  EXPECT_EQ(resolver->Calls(), 0);

  TCollected none(0);
  checker.Start("Googlebot", {}, none.OnResult(), none.OnDone());
  EXPECT_TRUE(none.WaitDone()) << "an empty list is done at once";
}

TEST(AddressCheckerTest, LookupPastItsTimeIsNoAnswer) {
  auto resolver = std::make_shared<TFakeResolver>();
  resolver->reverse["10.0.0.1"] = {kAnswered, "crawl-1.googlebot.com"};
  resolver->forward["crawl-1.googlebot.com"] = {kAnswered, {Ip("10.0.0.1")}};
  resolver->reverse["10.0.0.3"] = {kAnswered, "crawl-3.googlebot.com"};
  resolver->held = {"10.0.0.2", "crawl-3.googlebot.com"};
  TAddressChecker checker(std::make_shared<TLookups>(resolver), 50ms);
  TCollected got(3);
  checker.Start("Googlebot", {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, got.OnResult(), got.OnDone());
  ASSERT_TRUE(got.WaitDone()) << "a lookup that hangs does not hold up the check";
  EXPECT_EQ(got.results[0].verdict, TVerdict::kVerified);
  EXPECT_EQ(got.results[1].verdict, TVerdict::kNoAnswer);
  EXPECT_EQ(got.results[1].host, "");
  EXPECT_EQ(got.results[2].verdict, TVerdict::kNoAnswer);
  EXPECT_EQ(got.results[2].host, "crawl-3.googlebot.com") << "the reverse lookup's name stays";
  resolver->Release();
  // The late answers are not reported again.
  while (resolver->InFlight() > 0) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(got.reports, (std::vector<int>{1, 1, 1}));
}

TEST(AddressCheckerTest, ALookupThatFailsIsNoAnswer) {
  auto resolver = std::make_shared<TFakeResolver>();
  resolver->reverse["10.0.0.2"] = {kAnswered, "crawl-2.googlebot.com"};
  resolver->failing = {"10.0.0.1", "crawl-2.googlebot.com"};
  TAddressChecker checker(std::make_shared<TLookups>(resolver));
  TCollected got(3);
  checker.Start("Googlebot", {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, got.OnResult(), got.OnDone());
  ASSERT_TRUE(got.WaitDone());
  EXPECT_EQ(got.results[0].verdict, TVerdict::kNoAnswer);
  EXPECT_EQ(got.results[1].verdict, TVerdict::kNoAnswer);
  EXPECT_EQ(got.results[2].verdict, TVerdict::kImpostor);
  EXPECT_EQ(resolver->InFlight(), 0);
}

TEST(AddressCheckerTest, StopEndsTheReports) {
  auto resolver = std::make_shared<TFakeResolver>();
  resolver->holdAll = true;
  std::vector<std::string> addresses;
  for (int i = 0; i < 100; ++i) addresses.push_back("10.0.1." + std::to_string(i));
  std::atomic<bool> stopped = false;
  std::atomic<int> afterStop = 0;
  auto checker = std::make_unique<TAddressChecker>(std::make_shared<TLookups>(resolver));
  checker->Start(
      "Googlebot", addresses, [&](std::size_t, const TAddressResult&) { afterStop += stopped; },
      [&] { afterStop += stopped; });
  ASSERT_TRUE(resolver->WaitInFlight(kLookupsInFlight));
  checker->Stop();
  stopped = true;
  checker.reset();  // the lookups in flight outlive their checker
  resolver->Release();
  while (resolver->InFlight() > 0) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(afterStop, 0);
  EXPECT_EQ(resolver->Calls(), kLookupsInFlight) << "no lookup starts after Stop";
}

TEST(AddressCheckerTest, InFlightBoundHoldsAcrossChecks) {
  auto resolver = std::make_shared<TFakeResolver>();
  resolver->holdAll = true;
  auto lookups = std::make_shared<TLookups>(resolver);
  std::vector<std::string> first, second;
  for (int i = 0; i < 40; ++i) {
    first.push_back("10.0.2." + std::to_string(i));
    second.push_back("10.0.3." + std::to_string(i));
  }
  TAddressChecker checker(lookups);
  TCollected dropped(first.size());
  checker.Start("Googlebot", first, dropped.OnResult(), dropped.OnDone());
  ASSERT_TRUE(resolver->WaitInFlight(kLookupsInFlight));
  TCollected got(second.size());
  checker.Start("Googlebot", second, got.OnResult(), got.OnDone());  // stops the first
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(resolver->InFlight(), kLookupsInFlight) << "the second waits for places";
  resolver->Release();
  ASSERT_TRUE(got.WaitDone());
  EXPECT_EQ(got.Reported(), 40);
  EXPECT_EQ(dropped.Reported(), 0);
  EXPECT_LE(resolver->MostInFlight(), kLookupsInFlight);
}

TEST(AddressCheckerTest, NoLookupStartsAfterStopWhileWaitingForAPlace) {
  auto resolver = std::make_shared<TFakeResolver>();
  resolver->holdAll = true;
  auto lookups = std::make_shared<TLookups>(resolver);
  std::vector<std::string> first, second;
  for (int i = 0; i < 40; ++i) {
    first.push_back("10.0.4." + std::to_string(i));
    second.push_back("10.0.5." + std::to_string(i));
  }
  TAddressChecker checker(lookups);
  TCollected dropped(first.size());
  checker.Start("Googlebot", first, dropped.OnResult(), dropped.OnDone());
  ASSERT_TRUE(resolver->WaitInFlight(kLookupsInFlight));
  TCollected alsoDropped(second.size());
  checker.Start("Googlebot", second, alsoDropped.OnResult(), alsoDropped.OnDone());
  std::this_thread::sleep_for(20ms);  // its workers wait for places
  checker.Stop();
  resolver->Release();
  while (resolver->InFlight() > 0) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(resolver->Calls(), kLookupsInFlight) << "only the first check's lookups were made";
  EXPECT_EQ(dropped.Reported() + alsoDropped.Reported(), 0);
}

TEST(AddressCheckerTest, AnswersAreKeptNoAnswersAskedAgain) {
  auto resolver = std::make_shared<TFakeResolver>();
  resolver->reverse["10.0.0.1"] = {kAnswered, "crawl-1.googlebot.com"};
  resolver->forward["crawl-1.googlebot.com"] = {kAnswered, {Ip("10.0.0.1")}};
  resolver->reverse["10.0.0.3"] = {TLookupStatus::kNoAnswer, {}};
  resolver->reverse["10.0.0.4"] = {TLookupStatus::kFailed, {}};
  auto lookups = std::make_shared<TLookups>(resolver);
  const std::vector<std::string> addresses = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TAddressChecker checker(lookups);  // a new check, the same lookups of the run
    TCollected got(addresses.size());
    checker.Start("Googlebot", addresses, got.OnResult(), got.OnDone());
    ASSERT_TRUE(got.WaitDone());
    EXPECT_EQ(got.results[0].verdict, TVerdict::kVerified);
    EXPECT_EQ(got.results[1].verdict, TVerdict::kImpostor);
    EXPECT_EQ(got.results[2].verdict, TVerdict::kNoAnswer);
    EXPECT_EQ(got.results[3].verdict, TVerdict::kNoAnswer);
    EXPECT_EQ(resolver->Calls(), round == 0 ? 5 : 7) << "only the no-answer and the failure";
  }
}

/// Per address, the lookups the fake gives it: s no answer, n no such name, f a failure, v a name
/// in the domains with the address back, w a name in the domains whose forward lookup gets no
/// answer. Fills `addresses` and returns what each should get.
std::vector<TAddressResult> Plan(TFakeResolver& resolver, std::string_view kinds,
                                 std::vector<std::string>& addresses) {
  std::vector<TAddressResult> want;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::string address = "10.1." + std::to_string(i / 100) + "." + std::to_string(i % 100);
    const std::string host = "crawl-" + std::to_string(i) + ".googlebot.com";
    addresses.push_back(address);
    switch (kinds[i]) {
      case 's':
        resolver.reverse[address] = {TLookupStatus::kNoAnswer, {}};
        want.push_back({TVerdict::kNoAnswer, ""});
        break;
      case 'n':
        want.push_back({TVerdict::kImpostor, ""});
        break;
      case 'f':
        resolver.reverse[address] = {TLookupStatus::kFailed, {}};
        want.push_back({TVerdict::kNoAnswer, ""});
        break;
      case 'v':
        resolver.reverse[address] = {kAnswered, host};
        resolver.forward[host] = {kAnswered, {Ip(address.c_str())}};
        want.push_back({TVerdict::kVerified, host});
        break;
      case 'w':
        resolver.reverse[address] = {kAnswered, host};
        resolver.forward[host] = {TLookupStatus::kNoAnswer, {}};
        want.push_back({TVerdict::kNoAnswer, host});
        break;
    }
  }
  return want;
}

// Through one place in flight, so on one thread: the lookups are made one after another, in
// the order of the addresses, and each pause comes after the same address every time.
TEST(AddressCheckerTest, PausesAfterLookupsInARowWithoutAnswer) {
  struct Case {
    const char* name;
    std::string kinds;             // as Plan takes them
    std::vector<int> pausedAfter;  // the addresses reported by each pause
  };
  const std::string s31(31, 's');
  const std::string s32(32, 's');
  const Case cases[] = {
      {"the first 32", s32 + "nnvw", {32}},
      {"32 in a row after answers", "vnnv" + s32 + "n", {36}},
      {"counted anew after Resume", s32 + s32 + "ss", {32, 64}},
      {"no such name is an answer", s31 + "n" + s31 + "n", {}},
      {"a failure is not a time-out", s31 + "f" + s31 + "n", {}},
      {"a reverse answer breaks the row, its forward lookup is in it",
       s31 + "w" + s31 + "nn",
       {63}},
      {"none after the last address", s32, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolver = std::make_shared<TFakeResolver>();
    std::vector<std::string> addresses;
    const std::vector<TAddressResult> want = Plan(*resolver, c.kinds, addresses);
    TCollected got(addresses.size());
    resolver->onCall = got.OnCall();
    TAddressChecker checker(std::make_shared<TLookups>(resolver, 1));
    checker.Start("Googlebot", addresses, got.OnResult(), got.OnDone(), got.OnPause());
    ASSERT_TRUE(got.RunThroughPauses(checker));
    const std::lock_guard lock(got.mutex);
    EXPECT_EQ(got.pausedAfter, c.pausedAfter);
    EXPECT_EQ(got.callsWhilePaused, 0) << "no lookup begins while paused";
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got.reports[i], 1);
      EXPECT_EQ(got.results[i].verdict, want[i].verdict);
      EXPECT_EQ(got.results[i].host, want[i].host);
    }
    const auto forward = std::count_if(c.kinds.begin(), c.kinds.end(),
                                       [](char kind) { return kind == 'v' || kind == 'w'; });
    EXPECT_EQ(resolver->Calls(), static_cast<int>(c.kinds.size() + forward));
  }
}

TEST(AddressCheckerTest, KeptAnswersAreNoLookups) {
  // Every reverse lookup answers, every forward lookup gets none: asked, each reverse answer
  // breaks the row; kept, the second time, it does not.
  auto resolver = std::make_shared<TFakeResolver>();
  std::vector<std::string> addresses;
  Plan(*resolver, std::string(40, 'w'), addresses);
  auto lookups = std::make_shared<TLookups>(resolver, 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TAddressChecker checker(lookups);
    TCollected got(addresses.size());
    checker.Start("Googlebot", addresses, got.OnResult(), got.OnDone(), got.OnPause());
    ASSERT_TRUE(got.RunThroughPauses(checker));
    EXPECT_EQ(got.pausedAfter, round == 0 ? std::vector<int>{} : std::vector<int>{32});
  }
  EXPECT_EQ(resolver->Calls(), 40 * 2 + 40);
}

TEST(AddressCheckerTest, LookupsPastTheirTimeCountTowardsThePause) {
  auto resolver = std::make_shared<TFakeResolver>();
  resolver->holdAll = true;  // until released, nothing answers: the watch gives up on each
  std::vector<std::string> addresses;
  for (int i = 0; i < 40; ++i) addresses.push_back("10.0.7." + std::to_string(i));
  TAddressChecker checker(std::make_shared<TLookups>(resolver), 1ms);
  TCollected got(addresses.size());
  checker.Start("Googlebot", addresses, got.OnResult(), got.OnDone(), got.OnPause());
  ASSERT_TRUE(got.WaitDoneOrPaused());
  {
    const std::lock_guard lock(got.mutex);
    EXPECT_EQ(got.pausedAfter, std::vector<int>{kLookupsInFlight});
    EXPECT_EQ(got.done, 0);
  }
  EXPECT_TRUE(resolver->WaitInFlight(kLookupsInFlight)) << "those given up on still run";
  resolver->Release();  // their answers come now, too late
  ASSERT_TRUE(got.RunThroughPauses(checker));
  const std::lock_guard lock(got.mutex);
  EXPECT_EQ(got.pausedAfter, std::vector<int>{kLookupsInFlight});
  for (int i = 0; i < kLookupsInFlight; ++i)
    EXPECT_EQ(got.results[static_cast<std::size_t>(i)].verdict, TVerdict::kNoAnswer) << i;
  EXPECT_EQ(got.reports, std::vector<int>(addresses.size(), 1));
}

TEST(AddressCheckerTest, WithoutOnPauseNeverPauses) {
  auto resolver = std::make_shared<TFakeResolver>();
  resolver->otherwise = TLookupStatus::kNoAnswer;  // a resolver that never answers
  std::vector<std::string> addresses;
  for (int i = 0; i < 100; ++i) addresses.push_back("10.0.8." + std::to_string(i));
  TAddressChecker checker(std::make_shared<TLookups>(resolver));
  TCollected got(addresses.size());
  checker.Start("Googlebot", addresses, got.OnResult(), got.OnDone());
  ASSERT_TRUE(got.WaitDone());
  EXPECT_EQ(got.Reported(), 100);
}

}  // namespace
}  // namespace vemblow
