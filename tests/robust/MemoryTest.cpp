// Memory and threads: an import that runs out of address space ends in std::bad_alloc with its
// memory given back and the summary untouched, and an import whose threads cannot start runs
// on fewer of them. Each runs in a child process whose address space is limited.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <thread>

#include "AddressSpace.h"
#include "RobustSupport.h"

namespace vemblow::robust {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

/// Whether `size` bytes can be allocated and written to.
bool CanAllocate(std::size_t size) {
  char* block = new (std::nothrow) char[size];
  if (!block) return false;
  std::memset(block, 1, size);
  delete[] block;
  return true;
}

/// Googlebot lines with pages of 60000 bytes, `total` bytes of them, made up as they are read
/// (at any offset, from any thread), so that the input itself takes no memory.
class TCrawlerFlood final : public TByteSource {
 public:
  explicit TCrawlerFlood(std::int64_t total)
      : line_("1.2.3.4 - - [t] \"GET /" + std::string(60000, 'p') +
              " HTTP/1.0\" 200 1 \"-\" \"Googlebot\"\n"),
        total_(total) {}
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
[[noreturn]] void ExhaustMemory(int threads) {
  FillCrawlerNames();
  TLogAnalysis analysis;
  analysis.SetImportTuning({.threads = threads});
  TStringGrid visits(4, 1, 0, 0);
  TStringGrid summary;
  FillEarlierSummary(summary);
  const std::vector<std::string> earlier = AllCells(summary);
  TCrawlerFlood flood(std::int64_t{4} << 30);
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

class MemoryDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer does not run under RLIMIT_AS";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(MemoryDeathTest, AnImportThatExhaustsMemoryGivesItBack) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    EXPECT_EXIT(ExhaustMemory(threads), ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(MemoryDeathTest, ThreadsThatCannotStartLeaveTheWorkToFewer) {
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
