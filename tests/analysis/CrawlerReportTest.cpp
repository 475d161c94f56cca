#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "Sources.h"
#include "analysis/LogAnalysis.h"
#include "analysis/crawlers/Fields.h"
#include "analysis/report/CrawlerReport.h"

namespace vemblow {
namespace {

using namespace std::string_literals;

TEST(StatusTest, TakesTheThreeDigitsAfterTheFirstQuoteAndSpace) {
  const TCodePage single;
  const TCodePage gbk = TCodePage::Gbk();
  struct Case {
    const char* name;
    std::string line;
    const TCodePage& page;
    TStatus want;
  };
  const std::string head = "1.2.3.4 - - [01/Jan/2024:00:00:00 +0000] ";
  const Case cases[] = {
      {"GET", head + "\"GET /a HTTP/1.1\" 200 512 \"-\" \"Googlebot\"", single, 200},
      {"HEAD", head + "\"HEAD /a HTTP/1.1\" 304 - \"-\" \"Googlebot\"", single, 304},
      {"POST", head + "\"POST /form HTTP/1.1\" 500 0", single, 500},
      {"the lowest", head + "\"GET / HTTP/1.0\" 100 0", single, 100},
      {"the highest", head + "\"GET / HTTP/1.0\" 599 0", single, 599},
      {"99 is no status", head + "\"GET / HTTP/1.0\" 099 0", single, kNoStatus},
      {"600 is no status", head + "\"GET / HTTP/1.0\" 600 0", single, kNoStatus},
      {"two digits", head + "\"GET / HTTP/1.0\" 99 0", single, kNoStatus},
      {"four digits", head + "\"GET / HTTP/1.0\" 2000 0", single, kNoStatus},
      {"followed by other text", head + "\"GET / HTTP/1.0\" 200x 0", single, kNoStatus},
      {"followed by a tab", head + "\"GET / HTTP/1.0\" 404\t0", single, 404},
      {"the line ends after it", head + "\"GET / HTTP/1.0\" 301", single, 301},
      {"the line ends inside it", head + "\"GET / HTTP/1.0\" 30", single, kNoStatus},
      {"a sign", head + "\"GET / HTTP/1.0\" +20 0", single, kNoStatus},
      {"no quote and space", head + "\"GET / HTTP/1.0\"200 0", single, kNoStatus},
      {"a user name with a quote and space",
       "1.2.3.4 - \"bob\" [01/Jan/2024:00:00:00 +0000] \"GET / HTTP/1.0\" 200 0", single,
       kNoStatus},
      {"a user name whose quote is followed by digits",
       "1.2.3.4 - \"x\" 404 [01/Jan/2024:00:00:00 +0000] \"GET / HTTP/1.0\" 200 0", single, 404},
      {"behind a zero byte", "a\0b \"GET / HTTP/1.0\" 200 0"s, single, kNoStatus},
      {"a zero byte after the digits", head + "\"GET / HTTP/1.0\" 200\0"s, single, kNoStatus},
      // 0xB0 leads in GBK: its '"' is the second byte of a character and does not count, so
      // the first counting `" ` is the request's.
      {"a quote on a trail byte", "\xB0\" 503 x \"GET / HTTP/1.0\" 200 0", gbk, 200},
      {"the same bytes in a single-byte page", "\xB0\" 503 x \"GET / HTTP/1.0\" 200 0", single,
       503},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::string_view, 3> fields;
    EXPECT_EQ(TLogAnalysis::CutFields(c.line, fields, c.page), c.want);
  }
}

TEST(StatusTest, TheImportKeepsOneBesideEachRowAfterItsLineEnds) {
  FillCrawlerNames();
  const std::string log =
      "a - - [t] \"GET /x HTTP/1.1\" 200 1 \"-\" \"Googlebot\"\r\n"
      "b - - [t] \"GET /y HTTP/1.1\" 404 1 \"-\" \"Mozilla\"\n"
      "c - - [t] \"GET /Googlebot HTTP/1.1\" 404\r\n"  // the carriage return is no part of it
      "d - - [t] \"HEAD /z HTTP/1.1\" 2x0 0 \"Sogou\"\n"
      "e - - [t] \"GET /z Googlebot\" 503";  // the last line, without a line feed
  TLogAnalysis analysis;
  TStringGrid visits(4, 1, 0, 0);
  TMemorySource source(log);
  analysis.LoadLogLineByLine(source, visits);
  // Line b names no crawler: the statuses follow the table's rows, not the file's lines.
  ASSERT_EQ(visits.RowCount(), 4);
  const TVisitStatuses* statuses = analysis.VisitStatuses(visits);
  ASSERT_NE(statuses, nullptr);
  EXPECT_EQ(statuses->At(0), 200);
  EXPECT_EQ(statuses->At(1), 404);
  EXPECT_EQ(statuses->At(2), kNoStatus);
  EXPECT_EQ(statuses->At(3), 503);

  // They are the table's own: a grid no import filled has none, a cell set by hand leaves its
  // row's, a cut drops those of the rows cut, and rows copied take theirs along.
  TStringGrid other(4, 1, 0, 0);
  EXPECT_EQ(analysis.VisitStatuses(other)->At(0), kNoStatus);
  visits.Cells(1, 0) = TText::Static("changed");
  EXPECT_EQ(analysis.VisitStatuses(visits)->At(0), 200);
  other.AppendRowsFrom(visits, std::vector<std::int64_t>{3, 1});
  EXPECT_EQ(analysis.VisitStatuses(other)->At(0), kNoStatus);
  EXPECT_EQ(analysis.VisitStatuses(other)->At(1), 503);
  EXPECT_EQ(analysis.VisitStatuses(other)->At(2), 404);
  visits.SetRowCount(2);
  visits.SetRowCount(4);
  EXPECT_EQ(statuses->At(1), 404);
  EXPECT_EQ(statuses->At(2), kNoStatus);
  EXPECT_EQ(statuses->At(3), kNoStatus);
}

TEST(PageKeyTest, IsThePageUpToItsFirstSpace) {
  struct Case {
    std::string_view page;
    std::string_view key;
  };
  const Case cases[] = {
      {"/a.html HTTP/1.1", "/a.html"},
      {"/a.html", "/a.html"},
      {"", ""},
      {" HTTP/1.1", ""},
      {"/a?b=c d e", "/a?b=c"},
      {"/tab\there HTTP/1.0", "/tab\there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(PageKey(c.page), c.key);
  }
}

/// A visit table built row by row, with its statuses.
struct TTable {
  TStringGrid grid{4, 1, 0, 0};
  TVisitStatuses statuses;
  std::int64_t rows = 0;
  void Add(std::string_view crawler, std::string time, std::string page, TStatus status) {
    grid.SetRowCount(rows + 1);
    grid.Cells(vcCrawler, rows) = TText::Copy(crawler);
    grid.Cells(vcTime, rows) = TText::Copy(time);
    grid.Cells(vcPage, rows) = TText::Copy(page);
    statuses.GrowTo(rows + 1, true);
    statuses.Set(rows, status);
    ++rows;
  }
};

TEST(CrawlerReportTest, PagesByVisitsThenFirstVisitWithTheLastVisitsTimeAndStatus) {
  TTable t;
  t.Add("Googlebot", "t1", "/b HTTP/1.1", 200);
  t.Add("Googlebot", "t2", "/a HTTP/1.1", 200);
  t.Add("Sogou", "t3", "/a HTTP/1.1", 500);
  t.Add("Googlebot", "t4", "/a HTTP/1.0", 404);  // the same key as /a HTTP/1.1
  t.Add("Googlebot", "t5", "/c", kNoStatus);
  t.Add("Googlebot", "t6", "/b", 301);
  t.Add("Googlebot", "t7", "/d HTTP/1.1", 200);
  t.Add("Googlebot", "t8", "/a HTTP/1.1", 200);
  const TPageReport pages = CrawlerPages(t.grid, &t.statuses, "Googlebot");
  ASSERT_EQ(pages.Size(), 4u);
  const std::vector<std::string_view> keys(pages.keys.begin(), pages.keys.end());
  EXPECT_EQ(keys, (std::vector<std::string_view>{"/a", "/b", "/c", "/d"}));
  EXPECT_EQ(std::vector(pages.visits.begin(), pages.visits.end()),
            (std::vector<std::int64_t>{3, 2, 1, 1}));
  EXPECT_EQ(pages.lastTimes[0], "t8");
  EXPECT_EQ(pages.lastTimes[1], "t6");
  EXPECT_EQ(std::vector(pages.lastStatuses.begin(), pages.lastStatuses.end()),
            (std::vector<TStatus>{200, 301, kNoStatus, 200}));
  EXPECT_EQ(KeysWithStatus(pages, 200), (std::vector<std::uint32_t>{0, 1, 3}));
  EXPECT_EQ(KeysWithStatus(pages, 404), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(KeysWithStatus(pages, 500), (std::vector<std::uint32_t>{}));

  const TResponseReport responses = CrawlerResponses(t.grid, &t.statuses, "Googlebot");
  EXPECT_EQ(responses.total, 7);
  EXPECT_EQ(responses.visits[200], 4);
  EXPECT_EQ(responses.visits[301], 1);
  EXPECT_EQ(responses.visits[404], 1);
  EXPECT_EQ(responses.visits[kNoStatus], 1);
  EXPECT_EQ(responses.visits[500], 0);
  EXPECT_EQ(ResponsesOf(pages), responses);
}

TEST(CrawlerReportTest, KeysOfEveryLengthCountTheirPagesWhateverFollowsTheFirstSpace) {
  // Keys up to three words long, each a prefix of the next and one that differs from it in its
  // last byte, behind each of which the page goes on differently or not at all.
  const std::string letters = "/abcdefghijklmnopqrstuvw";
  std::map<std::string, std::int64_t> want;
  TTable t;
  for (std::size_t size = 0; size <= letters.size(); ++size) {
    std::string key = letters.substr(0, size);
    std::string other = key;
    if (!other.empty()) other.back() = '!';
    for (const std::string& k : {key, other})
      for (const char* rest : {"", " ", " HTTP/1.1", "  x y"}) {
        t.Add("Googlebot", "t", k + rest, 200);
        ++want[k];
      }
  }
  const TPageReport pages = CrawlerPages(t.grid, &t.statuses, "Googlebot");
  std::map<std::string, std::int64_t> got;
  for (std::size_t k = 0; k < pages.Size(); ++k) got[std::string(pages.keys[k])] += pages.visits[k];
  EXPECT_EQ(got, want);
  EXPECT_EQ(pages.Size(), want.size());
}

TEST(CrawlerReportTest, NoVisitsNoStatusesAndAReportThatOutlivesItsTable) {
  auto t = std::make_unique<TTable>();
  t->Add("Sogou", "t", "/s", 200);
  EXPECT_EQ(CrawlerPages(t->grid, &t->statuses, "Googlebot").Size(), 0u);
  EXPECT_EQ(CrawlerResponses(t->grid, &t->statuses, "Googlebot").total, 0);
  const TResponseReport none = CrawlerResponses(t->grid, nullptr, "Sogou");
  EXPECT_EQ(none.visits[kNoStatus], 1);
  const TPageReport pages = CrawlerPages(t->grid, nullptr, "Sogou");
  EXPECT_EQ(ResponsesOf(pages), none);
  t.reset();  // the report keeps the bytes it shows
  ASSERT_EQ(pages.Size(), 1u);
  EXPECT_EQ(pages.keys[0], "/s");
  EXPECT_EQ(pages.lastTimes[0], "t");
  EXPECT_EQ(pages.lastStatuses[0], kNoStatus);
}

TEST(CrawlerReportTest, VisitsWithoutAPageShareTheEmptyKey) {
  // A line whose page field is missing leaves an empty cell, whose bytes may be no place at all.
  TTable t;
  t.Add("Googlebot", "t1", "", 200);
  t.Add("Googlebot", "t2", "/a", 200);
  t.Add("Googlebot", "t3", "", 404);
  const TPageReport pages = CrawlerPages(t.grid, &t.statuses, "Googlebot");
  ASSERT_EQ(pages.Size(), 2u);
  EXPECT_EQ(pages.keys[0], "");
  EXPECT_EQ(pages.visits[0], 2);
  EXPECT_EQ(pages.lastTimes[0], "t3");
  EXPECT_EQ(pages.lastStatuses[0], 404);
}

TEST(CrawlerReportTest, LargeTablesEqualAPlainCount) {
  // Enough rows for every thread and partition, with keys that repeat in many visit counts.
  FillCrawlerNames();
  std::mt19937 random(7);
  TTable t;
  const int kRows = 300000;
  std::vector<std::string> times;
  struct TWant {
    std::int64_t visits = 0;
    std::int64_t first = 0;
    std::string lastTime;
    TStatus lastStatus = 0;
  };
  std::map<std::string, TWant> want;
  std::map<TStatus, std::int64_t> wantStatus;
  for (int row = 0; row < kRows; ++row) {
    const bool google = random() % 3 != 0;
    // Two keys of thousands of visits, which are ordered apart from the rest. (Appended, not
    // joined with +, which GCC 12 at -O3 warns about wrongly.)
    std::string key = row % 53 == 0 ? "/hot" : row % 97 == 0 ? "/warm" : "/p";
    if (key == "/p") key += std::to_string(random() % (1 + random() % 40000));
    std::string time = "t";
    time += std::to_string(row);
    const auto status = static_cast<TStatus>(random() % 5 == 0 ? 0 : 100 + random() % 500);
    t.grid.SetRowCount(row + 1);
    t.grid.Cells(vcCrawler, row) = google ? CrawlerNames[1] : CrawlerNames[5];
    t.grid.Cells(vcTime, row) = TText::Copy(time);
    t.grid.Cells(vcPage, row) = TText::Copy(key + (row % 2 ? " HTTP/1.1" : ""));
    t.statuses.GrowTo(row + 1, true);
    t.statuses.Set(row, status);
    if (!google) continue;
    TWant& w = want[key];
    if (w.visits++ == 0) w.first = row;
    w.lastTime = time;
    w.lastStatus = status;
    ++wantStatus[status];
  }
  const TPageReport pages = CrawlerPages(t.grid, &t.statuses, CrawlerNames[1].View());
  ASSERT_EQ(pages.Size(), want.size());
  std::int64_t previousVisits = INT64_MAX;
  std::int64_t previousFirst = -1;
  for (std::size_t k = 0; k < pages.Size(); ++k) {
    const TWant& w = want.at(std::string(pages.keys[k]));
    ASSERT_EQ(pages.visits[k], w.visits);
    ASSERT_EQ(pages.lastTimes[k], w.lastTime);
    ASSERT_EQ(pages.lastStatuses[k], w.lastStatus);
    ASSERT_TRUE(w.visits < previousVisits ||
                (w.visits == previousVisits && w.first > previousFirst))
        << pages.keys[k];
    previousVisits = w.visits;
    previousFirst = w.first;
  }
  const TResponseReport responses = CrawlerResponses(t.grid, &t.statuses, CrawlerNames[1].View());
  for (const auto& [status, count] : wantStatus) EXPECT_EQ(responses.visits[status], count);
  std::int64_t visits = 0;
  for (const auto& [key, w] : want) visits += w.visits;
  EXPECT_EQ(responses.total, visits);
  EXPECT_EQ(ResponsesOf(pages), responses);
  // Every visit names its key and status.
  ASSERT_EQ(pages.visitStatuses.size(), static_cast<std::size_t>(visits));
  std::vector<std::int64_t> perKey(pages.Size());
  for (std::size_t v = 0; v < pages.visitStatuses.size(); ++v) ++perKey[pages.KeyOfVisit(v)];
  EXPECT_EQ(perKey, std::vector(pages.visits.begin(), pages.visits.end()));
}

}  // namespace
}  // namespace vemblow
