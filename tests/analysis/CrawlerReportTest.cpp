#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ImportConfigs.h"
#include "Sources.h"
#include "analysis/LogAnalysis.h"
#include "analysis/crawlers/Fields.h"
#include "analysis/report/CrawlerReport.h"

namespace vemblow {
namespace {

using namespace std::string_literals;

// The opening quote of a request is followed by its method, so the closing one is normally the
// first with a space behind it. The status then needs exactly three digits from 100 to 599, ended
// by a space, a tab or the end of the line: 2000, 200x and 099 give kNoStatus.
TEST(StatusTest, TakesTheThreeDigitsAfterTheFirstQuoteAndSpace) {
  const TCodePage single;
  const TCodePage gbk = TCodePage::Gbk();
  struct Case {
    const char* name;
    std::string line;
    const TCodePage& page;
    TStatus want;
  };
  // Holds no quote, so the request's own quotes are the first in the line; the cases about user
  // names write out their whole line.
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

// Only a space ends the key. A tab and a query stay in it, so "/a?b=c d e" gives "/a?b=c", and a
// page that starts with a space has the empty key.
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

// The request's places as FindText would find each byte, in a whole line.
TEST(PageKeyTest, TheRequestLiesBehindTheFirstQuoteAndSpace) {
  const TCodePage single;
  const TCodePage gbk = TCodePage::Gbk();
  struct Case {
    const char* name;
    std::string line;
    const TCodePage& page;
    const char* method;  // null where the line holds no request
    const char* target;
  };
  const Case cases[] = {
      {"a request", "a [t] \"HEAD /x HTTP/1.1\" 200", single, "HEAD", "/x"},
      {"up to a quote", "\"HEAD /x\"y z\"", single, "HEAD", "/x"},
      {"up to the line's end", "\"HEAD /x", single, "HEAD", "/x"},
      {"an empty method", "\" /x HTTP/1.1\"", single, "", "/x"},
      {"no space", "\"HEAD/x", single, nullptr, nullptr},
      {"no quote", "HEAD /x HTTP/1.1", single, nullptr, nullptr},
      {"a zero byte ends the line", "\"HEAD /x\0y HTTP/1.1\""s, single, "HEAD", "/x"},
      {"a zero byte in front of the space", "\"HEAD\0 /x"s, single, nullptr, nullptr},
      {"a quote on a trail byte", "\xB0\" \"HEAD /x", gbk, "HEAD", "/x"},
      {"a space on a trail byte", "\"HEAD /\xB0 x \xB0\xB0 y", gbk, "HEAD", "/\xB0 x"},
      {"two lead bytes make a character", "\"\xB0\xB0 /x", gbk, "\xB0\xB0", "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRequestPlaces at = FindRequest(
        c.line.size(), [&](std::size_t i) { return c.line[i]; }, c.page);
    ASSERT_EQ(at.found, c.method != nullptr);
    if (!at.found) continue;
    EXPECT_EQ(c.line.substr(at.quote + 1, at.space - at.quote - 1), c.method);
    EXPECT_EQ(c.line.substr(at.space + 1, at.end - at.space - 1), c.target);
  }
}

// VisitPage against the rule applied to the whole line, on lines made of the pieces that
// matter: the key is the target found in the line up to its first `" ` where the line has no
// "GET and its address and page cells are not empty, else the page cell up to its first space.
TEST(PageKeyTest, FromTheCellsAsFromTheLineTheyWereCutFrom) {
  std::mt19937 random(11);
  const auto pick = [&](const auto& items) { return items[random() % std::size(items)]; };
  // Addresses with a quote put the request's start into the address cell.
  const std::string addresses[] = {"66.249.66.1", "a",      "2001:db8::1", "",
                                   "ab\xB0",      "\"H /x", "a\"b c",      "\"\xB0 "};
  const std::string separators[] = {" - - ", " - - ", " - - ", " - frank ", ""};
  const std::string times[] = {"[01/Mar/2023:00:00:00 +0800] ", "", "[t]"};
  const std::string methods[] = {"GET", "HEAD", "POST", "get", "", "\xB0", "GET\xB0"};
  const std::string rests[] = {" 200 5 \"-\" \"Googlebot\"", " 404", "", "\" x\" 200"};
  const char targetBytes[] = {'/', 'x', '"', ' ', '\xB0', '\0'};
  for (const TCodePage& page : {TCodePage(), TCodePage::Gbk()}) {
    for (int n = 0; n < 100000; ++n) {
      std::string line = pick(addresses) + pick(separators) + pick(times) + "\"" + pick(methods);
      if (random() % 4 != 0) line += ' ';
      for (std::size_t i = random() % 7; i > 0; --i) line += pick(targetBytes);
      if (random() % 2 != 0) line += " HTTP/1.1";
      if (random() % 4 != 0) line += '"';
      line += pick(rests);
      SCOPED_TRACE(line);
      std::array<std::string_view, 3> fields;
      TLogAnalysis::CutFields(line, fields, page);
      const std::string_view address = fields[1];
      const std::string_view cell = fields[2];
      // The rule, from the line: the target in its front up to the first `" `. A page cut
      // behind "GET that begins as a cut from the fifth byte does (behind an address of fewer
      // than four bytes, here) leaves the cells of a line without "GET, and reads as one.
      std::string_view wantKey = PageKey(cell);
      std::optional<std::string_view> wantMethod;
      const std::size_t overlap = std::min(cell.size(), address.size());
      const bool likeUnmarked =
          line.size() >= 4 && cell.substr(0, overlap) == std::string_view(line).substr(4, overlap);
      std::string front;
      if (!address.empty() && !cell.empty()) {
        if (FindText("\"GET", line, page) == 0)
          front = line.substr(0, static_cast<std::size_t>(FindText("\" ", line, page) - 1));
        else if (likeUnmarked)
          front = line.substr(0, 4) + std::string(cell);
        else
          wantMethod = "GET";
      }
      if (!front.empty()) {
        const TRequestPlaces at = FindRequest(
            front.size(), [&](std::size_t i) { return front[i]; }, page);
        if (at.found) {
          wantKey = std::string_view(front).substr(at.space + 1, at.end - at.space - 1);
          wantMethod = std::string_view(front).substr(at.quote + 1, at.space - at.quote - 1);
        }
      }
      // The key and method from the cells.
      const TVisitPage visit = VisitPage(address, cell, page);
      ASSERT_EQ(visit.isTarget ? visit.target : PageKey(cell), wantKey);
      ASSERT_EQ(visit.knowsMethod, wantMethod.has_value());
      if (wantMethod) {
        ASSERT_EQ(visit.method, *wantMethod);
      }
    }
  }
}

/// A visit table built row by row, with its statuses.
struct TTable {
  TStringGrid grid{4, 1, 0, 0};
  TVisitStatuses statuses;
  std::int64_t rows = 0;
  // Grid and statuses are matched by row number, so both grow by one here and `rows` moves on
  // last. The texts are copied because the parameters end with the call while the table goes on.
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
  EXPECT_EQ(pages.LastTime(0), "t8");
  EXPECT_EQ(pages.LastTime(1), "t6");
  EXPECT_EQ(std::vector(pages.lastStatuses.begin(), pages.lastStatuses.end()),
            (std::vector<TStatus>{200, 301, kNoStatus, 200}));
  EXPECT_EQ(PagesWithStatus(pages, TStatusRange::Code(200)).keys,
            (std::vector<std::uint32_t>{0, 1, 3}));
  EXPECT_EQ(PagesWithStatus(pages, TStatusRange::Code(404)).keys, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(PagesWithStatus(pages, TStatusRange::Code(500)).Size(), 0u);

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
    // The empty string has no last byte to change, so it goes in twice and collects 8 visits where
    // the other keys get 4.
    if (!other.empty()) other.back() = '!';
    for (const std::string& k : {key, other})
      for (const char* rest : {"", " ", " HTTP/1.1", "  x y"}) {
        t.Add("Googlebot", "t", k + rest, 200);
        ++want[k];
      }
  }
  const TPageReport pages = CrawlerPages(t.grid, &t.statuses, "Googlebot");
  std::map<std::string, std::int64_t> got;
  // Adds instead of assigning, so a key split over two entries would still reach the right sum;
  // comparing the sizes below catches that.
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
  EXPECT_EQ(pages.LastTime(0), "t");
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
  EXPECT_EQ(pages.LastTime(0), "t3");
  EXPECT_EQ(pages.lastStatuses[0], 404);
}

/// The visit table that importing `log` by `config` leaves.
void ImportWith(const std::string& log, const support::TImportConfig& config, TStringGrid& visits) {
  TLogAnalysis analysis;
  support::LoadLogAs(analysis, log, config, visits);
}

/// The methods of `methods` by name, in TMethod's order: "other" for any other, "-" for none
/// known.
std::string MethodsText(TMethods methods) {
  std::string text;
  for (std::size_t m = 0; m < mtCount; ++m) {
    if ((methods >> m & 1u) == 0) continue;
    if (!text.empty()) text += ' ';
    text += m < mtOther ? std::string(kMethodNames[m]) : m == mtOther ? "other" : "-";
  }
  return text;
}

/// A page as a case expects it.
struct TWantPage {
  std::string key;
  std::string methods;
  std::int64_t visits;
  friend bool operator==(const TWantPage&, const TWantPage&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TWantPage& page) {
    return out << '{' << page.key << " | " << page.methods << " | " << page.visits << '}';
  }
};

std::vector<TWantPage> PagesOf(const TPageReport& pages) {
  std::vector<TWantPage> got;
  for (std::size_t k = 0; k < pages.Size(); ++k)
    got.push_back({std::string(pages.keys[k]), MethodsText(pages.methods[k]), pages.visits[k]});
  return got;
}

/// Sets the code page for a test's while, and the single-byte one back after it.
struct TCodePageFor {
  explicit TCodePageFor(const TCodePage& page) { SetAnsiCodePage(page); }
  ~TCodePageFor() { SetAnsiCodePage(TCodePage()); }
  TCodePageFor(const TCodePageFor&) = delete;
  TCodePageFor& operator=(const TCodePageFor&) = delete;
};

// A visit's key from the cells its line gave, through every configuration of the import: the
// page up to its first space behind "GET, the request's target otherwise, where the cells hold
// it. In front of the first `" ` a line without "GET keeps its bytes from the fifth on in the
// page cell and its first ones in the address cell; what lies behind it no cell holds.
TEST(PageKeyTest, GetKeysByThePageAnyOtherMethodByTheTargetWhereTheCellsHoldIt) {
  const std::string front = "66.249.66.1 - - [01/Mar/2023:00:00:00 +0800] ";
  const std::string back = " 200 5 \"-\" \"Googlebot/2.1\"";
  const auto line = [&](const std::string& request) { return front + request + back; };
  const TCodePage single;
  const TCodePage gbk = TCodePage::Gbk();
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const TCodePage& page;
    std::vector<TWantPage> want;
  };
  const Case cases[] = {
      {"GET", {line("\"GET /a.html HTTP/1.1\"")}, single, {{"/a.html", "GET", 1}}},
      {"HEAD", {line("\"HEAD /a.html HTTP/1.1\"")}, single, {{"/a.html", "HEAD", 1}}},
      {"POST", {line("\"POST /form?id=1&x=2 HTTP/1.1\"")}, single, {{"/form?id=1&x=2", "POST", 1}}},
      {"one page by three methods",
       {line("\"HEAD /a HTTP/1.1\""), line("\"GET /a HTTP/1.0\""), line("\"POST /a HTTP/1.1\""),
        line("\"GET /b HTTP/1.1\"")},
       single,
       {{"/a", "GET HEAD POST", 3}, {"/b", "GET", 1}}},
      {"methods of no name, case counting",
       {line("\"PROPFIND /dav HTTP/1.1\""), line("\"get /dav HTTP/1.1\"")},
       single,
       {{"/dav", "other", 2}}},
      // The rule takes the word behind the first space, whatever stands in front of it.
      {"no method", {line("\"/a.html HTTP/1.1\"")}, single, {{"HTTP/1.1", "other", 1}}},
      // The first space behind the first quote lies behind the first `" `, so behind the cells.
      {"no space in the request", {line("\"HEAD/a.html\"")}, single, {{"49.66.1", "-", 1}}},
      {"no request", {line("\"-\"")}, single, {{"49.66.1", "-", 1}}},
      {"a quote ends the target, but not the page behind \"GET",
       {line("\"HEAD /a\"b HTTP/1.1\""), line("\"GET /a\"b HTTP/1.1\"")},
       single,
       {{"/a", "HEAD", 1}, {"/a\"b", "GET", 1}}},
      // Behind a zero byte no marker counts: the "GET there leaves the line one without.
      {"a zero byte ends the line",
       {line("\"HEAD /a HTTP/1.1\"") + "\0 \"GET /b HTTP/1.1\" 200"s},
       single,
       {{"/a", "HEAD", 1}}},
      // With the zero byte in front of the first `" `, the page cell is empty: so is the key.
      {"a zero byte in the target",
       {"Googlebot - - [01/Mar/2023:00:00:00 +0800] \"HEAD /a\0b HTTP/1.1\" 200 5"s},
       single,
       {{"", "-", 1}}},
      // 0xB0 leads in GBK: the quote behind it is a character's second byte, so neither the
      // first quote nor the first `" `.
      {"a GBK lead byte before the quote",
       {line("\xB0\" \"HEAD /a HTTP/1.1\"")},
       gbk,
       {{"/a", "HEAD", 1}}},
      {"the same bytes in a single-byte code page",
       {line("\xB0\" \"HEAD /a HTTP/1.1\"")},
       single,
       {{"49.66.1", "-", 1}}},
      {"a GBK lead byte before a space",
       {line("\"HEAD /\xB0 x HTTP/1.1\"")},
       gbk,
       {{"/\xB0 x", "HEAD", 1}}},
      {"the same bytes in a single-byte code page, again",
       {line("\"HEAD /\xB0 x HTTP/1.1\"")},
       single,
       {{"/\xB0", "HEAD", 1}}},
      {"an address shorter than four bytes",
       {"a - - [t] \"HEAD /x HTTP/1.1\" 200 5 \"Googlebot\""},
       single,
       {{"/x", "HEAD", 1}}},
      // Without " - - " the address cell is empty: a page cut behind "GET and one from the
      // fifth byte look alike.
      {"a user name",
       {"66.249.66.1 - frank [t] \"HEAD /x HTTP/1.1\" 200 5 \"Googlebot\"",
        "66.249.66.1 - frank [t] \"GET /x HTTP/1.1\" 200 5 \"Googlebot\""},
       single,
       {{"49.66.1", "-", 1}, {"/x", "-", 1}}},
      {"no quote", {"66.249.66.1 - - [t] HEAD /x HTTP/1.1 200 Googlebot"}, single, {{"", "-", 1}}},
  };
  FillCrawlerNames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TCodePageFor codePage(c.page);
    std::string log;
    for (const std::string& l : c.lines) log += l + '\n';
    for (const support::TImportConfig& config : support::kImportConfigs) {
      SCOPED_TRACE(config.name);
      TStringGrid visits(4, 1, 0, 0);
      ImportWith(log, config, visits);
      TLogAnalysis analysis;
      ASSERT_EQ(visits.RowCount(), static_cast<std::int64_t>(c.lines.size()));
      const TPageReport pages =
          CrawlerPages(visits, analysis.VisitStatuses(visits), CrawlerNames[1].View());
      EXPECT_EQ(PagesOf(pages), c.want);
    }
  }
}

// The listing's page cell stays as the import cuts it: the key comes from it, never into it.
TEST(PageKeyTest, TheTableKeepsItsCells) {
  FillCrawlerNames();
  const std::string log =
      "66.249.66.1 - - [t] \"HEAD /a HTTP/1.1\" 200 5 \"Googlebot\"\n"
      "66.249.66.1 - - [t] \"GET /a HTTP/1.1\" 200 5 \"Googlebot\"\n";
  TStringGrid visits(4, 1, 0, 0);
  ImportWith(log, support::kImportConfigs[0], visits);
  const TPageReport pages = CrawlerPages(visits, nullptr, CrawlerNames[1].View());
  ASSERT_EQ(pages.Size(), 1u);
  EXPECT_EQ(pages.keys[0], "/a");
  EXPECT_EQ(visits.CellView(vcPage, 0), "49.66.1 - - [t] \"HEAD /a HTTP/1.1");
  EXPECT_EQ(visits.CellView(vcPage, 1), "/a HTTP/1.1");
}

// Pages as the visits that got a code, a class or no status make them, the crawler's other
// visits (and other crawlers') left out, through every configuration of the import.
TEST(CrawlerReportTest, PagesPerStatusRankByTheVisitsThatGotItWithTheLastTimeItWasGiven) {
  FillCrawlerNames();
  const auto line = [](int second, const char* request, const char* status,
                       const char* agent = "Googlebot") {
    std::string text = "66.249.66.1 - - [01/Mar/2023:00:00:";
    text += second < 10 ? "0" : "";
    text += std::to_string(second) + " +0800] \"" + request + "\" " + status + " 5 \"-\" \"" +
            agent + "\"\n";
    return text;
  };
  const std::string log = line(1, "GET /a HTTP/1.1", "200") + line(2, "GET /b HTTP/1.1", "404") +
                          line(3, "HEAD /b HTTP/1.1", "404") + line(4, "GET /c HTTP/1.1", "503") +
                          line(5, "GET /a HTTP/1.1", "404") + line(6, "GET /c HTTP/1.1", "500") +
                          line(7, "GET /d HTTP/1.1", "500") + line(8, "GET /d HTTP/1.1", "500") +
                          line(9, "GET /b HTTP/1.1", "200") + line(10, "GET /e HTTP/1.1", "-") +
                          line(11, "GET /b HTTP/1.1", "404", "Sogou web spider") +
                          line(12, "GET /a HTTP/1.1", "404") + line(13, "POST /d HTTP/1.1", "502");
  struct Case {
    const char* name;
    TStatusRange statuses;
    std::vector<std::string> want;  // "key visits last-second last-status"
  };
  const Case cases[] = {
      // Equal counts: the page that got it first leads, though /a was visited first.
      {"a code", TStatusRange::Code(404), {"/b 2 03 404", "/a 2 12 404"}},
      {"a class", TStatusRange::Class(500), {"/d 3 13 502", "/c 2 06 500"}},
      {"another class", TStatusRange::Class(200), {"/a 1 01 200", "/b 1 09 200"}},
      {"no status", TStatusRange::Code(kNoStatus), {"/e 1 10 -"}},
      {"a code no visit got", TStatusRange::Code(301), {}},
      {"a class no visit got", TStatusRange::Class(100), {}},
  };
  for (const support::TImportConfig& config : support::kImportConfigs) {
    SCOPED_TRACE(config.name);
    TStringGrid visits(4, 1, 0, 0);
    ImportWith(log, config, visits);
    TLogAnalysis analysis;
    const TPageReport pages =
        CrawlerPages(visits, analysis.VisitStatuses(visits), CrawlerNames[1].View());
    ASSERT_EQ(pages.Size(), 5u);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const TStatusPages chosen = PagesWithStatus(pages, c.statuses);
      EXPECT_EQ(chosen.statuses, c.statuses);
      std::vector<std::string> got;
      for (std::size_t i = 0; i < chosen.Size(); ++i) {
        const std::string_view time = pages.VisitTime(chosen.lastVisits[i]);
        got.push_back(std::string(pages.keys[chosen.keys[i]]) + ' ' +
                      std::to_string(chosen.visits[i]) + ' ' + std::string(time.substr(18, 2)) +
                      ' ' + std::string(StatusText(chosen.lastStatuses[i])));
      }
      EXPECT_EQ(got, c.want);
    }
    // Every code's pages hold its visits.
    const TResponseReport responses = ResponsesOf(pages);
    for (TStatus s = kNoStatus; s <= kStatusHigh; ++s) {
      if (s == 1) s = kStatusLow;
      std::int64_t visitsWithIt = 0;
      for (const std::int64_t v : PagesWithStatus(pages, TStatusRange::Code(s)).visits)
        visitsWithIt += v;
      ASSERT_EQ(visitsWithIt, responses.visits[s]) << s;
    }
  }
}

TEST(CrawlerReportTest, TimeCellsTooLongToPackAreKeptAsWell) {
  TTable t;
  const std::string longTime(70000, 't');
  t.Add("Googlebot", longTime, "/a", 404);
  t.Add("Googlebot", "t2", "/b", 200);
  t.Add("Googlebot", longTime + "2", "/b", 404);
  const TPageReport pages = CrawlerPages(t.grid, &t.statuses, "Googlebot");
  ASSERT_EQ(pages.Size(), 2u);
  EXPECT_EQ(pages.VisitTime(0), longTime);
  EXPECT_EQ(pages.VisitTime(1), "t2");
  EXPECT_EQ(pages.LastTime(0), longTime + "2");  // /b
  const TStatusPages chosen = PagesWithStatus(pages, TStatusRange::Code(404));
  ASSERT_EQ(chosen.Size(), 2u);
  EXPECT_EQ(pages.VisitTime(chosen.lastVisits[0]), longTime);
  EXPECT_EQ(pages.VisitTime(chosen.lastVisits[1]), longTime + "2");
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
    ASSERT_EQ(pages.LastTime(k), w.lastTime);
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
  // Every visit names its key, status and time.
  ASSERT_EQ(pages.visitStatuses.size(), static_cast<std::size_t>(visits));
  std::vector<std::int64_t> perKey(pages.Size());
  for (std::size_t v = 0; v < pages.visitStatuses.size(); ++v) ++perKey[pages.KeyOfVisit(v)];
  EXPECT_EQ(perKey, std::vector(pages.visits.begin(), pages.visits.end()));
  std::size_t visit = 0;
  for (int row = 0; row < kRows; ++row)
    if (t.grid.CellView(vcCrawler, row) == CrawlerNames[1].View()) {
      ASSERT_EQ(pages.VisitTime(visit++), t.grid.CellView(vcTime, row)) << row;
    }
}

}  // namespace
}  // namespace vemblow
