/*
 * Holds the fixed texts the generator draws from, as constant tables without any logic. Entries
 * with a weight suit PickWeighted, which adds up the weights and walks the table in order; plain
 * lists suit Pick, where each entry is equally likely. TPaths takes its words, site address and
 * search referrers from here. Since a draw is turned into a position in a table, changing an
 * entry's place, weight or number alters the logs that existing seeds give.
 */
#pragma once
// The generator's word lists: user agents as real servers log them, crawler networks, paths,
// referrers. Only a crawler's own agent may contain a crawler token ("Baiduspider",
// "Googlebot", "msnbot", "Yahoo! Slurp", "YoudaoBot", "Sogou", case-sensitive); every other
// text here must stay free of all six.

#include <array>
#include <cstdint>
#include <string_view>

namespace vemblow::loggen {

/// What a visitor mostly fetches, which picks its paths.
enum TFetch : std::uint8_t { fPages, fImages };

// An entry left as {} has an empty text and weight 0. PickWeighted passes over it, because no roll
// is below 0, as long as another entry in the table has a weight.
struct TAgent {
  std::string_view text;
  // Relative to the sum of the table, which PickWeighted computes itself. In kBrowsers a roll of
  // 33 is not below the first weight, 30, so 3 remains; that is below 8 and picks the second
  // entry.
  std::uint32_t weight;
  // Entries that give only text and weight fetch pages; the image crawlers set fImages explicitly.
  TFetch fetch = fPages;
};

// Weights apply on two levels, the crawler and then its agent. Googlebot has 34 of 100 and its
// image agent 15 of 100, so weighted draws on both levels give that agent about 5.1% of crawler
// records.
struct TCrawler {
  std::uint32_t weight;  // share among crawler records
  std::array<TAgent, 4> agents;
  // Each prefix ends in a dot and lacks the last number of the address. Unlike agents, networks
  // carry no weight that could mark a slot as unused, so all four are filled for every crawler.
  std::array<std::string_view, 4> networks;  // "a.b.c." prefixes, IPv4
  // Set for Googlebot alone; test for empty before building an address from it.
  std::string_view ipv6Prefix;               // empty when it crawls over IPv4 only
};

// In crawler-table order; agents with weight 0 are unused slots.
inline constexpr std::array<TCrawler, 6> kCrawlers = {{
    {24,
     {{{"Mozilla/5.0 (compatible; Baiduspider/2.0; +http://www.baidu.com/search/spider.html)", 70},
       {"Mozilla/5.0 (iPhone; CPU iPhone OS 9_1 like Mac OS X) AppleWebKit/601.1.46 (KHTML, like "
        "Gecko) Version/9.0 Mobile/13B143 Safari/601.1 (compatible; Baiduspider-render/2.0; "
        "+http://www.baidu.com/search/spider.html)",
        20},
       {"Baiduspider-image+(+http://www.baidu.com/search/spider.htm)", 10, fImages},
       {}}},
     {"220.181.108.", "180.76.15.", "123.125.71.", "116.179.32."},
     {}},
    {34,
     {{{"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", 45},
       {"Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, "
        "like Gecko) Chrome/120.0.6099.216 Mobile Safari/537.36 (compatible; Googlebot/2.1; "
        "+http://www.google.com/bot.html)",
        35},
       {"Googlebot-Image/1.0", 15, fImages},
       {"Googlebot/2.1 (+http://www.google.com/bot.html)", 5}}},
     {"66.249.64.", "66.249.66.", "66.249.70.", "66.249.79."},
     "2001:4860:4801:"},
    {11,
     {{{"msnbot/2.0b (+http://search.msn.com/msnbot.htm)", 75},
       {"msnbot-media/1.1 (+http://search.msn.com/msnbot.htm)", 25, fImages},
       {},
       {}}},
     {"157.55.39.", "207.46.13.", "40.77.167.", "65.55.213."},
     {}},
    {7,
     {{{"Mozilla/5.0 (compatible; Yahoo! Slurp; http://help.yahoo.com/help/us/ysearch/slurp)", 85},
       {"Mozilla/5.0 (compatible; Yahoo! Slurp China; http://misc.yahoo.com.cn/help.html)", 15},
       {},
       {}}},
     {"72.30.198.", "68.180.228.", "74.6.168.", "67.195.37."},
     {}},
    {8,
     {{{"Mozilla/5.0 (compatible; YoudaoBot/1.0; http://www.youdao.com/help/webmaster/spider/; )",
        100},
       {},
       {},
       {}}},
     {"61.135.249.", "220.181.102.", "123.58.179.", "61.135.220."},
     {}},
    {16,
     {{{"Sogou web spider/4.0(+http://www.sogou.com/docs/help/webmasters.htm#07)", 80},
       {"Sogou inst spider/4.0(+http://www.sogou.com/docs/help/webmasters.htm#07)", 10},
       {"Sogou Pic Spider/3.0(+http://www.sogou.com/docs/help/webmasters.htm#07)", 10, fImages},
       {}}},
     {"123.126.113.", "106.120.173.", "111.202.100.", "49.7.21."},
     {}},
}};

// The weights add up to 100, so each reads as a percentage, though PickWeighted does not need
// that. The array size is written out: when adding an entry raise it, or the table will not
// compile; a size too large leaves empty entries of weight 0.
inline constexpr std::array<TAgent, 12> kBrowsers = {{
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/120.0.0.0 Safari/537.36",
     30},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/119.0.0.0 Safari/537.36",
     8},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0", 7},
    {"Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0", 2},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "Version/17.1 Safari/605.1.15",
     6},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/120.0.0.0 Safari/537.36 Edg/120.0.0.0",
     9},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_1_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
     "Gecko) Version/17.1.2 Mobile/15E148 Safari/604.1",
     15},
    {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/120.0.0.0 Mobile Safari/537.36",
     12},
    {"Mozilla/5.0 (Linux; Android 13; SM-S918B) AppleWebKit/537.36 (KHTML, like Gecko) "
     "SamsungBrowser/23.0 Chrome/115.0.0.0 Mobile Safari/537.36",
     4},
    {"Mozilla/5.0 (Linux; Android 12; V2134A Build/SP1A.210812.003; wv) AppleWebKit/537.36 "
     "(KHTML, like Gecko) Version/4.0 Chrome/107.0.5304.141 Mobile Safari/537.36 XWEB/5023 "
     "MMWEBSDK/20230701 MMWEBID/2346 MicroMessenger/8.0.40.2420(0x28002837) WeChat/arm64 Weixin "
     "NetType/WIFI Language/zh_CN ABI/arm64",
     5},
    {"Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko", 1},
    {"Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0)", 1},
}};

// The weights add up to 100 here too. The last entry, "-", is what the combined layout shows when
// a client sends no agent. "bingbot" and the others hold none of the six tokens, so their records
// do not count as a crawler's.
inline constexpr std::array<TAgent, 13> kOtherBots = {{
    {"Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)", 20},
    {"Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)", 10},
    {"Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/)", 14},
    {"DuckDuckBot/1.1; (+http://duckduckgo.com/duckduckbot.html)", 4},
    {"Mozilla/5.0 (compatible; SemrushBot/7~bl; +http://www.semrush.com/bot.html)", 10},
    {"Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.0; "
     "+https://openai.com/gptbot)",
     6},
    {"facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)", 4},
    {"curl/7.88.1", 8},
    {"python-requests/2.31.0", 8},
    {"Wget/1.21.3", 3},
    {"Go-http-client/1.1", 5},
    {"Mozilla/5.0 (compatible; Bytespider; spider-feedback@bytedance.com)", 6},
    {"-", 2},
}};

// TPaths writes these unescaped into paths and query strings, so a new word must be free of
// spaces, quotes, slashes and "&", which would split the request or change the URL's structure.
inline constexpr std::array<std::string_view, 12> kWords = {
    "news",   "travel", "shanghai", "recipes", "linux", "python",
    "garden", "music",  "photo",    "beijing", "cloud", "review"};

inline constexpr std::array<std::string_view, 5> kUsers = {"frank", "admin", "alice", "bob",
                                                           "deploy"};

inline constexpr std::string_view kSite = "https://www.example.com";

inline constexpr std::array<std::string_view, 6> kSearchReferrers = {
    "https://www.google.com/",
    "https://www.baidu.com/link?url=Jx8kV2mQ",
    "https://www.bing.com/search?q=example+shop",
    "https://www.sogou.com/link?url=hedJjaC291",
    "https://duckduckgo.com/",
    "https://t.co/Zx81cQe"};

}  // namespace vemblow::loggen
