#include <gtest/gtest.h>

#include <array>
#include <string>

#include "analysis/LogAnalysis.h"
#include "bench/LogGen.h"

namespace vemblow {
namespace {

std::string Generate(const TLogGenOptions& options, TLogGenStats* stats = nullptr) {
  std::string log;
  const TLogGenStats written =
      GenerateLog(options, [&](std::string_view chunk) { log.append(chunk); });
  if (stats) *stats = written;
  return log;
}

std::size_t CountOf(std::string_view text, std::string_view sub) {
  std::size_t count = 0;
  for (auto at = text.find(sub); at != std::string_view::npos; at = text.find(sub, at + 1)) ++count;
  return count;
}

TEST(LogGenTest, WritesExactlyTheBytesAskedForEndingInALineFeed) {
  struct Case {
    std::uint64_t bytes;
    bool oneLine;
  };
  // Below, at and above the 198 bytes of a last record without padding, and across a chunk.
  for (const Case& c : {Case{0, false}, Case{1, false}, Case{197, false}, Case{198, false},
                        Case{199, false}, Case{5000, false}, Case{(1u << 20) + 3, false},
                        Case{1, true}, Case{5000, true}, Case{(1u << 20) + 3, true}}) {
    SCOPED_TRACE(testing::Message() << c.bytes << (c.oneLine ? " one line" : ""));
    TLogGenStats stats;
    const std::string log = Generate({.bytes = c.bytes, .seed = 7, .oneLine = c.oneLine}, &stats);
    ASSERT_EQ(log.size(), c.bytes);
    EXPECT_EQ(stats.bytes, c.bytes);
    EXPECT_EQ(stats.lines, CountOf(log, "\n"));
    if (c.bytes > 0) {
      EXPECT_EQ(log.back(), '\n');
    }
    if (c.oneLine) {
      EXPECT_LE(stats.lines, 1u);
    }
  }
}

// Token lines: every size is met exactly, whatever room the last token leaves, and the counts
// are the lines that name each crawler.
TEST(LogGenTest, TokenLinesMeetTheSizeAndCountEveryLine) {
  FillCrawlerNames();
  for (const std::uint64_t bytes : {0u, 1u, 2u, 6u, 7u, 11u, 12u, 13u, 100u, 5000u, 1049000u}) {
    SCOPED_TRACE(bytes);
    TLogGenStats stats;
    const std::string log = Generate({.bytes = bytes, .seed = 5, .tokenLines = true}, &stats);
    ASSERT_EQ(log.size(), bytes);
    EXPECT_EQ(stats.lines, CountOf(log, "\n"));
    if (bytes > 0) {
      EXPECT_EQ(log.back(), '\n');
    }
    std::array<std::uint64_t, 6> found{};
    TLogAnalysis analysis;
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t end = log.find('\n', at);
      TText crawler;
      analysis.MatchCrawler(std::string_view(log).substr(at, end - at), crawler);
      for (std::size_t i = 0; i < CrawlerNames.size(); ++i)
        if (!crawler.Empty() && crawler == CrawlerNames[i]) ++found[i];
      at = end + 1;
    }
    EXPECT_EQ(found, stats.crawlerLines);
  }
}

TEST(LogGenTest, IsDeterministicAndLargerLogsShareTheSmallersRecords) {
  const TLogGenOptions options{.bytes = 200000, .seed = 3, .crawlerPercent = 30};
  const std::string log = Generate(options);
  EXPECT_EQ(Generate(options), log);
  EXPECT_NE(Generate({.bytes = 200000, .seed = 4, .crawlerPercent = 30}), log);
  const std::string larger = Generate({.bytes = 300000, .seed = 3, .crawlerPercent = 30});
  const std::size_t lastRecord = log.rfind('\n', log.size() - 2) + 1;
  EXPECT_EQ(larger.substr(0, lastRecord), log.substr(0, lastRecord));
}

// The benchmark checks the import's summary against these counts, so they must be what the
// line matching finds: only a crawler's own line names it, and it names no other crawler.
TEST(LogGenTest, CountsAreWhatTheLineMatchingFinds) {
  FillCrawlerNames();
  for (const double percent : {0.0, 5.0, 40.0, 100.0}) {
    SCOPED_TRACE(percent);
    TLogGenStats stats;
    const std::string log =
        Generate({.bytes = 1 << 20, .seed = 11, .crawlerPercent = percent}, &stats);
    std::array<std::uint64_t, 6> found{};
    std::string_view rest = log;
    while (!rest.empty()) {
      const std::string_view line = rest.substr(0, rest.find('\n'));
      rest.remove_prefix(line.size() + 1);
      int named = -1;
      for (std::size_t i = 0; i < kCrawlerTokens.size(); ++i)
        if (line.find(kCrawlerTokens[i]) != std::string_view::npos) {
          ASSERT_EQ(named, -1) << line;
          named = static_cast<int>(i);
          ++found[i];
        }
    }
    EXPECT_EQ(found, stats.crawlerLines);
  }
}

TEST(LogGenTest, OneLineLogNamesTheFirstCrawlerInTableOrder) {
  TLogGenStats stats;
  const std::string log = Generate({.bytes = 1 << 16, .seed = 2, .oneLine = true}, &stats);
  FillCrawlerNames();
  TText found;
  TLogAnalysis().MatchCrawler(std::string_view(log).substr(0, log.size() - 1), found);
  ASSERT_FALSE(found.Empty());
  for (std::size_t i = 0; i < kCrawlerTokens.size(); ++i)
    EXPECT_EQ(stats.crawlerLines[i], found == kCrawlerTokens[i] ? 1u : 0u) << kCrawlerTokens[i];
}

// The benchmark logs must take the import's odd paths too: lines without " - - ", HEAD and
// POST requests (no "GET), crawler lines among them, and IPv6 addresses.
TEST(LogGenTest, MixesTheLineShapesTheImportCutsDifferently) {
  const std::string log = Generate({.bytes = 1 << 20, .seed = 1, .crawlerPercent = 20});
  std::size_t withoutDashes = 0, crawlerHeads = 0, ipv6 = 0;
  std::string_view rest = log;
  while (!rest.empty()) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(line.size() + 1);
    if (line.find(" - - ") == std::string_view::npos) ++withoutDashes;
    if (line.find("\"HEAD ") != std::string_view::npos &&
        line.find("Googlebot") != std::string_view::npos)
      ++crawlerHeads;
    if (line.substr(0, line.find(' ')).find(':') != std::string_view::npos) ++ipv6;
  }
  EXPECT_GT(withoutDashes, 0u);
  EXPECT_GT(CountOf(log, "\"POST "), 0u);
  EXPECT_GT(crawlerHeads, 0u);
  EXPECT_GT(ipv6, 0u);
}

}  // namespace
}  // namespace vemblow
