#include "analysis/TimeBuckets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "analysis/LogAnalysis.h"

namespace vemblow {
namespace {

/// "yyyy-mm-dd HH" of an hour count, worked out by the calendar of the standard library.
std::string HourText(std::int64_t hour) {
  const std::int64_t day = hour >= 0 ? hour / 24 : (hour - 23) / 24;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(hour - day * 24));
  return text;
}

/// A visit table with one row per (crawler, time cell).
void FillVisits(TStringGrid& visits, const std::vector<std::pair<std::string, std::string>>& rows) {
  visits.SetRowCount(static_cast<std::int64_t>(std::max<std::size_t>(rows.size(), 1)));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    visits.Cells(vcCrawler, static_cast<std::int64_t>(r)) = TText::Copy(rows[r].first);
    visits.Cells(vcTime, static_cast<std::int64_t>(r)) = TText::Copy(rows[r].second);
  }
}

/// The buckets of one series that hold visits, as "yyyy-mm-dd HH=count".
std::vector<std::string> Filled(const TTimeBuckets& buckets, std::size_t crawler) {
  std::vector<std::string> filled;
  for (std::size_t b = 0; b < buckets.BucketCount(); ++b)
    if (buckets.counts[crawler][b] != 0)
      filled.push_back(HourText(buckets.BucketHour(b)) + "=" +
                       std::to_string(buckets.counts[crawler][b]));
  return filled;
}

class TimeBucketsTest : public ::testing::Test {
 protected:
  void SetUp() override { FillCrawlerNames(); }
  TStringGrid visits_{4, 1, 0, 0};
};

constexpr std::size_t kGooglebot = 1;

TEST_F(TimeBucketsTest, TimeCellsGiveTheirBucketsOrCountAsUnreadable) {
  struct Case {
    const char* name;
    std::vector<std::string> cells;  // Googlebot's time cells
    TBucketSize size;
    std::size_t bucketCount;
    std::vector<std::string> filled;  // the buckets with visits
    std::int64_t unreadable;
    std::vector<int> zones;
  };
  const std::vector<Case> cases = {
      {"a month's end",
       {"31/Jan/2024:23:10:00 +0800", "01/Feb/2024:00:05:00 +0800", "01/Feb/2024:00:59:59 +0800"},
       bsHour,
       2,
       {"2024-01-31 23=1", "2024-02-01 00=2"},
       0,
       {480}},
      {"a year's end",
       {"31/Dec/2023:23:59:59 +0000", "01/Jan/2024:00:00:00 +0000"},
       bsHour,
       2,
       {"2023-12-31 23=1", "2024-01-01 00=1"},
       0,
       {0}},
      {"29 Feb of a leap year",
       {"28/Feb/2024:23:30:00 +0100", "29/Feb/2024:12:00:00 +0100", "01/Mar/2024:00:00:00 +0100"},
       bsHour,
       26,
       {"2024-02-28 23=1", "2024-02-29 12=1", "2024-03-01 00=1"},
       0,
       {60}},
      {"29 Feb of years without one; 2000 has one",
       {"29/Feb/2023:10:00:00 +0000", "29/Feb/1900:10:00:00 +0000", "29/Feb/2000:10:00:00 +0000"},
       bsHour,
       1,
       {"2000-02-29 10=1"},
       2,
       {0}},
      {"zones other than the server's are not converted",
       {"10/Oct/2000:13:55:36 -0700", "10/Oct/2000:13:10:00 +0800", "10/Oct/2000:14:00:00 +0530",
        "10/Oct/2000:14:20:00 -0700"},
       bsHour,
       2,
       {"2000-10-10 13=2", "2000-10-10 14=2"},
       0,
       {-420, 480, 330}},
      {"cut cells",
       {"10/Oct/2000:13:55", "10/Oct/2000:13:55:36 -07", "10/Oct/2000:13:55:36 -0700x",
        "10/Oct/2000:13:55:36 -0700"},
       bsHour,
       1,
       {"2000-10-10 13=1"},
       3,
       {-420}},
      {"an empty cell",
       {"", "10/Oct/2000:13:55:36 -0700"},
       bsHour,
       1,
       {"2000-10-10 13=1"},
       1,
       {-420}},
      {"other layouts",
       {"2000-10-10T13:55:36Z +0000", "10/oct/2000:13:55:36 -0700", "10/Oct/2000 13:55:36 -0700",
        "10/Oct/2000:13:55:36 0700 ", "Tue, 10 Oct 2000 13:55:36 GMT", " 0/Oct/2000:13:55:36 -0700",
        "10/Oct/2000:13:55:36\t-0700"},
       bsHour,
       0,
       {},
       7,
       {}},
      {"bytes above 0x7F",
       {"10/\xD4\xC2\xB7/2000:13:55:36 +0800", "10/Oct/2000:13:55:36 +08\xA3\xB0",
        "\xEF\xBC\x91"
        "0/Oct/2000:13:55:36 +08"},
       bsHour,
       0,
       {},
       3,
       {}},
      {"days and times out of range; a leap second is read",
       {"32/Jan/2024:00:00:00 +0000", "00/Jan/2024:00:00:00 +0000", "31/Apr/2024:00:00:00 +0000",
        "01/Jan/2024:24:00:00 +0000", "01/Jan/2024:00:60:00 +0000", "01/Jan/2024:00:00:61 +0000",
        "01/Jan/2024:00:00:00 +2400", "01/Jan/2024:00:00:00 +0060", "31/Dec/2016:23:59:60 +0000"},
       bsHour,
       1,
       {"2016-12-31 23=1"},
       8,
       {0}},
      // Cells that begin as the one before them are still read to their end.
      {"cells that begin alike",
       {"10/Oct/2000:13:55:36 -0700", "10/Oct/2000:13:5x:36 -0700", "10/Oct/2000:13:55:36 -07x0",
        "10/Oct/2000:13:55:99 -0700", "10/Oct/2000:13:55:36+-0700", "10/Oct/2000:13:55:00 +0800"},
       bsHour,
       1,
       {"2000-10-10 13=2"},
       4,
       {-420, 480}},
      {"a day that does not exist, twice",
       {"31/Feb/2024:13:55:36 -0700", "31/Feb/2024:13:55:37 -0700"},
       bsHour,
       0,
       {},
       2,
       {}},
      {"72 hours are counted per hour",
       {"01/Jan/2024:00:00:00 +0000", "03/Jan/2024:23:59:59 +0000"},
       bsHour,
       72,
       {"2024-01-01 00=1", "2024-01-03 23=1"},
       0,
       {0}},
      {"a 73rd hour is counted per day",
       {"01/Jan/2024:00:00:00 +0000", "04/Jan/2024:00:00:00 +0000", "04/Jan/2024:23:00:00 +0000"},
       bsDay,
       4,
       {"2024-01-01 00=1", "2024-01-04 00=2"},
       0,
       {0}},
      {"366 days of a leap year are counted per day",
       {"01/Jan/2024:10:00:00 +0000", "31/Dec/2024:10:00:00 +0000"},
       bsDay,
       366,
       {"2024-01-01 00=1", "2024-12-31 00=1"},
       0,
       {0}},
      // 1 Jan 2023 was a Sunday: its week began on Monday 26 Dec 2022.
      {"a 367th day is counted per week from Monday",
       {"01/Jan/2023:10:00:00 +0000", "02/Jan/2023:10:00:00 +0000", "02/Jan/2024:10:00:00 +0000"},
       bsWeek,
       54,
       {"2022-12-26 00=1", "2023-01-02 00=1", "2024-01-01 00=1"},
       0,
       {0}},
      {"years before 1970",
       {"04/Jul/1776:12:00:00 -0456", "05/Jul/1776:11:00:00 -0456"},
       bsHour,
       24,
       {"1776-07-04 12=1", "1776-07-05 11=1"},
       0,
       {-296}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string& cell : c.cells) rows.emplace_back("Googlebot", cell);
    FillVisits(visits_, rows);
    const TTimeBuckets buckets = CountTimeBuckets(visits_);
    EXPECT_EQ(buckets.BucketCount(), c.bucketCount);
    if (c.bucketCount != 0) {
      EXPECT_EQ(buckets.size, c.size);
    }
    EXPECT_EQ(Filled(buckets, kGooglebot), c.filled);
    EXPECT_EQ(buckets.unreadable[kGooglebot], c.unreadable);
    EXPECT_EQ(buckets.Dated(kGooglebot) + buckets.unreadable[kGooglebot],
              static_cast<std::int64_t>(c.cells.size()));
    EXPECT_EQ(buckets.zones, c.zones);
    for (std::size_t other = 0; other < TTimeBuckets::kCrawlers; ++other)
      if (other != kGooglebot) {
        EXPECT_EQ(buckets.Dated(other) + buckets.unreadable[other], 0);
      }
  }
}

TEST_F(TimeBucketsTest, EachCrawlerHasItsSeriesOnTheSharedAxis) {
  FillVisits(visits_, {{"Sogou", "01/Mar/2023:10:00:00 +0800"},
                       {"Googlebot", "01/Mar/2023:12:00:00 +0800"},
                       {"Sogou", "cut"},
                       {"bingbot", "01/Jan/2020:00:00:00 +0800"},  // no crawler of the six
                       {"", "01/Jan/2021:00:00:00 +0800"},
                       {"Sogou", "01/Mar/2023:12:59:00 +0800"}});
  const TTimeBuckets buckets = CountTimeBuckets(visits_);
  EXPECT_EQ(buckets.size, bsHour);
  EXPECT_EQ(HourText(buckets.firstHour), "2023-03-01 10");
  EXPECT_EQ(Filled(buckets, 5), (std::vector<std::string>{"2023-03-01 10=1", "2023-03-01 12=1"}));
  EXPECT_EQ(Filled(buckets, kGooglebot), std::vector<std::string>{"2023-03-01 12=1"});
  EXPECT_EQ(buckets.unreadable, (std::array<std::int64_t, 6>{0, 0, 0, 0, 0, 1}));
}

TEST_F(TimeBucketsTest, ABlankTableHasNoBuckets) {
  const TTimeBuckets buckets = CountTimeBuckets(visits_);
  EXPECT_EQ(buckets.BucketCount(), 0u);
  for (std::size_t i = 0; i < TTimeBuckets::kCrawlers; ++i) EXPECT_EQ(buckets.unreadable[i], 0);
  EXPECT_TRUE(buckets.zones.empty());
}

TEST_F(TimeBucketsTest, ManyZonesAreCappedAndSaidToBeMore) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int h = 0; h < 10; ++h)
    rows.emplace_back("msnbot", "01/Mar/2023:10:00:00 +0" + std::to_string(h) + "00");
  FillVisits(visits_, rows);
  const TTimeBuckets buckets = CountTimeBuckets(visits_);
  EXPECT_EQ(buckets.zones, (std::vector<int>{0, 60, 120, 180, 240, 300, 360, 420}));
  EXPECT_TRUE(buckets.moreZones);
  EXPECT_EQ(Filled(buckets, 2), std::vector<std::string>{"2023-03-01 10=10"});
}

// Large enough to be cut into parts; the parts' hours overlap and must add up.
TEST_F(TimeBucketsTest, PartsOfALargeTableAddUp) {
  constexpr std::int64_t kRows = 300'000;
  visits_.SetRowCount(kRows);
  const std::array<TText, 3> crawlers = {TText::Static("Googlebot"), TText::Static("Baiduspider"),
                                         TText::Static("YoudaoBot")};
  const std::array<TText, 4> times = {
      TText::Static("01/Mar/2023:00:00:00 +0800"), TText::Static("01/Mar/2023:01:30:00 +0800"),
      TText::Static("02/Mar/2023:23:59:59 +0800"), TText::Static("01/Mar/2023 01:30:00")};
  for (std::int64_t r = 0; r < kRows; ++r) {
    visits_.Cells(vcCrawler, r) = crawlers[static_cast<std::size_t>(r % 3)];
    visits_.Cells(vcTime, r) = times[static_cast<std::size_t>(r % 4)];
  }
  const TTimeBuckets buckets = CountTimeBuckets(visits_);
  // Row r is crawler r % 3 at time r % 4: each (crawler, time) pair recurs every 12 rows.
  const std::string each = std::to_string(kRows / 12);
  for (const std::size_t crawler : {std::size_t{1}, std::size_t{0}, std::size_t{4}}) {
    SCOPED_TRACE(crawler);
    EXPECT_EQ(Filled(buckets, crawler),
              (std::vector<std::string>{"2023-03-01 00=" + each, "2023-03-01 01=" + each,
                                        "2023-03-02 23=" + each}));
    EXPECT_EQ(buckets.unreadable[crawler], kRows / 12);
  }
  EXPECT_EQ(buckets.BucketCount(), 48u);
}

// The sample log as the import reads it: every crawler's dated and unreadable visits add up to
// its count in the summary.
TEST_F(TimeBucketsTest, TotalsEqualTheSummaryOfTheSampleLog) {
  TLogAnalysis analysis;
  analysis.LoadLogFile(VEMBLOW_SOURCE_DIR "/samples/sample.log", visits_);
  TStringGrid summary{2, 5, 1, 1};
  analysis.CountVisits(visits_, summary);
  const TTimeBuckets buckets = CountTimeBuckets(visits_);
  EXPECT_NE(buckets.BucketCount(), 0u);
  for (std::size_t i = 0; i < TTimeBuckets::kCrawlers; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::to_string(buckets.Dated(i) + buckets.unreadable[i]),
              summary.Cell(1, static_cast<std::int64_t>(i) + 1).ToString());
  }
}

}  // namespace
}  // namespace vemblow
