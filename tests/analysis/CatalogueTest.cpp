#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/LogAnalysis.h"
#include "analysis/crawlers/AddressCheck.h"
#include "analysis/crawlers/Catalogue.h"
#include "analysis/crawlers/UserAgent.h"
#include "platform/base/CodePage.h"

namespace vemblow {
namespace {

/// A match as one text: "crawler NAME", "bot NAME" or "person".
std::string Described(const TAgentMatch& match) {
  switch (match.kind) {
    case TAgentKind::kCatalogue:
      return "crawler " + std::string(CatalogueCrawlers()[match.catalogueIndex].name);
    case TAgentKind::kOtherBot:
      return "bot " + std::string(match.otherBotName);
    case TAgentKind::kPerson:
      break;
  }
  return "person";
}

std::string Who(std::string_view userAgent) {
  return Described(MatchUserAgent(userAgent));
}

/// A combined-layout line with `referer` and `userAgent` as its last two fields.
std::string Line(std::string_view request, std::string_view referer, std::string_view userAgent) {
  return "66.249.66.1 - - [10/Oct/2026:13:55:36 +0000] \"" + std::string(request) +
         "\" 200 2326 \"" + std::string(referer) + "\" \"" + std::string(userAgent) + "\"";
}

constexpr std::string_view kChrome =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36";

TEST(CatalogueTest, HoldsTheCrawlersOfToday) {
  const std::string_view names[] = {"Googlebot Smartphone",
                                    "Googlebot Desktop",
                                    "Googlebot-Image",
                                    "Googlebot-Video",
                                    "Googlebot-News",
                                    "Storebot-Google",
                                    "Google-InspectionTool",
                                    "GoogleOther",
                                    "AdsBot-Google",
                                    "AdsBot-Google-Mobile",
                                    "Mediapartners-Google",
                                    "bingbot",
                                    "msnbot",
                                    "BingPreview",
                                    "Applebot",
                                    "DuckDuckBot",
                                    "YandexBot",
                                    "Baiduspider",
                                    "Sogou web spider",
                                    "PetalBot",
                                    "Yeti",
                                    "SeznamBot",
                                    "Yahoo! Slurp",
                                    "YoudaoBot",
                                    "GPTBot",
                                    "OAI-SearchBot",
                                    "ChatGPT-User",
                                    "ClaudeBot",
                                    "Claude-SearchBot",
                                    "Claude-User",
                                    "PerplexityBot",
                                    "Perplexity-User",
                                    "Bytespider",
                                    "meta-externalagent",
                                    "meta-externalfetcher",
                                    "Amazonbot",
                                    "CCBot",
                                    "cohere-ai",
                                    "AhrefsBot",
                                    "SemrushBot",
                                    "MJ12bot",
                                    "DotBot",
                                    "DataForSeoBot",
                                    "facebookexternalhit",
                                    "Twitterbot",
                                    "LinkedInBot",
                                    "Slackbot",
                                    "Discordbot"};
  EXPECT_GE(CatalogueCrawlers().size(), 45u);
  for (std::string_view name : names) {
    SCOPED_TRACE(name);
    EXPECT_GE(CatalogueIndexOf(name), 0);
  }
}

TEST(CatalogueTest, EachNameIsOneRowsAndFindsIt) {
  const auto crawlers = CatalogueCrawlers();
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < crawlers.size(); ++i) {
    SCOPED_TRACE(crawlers[i].name);
    EXPECT_TRUE(names.insert(crawlers[i].name).second);
    EXPECT_EQ(CatalogueIndexOf(crawlers[i].name), static_cast<int>(i));
  }
  for (std::string_view unknown : {"Googlebot", "googlebot desktop", "Sogou", "", "GPTBot "}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(CatalogueIndexOf(unknown), -1);
  }
}

TEST(CatalogueTest, KindsPrintAsTheirNames) {
  struct Case {
    TCrawlerKind kind;
    std::string_view name;
  };
  const Case cases[] = {
      {TCrawlerKind::kSearch, "search"},
      {TCrawlerKind::kAiTraining, "ai-training"},
      {TCrawlerKind::kAiSearch, "ai-search"},
      {TCrawlerKind::kAiUser, "ai-user"},
      {TCrawlerKind::kSeo, "seo"},
      {TCrawlerKind::kSocial, "social"},
      {TCrawlerKind::kMonitor, "monitor"},
      {TCrawlerKind::kOther, "other"},
  };
  static_assert(std::size(cases) == kCrawlerKindCount);
  std::set<std::string_view> names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KindName(c.kind), c.name);
    names.insert(KindName(c.kind));
  }
  EXPECT_EQ(names.size(), kCrawlerKindCount);
}

TEST(CatalogueTest, EveryRowIsComplete) {
  for (const TCatalogueCrawler& row : CatalogueCrawlers()) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(row.tokens.empty());
    for (std::string_view token : row.tokens) EXPECT_GE(token.size(), 2u);
    EXPECT_FALSE(row.maker.empty());
    EXPECT_FALSE(row.robotsToken.empty());
    EXPECT_FALSE(row.exampleUserAgent.empty());
    for (std::string_view file : row.rangeFiles) {
      EXPECT_EQ(file.find('/'), std::string_view::npos) << file;
      EXPECT_TRUE(file.ends_with(".json")) << file;
    }
    for (std::string_view domain : row.domains) {
      EXPECT_EQ(domain.find_first_of("/ *"), std::string_view::npos) << domain;
      EXPECT_NE(domain.find('.'), std::string_view::npos) << domain;
    }
  }
}

// The address check's table gives the six crawlers of the old table their domains; the
// catalogue's rows for them must not tell another story.
TEST(CatalogueTest, TheOldCrawlersKeepTheAddressChecksDomains) {
  struct Case {
    std::string_view oldToken;
    std::vector<std::string_view> rows;
  };
  const Case cases[] = {
      {"Baiduspider", {"Baiduspider"}},
      {"Googlebot", {"Googlebot Smartphone", "Googlebot Desktop"}},
      {"msnbot", {"msnbot"}},
      {"Yahoo! Slurp", {"Yahoo! Slurp"}},
      {"YoudaoBot", {"YoudaoBot"}},
      {"Sogou", {"Sogou web spider"}},
  };
  static_assert(std::size(cases) == kCrawlerCount);
  for (const Case& c : cases) {
    const auto old = CrawlerDomains(c.oldToken);
    for (std::string_view name : c.rows) {
      SCOPED_TRACE(name);
      const int index = CatalogueIndexOf(name);
      ASSERT_GE(index, 0);
      const auto domains = CatalogueCrawlers()[static_cast<std::size_t>(index)].domains;
      EXPECT_EQ(std::vector<std::string_view>(domains.begin(), domains.end()),
                std::vector<std::string_view>(old.begin(), old.end()));
    }
  }
}

// Every row's example, as the maker publishes it, names that row, read bare and read out of a
// log line.
TEST(CatalogueTest, EachRowsExampleNamesThatRow) {
  for (const TCatalogueCrawler& row : CatalogueCrawlers()) {
    SCOPED_TRACE(row.name);
    const std::string expected = "crawler " + std::string(row.name);
    EXPECT_EQ(Who(row.exampleUserAgent), expected);
    const std::string line = Line("GET /robots.txt HTTP/1.1", "-", row.exampleUserAgent);
    EXPECT_EQ(UserAgentOf(line), row.exampleUserAgent);
    EXPECT_EQ(Who(UserAgentOf(line)), expected);
  }
}

TEST(UserAgentTest, TokensStandAsWholeWordsTheLongestFirst) {
  struct Case {
    std::string_view name;
    std::string_view userAgent;
    std::string_view who;
  };
  const Case cases[] = {
      {"Googlebot-Image beside Googlebot, either order",
       "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html) "
       "Googlebot-Image/1.0",
       "crawler Googlebot-Image"},
      {"Googlebot-Image first", "Googlebot-Image/1.0 (compatible; Googlebot/2.1)",
       "crawler Googlebot-Image"},
      {"AdsBot-Google-Mobile beside AdsBot-Google",
       "AdsBot-Google (+http://www.google.com/adsbot.html) (compatible; AdsBot-Google-Mobile; "
       "+http://www.google.com/mobile/adsbot.html)",
       "crawler AdsBot-Google-Mobile"},
      {"AdsBot-Google alone", "AdsBot-Google (+http://www.google.com/adsbot.html)",
       "crawler AdsBot-Google"},
      {"a longer word is not the token", "AdsBot-Google-Mobile-Apps",
       "bot AdsBot-Google-Mobile-Apps"},
      {"a token inside a word is not the token", "NotGooglebot/1.0", "bot NotGooglebot"},
      {"a token's prefix is not the token", "Mozilla/5.0 (compatible; Claude/1.0)", "person"},
      {"Claude-User is not ClaudeBot", "Mozilla/5.0 (compatible; Claude-User/1.0)",
       "crawler Claude-User"},
      {"equal lengths: the leftmost", "Mozilla/5.0 (compatible; DotBot/1.2) GPTBot/1.3",
       "crawler DotBot"},
      {"equal lengths, swapped", "Mozilla/5.0 (compatible; GPTBot/1.3) DotBot/1.2",
       "crawler GPTBot"},
      {"the longest beats the leftmost", "Mozilla/5.0 (compatible; CCBot/2.0) Googlebot-Video/1.0",
       "crawler Googlebot-Video"},
      {"IIS writes spaces as +",
       "Mozilla/5.0+(compatible;+Googlebot/2.1;+http://www.google.com/bot.html)",
       "crawler Googlebot Desktop"},
      {"IIS, a phrase token", "Mozilla/5.0+(compatible;+Yahoo!+Slurp;+http://help.yahoo.com)",
       "crawler Yahoo! Slurp"},
      {"lower case", "mozilla/5.0 (compatible; googlebot/2.1; +http://www.google.com/bot.html)",
       "crawler Googlebot Desktop"},
      {"upper case", "BINGBOT/2.0", "crawler bingbot"},
      {"after a comma", "Mozilla/5.0 (X11,PetalBot)", "crawler PetalBot"},
      {"a phrase token", "Sogou web spider/4.0(+http://www.sogou.com/docs/help/webmasters.htm#07)",
       "crawler Sogou web spider"},
      {"Sogou's browser is a person's",
       "Mozilla/5.0 (Linux; U; Android 9; zh-cn; MI 8 Build/PKQ1.180729.001) AppleWebKit/537.36 "
       "(KHTML, like Gecko) Version/4.0 Chrome/57.0.2987.132 Mobile Safari/537.36 "
       "SogouMobileBrowser/5.22.8",
       "person"},
      {"a catalogue token outranks a library", "LinkedInBot/1.0 (Apache-HttpClient/4.5)",
       "crawler LinkedInBot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Who(c.userAgent), c.who);
  }
}

TEST(UserAgentTest, GooglebotSplitsByMobile) {
  struct Case {
    std::string_view name;
    std::string_view userAgent;
    std::string_view who;
  };
  const Case cases[] = {
      {"smartphone",
       "Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like "
       "Gecko) Chrome/126.0.6478.126 Mobile Safari/537.36 (compatible; Googlebot/2.1; "
       "+http://www.google.com/bot.html)",
       "crawler Googlebot Smartphone"},
      {"Mobile after the token", "Mozilla/5.0 (compatible; Googlebot/2.1) Mobile",
       "crawler Googlebot Smartphone"},
      {"desktop",
       "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; Googlebot/2.1; "
       "+http://www.google.com/bot.html) Chrome/126.0.6478.126 Safari/537.36",
       "crawler Googlebot Desktop"},
      {"the bare token", "Googlebot/2.1 (+http://www.google.com/bot.html)",
       "crawler Googlebot Desktop"},
      {"mobile in another case", "Mozilla/5.0 (compatible; Googlebot/2.1; mobile)",
       "crawler Googlebot Desktop"},
      {"Mobile does not split another token",
       "Mozilla/5.0 (Linux; Android 6.0.1) Mobile Safari/537.36 (compatible; "
       "Google-InspectionTool/1.0;)",
       "crawler Google-InspectionTool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Who(c.userAgent), c.who);
  }
}

TEST(UserAgentTest, OtherBotsGoByTheirName) {
  struct Case {
    std::string_view userAgent;
    std::string_view who;
  };
  const Case cases[] = {
      {"curl/8.5.0", "bot curl"},
      {"python-requests/2.31.0", "bot python-requests"},
      {"Python-urllib/3.11", "bot Python-urllib"},
      {"Go-http-client/1.1", "bot Go-http-client"},
      {"Wget/1.21.4", "bot Wget"},
      {"okhttp/4.12.0", "bot okhttp"},
      {"Java/17.0.2", "bot Java"},
      {"libwww-perl/6.72", "bot libwww-perl"},
      {"axios/1.6.7", "bot axios"},
      {"node-fetch/1.0 (+https://github.com/bitinn/node-fetch)", "bot node-fetch"},
      {"Scrapy/2.11.0 (+https://scrapy.org)", "bot Scrapy"},
      {"Apache-HttpClient/4.5.14 (Java/17.0.8)", "bot Apache-HttpClient"},
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "HeadlessChrome/124.0.6367.60 Safari/537.36",
       "bot HeadlessChrome"},
      {"JavaScript/1.0", "person"},  // "Java/" needs its '/'
      {"Mozilla/5.0 (compatible; FooBot/1.0; +http://foo.example)", "bot FooBot"},
      {"Mozilla/5.0 (compatible; Qwantify/2.4w; +https://www.qwant.com/)", "bot Qwantify"},
      {"Mozilla/5.0 (compatible; MegaIndex.ru/2.0; +http://megaindex.com/crawler)",
       "bot MegaIndex.ru"},
      {"Mozilla/5.0 (X11; Linux x86_64) Chrome/124.0 Safari/537.36 (+https://example.com/about)",
       "bot Mozilla"},
      {"SomeCrawler/3.0 (+http://example.com/crawler)", "bot SomeCrawler"},
      {"ia_archiver (+http://www.alexa.com/site/help/webmasters; crawler@alexa.com)",
       "bot ia_archiver"},
      {"Sogou inst spider/4.0(+http://www.sogou.com/docs/help/webmasters.htm#07)", "bot Sogou"},
      {"(bot)", "bot bot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userAgent);
    EXPECT_EQ(Who(c.userAgent), c.who);
  }
}

TEST(UserAgentTest, BrowsersArePeople) {
  const std::string_view browsers[] = {
      kChrome,
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4_1) AppleWebKit/605.1.15 (KHTML, like Gecko) "
      "Version/17.4.1 Safari/605.1.15",
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:125.0) Gecko/20100101 Firefox/125.0",
      "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
      "Gecko) Version/17.4 Mobile/15E148 Safari/604.1",
      "Mozilla/5.0 (Linux; Android 14; SM-S918B) AppleWebKit/537.36 (KHTML, like Gecko) "
      "SamsungBrowser/24.0 Chrome/117.0.0.0 Mobile Safari/537.36",
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/124.0.0.0 Safari/537.36 Edg/124.0.2478.67",
      "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)",
      "-",
      "",
  };
  for (std::string_view browser : browsers) {
    SCOPED_TRACE(browser);
    EXPECT_EQ(Who(browser), "person");
  }
}

// The block scan against the rule read a byte at a time: every user agent of these tests and
// every row's example at every offset and length across the 16- and 64-byte blocks, and random
// text of delimiters, hints' letters and tokens' pieces.
TEST(UserAgentTest, TheBlockScanAgreesWithTheByteByByteRule) {
  std::vector<std::string> agents = {
      std::string(kChrome), "Mozilla/5.0 (compatible; FooBot/1.0; +http://foo.example)",
      "curl/8.5.0",         "Java/17",
      "Yahoo!+Slurp",       "x+httpx bo"};
  for (const TCatalogueCrawler& row : CatalogueCrawlers())
    agents.emplace_back(row.exampleUserAgent);
  std::mt19937 random(2026);
  const std::string_view pieces[] = {
      " ",       "(",           ";",      ",",         "+",      "/",
      ")",       "bot",         "BO",     "crawl",     "Cr",     "spider",
      "sp",      "+http",       "+H",     "Googlebot", "Mobile", "AdsBot-Google",
      "-Mobile", "Yahoo!",      " Slurp", "curl",      "Java/",  "x",
      "Mozilla", "compatible;", "1.0"};
  for (int i = 0; i < 800; ++i) {
    std::string text;
    const std::size_t count = random() % 40;
    for (std::size_t j = 0; j < count; ++j) text += pieces[random() % std::size(pieces)];
    agents.push_back(text);
  }
  const auto same = [](std::string_view ua) {
    const TAgentMatch fast = MatchUserAgent(ua);
    const TAgentMatch slow = MatchUserAgentByteByByte(ua);
    return fast.kind == slow.kind && fast.catalogueIndex == slow.catalogueIndex &&
           fast.otherBotName.data() == slow.otherBotName.data() &&
           fast.otherBotName.size() == slow.otherBotName.size();
  };
  for (const std::string& agent : agents) {
    for (std::size_t k = 0; k <= 66; ++k) {
      const std::string shifted = std::string(k, 'a') + " " + agent;
      ASSERT_TRUE(same(shifted)) << shifted;
      const std::string padded = agent + std::string(k, 'z');
      ASSERT_TRUE(same(padded)) << padded;
    }
    for (std::size_t size = 0; size <= agent.size(); ++size)
      ASSERT_TRUE(same(std::string_view(agent).substr(0, size))) << agent.substr(0, size);
  }
}

TEST(UserAgentTest, TheUserAgentIsTheThirdQuotedField) {
  struct Case {
    std::string_view name;
    std::string line;
    std::string_view userAgent;
  };
  const Case cases[] = {
      {"combined", Line("GET / HTTP/1.1", "-", "curl/8.5.0"), "curl/8.5.0"},
      {"common: no user agent",
       "66.249.66.1 - - [10/Oct/2026:13:55:36 +0000] \"GET /Googlebot HTTP/1.1\" 200 2326", ""},
      {"an escaped quote in the referer",
       Line("GET / HTTP/1.1", "http://e.example/?q=\\\"a\\\"", "curl/8.5.0"), "curl/8.5.0"},
      {"an escaped quote in the request", Line("GET /a\\\"b HTTP/1.1", "-", "curl/8.5.0"),
       "curl/8.5.0"},
      {"an escaped backslash ends the field", Line("GET / HTTP/1.1", "C:\\\\", "curl/8.5.0"),
       "curl/8.5.0"},
      {"an escaped quote in the user agent", Line("GET / HTTP/1.1", "-", "a \\\"b\\\" c"),
       "a \\\"b\\\" c"},
      {"fields after the user agent", Line("GET / HTTP/1.1", "-", "curl/8.5.0") + " \"-\" \"x\"",
       "curl/8.5.0"},
      {"an empty user agent", Line("GET / HTTP/1.1", "-", ""), ""},
      {"cut before the user agent's end",
       "1.2.3.4 - - [10/Oct/2026:13:55:36 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1",
       ""},
      {"a zero byte ends the line",
       Line("GET / HTTP/1.1", "-", std::string_view("Google\0bot", 10)), ""},
      {"a zero byte before the user agent",
       std::string("1.2.3.4 - - [x] \"GET / HTTP/1.1\" 200 5 \"-\"") + '\0' + " \"Googlebot/2.1\"",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UserAgentOf(c.line, TCodePage()), c.userAgent);
  }
}

// In Shift-JIS, 0x95 0x5C is one character (表) whose second byte is a backslash: it escapes
// nothing, so the quote after it ends the referer. In a single-byte code page it escapes the
// quote, and the fields run on.
TEST(UserAgentTest, ASecondByteEscapesNothing) {
  const std::string line = Line("GET / HTTP/1.1", "http://e.example/\x95\\", "curl/8.5.0");
  EXPECT_EQ(UserAgentOf(line, TCodePage::ShiftJis()), "curl/8.5.0");
  EXPECT_EQ(UserAgentOf(line, TCodePage()), "");
}

// A line names a crawler by its user agent alone: its token in the request or the referer, or
// a user agent faked inside the referer, is a person's visit.
TEST(UserAgentTest, OnlyTheUserAgentFieldCounts) {
  struct Case {
    std::string_view name;
    std::string line;
    std::string_view who;
  };
  const Case cases[] = {
      {"Googlebot searched for",
       Line("GET /search?q=Googlebot HTTP/1.1", "https://www.google.com/search?q=Googlebot",
            kChrome),
       "person"},
      {"Googlebot in the referer", Line("GET / HTTP/1.1", "Googlebot/2.1", kChrome), "person"},
      {"a user agent faked in the referer",
       Line("GET / HTTP/1.1", "http://e.example/\\\" \\\"Googlebot/2.1", kChrome), "person"},
      {"a common line has none",
       "66.249.66.1 - - [10/Oct/2026:13:55:36 +0000] \"GET /Googlebot HTTP/1.1\" 200 2326",
       "person"},
      {"the crawler in its field",
       Line("GET / HTTP/1.1", "-", "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com)"),
       "crawler bingbot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Who(UserAgentOf(c.line, TCodePage())), c.who);
  }
}

}  // namespace
}  // namespace vemblow
