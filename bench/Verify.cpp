#include "Verify.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "analysis/AddressChecker.h"
#include "analysis/LogAnalysis.h"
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
  std::vector<TAddressResult> results(texts.size());
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  TAddressChecker checker(std::make_shared<TLookups>(SystemResolver()));
  checker.Start(
      name, texts,
      [&](std::size_t index, const TAddressResult& result) { results[index] = result; },
      [&] {
        const std::lock_guard lock(mutex);
        done = true;
        finished.notify_all();
      });
  {
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
  }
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
