// The fast import against the line-by-line import, which is written from the reading rules:
// same rows, same cells, same failures, through every block size, range size, thread count
// and code page.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ImportConfigs.h"
#include "OddLogs.h"
#include "Rows.h"
#include "Sources.h"
#include "analysis/LogAnalysis.h"
#include "platform/base/InOutError.h"
#include "platform/base/Parallel.h"

namespace vemblow {
namespace {

using support::Rows;
using support::Statuses;
using support::TRows;
using TConfig = support::TImportConfig;
constexpr std::size_t kNever = TPositionalSource::kNever;
const std::span<const TConfig> kConfigs = support::kImportConfigs;

/// The rows an import left, their statuses and the code of the input/output error it raised (0
/// for none).
struct TOutcome {
  TRows rows;
  std::vector<TStatus> statuses;
  int error = 0;
  friend bool operator==(const TOutcome&, const TOutcome&) = default;
};

TOutcome Oracle(const std::string& log, std::size_t failAfter = kNever) {
  TMemorySource source(log, kNever, failAfter);
  TStringGrid visits(4, 1, 0, 0);
  TLogAnalysis analysis;
  TOutcome out;
  try {
    analysis.LoadLogLineByLine(source, visits);
  } catch (const EInOutError& error) {
    out.error = error.ErrorCode();
  }
  out.rows = Rows(visits);
  out.statuses = Statuses(analysis, visits);
  return out;
}

TOutcome Fast(const std::string& log, const TConfig& config, std::size_t failAfter = kNever) {
  TLogAnalysis analysis;
  TStringGrid visits(4, 1, 0, 0);
  TOutcome out;
  try {
    support::LoadLogAs(analysis, log, config, visits, failAfter);
  } catch (const EInOutError& error) {
    out.error = error.ErrorCode();
  }
  out.rows = Rows(visits);
  out.statuses = Statuses(analysis, visits);
  return out;
}

struct TPage {
  const char* name;
  TCodePage page;
};
const TPage kPages[] = {
    {"single-byte", TCodePage()},
    {"GBK", TCodePage::Gbk()},
    {"Shift-JIS", TCodePage::ShiftJis()},
};

class FastImportTest : public ::testing::Test {
 protected:
  void SetUp() override { FillCrawlerNames(); }
  void TearDown() override { SetAnsiCodePage(TCodePage()); }
};

TEST_F(FastImportTest, EqualsTheLineByLineImportOnOddLogs) {
  for (const TPage& page : kPages) {
    SCOPED_TRACE(page.name);
    SetAnsiCodePage(page.page);
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(seed);
      const std::string log = OddLog({.seed = seed, .lines = 700});
      const TOutcome want = Oracle(log);
      ASSERT_GT(want.rows.size(), 1u) << "the log should hold crawler lines";
      for (const TConfig& config : kConfigs) {
        SCOPED_TRACE(config.name);
        EXPECT_EQ(Fast(log, config), want);
      }
    }
  }
}

// The scanners keep recent addresses once, each in the slot its hash picks: thousands of
// addresses of one size (16 bytes, the longest kept, and 17, one too long) recur out of order,
// so slots pass from address to address and back, and every row must keep its own.
TEST_F(FastImportTest, KeepsEachAddressWhereManyShareTheirSlots) {
  std::string log;
  char address[32];
  for (int line = 0; line < 20000; ++line) {
    const int n = line * 7919 % 12000;
    std::snprintf(address, sizeof address, n % 5 ? "10.%03d.%03d.%03d " : "100.%03d.%03d.%03d ",
                  n / 1000, n / 10 % 100, n % 1000);
    log += std::string(address) + "- - [01/Mar/2023:00:" + std::to_string(line / 7 % 60) +
           " +0800] \"GET /p" + std::to_string(n % 3) + " HTTP/1.1\" 200 1 \"-\" \"" +
           (line % 4 ? "Googlebot" : "Sogou") + "\"\n";
  }
  const TOutcome want = Oracle(log);
  ASSERT_EQ(want.rows.size(), 20000u);
  for (const TConfig& config : kConfigs) {
    if (config.chunk == 1) continue;  // a read a byte at a time adds nothing here
    SCOPED_TRACE(config.name);
    EXPECT_EQ(Fast(log, config), want);
  }
}

TEST_F(FastImportTest, EndsAtTheFirst0x1AWhereverItStands) {
  const std::string lines = OddLog({.seed = 11, .lines = 300, .withEnd = false});
  for (const std::size_t at : {std::size_t{0}, std::size_t{1}, lines.find('\n'),
                               lines.find('\n') + 1, lines.find("Googlebot") + 3, lines.size() / 3,
                               lines.size() / 2 + 5, lines.size() - 1, lines.size()}) {
    SCOPED_TRACE(at);
    std::string log = lines;
    log.insert(at,
               "\x1A"
               "Baiduspider [x]\n\x1A");
    const TOutcome want = Oracle(log);
    for (const TConfig& config : kConfigs) {
      SCOPED_TRACE(config.name);
      EXPECT_EQ(Fast(log, config), want);
    }
  }
}

// Both imports keep the rows of the lines that end in front of the first byte that cannot be
// read, unless a 0x1A in front of that byte ended the input.
TEST_F(FastImportTest, KeepsTheRowsInFrontOfAFailedRead) {
  for (const std::uint32_t seed : {21u, 22u, 23u}) {
    const std::string log = OddLog({.seed = seed, .lines = 300});
    const std::size_t lf = log.find('\n', log.size() / 2);
    for (const std::size_t failAfter :
         {std::size_t{0}, std::size_t{1}, lf, lf + 1, lf + 2, log.size() / 4 + 3, log.size() - 1,
          log.size(), log.find('\x1A'), log.find('\x1A') + 1}) {
      if (failAfter > log.size()) continue;
      SCOPED_TRACE(failAfter);
      const TOutcome want = Oracle(log, failAfter);
      for (const TConfig& config : kConfigs) {
        SCOPED_TRACE(config.name);
        EXPECT_EQ(Fast(log, config, failAfter), want);
      }
    }
  }
}

/// Lines of tens of KiB made of random fragments: tokens, tokens split by carriage returns,
/// markers, zero bytes and plain text, so that places fall across the pieces of a followed line.
std::string VeryLongLines(std::uint32_t seed) {
  static constexpr std::array<std::string_view, 16> kFragments = {
      "Googlebot", "Goo\rglebot", "Sogou", "msnbot", "Yahoo! Slurp", "\"GET /p",    "\" ", " - - ",
      "[",         "]",           "\r",    "\r\r",   "abcdefghij",   "0123456789 ", "\"",  "- -"};
  std::uint32_t state = seed;
  const auto next = [&] { return state = state * 1664525u + 1013904223u; };
  std::string log = "1.2.3.4 - - [short] \"GET /a HTTP/1.0\" 200 \"Baiduspider\"\n";
  for (int line = 0; line < 5; ++line) {
    log += "10.0.0." + std::to_string(line) + " ";
    const std::size_t size = 40000 + next() % 80000;
    for (std::size_t start = log.size(); log.size() - start < size;) {
      // Even lines start with 20000 plain bytes, so that their first places lie in pieces that
      // are followed on other threads.
      const bool plain = line % 2 == 0 && log.size() - start < 20000;
      const std::uint32_t pick = plain ? 0 : next() % 1000;
      if (pick < 960)
        log += "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKL"[pick % 39];
      else if (pick < 962 && line % 2 == 1)
        log += '\0';
      else
        log += kFragments[next() % kFragments.size()];
    }
    log += '\n';
  }
  log += "5.6.7.8 - - [last] \"GET /z HTTP/1.0\" 200 \"Sogou\"";
  return log;
}

// A line that goes on for many pieces is read and searched in pieces on several threads; its
// row, and those of the lines around it, equal the line-by-line import's, also when reads come
// short or fail part way.
TEST_F(FastImportTest, FollowsVeryLongLinesOnSeveralThreads) {
  const TConfig configs[] = {
      {"512-byte blocks, lines over 1 KiB in pieces", true, {512, 16384, 3, 1024}, kNever, false},
      {"4096-byte blocks and pieces", true, {4096, 65536, 3, 4096}, kNever, false},
      {"lines over 5000 bytes in pieces, short reads", true, {4096, 20000, 2, 5000}, 777, false},
  };
  for (const TPage& page : kPages) {
    SCOPED_TRACE(page.name);
    SetAnsiCodePage(page.page);
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(seed);
      const std::string log = VeryLongLines(seed);
      for (const std::size_t failAfter : {kNever, log.size() / 2, log.size() - 3}) {
        SCOPED_TRACE(failAfter);
        const TOutcome want = Oracle(log, failAfter);
        for (const TConfig& config : configs) {
          SCOPED_TRACE(config.name);
          EXPECT_EQ(Fast(log, config, failAfter), want);
        }
      }
    }
  }
}

/// A source's reads in order only, so that the import reads it block by block.
class TInOrder final : public TByteSource {
 public:
  explicit TInOrder(TByteSource& inner) : inner_(inner) {}
  std::size_t Read(char* buffer, std::size_t size) override { return inner_.Read(buffer, size); }
  std::int64_t SizeHint() const override { return inner_.SizeHint(); }

 private:
  TByteSource& inner_;
};

// Ranges that hold no row, one row and only rows, side by side, are placed in order, read by
// offset and in order; a read that fails, or runs out of memory, at the start of or inside a
// range of each kind keeps the rows in front of it (or, out of memory, leaves a blank table).
TEST_F(FastImportTest, PlacesRangesOfNoRowOneRowAndOnlyRows) {
  const std::string row = "1.2.3.4 - - [t] \"GET /pp\" Sogou\n";
  const std::string none = "1.2.3.4 - - [t] \"GET /pp\" curl!\n";
  ASSERT_EQ(row.size(), 32u);
  ASSERT_EQ(none.size(), 32u);
  // Ranges of four lines: no row, one row, only rows, in several orders.
  const char* const kRanges[] = {"1111", "0000", "0100", "1111", "0000", "0000", "0001", "1111"};
  std::string log;
  for (const char* range : kRanges)
    for (const char* line = range; *line; ++line) log += *line == '1' ? row : none;
  std::vector<std::size_t> failures = {kNever};
  for (std::size_t range = 0; range < std::size(kRanges); ++range)
    for (const std::size_t into : {0, 40, 100}) failures.push_back(range * 128 + into);
  for (const bool positional : {true, false})
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE(std::string(positional ? "by offset, " : "in order, ") +
                   std::to_string(threads) + " threads");
      TLogAnalysis analysis;
      analysis.SetImportTuning(
          {.blockSize = 32, .rangeSize = 128, .threads = threads, .fixedRanges = true});
      for (const std::size_t failAfter : failures)
        for (const bool outOfMemory : {false, true}) {
          if (outOfMemory && failAfter == kNever) continue;
          SCOPED_TRACE(std::to_string(failAfter) + (outOfMemory ? ", out of memory" : ""));
          TPositionalSource file(log, kNever, failAfter, 1005, outOfMemory);
          TInOrder inOrder(file);
          TByteSource& source = positional ? static_cast<TByteSource&>(file) : inOrder;
          TStringGrid visits(4, 1, 0, 0);
          TOutcome got;
          try {
            if (outOfMemory) {
              EXPECT_THROW(analysis.LoadLog(source, visits), std::bad_alloc);
            } else {
              analysis.LoadLog(source, visits);
            }
          } catch (const EInOutError& error) {
            got.error = error.ErrorCode();
          }
          got.rows = Rows(visits);
          got.statuses = Statuses(analysis, visits);
          const TOutcome want =
              outOfMemory ? TOutcome{TRows(1), {kNoStatus}, 0} : Oracle(log, failAfter);
          EXPECT_EQ(got, want);
        }
    }
}

TEST_F(FastImportTest, OutOfMemoryStopsEveryThreadAndLeavesABlankTable) {
  const std::string log = OddLog({.seed = 31, .lines = 2000, .withEnd = false});
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    TLogAnalysis analysis;
    analysis.SetImportTuning({.blockSize = 512, .rangeSize = 4096, .threads = threads});
    TStringGrid visits(4, 1, 0, 0);
    TPositionalSource source(log, kNever, log.size() / 2, 0, true);
    EXPECT_THROW(analysis.LoadLog(source, visits), std::bad_alloc);
    EXPECT_EQ(Rows(visits), TRows(1));
  }
}

/// Reads slowly, so that an import lasts long enough to report progress.
class TSlowSource final : public TByteSource {
 public:
  explicit TSlowSource(std::string bytes) : inner_(std::move(bytes)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return inner_.Read(buffer, size);
  }
  std::int64_t SizeHint() const override { return inner_.SizeHint(); }
  bool CanReadAt() const override { return true; }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return inner_.ReadAt(offset, buffer, size);
  }

 private:
  TPositionalSource inner_;
};

TEST_F(FastImportTest, ReportsProgressOnTheCallingThread) {
  const std::string log = OddLog({.seed = 41, .lines = 400, .withEnd = false});
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    TLogAnalysis analysis;
    // At least 150 reads of 2 ms each on every thread.
    const std::size_t block = log.size() / 150 / static_cast<std::size_t>(threads);
    analysis.SetImportTuning({.blockSize = block, .rangeSize = block, .threads = threads});
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    bool onCaller = true;
    const std::thread::id caller = std::this_thread::get_id();
    analysis.SetImportProgress([&](std::int64_t done, std::int64_t total) {
      onCaller = onCaller && std::this_thread::get_id() == caller;
      calls.emplace_back(done, total);
    });
    TStringGrid visits(4, 1, 0, 0);
    TSlowSource source(log);
    analysis.LoadLog(source, visits);
    EXPECT_EQ(Rows(visits), Oracle(log).rows);
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(onCaller);
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].second, static_cast<std::int64_t>(log.size()));
      EXPECT_LE(calls[i].first, calls[i].second);
      if (i > 0) {
        EXPECT_LE(calls[i - 1].first, calls[i].first);
      }
    }
  }
}

/// The threads of the process, as the system lists them; 0 where it does not.
std::size_t ThreadsAlive() {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error))
    ++count;
  return count;
}

/// The threads a sanitizer runs beside the program's own once a thread has started:
/// ThreadSanitizer's background thread.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t kSanitizerThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr std::size_t kSanitizerThreads = 1;
#else
constexpr std::size_t kSanitizerThreads = 0;
#endif
#else
constexpr std::size_t kSanitizerThreads = 0;
#endif

/// Counts the process's threads at every read, on whichever thread reads.
class TThreadCountingSource final : public TByteSource {
 public:
  TThreadCountingSource(std::string bytes, bool positional)
      : inner_(std::move(bytes)), positional_(positional) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    Count();
    return inner_.Read(buffer, size);
  }
  std::int64_t SizeHint() const override { return inner_.SizeHint(); }
  bool CanReadAt() const override { return positional_; }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) override {
    Count();
    return inner_.ReadAt(offset, buffer, size);
  }
  std::size_t Most() const { return most_.load(); }

 private:
  void Count() {
    const std::size_t now = ThreadsAlive();
    for (std::size_t most = most_.load(); now > most && !most_.compare_exchange_weak(most, now);) {
    }
  }
  TPositionalSource inner_;
  bool positional_;
  std::atomic<std::size_t> most_{0};
};

// However many threads are asked for, and with a long line followed in pieces inside a range,
// the process never runs more scanning threads than it has CPUs, besides the calling thread,
// which places the rows (and a sanitizer's own).
TEST_F(FastImportTest, NeverRunsMoreScanningThreadsThanCpus) {
  if (ThreadsAlive() == 0) GTEST_SKIP() << "the system does not list a process's threads";
  std::string log = OddLog({.seed = 51, .lines = 4000, .withEnd = false});
  log.insert(log.find('\n', log.size() / 3) + 1,
             "1.2.3.4 - - [t] \"GET /" + std::string(std::size_t{3} << 20, 'x') + " Sogou\n");
  for (const bool positional : {true, false}) {
    SCOPED_TRACE(positional ? "read by offset" : "read in order");
    TLogAnalysis analysis;
    analysis.SetImportTuning(
        {.blockSize = 4096, .rangeSize = 65536, .threads = 64, .longLine = 8192});
    TStringGrid visits(4, 1, 0, 0);
    TThreadCountingSource source(log, positional);
    analysis.LoadLog(source, visits);
    EXPECT_EQ(Rows(visits), Oracle(log).rows);
    EXPECT_GE(source.Most(), 1u);
    EXPECT_LE(source.Most(), static_cast<std::size_t>(RunnableCpus()) + 1 + kSanitizerThreads);
  }
}

std::string ReadWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Fewer configurations for logs of megabytes, that still cross every kind of boundary: short
// reads, blocks of lines read in order, ranges by offset, lines followed in pieces.
const TConfig kRealLogConfigs[] = {
    {"sequential, 3 threads, 4093-byte blocks of lines, 7-byte reads",
     false,
     {7, 4093, 3},
     kNever,
     false},
    {"3 threads, 777-byte reads, 8191-byte ranges, lines over 64 bytes in pieces",
     true,
     {64, 8191, 3, 64},
     777,
     false},
    {"8 threads, defaults", true, {0, 0, 8}, kNever, false},
};

TEST_F(FastImportTest, EqualsTheLineByLineImportOnRealLogs) {
  const std::filesystem::path folder = std::filesystem::path(VEMBLOW_FIXTURES) / "real";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no shared fixtures beside the repo";
  for (const TPage& page : kPages) {
    SCOPED_TRACE(page.name);
    SetAnsiCodePage(page.page);
    for (const char* name :
         {"elastic_examples_apache_logs.log", "fensme_access.log.10", "twiki2004_access_log"}) {
      SCOPED_TRACE(name);
      const std::filesystem::path file = folder / name;
      const std::string log = ReadWhole(file);
      const TOutcome want = Oracle(log);
      for (const TConfig& config : kRealLogConfigs) {
        SCOPED_TRACE(config.name);
        EXPECT_EQ(Fast(log, config), want);
      }
      // The file itself, read by offset on several threads.
      TLogAnalysis analysis;
      analysis.SetImportTuning({.blockSize = 4096, .rangeSize = 65536, .threads = 3});
      TStringGrid visits(4, 1, 0, 0);
      analysis.LoadLogFile(file.string(), visits);
      EXPECT_EQ(Rows(visits), want.rows);
    }
  }
}

}  // namespace
}  // namespace vemblow
