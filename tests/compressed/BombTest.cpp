// A small compressed file that expands enormously is read with bounded memory: a gibibyte of
// zero bytes through the decompressing source, a gibibyte of one repeated line and a line of a
// gibibyte through the import. Each runs in a child process whose address space would not hold the
// text.

#include <gtest/gtest.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AddressSpace.h"
#include "Compress.h"
#include "Rows.h"
#include "Sources.h"
#include "TempLog.h"
#include "analysis/LogAnalysis.h"
#include "platform/base/Decompress.h"

namespace vemblow::compressed {
namespace {

using support::kAddressSanitizer;
using support::LimitAddressSpace;
using support::Require;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kText = std::size_t{1} << 30;
// The decoding thread's stack, the heap glibc reserves for a thread, the blocks in flight and
// the decoders' windows fit in this many bytes; the text itself would not.
constexpr std::size_t kHeadroom = 192 * kMiB;

/// `kText` bytes of `unit` repeated, compressed as 64 equal members or frames, so that making
/// it costs little.
std::string Bomb(const std::string& unit, bool zstd) {
  std::string part;
  while (part.size() < kText / 64) part += unit;
  part.resize(kText / 64);
  const std::string one = zstd ? Zstd(part, 1) : Gzip(part, 1);
  std::string bytes;
  for (int n = 0; n < 64; ++n) bytes += one;
  return bytes;
}

/// Limits the child's address space to what it maps now plus kHeadroom. Threads share one heap
/// first: a thread's own heap would reserve 64 MiB of address space at a moment that depends on
/// timing, and leave the headroom to chance.
void LimitChild() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 1);
#endif
  LimitAddressSpace(kHeadroom);
}

[[noreturn]] void ReadZerosBounded(const std::string& bytes) {
  auto source = OpenDecompressed(std::make_unique<TMemorySource>(bytes));
  LimitChild();
  std::vector<char> buffer(512 << 10);
  std::size_t total = 0;
  bool zeros = true;
  while (const std::size_t got = source->Read(buffer.data(), buffer.size())) {
    total += got;
    zeros = zeros && buffer[0] == 0 && std::memcmp(buffer.data(), buffer.data() + 1, got - 1) == 0;
  }
  Require(total == kText, "the text was not read to its end");
  Require(zeros, "the text differs from the zeros compressed");
  std::_Exit(0);
}

[[noreturn]] void ImportLinesBounded(const std::string& path) {
  FillCrawlerNames();
  TLogAnalysis analysis;
  TStringGrid visits(4, 1, 0, 0);
  LimitChild();
  analysis.LoadLogFile(path, visits);
  Require(support::Rows(visits) == support::kNoVisit, "rows for no crawler line");
  std::_Exit(0);
}

[[noreturn]] void ImportOneRowBounded(const std::string& path) {
  FillCrawlerNames();
  TLogAnalysis analysis;
  TStringGrid visits(4, 1, 0, 0);
  LimitChild();
  analysis.LoadLogFile(path, visits);
  const support::TRows want = {
      {"Googlebot", "21/Dec/2026:04:00:00 +0000", "10.1.2.3 ", "/a HTTP/1.1"}};
  Require(support::Rows(visits) == want, "the long line's row differs");
  std::_Exit(0);
}

class BombDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer does not run under RLIMIT_AS";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(BombDeathTest, AGibibyteOfZerosIsReadInBoundedMemory) {
  for (const bool zstd : {false, true}) {
    if (zstd && !HaveZstd()) continue;
    SCOPED_TRACE(zstd ? "zstd" : "gzip");
    EXPECT_EXIT(ReadZerosBounded(Bomb(std::string(1, '\0'), zstd)), ::testing::ExitedWithCode(0),
                "");
  }
}

TEST_F(BombDeathTest, AGibibyteOfOneRepeatedLineIsImportedInBoundedMemory) {
  const std::string line =
      "10.1.2.3 - - [21/Dec/2026:04:00:00 +0000] \"GET /a HTTP/1.1\" 200 5 \"-\" \"curl/8\"\n";
  for (const bool zstd : {false, true}) {
    if (zstd && !HaveZstd()) continue;
    SCOPED_TRACE(zstd ? "zstd" : "gzip");
    const support::TTempLog file(Bomb(line, zstd));
    EXPECT_EXIT(ImportLinesBounded(file.Path()), ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(BombDeathTest, ALineOfAGibibyteIsImportedInBoundedMemory) {
  // The line is followed piece by piece and its fields are read again from a second decoding:
  // neither holds the line.
  const std::string head =
      "10.1.2.3 - - [21/Dec/2026:04:00:00 +0000] \"GET /a HTTP/1.1\" 200 5 \"-\" \"Googlebot ";
  for (const bool zstd : {false, true}) {
    if (zstd && !HaveZstd()) continue;
    for (const char filler : {'x', '\0'}) {
      SCOPED_TRACE(std::string(zstd ? "zstd" : "gzip") + (filler ? ", letters" : ", zero bytes"));
      const auto compress = [&](const std::string& text) {
        return zstd ? Zstd(text, 1) : Gzip(text, 1);
      };
      const support::TTempLog file(compress(head) + Bomb(std::string(1, filler), zstd) +
                                   compress("\n"));
      EXPECT_EXIT(ImportOneRowBounded(file.Path()), ::testing::ExitedWithCode(0), "");
    }
  }
}

}  // namespace
}  // namespace vemblow::compressed
