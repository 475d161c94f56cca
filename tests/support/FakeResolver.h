#pragma once
// A resolver for tests: answers from tables, counts its calls and those in flight, and holds
// the calls marked held until released; one that never answers is a table left empty with
// `otherwise` set to kNoAnswer, the status glibc and Windows Sockets give a time-out.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Resolver.h"

namespace vemblow {

/// A resolver that answers from tables, counts its calls and the calls in flight, and holds
/// the calls for names and addresses marked held until Release.
class TFakeResolver final : public TResolver {
 public:
  std::map<std::string, TReverseAnswer> reverse;  // by the address's text
  std::map<std::string, TForwardAnswer> forward;
  TLookupStatus otherwise = TLookupStatus::kNoName;  // for what the tables do not answer
  std::function<void()> onCall;                      // called as each call begins
  std::vector<std::string> held;     // address texts and names whose lookups wait for Release
  std::vector<std::string> failing;  // address texts and names whose lookups throw bad_alloc
  bool holdAll = false;
  std::chrono::milliseconds delay{0};

  TReverseAnswer Reverse(const TIpAddress& address) override {
    const std::string text = TextOf(address);
    Enter(text);
    const auto at = reverse.find(text);
    return at == reverse.end() ? TReverseAnswer{otherwise, {}} : at->second;
  }
  TForwardAnswer Forward(const std::string& host) override {
    Enter(host);
    const auto at = forward.find(host);
    return at == forward.end() ? TForwardAnswer{otherwise, {}} : at->second;
  }

  void Release() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }
  /// Waits until `n` calls are in flight at once.
  bool WaitInFlight(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return inFlight_ >= n; });
  }
  int Calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }
  int MostInFlight() const {
    const std::lock_guard lock(mutex_);
    return mostInFlight_;
  }
  int InFlight() const {
    const std::lock_guard lock(mutex_);
    return inFlight_;
  }

 private:
  static std::string TextOf(const TIpAddress& address) {
    return address.family == TIpAddress::kV4
               ? std::to_string(address.bytes[0]) + "." + std::to_string(address.bytes[1]) + "." +
                     std::to_string(address.bytes[2]) + "." + std::to_string(address.bytes[3])
               : "v6";
  }

  void Enter(const std::string& key) {
    if (onCall) onCall();
    std::unique_lock lock(mutex_);
    ++calls_;
    mostInFlight_ = std::max(mostInFlight_, ++inFlight_);
    changed_.notify_all();
    if (holdAll || std::find(held.begin(), held.end(), key) != held.end())
      changed_.wait(lock, [&] { return released_; });
    lock.unlock();
    if (delay > std::chrono::milliseconds(0)) std::this_thread::sleep_for(delay);
    lock.lock();
    --inFlight_;
    if (std::find(failing.begin(), failing.end(), key) != failing.end()) throw std::bad_alloc();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  int calls_ = 0;
  int inFlight_ = 0;
  int mostInFlight_ = 0;
};

}  // namespace vemblow
