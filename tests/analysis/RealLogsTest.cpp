/*
 * Loads whole public access logs from disk and checks the visit tables made from them, once by the
 * number of visits per crawler and once by the shape of the cells. Both tests are skipped where
 * the fixtures are not present.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "analysis/LogAnalysis.h"

namespace vemblow {
namespace {

struct RealLog {
  const char* file;
  std::int64_t counts[6];
};

// The counts published with the fixtures: lines per crawler, first token in table order.
const RealLog kRealLogs[] = {
    {"elastic_examples_apache_logs.log", {84, 543, 118, 106, 0, 18}},
    {"fensme_access.log.10", {61, 277, 10, 0, 5, 177}},
    {"twiki2004_access_log", {0, 0, 0, 0, 0, 0}},
};

TEST(RealLogsTest, CountTheCrawlersOfPublicLogs) {
  const std::filesystem::path folder = std::filesystem::path(VEMBLOW_FIXTURES) / "real";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no shared fixtures beside the repo";
  FillCrawlerNames();
  // The counts must be the same under either code page.
  for (const TCodePage& page : {TCodePage(), TCodePage::Gbk()}) {
    SetAnsiCodePage(page);
    for (const RealLog& log : kRealLogs) {
      SCOPED_TRACE(log.file);
      TLogAnalysis analysis;
      TStringGrid visits(4, 1, 0, 0);
      TStringGrid summary(2, 5, 1, 1);
      analysis.LoadLogFile((folder / log.file).string(), visits);
      analysis.CountVisits(visits, summary);
      // Row 0 of the summary holds the titles, so row 1 belongs to counts[0].
      for (std::int64_t row = 1; row <= 6; ++row)
        EXPECT_EQ(summary.Cell(1, row), std::to_string(log.counts[row - 1]));
    }
  }
  // The code page is global; the default is put back for the tests that follow.
  SetAnsiCodePage(TCodePage());
}

TEST(RealLogsTest, CutsAddressAndTimeOfEveryCrawlerLine) {
  const std::filesystem::path file =
      std::filesystem::path(VEMBLOW_FIXTURES) / "real" / "elastic_examples_apache_logs.log";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no shared fixtures beside the repo";
  FillCrawlerNames();
  TLogAnalysis analysis;
  TStringGrid visits(4, 1, 0, 0);
  analysis.LoadLogFile(file.string(), visits);
  for (std::int64_t r = 0; r < visits.RowCount(); ++r) {
    // Every crawler line of this log has an address and a time.
    EXPECT_FALSE(visits.Cell(2, r).Empty()) << r;
    EXPECT_EQ(visits.CellView(2, r).back(), ' ') << r;
    // A full time such as "10/Oct/2010:13:55:36 -0700" has 26 characters: 20 for date and time, a
    // blank, and 5 for the zone.
    EXPECT_EQ(visits.CellView(1, r).size(), 26u) << r;
    EXPECT_FALSE(visits.Cell(3, r).Empty()) << r;
  }
}

}  // namespace
}  // namespace vemblow
