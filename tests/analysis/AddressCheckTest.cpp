#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "analysis/crawlers/AddressCheck.h"

namespace vemblow {
namespace {

TEST(AddressCheckTest, EachCrawlerHasItsMakersDomains) {
  struct Case {
    std::string_view token;
    std::vector<std::string_view> domains;
  };
  const Case cases[] = {
      {"Baiduspider", {"baidu.com", "baidu.jp"}},
      {"Googlebot", {"googlebot.com", "google.com", "googleusercontent.com"}},
      {"msnbot", {"search.msn.com"}},
      {"Yahoo! Slurp", {"crawl.yahoo.net"}},
      {"YoudaoBot", {}},
      {"Sogou", {"sogou.com"}},
      {"googlebot", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    const auto got = CrawlerDomains(c.token);
    EXPECT_EQ(std::vector<std::string_view>(got.begin(), got.end()), c.domains);
  }
}

TEST(AddressCheckTest, NameInDomain) {
  struct Case {
    std::string_view host;
    std::string_view domain;
    bool in;
  };
  const Case cases[] = {
      {"crawl-66-249-66-1.googlebot.com", "googlebot.com", true},
      {"googlebot.com", "googlebot.com", true},
      {"CRAWL-1.GoogleBot.COM", "googlebot.com", true},
      {"crawl-1.googlebot.com.", "googlebot.com", true},
      {"googlebot.com.", "googlebot.com.", true},
      {"a.b.search.msn.com", "search.msn.com", true},
      {"googlebot.com.example.net", "googlebot.com", false},
      {"evilgooglebot.com", "googlebot.com", false},
      {"msn.com", "search.msn.com", false},
      {"xsearch.msn.com", "search.msn.com", false},
      {"crawl-1.googlebot.co", "googlebot.com", false},
      {"crawl-1.googlebot.com..", "googlebot.com", false},
      {".googlebot.com", "googlebot.com", true},
      {"", "googlebot.com", false},
      {".", "googlebot.com", false},
      {"crawl.googlebot.com", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " in " + std::string(c.domain));
    EXPECT_EQ(NameInDomain(c.host, c.domain), c.in);
  }
}

TEST(AddressCheckTest, VerdictOfTheLookups) {
  TIpAddress address;
  ASSERT_TRUE(ParseIpAddress("66.249.66.1", address));
  TIpAddress other;
  ASSERT_TRUE(ParseIpAddress("66.249.66.2", other));
  TIpAddress v6;
  ASSERT_TRUE(ParseIpAddress("2001:4860:4801::1", v6));
  using S = TLookupStatus;
  using R = TImpostorReason;
  const auto google = CrawlerDomains("Googlebot");
  struct Case {
    const char* name;
    std::span<const std::string_view> domains;
    TAddressLookups lookups;
    bool needsForward;
    TVerdict want;
    TImpostorReason reason = R::kNone;
  };
  const Case cases[] = {
      {"name in the domain, address back",
       google,
       {{S::kAnswered, "crawl-66-249-66-1.googlebot.com"}, {S::kAnswered, {other, address}}},
       true,
       TVerdict::kVerified},
      {"name in google.com",
       google,
       {{S::kAnswered, "rate-limited-proxy-66-249-66-1.google.com."}, {S::kAnswered, {address}}},
       true,
       TVerdict::kVerified},
      {"forward gives another address",
       google,
       {{S::kAnswered, "crawl.googlebot.com"}, {S::kAnswered, {other, v6}}},
       true,
       TVerdict::kImpostor,
       R::kOtherAddresses},
      {"the name has no address",
       google,
       {{S::kAnswered, "crawl.googlebot.com"}, {S::kNoName, {}}},
       true,
       TVerdict::kImpostor,
       R::kNameUnresolved},
      {"an answer without addresses",
       google,
       {{S::kAnswered, "crawl.googlebot.com"}, {S::kAnswered, {}}},
       true,
       TVerdict::kImpostor,
       R::kNameUnresolved},
      {"name outside the domains",
       google,
       {{S::kAnswered, "googlebot.com.example.net"}, {S::kAnswered, {address}}},
       false,
       TVerdict::kImpostor,
       R::kOutsideDomains},
      {"a name that only ends as a domain does",
       google,
       {{S::kAnswered, "evilgooglebot.com"}, {}},
       false,
       TVerdict::kImpostor,
       R::kOutsideDomains},
      {"no name", google, {{S::kNoName, {}}, {}}, false, TVerdict::kImpostor, R::kNoName},
      {"no answer to the reverse lookup",
       google,
       {{S::kNoAnswer, {}}, {}},
       false,
       TVerdict::kNoAnswer},
      {"no answer to the forward lookup",
       google,
       {{S::kAnswered, "crawl.googlebot.com"}, {S::kNoAnswer, {}}},
       true,
       TVerdict::kNoAnswer},
      {"the reverse lookup failed", google, {{S::kFailed, {}}, {}}, false, TVerdict::kNoAnswer},
      {"the forward lookup failed",
       google,
       {{S::kAnswered, "crawl.googlebot.com"}, {S::kFailed, {}}},
       true,
       TVerdict::kNoAnswer},
      {"no published domain",
       CrawlerDomains("YoudaoBot"),
       {{S::kAnswered, "crawl.youdao.com"}, {S::kAnswered, {address}}},
       false,
       TVerdict::kUnchecked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NeedsForward(c.domains, c.lookups.reverse), c.needsForward);
    EXPECT_EQ(Judge(c.domains, address, c.lookups), (TJudgement{c.want, c.reason}));
  }
  EXPECT_EQ(Judge(google, v6, {{S::kAnswered, "crawl.googlebot.com"}, {S::kAnswered, {v6}}}),
            TJudgement{TVerdict::kVerified});
}

TEST(AddressCheckTest, VerdictNames) {
  EXPECT_EQ(VerdictName(TVerdict::kVerified), "verified");
  EXPECT_EQ(VerdictName(TVerdict::kImpostor), "impostor");
  EXPECT_EQ(VerdictName(TVerdict::kNoAnswer), "no-answer");
  EXPECT_EQ(VerdictName(TVerdict::kUnchecked), "unchecked");
}

TEST(AddressCheckTest, DistinctAddressesInOrderOfFirstVisit) {
  FillCrawlerNames();
  struct Row {
    const char* crawler;
    const char* address;
  };
  const Row rows[] = {{"Googlebot", "66.249.66.2 "},
                      {"Sogou", "1.1.1.1 "},
                      {"Googlebot", "66.249.66.1 "},
                      {"Googlebot", "66.249.66.2 "},
                      {"Googlebot", ""},
                      {"Googlebot", "66.249.66.1"},
                      {"Googlebot", "2001:db8::1 "},
                      {"Googlebot", "66.249.66.2 "},
                      {"Googlebot", " "},
                      {"Googlebot", "66.249.66.1  "}};
  TStringGrid visits(4, std::size(rows), 0, 0);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    visits.SetCell(vcCrawler, static_cast<std::int64_t>(i), TText::Static(rows[i].crawler));
    visits.SetCell(vcAddress, static_cast<std::int64_t>(i), TText::Static(rows[i].address));
  }
  struct Want {
    std::string_view address;
    std::int64_t visits;
  };
  // One trailing space goes; a cell without one is the same address; an empty cell is one too.
  const Want want[] = {
      {"66.249.66.2", 3}, {"66.249.66.1", 2}, {"", 2}, {"2001:db8::1", 1}, {"66.249.66.1 ", 1}};
  const auto got = CrawlerAddresses(CrawlerNames[1], visits);
  ASSERT_EQ(got.size(), std::size(want));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].address.View(), want[i].address);
    EXPECT_EQ(got[i].visits, want[i].visits);
  }
  EXPECT_TRUE(CrawlerAddresses(CrawlerNames[0], visits).empty());
  // The addresses are the list's own: they outlive the table's cells.
  visits.SetRowCount(1);
  EXPECT_EQ(got[0].address.View(), "66.249.66.2");
}

}  // namespace
}  // namespace vemblow
