#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeResolver.h"
#include "analysis/AddressChecker.h"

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
  bool WaitDone() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return done > 0; });
  }
  int Reported() {
    const std::lock_guard lock(mutex);
    return static_cast<int>(std::count_if(reports.begin(), reports.end(), [](int n) { return n; }));
  }
};

TIpAddress Ip(const char* text) {
  TIpAddress address;
  EXPECT_TRUE(ParseIpAddress(text, address));
  return address;
}

constexpr TLookupStatus kAnswered = TLookupStatus::kAnswered;

TEST(AddressChecker, ReportsEveryAddressOnceOffTheCallersThread) {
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

TEST(AddressChecker, UncheckedWithoutLookups) {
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

TEST(AddressChecker, LookupPastItsTimeIsNoAnswer) {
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

TEST(AddressChecker, ALookupThatFailsIsNoAnswer) {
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

TEST(AddressChecker, StopEndsTheReports) {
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

TEST(AddressChecker, InFlightBoundHoldsAcrossChecks) {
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

TEST(AddressChecker, NoLookupStartsAfterStopWhileWaitingForAPlace) {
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

TEST(AddressChecker, AnswersAreKeptNoAnswersAskedAgain) {
  auto resolver = std::make_shared<TFakeResolver>();
  resolver->reverse["10.0.0.1"] = {kAnswered, "crawl-1.googlebot.com"};
  resolver->forward["crawl-1.googlebot.com"] = {kAnswered, {Ip("10.0.0.1")}};
  resolver->reverse["10.0.0.3"] = {TLookupStatus::kNoAnswer, {}};
  auto lookups = std::make_shared<TLookups>(resolver);
  const std::vector<std::string> addresses = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TAddressChecker checker(lookups);  // a new check, the same lookups of the run
    TCollected got(addresses.size());
    checker.Start("Googlebot", addresses, got.OnResult(), got.OnDone());
    ASSERT_TRUE(got.WaitDone());
    EXPECT_EQ(got.results[0].verdict, TVerdict::kVerified);
    EXPECT_EQ(got.results[1].verdict, TVerdict::kImpostor);
    EXPECT_EQ(got.results[2].verdict, TVerdict::kNoAnswer);
    EXPECT_EQ(resolver->Calls(), round == 0 ? 4 : 5) << "only the no-answer is asked again";
  }
}

}  // namespace
}  // namespace vemblow
