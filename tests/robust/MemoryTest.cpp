// Memory and threads: an import that runs out of address space ends in std::bad_alloc with its
// memory given back and the summary untouched, and an import whose threads cannot start runs
// on fewer of them. Each runs in a child process whose address space (on Windows, whose
// committed memory) is limited.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <thread>

#include "AddressSpace.h"
#include "ImportCommand.h"
#include "Rows.h"
#include "Sources.h"
#include "TempLog.h"
#include "platform/base/Parallel.h"

namespace vemblow::robust {
namespace {

using support::AllCells;
using support::kAddressSanitizer;
using support::kNoVisit;
using support::LimitAddressSpace;
using support::Require;
using support::Rows;
using support::TRows;
using support::TTempLog;

constexpr std::size_t kMiB = std::size_t{1} << 20;

/// Whether `size` bytes can be allocated and written to.
bool CanAllocate(std::size_t size) {
  char* block = new (std::nothrow) char[size];
  if (!block) return false;
  std::memset(block, 1, size);
  delete[] block;
  return true;
}

/// `line` over and over, `total` bytes of it, made up as it is read (at any offset, from any
/// thread), so that the input itself takes no memory.
class TCrawlerFlood final : public TByteSource {
 public:
  TCrawlerFlood(std::string line, std::int64_t total) : line_(std::move(line)), total_(total) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = ReadAt(at_, buffer, size);
    at_ += static_cast<std::int64_t>(got);
    return got;
  }
  bool CanReadAt() const override { return true; }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) override {
    const auto left = static_cast<std::size_t>(std::max<std::int64_t>(total_ - offset, 0));
    const std::size_t n = std::min(size, left);
    for (std::size_t done = 0; done < n;) {
      const std::size_t from = static_cast<std::size_t>(offset) % line_.size();
      const std::size_t piece = std::min(n - done, line_.size() - from);
      std::memcpy(buffer + done, line_.data() + from, piece);
      done += piece;
      offset += static_cast<std::int64_t>(piece);
    }
    return n;
  }
  std::int64_t SizeHint() const override { return total_; }

 private:
  std::string line_;
  std::int64_t total_;
  std::int64_t at_ = 0;
};

/// The child's part: an import of far more rows than the address space holds.
[[noreturn]] void ExhaustMemory(int threads, const std::string& line) {
  FillCrawlerNames();
  TLogAnalysis analysis;
  analysis.SetImportTuning({.threads = threads});
  TStringGrid visits(4, 1, 0, 0);
  TStringGrid summary;
  FillEarlierSummary(summary);
  const std::vector<std::string> earlier = AllCells(summary);
  TCrawlerFlood flood(line, std::int64_t{4} << 30);
  // The shared pool's threads and their stacks are the process's, not the import's: started
  // before the limit, as a window that imported before has them.
  RunInParts(static_cast<std::size_t>(RunnableCpus()), [](std::size_t) {});
  LimitAddressSpace(512 * kMiB);
  try {
    ImportCommand([&](TStringGrid& grid) { analysis.LoadLog(flood, grid); }, visits, summary,
                  analysis);
    Require(false, "the import ended without running out of memory");
  } catch (const std::bad_alloc&) {
  }
  // Freed memory goes back to the allocator; glibc keeps the address space of its per-thread
  // heaps (up to 64 MiB each) and of a few thread stacks for reuse, which a limit on the
  // address space counts, so the check asks for a quarter of the room the import filled.
  Require(CanAllocate(128 * kMiB), "the memory the import took was not given back");
  Require(Rows(visits) == kNoVisit, "the visit table was left half-built");
  Require(AllCells(summary) == earlier, "the summary was touched");
  std::_Exit(0);
}

/// The child's part: an import on four threads with room for `stacks` thread stacks or fewer.
[[noreturn]] void ImportWithFewThreads(const std::string& path, const TRows& want, int stacks) {
  FillCrawlerNames();
  TLogAnalysis analysis;
  analysis.SetImportTuning({.blockSize = 64 << 10, .rangeSize = 256 << 10, .threads = 4});
  TStringGrid visits(4, 1, 0, 0);
  // A thread's stack takes 8 MiB and a guard page; 6 MiB more serve the import's own buffers.
  LimitAddressSpace(static_cast<std::size_t>(stacks) * 8 * kMiB + 6 * kMiB);
  if (stacks == 0) {
    bool started = true;
    try {
      std::thread([] {}).join();
    } catch (const std::system_error&) {
      started = false;
    }
    Require(!started, "a thread could still start under the limit");
  }
  analysis.LoadLogFile(path, visits);
  Require(Rows(visits) == want, "the rows differ from the line-by-line import's");
  std::_Exit(0);
}

/// The child's part: whether the limit holds, that is whether far more than its headroom can
/// no longer be had.
[[noreturn]] void ProbeLimit() {
  LimitAddressSpace(64 * kMiB);
  std::_Exit(CanAllocate(256 * kMiB) ? 1 : 0);
}

class MemoryDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer does not run under RLIMIT_AS";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int probe = -1;
    const auto keep = [&probe](int status) {
      probe = status;
      return true;
    };
    EXPECT_EXIT(ProbeLimit(), keep, "");
    if (probe != 0) GTEST_SKIP() << "this system does not enforce the memory limit (wine does not)";
  }
};

TEST_F(MemoryDeathTest, AnImportThatExhaustsMemoryGivesItBack) {
  struct Case {
    const char* name;
    std::string line;
    int threads;
  };
  const std::string longPage = "1.2.3.4 - - [t] \"GET /" + std::string(60000, 'p') +
                               " HTTP/1.0\" 200 1 \"-\" \"Googlebot\"\n";
  const Case cases[] = {
      // Each row holds a page of 60000 bytes: the scanning threads' texts fill the memory.
      {"long pages, 1 thread", longPage, 1},
      {"long pages, 4 threads", longPage, 4},
      // Rows without texts: the growing table fills it, on the placing thread, while copies run.
      {"token lines, 4 threads", "Sogou\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(ExhaustMemory(c.threads, c.line), ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(MemoryDeathTest, ThreadsThatCannotStartLeaveTheWorkToFewer) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows reserves thread stacks without committing them, so a limit on "
                  "committed memory does not keep a thread from starting";
#endif
  std::string bytes;
  for (int n = 0; n < 20000; ++n)
    bytes += "10.0.0." + std::to_string(n % 256) + " - - [t" + std::to_string(n) +
             "] \"GET /p HTTP/1.0\" 200 1 \"-\" \"" + (n % 3 ? "curl" : "Sogou") + "\"\n";
  const TTempLog log(bytes);
  FillCrawlerNames();
  TMemorySource source(bytes);
  TStringGrid oracle(4, 1, 0, 0);
  TLogAnalysis().LoadLogLineByLine(source, oracle);
  for (const int stacks : {0, 1, 2}) {
    SCOPED_TRACE("room for " + std::to_string(stacks) + " thread stacks");
    EXPECT_EXIT(ImportWithFewThreads(log.Path(), Rows(oracle), stacks),
                ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace vemblow::robust
