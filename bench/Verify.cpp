#include "Verify.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>

#include "analysis/LogAnalysis.h"
#include "analysis/crawlers/AddressChecker.h"
#include "platform/base/InOutError.h"

namespace vemblow {

namespace {

/// The distinct addresses of `name`'s visits in the files read as one, as the import command
/// reads them, in the order of their first visit.
bool ReadAddresses(const std::string& name, const std::vector<std::string>& files,
                   std::vector<TAddressVisits>& addresses) {
  TLogAnalysis analysis;
  TStringGrid visits(4, 1, 0, 0);
  try {
    analysis.LoadLogFiles(files, visits);
  } catch (const EInOutError& error) {
    std::fprintf(stderr, "%s\n", ErrorReportText(error.what()).c_str());
    return false;
  }
  addresses = CrawlerAddresses(TText::Static(name), visits);
  return true;
}

/// The results of checking `texts` for crawler `name`, in their order. A check that pauses for
/// the resolver does not answer goes on at once: the first pause is said on stderr.
std::vector<TAddressResult> CheckAddresses(const std::string& name,
                                           const std::vector<std::string>& texts) {
  std::vector<TAddressResult> results(texts.size());
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool paused = false;
  TAddressChecker checker(std::make_shared<TLookups>(SystemResolver()));
  const auto note = [&](bool& what) {
    return [&] {
      const std::lock_guard lock(mutex);
      what = true;
      changed.notify_all();
    };
  };
  checker.Start(
      name, texts,
      [&](std::size_t index, const TAddressResult& result) { results[index] = result; }, note(done),
      note(paused));
  for (bool said = false;;) {
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return done || paused; });
      if (done) break;
      paused = false;
    }
    if (!std::exchange(said, true))
      std::fprintf(stderr,
                   "vemblow-bench: the system's resolver does not answer (%d lookups in a row "
                   "got none); going on\n",
                   kSilentLookupsToPause);
    checker.Resume();
  }
  return results;
}

}  // namespace

int VerifyAddresses(const std::string& name, const std::vector<std::string>& files, bool timing) {
  if (std::find(kCrawlerTokens.begin(), kCrawlerTokens.end(), name) == kCrawlerTokens.end()) {
    std::fprintf(stderr, "vemblow-bench: %s names none of the crawlers\n", name.c_str());
    return 2;
  }
  std::vector<TAddressVisits> addresses;
  if (!ReadAddresses(name, files, addresses)) return 1;

  std::vector<std::string> texts;
  for (const TAddressVisits& address : addresses) texts.push_back(address.address.ToString());
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const std::vector<TAddressResult> results = CheckAddresses(name, texts);
  const auto checked = Clock::now();

  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out += texts[i];
    out += '\t';
    out += std::to_string(addresses[i].visits);
    out += '\t';
    out += VerdictName(results[i].verdict);
    out += '\t';
    out += results[i].host.empty() ? std::string("-") : results[i].host;
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  if (timing)
    std::fprintf(stderr, "checked %zu addresses in %.1f ms\n", texts.size(),
                 std::chrono::duration<double, std::milli>(checked - start).count());
  return 0;
}

}  // namespace vemblow
