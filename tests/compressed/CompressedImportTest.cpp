// Compressed logs imported through the file open that the window and vemblow-bench share: the
// rows of the plain file, at the import's block and thread settings; damaged and cut-off
// streams keep the rows in front and report the new error; a 0x1A in front of the damage ends
// the input with no failure.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Compress.h"
#include "ImportConfigs.h"
#include "OddLogs.h"
#include "Rows.h"
#include "Sources.h"
#include "TempLog.h"
#include "analysis/LogAnalysis.h"
#include "platform/base/Decompress.h"
#include "platform/base/InOutError.h"

namespace vemblow::compressed {
namespace {

using support::Import;
using support::Rows;
using support::TOutcome;
using support::TRows;

/// The line-by-line import of the plain text, failing as a read would once `failAfter` bytes
/// have been handed out.
TOutcome Oracle(const std::string& text, std::size_t failAfter = std::string::npos,
                int failCode = ioDamagedCompressedData) {
  return Import([&](const TLogAnalysis& a, TStringGrid& visits) {
    TMemorySource source(text, std::string::npos, failAfter, failCode);
    a.LoadLogLineByLine(source, visits);
  });
}

TOutcome ImportFile(const std::string& path, const TImportTuning& tuning = {}) {
  return Import([&](const TLogAnalysis& a, TStringGrid& visits) { a.LoadLogFile(path, visits); },
                tuning);
}

/// The import's settings of the fast-import tests that compressed logs run through too: block
/// sizes from one byte up, ranges, threads, and long lines followed in pieces.
std::vector<TImportTuning> Tunings() {
  std::vector<TImportTuning> tunings;
  for (const support::TImportConfig& config : support::kImportConfigs)
    if (config.compressed) tunings.push_back(config.tuning);
  return tunings;
}

/// The compressed forms of a text under test: one member or frame, and two (the text cut in
/// the middle of a line).
std::vector<std::pair<std::string, std::string>> Forms(const std::string& text) {
  const std::size_t half = text.size() / 2;
  std::vector<std::pair<std::string, std::string>> forms = {
      {"gzip", Gzip(text)},
      {"gzip, two members", Gzip(text.substr(0, half), 1) + Gzip(text.substr(half), 9, true)},
  };
  if (HaveZstd()) {
    forms.push_back({"zstd", Zstd(text)});
    forms.push_back({"zstd, two frames", Zstd(text.substr(0, half), 1) + Zstd(text.substr(half))});
  }
  return forms;
}

class CompressedImportTest : public ::testing::Test {
 protected:
  void SetUp() override { FillCrawlerNames(); }
};

void ExpectThePlainRows(const std::string& text) {
  const TOutcome want = Oracle(text);
  for (const auto& [form, bytes] : Forms(text)) {
    SCOPED_TRACE(form);
    const support::TTempLog file(bytes);
    for (const TImportTuning& tuning : Tunings()) {
      SCOPED_TRACE(::testing::Message() << "blocks " << tuning.blockSize << ", ranges "
                                        << tuning.rangeSize << ", threads " << tuning.threads);
      EXPECT_EQ(ImportFile(file.Path(), tuning), want);
    }
    // The text handed out in small blocks from short reads of the input.
    const std::string& compressed = bytes;  // a lambda may not capture a structured binding
    const TOutcome small = Import([&](const TLogAnalysis& a, TStringGrid& visits) {
      auto source = OpenDecompressed(std::make_unique<TMemorySource>(compressed, 333),
                                     {.blockSize = 1000, .blocks = 2, .inputSize = 500});
      a.LoadLog(*source, visits);
    });
    EXPECT_EQ(small, want);
  }
}

TEST_F(CompressedImportTest, OddLogsGiveThePlainFilesRows) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    const std::string text = OddLog({.seed = seed, .lines = 700});
    ASSERT_GT(Oracle(text).rows.size(), 1u) << "the log should hold crawler lines";
    ExpectThePlainRows(text);
  }
}

TEST_F(CompressedImportTest, RealLogsGiveThePlainFilesRows) {
  const std::filesystem::path folder = std::filesystem::path(VEMBLOW_FIXTURES) / "real";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no shared fixtures beside the repo";
  for (const char* name :
       {"elastic_examples_apache_logs.log", "fensme_access.log.10", "twiki2004_access_log"}) {
    SCOPED_TRACE(name);
    std::ifstream in(folder / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ExpectThePlainRows(bytes.str());
  }
}

TEST_F(CompressedImportTest, DamagedAndCutOffStreamsKeepTheRowsInFront) {
  const std::string text = OddLog({.seed = 12, .lines = 500, .withEnd = false});
  const std::vector<TImportTuning> tunings = Tunings();
  for (const auto& [form, bytes] : Forms(text)) {
    SCOPED_TRACE(form);
    for (std::size_t step = 1; step <= 40; ++step) {
      const std::size_t at = 4 + (bytes.size() - 5) * step / 40;
      SCOPED_TRACE(at);
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
      for (const std::string& broken : {bytes.substr(0, at), damaged}) {
        // What the decompressed stream hands out before it fails, read on its own.
        auto source = OpenDecompressed(std::make_unique<TMemorySource>(broken));
        const TReadOut read = ReadToEnd(*source);
        const support::TTempLog file(broken);
        const TOutcome got = ImportFile(file.Path(), tunings[step % tunings.size()]);
        if (read.error == 0) {
          // Damage that the format cannot see (a cut between two members, a header's time).
          EXPECT_EQ(got, Oracle(text));
          continue;
        }
        EXPECT_EQ(got.error, "Damaged compressed data");
        EXPECT_EQ(got, Oracle(read.text, read.text.size()));
      }
    }
  }
}

TEST_F(CompressedImportTest, TextsOfManyBlocksGiveThePlainRowsTheir0x1AAndTheirFailure) {
  // The decoder's blocks are scanned where they lie: a text of several of them, whole, ended by
  // a 0x1A in the middle, and cut off.
  const std::string lines = OddLog({.seed = 14, .lines = 30000, .withEnd = false});
  ASSERT_GT(lines.size(), std::size_t{3} << 20);
  const std::string ended = lines + "\x1a" + lines.substr(0, 5000);
  const std::string gzip = Gzip(lines);
  const std::string cutOff = gzip.substr(0, gzip.size() * 3 / 4);
  const support::TTempLog wholeFile(gzip), endedFile(Gzip(ended)), cutOffFile(cutOff);
  EXPECT_EQ(ImportFile(wholeFile.Path()), Oracle(lines));
  EXPECT_EQ(ImportFile(endedFile.Path()), Oracle(ended));
  auto source = OpenDecompressed(std::make_unique<TMemorySource>(cutOff));
  const TReadOut read = ReadToEnd(*source);
  const TOutcome got = ImportFile(cutOffFile.Path());
  EXPECT_EQ(got.error, "Damaged compressed data");
  EXPECT_EQ(got, Oracle(read.text, read.text.size()));
}

TEST_F(CompressedImportTest, A0x1AInFrontOfTheDamageEndsTheInputWithoutFailure) {
  const std::string lines = OddLog({.seed = 13, .lines = 500, .withEnd = false});
  const std::string text = lines + "\x1a" + lines;
  const TOutcome want = Oracle(lines);
  for (const auto& [form, bytes] : Forms(text)) {
    SCOPED_TRACE(form);
    // Cut off in the last member or frame, well behind the 0x1A.
    const support::TTempLog file(bytes.substr(0, bytes.size() - 3));
    for (const TImportTuning& tuning : Tunings()) EXPECT_EQ(ImportFile(file.Path(), tuning), want);
  }
}

}  // namespace
}  // namespace vemblow::compressed
