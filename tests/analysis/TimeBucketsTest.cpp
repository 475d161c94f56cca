#include "analysis/report/TimeBuckets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ImportConfigs.h"
#include "Sources.h"
#include "analysis/LogAnalysis.h"

namespace vemblow {
namespace {

constexpr std::int64_t kDay = 24 * 60;

/// "yyyy-mm-dd HH:MM" of a minute count, worked out by the calendar of the standard library.
std::string MinuteText(std::int64_t minute) {
  const std::int64_t day = minute >= 0 ? minute / kDay : (minute - kDay + 1) / kDay;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
  const auto inDay = static_cast<int>(minute - day * kDay);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), inDay / 60,
                inDay % 60);
  return text;
}

/// The minute count of "yyyy-mm-dd HH:MM".
std::int64_t Minute(const char* text) {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  int hour = 0;
  int minute = 0;
  std::sscanf(text, "%d-%u-%u %d:%d", &year, &month, &day, &hour, &minute);
  const std::chrono::sys_days days{std::chrono::year_month_day{
      std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}};
  return days.time_since_epoch().count() * kDay + hour * 60 + minute;
}

/// A visit table with one row per (crawler, time cell).
void FillVisits(TStringGrid& visits, const std::vector<std::pair<std::string, std::string>>& rows) {
  visits.SetRowCount(static_cast<std::int64_t>(std::max<std::size_t>(rows.size(), 1)));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    visits.Cells(vcCrawler, static_cast<std::int64_t>(r)) = TText::Copy(rows[r].first);
    visits.Cells(vcTime, static_cast<std::int64_t>(r)) = TText::Copy(rows[r].second);
  }
}

/// The buckets of one series that hold visits, as "yyyy-mm-dd HH:MM=count".
std::vector<std::string> Filled(const TTimeBuckets& buckets, std::size_t crawler) {
  std::vector<std::string> filled;
  for (std::size_t b = 0; b < buckets.BucketCount(); ++b)
    if (buckets.counts[crawler][b] != 0)
      filled.push_back(MinuteText(buckets.BucketMinute(b)) + "=" +
                       std::to_string(buckets.counts[crawler][b]));
  return filled;
}

/// The hours of the day of one series that hold visits, as "HH=count".
std::vector<std::string> FilledHours(const TTimeBuckets& buckets, std::size_t crawler) {
  std::vector<std::string> filled;
  for (std::size_t hour = 0; hour < kDayHours; ++hour) {
    if (buckets.hours[crawler][hour] == 0) continue;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal + a temporary.
    std::string text = hour < 10 ? "0" : "";
    text += std::to_string(hour);
    text += '=';
    text += std::to_string(buckets.hours[crawler][hour]);
    filled.push_back(std::move(text));
  }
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
       bsMinute,
       110,
       {"2024-01-31 23:10=1", "2024-02-01 00:05=1", "2024-02-01 00:59=1"},
       0,
       {480}},
      {"a year's end",
       {"31/Dec/2023:23:59:59 +0000", "01/Jan/2024:00:00:00 +0000"},
       bsMinute,
       2,
       {"2023-12-31 23:59=1", "2024-01-01 00:00=1"},
       0,
       {0}},
      {"29 Feb of a leap year",
       {"28/Feb/2024:23:30:00 +0100", "29/Feb/2024:12:00:00 +0100", "01/Mar/2024:00:00:00 +0100"},
       bsQuarterHour,
       99,
       {"2024-02-28 23:30=1", "2024-02-29 12:00=1", "2024-03-01 00:00=1"},
       0,
       {60}},
      {"29 Feb of years without one; 2000 has one",
       {"29/Feb/2023:10:00:00 +0000", "29/Feb/1900:10:00:00 +0000", "29/Feb/2000:10:00:00 +0000"},
       bsMinute,
       1,
       {"2000-02-29 10:00=1"},
       2,
       {0}},
      {"zones other than the server's are not converted",
       {"10/Oct/2000:13:55:36 -0700", "10/Oct/2000:13:10:00 +0800", "10/Oct/2000:14:00:00 +0530",
        "10/Oct/2000:14:20:00 -0700"},
       bsMinute,
       71,
       {"2000-10-10 13:10=1", "2000-10-10 13:55=1", "2000-10-10 14:00=1", "2000-10-10 14:20=1"},
       0,
       {-420, 480, 330}},
      {"cut cells",
       {"10/Oct/2000:13:55", "10/Oct/2000:13:55:36 -07", "10/Oct/2000:13:55:36 -0700x",
        "10/Oct/2000:13:55:36 -0700"},
       bsMinute,
       1,
       {"2000-10-10 13:55=1"},
       3,
       {-420}},
      {"an empty cell",
       {"", "10/Oct/2000:13:55:36 -0700"},
       bsMinute,
       1,
       {"2000-10-10 13:55=1"},
       1,
       {-420}},
      {"other layouts",
       {"2000-10-10T13:55:36Z +0000", "10/oct/2000:13:55:36 -0700", "10/Oct/2000 13:55:36 -0700",
        "10/Oct/2000:13:55:36 0700 ", "Tue, 10 Oct 2000 13:55:36 GMT", " 0/Oct/2000:13:55:36 -0700",
        "10/Oct/2000:13:55:36\t-0700"},
       bsMinute,
       0,
       {},
       7,
       {}},
      {"bytes above 0x7F",
       {"10/\xD4\xC2\xB7/2000:13:55:36 +0800", "10/Oct/2000:13:55:36 +08\xA3\xB0",
        "\xEF\xBC\x91"
        "0/Oct/2000:13:55:36 +08"},
       bsMinute,
       0,
       {},
       3,
       {}},
      {"days and times out of range; a leap second is read",
       {"32/Jan/2024:00:00:00 +0000", "00/Jan/2024:00:00:00 +0000", "31/Apr/2024:00:00:00 +0000",
        "01/Jan/2024:24:00:00 +0000", "01/Jan/2024:00:60:00 +0000", "01/Jan/2024:00:00:61 +0000",
        "01/Jan/2024:00:00:00 +2400", "01/Jan/2024:00:00:00 +0060", "31/Dec/2016:23:59:60 +0000"},
       bsMinute,
       1,
       {"2016-12-31 23:59=1"},
       8,
       {0}},
      // Cells that begin as the one before them are still read to their end.
      {"cells that begin alike",
       {"10/Oct/2000:13:55:36 -0700", "10/Oct/2000:13:5x:36 -0700", "10/Oct/2000:13:55:36 -07x0",
        "10/Oct/2000:13:55:99 -0700", "10/Oct/2000:13:55:36+-0700", "10/Oct/2000:13:55:00 +0800"},
       bsMinute,
       1,
       {"2000-10-10 13:55=2"},
       4,
       {-420, 480}},
      {"a day that does not exist, twice",
       {"31/Feb/2024:13:55:36 -0700", "31/Feb/2024:13:55:37 -0700"},
       bsMinute,
       0,
       {},
       2,
       {}},
      {"120 minutes are counted per minute",
       {"01/Jan/2024:10:00:00 +0000", "01/Jan/2024:11:59:59 +0000"},
       bsMinute,
       120,
       {"2024-01-01 10:00=1", "2024-01-01 11:59=1"},
       0,
       {0}},
      {"a 121st minute is counted per 5 minutes from the hour",
       {"01/Jan/2024:10:00:00 +0000", "01/Jan/2024:10:07:00 +0000", "01/Jan/2024:12:00:59 +0000"},
       bsFiveMinutes,
       25,
       {"2024-01-01 10:00=1", "2024-01-01 10:05=1", "2024-01-01 12:00=1"},
       0,
       {0}},
      {"120 five minutes are counted per 5 minutes",
       {"01/Jan/2024:10:03:00 +0000", "01/Jan/2024:19:59:00 +0000"},
       bsFiveMinutes,
       120,
       {"2024-01-01 10:00=1", "2024-01-01 19:55=1"},
       0,
       {0}},
      {"a 121st five minutes is counted per 10 minutes",
       {"01/Jan/2024:10:00:00 +0000", "01/Jan/2024:10:14:00 +0000", "01/Jan/2024:20:00:00 +0000"},
       bsTenMinutes,
       61,
       {"2024-01-01 10:00=1", "2024-01-01 10:10=1", "2024-01-01 20:00=1"},
       0,
       {0}},
      {"a day is counted per quarter hour",
       {"01/Jan/2024:00:00:00 +0000", "01/Jan/2024:23:59:59 +0000"},
       bsQuarterHour,
       96,
       {"2024-01-01 00:00=1", "2024-01-01 23:45=1"},
       0,
       {0}},
      {"a 121st quarter hour is counted per hour",
       {"01/Jan/2024:00:00:00 +0000", "02/Jan/2024:06:00:00 +0000"},
       bsHour,
       31,
       {"2024-01-01 00:00=1", "2024-01-02 06:00=1"},
       0,
       {0}},
      {"72 hours are counted per hour",
       {"01/Jan/2024:00:00:00 +0000", "03/Jan/2024:23:59:59 +0000"},
       bsHour,
       72,
       {"2024-01-01 00:00=1", "2024-01-03 23:00=1"},
       0,
       {0}},
      {"a 73rd hour is counted per day",
       {"01/Jan/2024:00:00:00 +0000", "04/Jan/2024:00:00:00 +0000", "04/Jan/2024:23:00:00 +0000"},
       bsDay,
       4,
       {"2024-01-01 00:00=1", "2024-01-04 00:00=2"},
       0,
       {0}},
      {"366 days of a leap year are counted per day",
       {"01/Jan/2024:10:00:00 +0000", "31/Dec/2024:10:00:00 +0000"},
       bsDay,
       366,
       {"2024-01-01 00:00=1", "2024-12-31 00:00=1"},
       0,
       {0}},
      // 1 Jan 2023 was a Sunday: its week began on Monday 26 Dec 2022.
      {"a 367th day is counted per week from Monday",
       {"01/Jan/2023:10:00:00 +0000", "02/Jan/2023:10:00:00 +0000", "02/Jan/2024:10:00:00 +0000"},
       bsWeek,
       54,
       {"2022-12-26 00:00=1", "2023-01-02 00:00=1", "2024-01-01 00:00=1"},
       0,
       {0}},
      {"years before 1970",
       {"04/Jul/1776:12:00:00 -0456", "05/Jul/1776:11:00:00 -0456"},
       bsQuarterHour,
       93,
       {"1776-07-04 12:00=1", "1776-07-05 11:00=1"},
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
  EXPECT_EQ(buckets.size, bsFiveMinutes);
  EXPECT_EQ(MinuteText(buckets.firstMinute), "2023-03-01 10:00");
  EXPECT_EQ(Filled(buckets, 5),
            (std::vector<std::string>{"2023-03-01 10:00=1", "2023-03-01 12:55=1"}));
  EXPECT_EQ(Filled(buckets, kGooglebot), std::vector<std::string>{"2023-03-01 12:00=1"});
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
  EXPECT_EQ(Filled(buckets, 2), std::vector<std::string>{"2023-03-01 10:00=10"});
}

// Large enough to be cut into parts; the parts' hours overlap and must add up. Each part's times
// span two days, so each counts by hour.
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
              (std::vector<std::string>{"2023-03-01 00:00=" + each, "2023-03-01 01:00=" + each,
                                        "2023-03-02 23:00=" + each}));
    EXPECT_EQ(buckets.unreadable[crawler], kRows / 12);
    EXPECT_EQ(FilledHours(buckets, crawler),
              (std::vector<std::string>{"00=" + each, "01=" + each, "23=" + each}));
    EXPECT_EQ(buckets.withoutHour[crawler], kRows / 12);
  }
  EXPECT_EQ(buckets.BucketCount(), 48u);
  EXPECT_EQ(buckets.size, bsHour);
}

// The parts of a large table count by minute while their own times are close: the table's span
// then decides, also where every part is short but the parts lie days apart.
TEST_F(TimeBucketsTest, PartsCountByMinuteWhileTheirTimesAreClose) {
  struct Case {
    const char* name;
    const char* early;  // the time of the first half of the rows
    const char* late;   // and of the second half
    TBucketSize size;
    std::size_t bucketCount;
    std::vector<std::string> filled;
  };
  constexpr std::int64_t kRows = 300'000;
  const std::string half = std::to_string(kRows / 2);
  const std::vector<Case> cases = {
      {"twenty minutes",
       "01/Mar/2023:10:00:10 +0800",
       "01/Mar/2023:10:19:50 +0800",
       bsMinute,
       20,
       {"2023-03-01 10:00=" + half, "2023-03-01 10:19=" + half}},
      {"five days",
       "01/Mar/2023:10:00:10 +0800",
       "05/Mar/2023:10:19:50 +0800",
       bsDay,
       5,
       {"2023-03-01 00:00=" + half, "2023-03-05 00:00=" + half}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    visits_.SetRowCount(kRows);
    const TText early = TText::Static(c.early);
    const TText late = TText::Static(c.late);
    for (std::int64_t r = 0; r < kRows; ++r) {
      visits_.Cells(vcCrawler, r) = TText::Static("Googlebot");
      visits_.Cells(vcTime, r) = r < kRows / 2 ? early : late;
    }
    const TTimeBuckets buckets = CountTimeBuckets(visits_);
    EXPECT_EQ(buckets.size, c.size);
    EXPECT_EQ(buckets.BucketCount(), c.bucketCount);
    EXPECT_EQ(Filled(buckets, kGooglebot), c.filled);
  }
}

TEST(TimeTicksTest, StepsAreRoundAndNoFinerThanABucket) {
  EXPECT_EQ(TickSteps(bsMinute).front(), (TTickStep{1, 0}));
  EXPECT_EQ(TickSteps(bsQuarterHour).front(), (TTickStep{15, 0}));
  EXPECT_EQ(TickSteps(bsHour).front(), (TTickStep{60, 0}));
  EXPECT_EQ(TickSteps(bsDay).front(), (TTickStep{kDay, 0}));
  EXPECT_EQ(TickSteps(bsWeek).front(), (TTickStep{7 * kDay, 0}));
  EXPECT_EQ(TickSteps(bsWeek).back(), (TTickStep{0, 12000}));
}

TEST(TimeTicksTest, TicksFallOnRoundTimes) {
  struct Case {
    const char* name;
    TTickStep step;
    const char* first;
    const char* last;
    std::vector<std::string> ticks;
  };
  const std::vector<Case> cases = {
      {"minutes",
       {5, 0},
       "2023-03-01 13:21",
       "2023-03-01 13:36",
       {"2023-03-01 13:25", "2023-03-01 13:30", "2023-03-01 13:35"}},
      {"hours",
       {60, 0},
       "2023-03-01 13:20",
       "2023-03-01 17:00",
       {"2023-03-01 14:00", "2023-03-01 15:00", "2023-03-01 16:00", "2023-03-01 17:00"}},
      {"six hours, from midnight",
       {6 * 60, 0},
       "2023-03-01 05:00",
       "2023-03-02 06:00",
       {"2023-03-01 06:00", "2023-03-01 12:00", "2023-03-01 18:00", "2023-03-02 00:00",
        "2023-03-02 06:00"}},
      {"weeks, from Monday",
       {7 * kDay, 0},
       "2023-03-01 00:00",
       "2023-03-20 00:00",
       {"2023-03-06 00:00", "2023-03-13 00:00", "2023-03-20 00:00"}},
      {"quarters",
       {0, 3},
       "2023-02-10 00:00",
       "2023-12-31 00:00",
       {"2023-04-01 00:00", "2023-07-01 00:00", "2023-10-01 00:00"}},
      {"months, from the first of one",
       {0, 1},
       "2023-03-01 00:00",
       "2023-05-01 00:00",
       {"2023-03-01 00:00", "2023-04-01 00:00", "2023-05-01 00:00"}},
      {"months, from within the first of one",
       {0, 1},
       "2023-03-01 10:00",
       "2023-05-01 00:00",
       {"2023-04-01 00:00", "2023-05-01 00:00"}},
      {"years",
       {0, 12},
       "1999-06-10 00:00",
       "2002-01-01 00:00",
       {"2000-01-01 00:00", "2001-01-01 00:00", "2002-01-01 00:00"}},
      {"before 1970",
       {12 * 60, 0},
       "1776-07-04 11:00",
       "1776-07-05 11:00",
       {"1776-07-04 12:00", "1776-07-05 00:00"}},
      {"none in the span", {60, 0}, "2023-03-01 13:20", "2023-03-01 13:50", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> ticks;
    for (const std::int64_t tick : TickMinutes(c.step, Minute(c.first), Minute(c.last)))
      ticks.push_back(MinuteText(tick));
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_GE(TickCountAbout(c.step, Minute(c.first), Minute(c.last)),
              static_cast<std::int64_t>(c.ticks.size()));
  }
}

/// Imports `log` as the import reads it in `config`.
void ImportWith(const std::string& log, const support::TImportConfig& config, TStringGrid& visits) {
  TLogAnalysis analysis;
  support::LoadLogAs(analysis, log, config, visits);
}

// The hour of the day is read from the front of the time cell alone, whatever follows it and
// whatever the log's span, in the log's own clock; the lines go through the import, so the cells
// are those it cuts.
TEST_F(TimeBucketsTest, HoursOfTheDayComeFromTheFrontOfTheTimeCell) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // Googlebot's lines, each with the request and agent added
    std::vector<std::string> hours;  // the hours with visits, "HH=count"
    std::int64_t withoutHour;
  };
  const std::vector<Case> cases = {
      {"whole cells; zones are not applied",
       {"[10/Oct/2000:23:55:36 -0700]", "[11/Oct/2000:00:05:00 +1400]",
        "[10/Oct/2000:07:00:00 +0000]", "[10/Oct/2000:07:59:59 +0530]"},
       {"00=1", "07=2", "23=1"},
       0},
      {"a span of years",
       {"[04/Jul/1776:05:00:00 -0456]", "[01/Jan/2020:05:00:00 +0000]",
        "[01/Jan/2024:05:59:59 +0000]"},
       {"05=3"},
       0},
      {"cells cut after the hour, and before it",
       {"[10/Oct/2000:13]", "[10/Oct/2000:13:5]", "[10/Oct/2000:14:55:36 -07]", "[10/Oct/2000:1]",
        "[10/Oct/2000:]", "[10/Oct/2000]", "[]"},
       {"13=2", "14=1"},
       4},
      {"one of the twelve English months, as written",
       {"[10/oct/2000:13:00:00 +0000]", "[10/OCT/2000:13:00:00 +0000]",
        "[10/Okt/2000:13:00:00 +0000]", "[10/Sept/2000:13:00:00 +0000]",
        "[10/Sep/2000:13:00:00 +0000]", "[10/Dec/2000:12:00:00 +0000]",
        "[10/Jan/2000:11:00:00 +0000]"},
       {"11=1", "12=1", "13=1"},
       4},
      {"hours from 00 to 23",
       {"[10/Oct/2000:00:00:00 +0000]", "[10/Oct/2000:23:59:59 +0000]",
        "[10/Oct/2000:24:00:00 +0000]", "[10/Oct/2000:99:00:00 +0000]",
        "[10/Oct/2000:-1:00:00 +0000]", "[10/Oct/2000:2x:00:00 +0000]"},
       {"00=1", "23=1"},
       4},
      {"days and years are only digits",
       {"[31/Feb/2024:03:00:00 +0000]", "[99/Jan/0000:04:00:00 +0000]",
        "[ 1/Oct/2000:05:00:00 +0000]", "[1/Oct/2000:05:00:00 +0000]",
        "[10/Oct/20x0:05:00:00 +0000]", "[+1/Oct/2000:05:00:00 +0000]"},
       {"03=1", "04=1"},
       4},
      {"other layouts",
       {"[10-Oct-2000:05:00:00 +0000]", "[10/Oct/2000 05:00:00 +0000]", "[2000-10-10T05:00:00Z]",
        "[10/Oct/2000T05:00:00 +0000]"},
       {},
       4},
      // Without "[" the cell is the line's front up to the first "]"; with "]" in front of "["
      // it is empty.
      {"the cell as the import cuts it",
       {"10/Oct/2000:06:00:00 +0000]", "x] [10/Oct/2000:07:00:00 +0000]",
        "[10/Oct/2000:08:00:00 +0000] [09/Oct/2000:09:00:00 +0000]"},
       {"06=1", "08=1"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    for (const std::string& line : c.lines)
      log += line + " \"GET /a HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n";
    log += "1.2.3.4 - - [10/Oct/2000:12:00:00 +0000] \"GET /b HTTP/1.1\" 200 5 \"-\" \"Sogou\"\n";
    for (const support::TImportConfig& config : support::kImportConfigs) {
      SCOPED_TRACE(config.name);
      ImportWith(log, config, visits_);
      ASSERT_EQ(visits_.RowCount(), static_cast<std::int64_t>(c.lines.size()) + 1);
      const TTimeBuckets buckets = CountTimeBuckets(visits_);
      EXPECT_EQ(FilledHours(buckets, kGooglebot), c.hours);
      EXPECT_EQ(buckets.withoutHour[kGooglebot], c.withoutHour);
      EXPECT_EQ(buckets.Houred(kGooglebot) + buckets.withoutHour[kGooglebot],
                static_cast<std::int64_t>(c.lines.size()));
      EXPECT_EQ(FilledHours(buckets, 5), std::vector<std::string>{"12=1"});
      // The time line reads the same cells by its own rule.
      EXPECT_EQ(buckets.Dated(kGooglebot) + buckets.unreadable[kGooglebot],
                static_cast<std::int64_t>(c.lines.size()));
    }
  }
}

// The bounds of the rule, as the bench prints them too.
TEST_F(TimeBucketsTest, HourOfDayIsTheHourOrNone) {
  struct Case {
    const char* cell;
    int hour;
  };
  const Case cases[] = {
      {"10/Oct/2000:00", 0},
      {"10/Oct/2000:09", 9},
      {"10/Oct/2000:23", 23},
      {"10/Oct/2000:24", -1},
      {"10/Oct/2000:30", -1},
      {"10/Oct/2000:0", -1},
      {"10/Dec/2000:23:59:59 +0000", 23},
      {"10/Dez/2000:23", -1},
      {"10/Oct/2000/23", -1},
      {"10/Oct/2000:1:", -1},
      {"10/Oct/2000:\xB1\xB1", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(HourOfDay(c.cell), c.hour);
  }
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
    EXPECT_EQ(std::to_string(buckets.Houred(i) + buckets.withoutHour[i]),
              summary.Cell(1, static_cast<std::int64_t>(i) + 1).ToString());
  }
}

}  // namespace
}  // namespace vemblow
