#include "Catalogue.h"

#include <array>
#include <cstddef>

namespace vemblow {

namespace {

/// Up to three texts, the used ones first: a row's tokens, domains or range files.
struct TList {
  std::array<std::string_view, 3> items{};
  constexpr std::size_t Count() const {
    std::size_t n = 0;
    while (n < items.size() && !items[n].empty()) ++n;
    return n;
  }
};

/// A catalogue row as written below; CatalogueCrawlers() hands out its lists as spans.
struct TRow {
  std::string_view name;
  TList tokens;
  std::string_view maker;
  TCrawlerKind kind;
  std::string_view robotsToken;
  TList domains;
  TList rangeFiles;
  TMobileSplit split;
  std::string_view exampleUserAgent;
};

using enum TCrawlerKind;
using enum TMobileSplit;

// Reverse-DNS domains shared by a maker's crawlers. Google's common crawlers resolve under
// googlebot.com (and geo.googlebot.com), its special-case crawlers under google.com
// (rate-limited-proxy-*), its user-triggered fetchers under google.com (google-proxy-*) or
// gae.googleusercontent.com; the common crawlers keep the three that the address check has
// always given Googlebot (AddressCheck.h), so both tables agree.
constexpr TList kGoogleCommon{{"googlebot.com", "google.com", "googleusercontent.com"}};
constexpr TList kGoogleSpecial{{"google.com"}};
constexpr TList kGoogleFetchers{{"google.com", "googleusercontent.com"}};
constexpr TList kBing{{"search.msn.com"}};
constexpr TList kNone{};

// Each row names in its comment the page its facts come from. Where the search tool found no
// page of the maker's, the comment says so and the row holds what the makers' summary in
// shared/crawlers.md says, or only the token and a user agent as logs show it.
constexpr TRow kRows[] = {
    // Google: https://developers.google.com/crawling/docs/crawlers-fetchers/google-common-crawlers
    // and, for domains and range files,
    // https://developers.google.com/search/docs/crawling-indexing/verifying-googlebot
    {"Googlebot Smartphone",
     {{"Googlebot"}},
     "Google",
     kSearch,
     "Googlebot",
     kGoogleCommon,
     {{"googlebot.json"}},
     kMobile,
     "Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like "
     "Gecko) Chrome/W.X.Y.Z Mobile Safari/537.36 (compatible; Googlebot/2.1; "
     "+http://www.google.com/bot.html)"},
    // Google: the common crawlers page (above)
    {"Googlebot Desktop",
     {{"Googlebot"}},
     "Google",
     kSearch,
     "Googlebot",
     kGoogleCommon,
     {{"googlebot.json"}},
     kDesktop,
     "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; Googlebot/2.1; "
     "+http://www.google.com/bot.html) Chrome/W.X.Y.Z Safari/537.36"},
    // Google: the common crawlers page (above)
    {"Googlebot-Image",
     {{"Googlebot-Image"}},
     "Google",
     kSearch,
     "Googlebot-Image",
     kGoogleCommon,
     {{"googlebot.json"}},
     kEither,
     "Googlebot-Image/1.0"},
    // Google: the common crawlers page (above)
    {"Googlebot-Video",
     {{"Googlebot-Video"}},
     "Google",
     kSearch,
     "Googlebot-Video",
     kGoogleCommon,
     {{"googlebot.json"}},
     kEither,
     "Googlebot-Video/1.0"},
    // Google: the common crawlers page (above) gives Googlebot-News as a robots.txt token whose
    // crawls now use Googlebot's user agents; the user agent is the one it sent on its own, as
    // https://developers.google.com/search/blog/2009/12/new-user-agent-for-news introduced it
    {"Googlebot-News",
     {{"Googlebot-News"}},
     "Google",
     kSearch,
     "Googlebot-News",
     kGoogleCommon,
     {{"googlebot.json"}},
     kEither,
     "Googlebot-News"},
    // Google:
    // https://developers.google.com/crawling/docs/crawlers-fetchers/google-special-case-crawlers
    // (moved there from the common crawlers in December 2026, by the changelog at
    // https://developers.google.com/crawling/docs/changelog, with special-crawlers.json)
    {"Storebot-Google",
     {{"Storebot-Google"}},
     "Google",
     kSearch,
     "Storebot-Google",
     kGoogleSpecial,
     {{"special-crawlers.json"}},
     kEither,
     "Mozilla/5.0 (X11; Linux x86_64; Storebot-Google/1.0) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/79.0.3945.88 Safari/537.36"},
    // Google: the common crawlers page (above); Search Console's URL inspection and the Rich
    // Results Test, which obey Googlebot's robots.txt group too
    {"Google-InspectionTool",
     {{"Google-InspectionTool"}},
     "Google",
     kSearch,
     "Google-InspectionTool",
     kGoogleCommon,
     {{"googlebot.json"}},
     kEither,
     "Mozilla/5.0 (compatible; Google-InspectionTool/1.0;)"},
    // Google: the common crawlers page (above); product teams' one-off crawls
    {"GoogleOther",
     {{"GoogleOther"}},
     "Google",
     kOther,
     "GoogleOther",
     kGoogleCommon,
     {{"googlebot.json"}},
     kEither,
     "GoogleOther"},
    // Google: the common crawlers page (above)
    {"GoogleOther-Image",
     {{"GoogleOther-Image"}},
     "Google",
     kOther,
     "GoogleOther-Image",
     kGoogleCommon,
     {{"googlebot.json"}},
     kEither,
     "GoogleOther-Image/1.0"},
    // Google: the common crawlers page (above)
    {"GoogleOther-Video",
     {{"GoogleOther-Video"}},
     "Google",
     kOther,
     "GoogleOther-Video",
     kGoogleCommon,
     {{"googlebot.json"}},
     kEither,
     "GoogleOther-Video/1.0"},
    // Google: the special-case crawlers page (above); checks the quality of ads' landing pages
    {"AdsBot-Google",
     {{"AdsBot-Google"}},
     "Google",
     kOther,
     "AdsBot-Google",
     kGoogleSpecial,
     {{"special-crawlers.json"}},
     kEither,
     "AdsBot-Google (+http://www.google.com/adsbot.html)"},
    // Google: the special-case crawlers page (above)
    {"AdsBot-Google-Mobile",
     {{"AdsBot-Google-Mobile"}},
     "Google",
     kOther,
     "AdsBot-Google-Mobile",
     kGoogleSpecial,
     {{"special-crawlers.json"}},
     kEither,
     "Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like "
     "Gecko) Chrome/W.X.Y.Z Mobile Safari/537.36 (compatible; AdsBot-Google-Mobile; "
     "+http://www.google.com/mobile/adsbot.html)"},
    // Google: the special-case crawlers page (above); AdSense and Ad Manager
    {"Mediapartners-Google",
     {{"Mediapartners-Google"}},
     "Google",
     kOther,
     "Mediapartners-Google",
     kGoogleSpecial,
     {{"special-crawlers.json"}},
     kEither,
     "Mediapartners-Google"},
    // Google:
    // https://developers.google.com/crawling/docs/crawlers-fetchers/google-user-triggered-fetchers
    // (user-triggered: robots.txt is generally ignored)
    {"FeedFetcher-Google",
     {{"FeedFetcher-Google"}},
     "Google",
     kOther,
     "FeedFetcher-Google",
     kGoogleFetchers,
     {{"user-triggered-fetchers.json", "user-triggered-fetchers-google.json"}},
     kEither,
     "FeedFetcher-Google; (+http://www.google.com/feedfetcher.html)"},
    // Microsoft: https://www.bing.com/webmasters/help/which-crawlers-does-bing-use-8c184ec0 and
    // https://www.bing.com/webmasters/help/how-to-verify-bingbot-3905dc26 (search.msn.com);
    // the range file is https://www.bing.com/toolbox/bingbot.json
    {"bingbot",
     {{"bingbot"}},
     "Microsoft",
     kSearch,
     "bingbot",
     kBing,
     {{"bingbot.json"}},
     kEither,
     "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; bingbot/2.0; "
     "+http://www.bing.com/bingbot.htm) Chrome/W.X.Y.Z Safari/537.36"},
    // Microsoft: no current page found (retired for bingbot in 2010; Bing's crawler page no longer
    // lists it); the domain is the one the address check has always given it
    {"msnbot",
     {{"msnbot"}},
     "Microsoft",
     kSearch,
     "msnbot",
     kBing,
     kNone,
     kEither,
     "msnbot/2.0b (+http://search.msn.com/msnbot.htm)"},
    // Microsoft: Bing's crawler page (above); page snapshots
    {"BingPreview",
     {{"BingPreview"}},
     "Microsoft",
     kSearch,
     "BingPreview",
     kBing,
     kNone,
     kEither,
     "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/534+ (KHTML, like Gecko) BingPreview/1.0b"},
    // Microsoft: Bing's crawler page (above); Bing Ads' quality checks
    {"adidxbot",
     {{"adidxbot"}},
     "Microsoft",
     kOther,
     "adidxbot",
     kBing,
     kNone,
     kEither,
     "Mozilla/5.0 (compatible; adidxbot/2.0; +http://www.bing.com/bingbot.htm)"},
    // Apple: https://support.apple.com/en-us/119829 (About Applebot; *.applebot.apple.com);
    // Applebot-Extended is a robots.txt token only and sends no requests of its own
    {"Applebot",
     {{"Applebot"}},
     "Apple",
     kSearch,
     "Applebot",
     {{"applebot.apple.com"}},
     {{"applebot.json"}},
     kEither,
     "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_5) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "Version/13.1.1 Safari/605.1.15 (Applebot/0.1; +http://www.apple.com/go/applebot)"},
    // DuckDuckGo: https://duckduckgo.com/duckduckgo-help-pages/results/duckduckbot (not found
    // by the search tool itself, only its DuckAssistBot sibling below); the range file as
    // crawlers.md names it
    {"DuckDuckBot",
     {{"DuckDuckBot", "DuckDuckBot-Https"}},
     "DuckDuckGo",
     kSearch,
     "DuckDuckBot",
     kNone,
     {{"duckduckbot.json"}},
     kEither,
     "DuckDuckBot/1.1; (+http://duckduckgo.com/duckduckbot.html)"},
    // DuckDuckGo: https://duckduckgo.github.io/duckduckgo-help-pages/results/duckassistbot/
    // (answers for DuckAssist; not used to train models)
    {"DuckAssistBot",
     {{"DuckAssistBot"}},
     "DuckDuckGo",
     kAiSearch,
     "DuckAssistBot",
     kNone,
     kNone,
     kEither,
     "DuckAssistBot/1.1; (+http://duckduckgo.com/duckassistbot.html)"},
    // Yandex: https://yandex.com/support/webmaster/robot-workings/check-yandex-robots.html
    // (names end in yandex.ru, yandex.net or yandex.com; no address list is disclosed)
    {"YandexBot",
     {{"YandexBot"}},
     "Yandex",
     kSearch,
     "YandexBot",
     {{"yandex.ru", "yandex.net", "yandex.com"}},
     kNone,
     kEither,
     "Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)"},
    // Baidu: http://www.baidu.com/search/spider_english.html, read in copies of it and of Baidu's
    // search platform's notice (hosts *.baidu.com or *.baidu.jp; no address ranges published)
    {"Baiduspider",
     {{"Baiduspider", "Baiduspider-render"}},
     "Baidu",
     kSearch,
     "Baiduspider",
     {{"baidu.com", "baidu.jp"}},
     kNone,
     kEither,
     "Mozilla/5.0 (compatible; Baiduspider/2.0; +http://www.baidu.com/search/spider.html)"},
    // Sogou: no current page found (the user agent points at
    // http://www.sogou.com/docs/help/webmasters.htm#07); sogou.com as crawlers.md gives it.
    // The token is the whole phrase: "Sogou" alone is also in SogouMobileBrowser, a browser
    {"Sogou web spider",
     {{"Sogou web spider"}},
     "Sogou",
     kSearch,
     "Sogou web spider",
     {{"sogou.com"}},
     kNone,
     kEither,
     "Sogou web spider/4.0(+http://www.sogou.com/docs/help/webmasters.htm#07)"},
    // Huawei: https://aspiegel.com/petalbot (the stored copy of its verification section is cut
    // short, so no domain is taken from it)
    {"PetalBot",
     {{"PetalBot"}},
     "Huawei",
     kSearch,
     "PetalBot",
     kNone,
     kNone,
     kEither,
     "Mozilla/5.0 (Linux; Android 7.0;) AppleWebKit/537.36 (KHTML, like Gecko) Mobile "
     "Safari/537.36 (compatible; PetalBot;+https://webmaster.petalsearch.com/site/petalbot)"},
    // Naver: no current page found (the user agent points at https://naver.me/spd)
    {"Yeti",
     {{"Yeti"}},
     "Naver",
     kSearch,
     "Yeti",
     kNone,
     kNone,
     kEither,
     "Mozilla/5.0 (compatible; Yeti/1.1; +https://naver.me/spd)"},
    // Seznam: https://napoveda.seznam.cz/en/seznambot-crawler (PTR names
    // fulltextrobot-*.seznam.cz; the addresses are listed on the page, not in a file)
    {"SeznamBot",
     {{"SeznamBot"}},
     "Seznam",
     kSearch,
     "SeznamBot",
     {{"seznam.cz"}},
     kNone,
     kEither,
     "Mozilla/5.0 (compatible; SeznamBot/4.0; +http://napoveda.seznam.cz/seznambot-intro/)"},
    // Yahoo: no current page found; Yahoo's search blog (http://www.ysearchblog.com/2008/04/14/
    // yahoo-slurp-30/) gives crawl.yahoo.net and the robots.txt token Slurp
    {"Yahoo! Slurp",
     {{"Yahoo! Slurp"}},
     "Yahoo",
     kSearch,
     "Slurp",
     {{"crawl.yahoo.net"}},
     kNone,
     kEither,
     "Mozilla/5.0 (compatible; Yahoo! Slurp; http://help.yahoo.com/help/us/ysearch/slurp)"},
    // Youdao: no current page found (crawlers.md: no current documentation, no domain)
    {"YoudaoBot",
     {{"YoudaoBot"}},
     "Youdao",
     kSearch,
     "YoudaoBot",
     kNone,
     kNone,
     kEither,
     "Mozilla/5.0 (compatible; YoudaoBot/1.0; http://www.youdao.com/help/webmaster/spider/; )"},
    // OpenAI: https://developers.openai.com/api/docs/bots (no domains; one range file per crawler)
    {"GPTBot",
     {{"GPTBot"}},
     "OpenAI",
     kAiTraining,
     "GPTBot",
     kNone,
     {{"gptbot.json"}},
     kEither,
     "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko); compatible; GPTBot/1.3; "
     "+https://openai.com/gptbot"},
    // OpenAI: the crawlers page (above)
    {"OAI-SearchBot",
     {{"OAI-SearchBot"}},
     "OpenAI",
     kAiSearch,
     "OAI-SearchBot",
     kNone,
     {{"searchbot.json"}},
     kEither,
     "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/131.0.0.0 Safari/537.36; compatible; OAI-SearchBot/1.3; "
     "+https://openai.com/searchbot"},
    // OpenAI: the crawlers page (above); robots.txt rules may not apply to user-initiated fetches
    {"ChatGPT-User",
     {{"ChatGPT-User"}},
     "OpenAI",
     kAiUser,
     "ChatGPT-User",
     kNone,
     {{"chatgpt-user.json"}},
     kEither,
     "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko); compatible; ChatGPT-User/1.0; "
     "+https://openai.com/bot"},
    // Anthropic: https://support.claude.com/en/articles/8896518 ("Does Anthropic crawl data from
    // the web, and how can site owners block the crawler?")
    // (names the three tokens, no full user agents; the current page links one address list
    // for all three, https://claude.com/crawling/bots.json). The example is ClaudeBot's as logs
    // show it
    {"ClaudeBot",
     {{"ClaudeBot"}},
     "Anthropic",
     kAiTraining,
     "ClaudeBot",
     kNone,
     {{"bots.json"}},
     kEither,
     "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; ClaudeBot/1.0; "
     "+claudebot@anthropic.com)"},
    // Anthropic: the crawler page (above)
    {"Claude-SearchBot",
     {{"Claude-SearchBot"}},
     "Anthropic",
     kAiSearch,
     "Claude-SearchBot",
     kNone,
     {{"bots.json"}},
     kEither,
     "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; Claude-SearchBot/1.0; "
     "+Claude-SearchBot@anthropic.com)"},
    // Anthropic: the crawler page (above)
    {"Claude-User",
     {{"Claude-User"}},
     "Anthropic",
     kAiUser,
     "Claude-User",
     kNone,
     {{"bots.json"}},
     kEither,
     "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; Claude-User/1.0; "
     "+Claude-User@anthropic.com)"},
    // Perplexity: https://docs.perplexity.ai/docs/resources/perplexity-crawlers
    {"PerplexityBot",
     {{"PerplexityBot"}},
     "Perplexity",
     kAiSearch,
     "PerplexityBot",
     kNone,
     {{"perplexitybot.json"}},
     kEither,
     "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; PerplexityBot/1.0; "
     "+https://perplexity.ai/perplexitybot)"},
    // Perplexity: the crawlers page (above); generally ignores robots.txt, being user-requested
    {"Perplexity-User",
     {{"Perplexity-User"}},
     "Perplexity",
     kAiUser,
     "Perplexity-User",
     kNone,
     {{"perplexity-user.json"}},
     kEither,
     "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; Perplexity-User/1.0; "
     "+https://perplexity.ai/perplexity-user)"},
    // ByteDance: no current page found (crawlers.md: no domain or range file; reads only its
    // own robots.txt group)
    {"Bytespider",
     {{"Bytespider"}},
     "ByteDance",
     kAiTraining,
     "Bytespider",
     kNone,
     kNone,
     kEither,
     "Mozilla/5.0 (Linux; Android 5.0) AppleWebKit/537.36 (KHTML, like Gecko) Mobile "
     "Safari/537.36 (compatible; Bytespider; spider-feedback@bytedance.com)"},
    // Meta: https://developers.facebook.com/docs/sharing/webmasters/web-crawlers (no domains or
    // range files published for its crawlers)
    {"meta-externalagent",
     {{"meta-externalagent"}},
     "Meta",
     kAiTraining,
     "meta-externalagent",
     kNone,
     kNone,
     kEither,
     "meta-externalagent/1.1 (+https://developers.facebook.com/docs/sharing/webmasters/crawler)"},
    // Meta: the web crawlers page (above); user-requested fetches may bypass robots.txt
    {"meta-externalfetcher",
     {{"meta-externalfetcher"}},
     "Meta",
     kAiUser,
     "meta-externalfetcher",
     kNone,
     kNone,
     kEither,
     "meta-externalfetcher/1.1 (+https://developers.facebook.com/docs/sharing/webmasters/crawler)"},
    // Meta: the web crawlers page (above); previews of links shared on Meta's apps
    {"facebookexternalhit",
     {{"facebookexternalhit"}},
     "Meta",
     kSocial,
     "facebookexternalhit",
     kNone,
     kNone,
     kEither,
     "facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)"},
    // Amazon: https://developer.amazon.com/amazonbot ("to improve our services, such as enabling
    // Alexa to answer even more questions"; names under crawl.amazonbot.amazon). The example
    // is the page's own, with its backslash
    {"Amazonbot",
     {{"Amazonbot"}},
     "Amazon",
     kAiSearch,
     "Amazonbot",
     {{"crawl.amazonbot.amazon"}},
     kNone,
     kEither,
     "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_1) AppleWebKit/600.2.5 (KHTML\\, like Gecko) "
     "Version/8.0.2 Safari/600.2.5 (Amazonbot/0.1; "
     "+https://developer.amazon.com/support/amazonbot)"},
    // Common Crawl: no current page found by the search tool (https://commoncrawl.org/ccbot);
    // crawlers.md: no domain, ccbot.json. Its open corpus is what many models are trained on
    {"CCBot",
     {{"CCBot"}},
     "Common Crawl",
     kAiTraining,
     "CCBot",
     kNone,
     {{"ccbot.json"}},
     kEither,
     "CCBot/2.0 (https://commoncrawl.org/faq/)"},
    // Cohere: no current page found (the purpose is not published; counted with training)
    {"cohere-ai",
     {{"cohere-ai"}},
     "Cohere",
     kAiTraining,
     "cohere-ai",
     kNone,
     kNone,
     kEither,
     "Mozilla/5.0 (compatible; cohere-ai/1.0; +http://www.cohere.ai/bot.html)"},
    // Ahrefs: no current page found (the user agent points at http://ahrefs.com/robot/)
    {"AhrefsBot",
     {{"AhrefsBot"}},
     "Ahrefs",
     kSeo,
     "AhrefsBot",
     kNone,
     kNone,
     kEither,
     "Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/)"},
    // Semrush: no current page found (the user agent points at http://www.semrush.com/bot.html)
    {"SemrushBot",
     {{"SemrushBot"}},
     "Semrush",
     kSeo,
     "SemrushBot",
     kNone,
     kNone,
     kEither,
     "Mozilla/5.0 (compatible; SemrushBot/7~bl; +http://www.semrush.com/bot.html)"},
    // Majestic: https://mj12bot.com/ (distributed worldwide: no addresses or domains to check)
    {"MJ12bot",
     {{"MJ12bot"}},
     "Majestic",
     kSeo,
     "MJ12bot",
     kNone,
     kNone,
     kEither,
     "Mozilla/5.0 (compatible; MJ12bot/v1.4.8; http://mj12bot.com/)"},
    // Moz: no current page found (the user agent points at https://opensiteexplorer.org/dotbot)
    {"DotBot",
     {{"DotBot"}},
     "Moz",
     kSeo,
     "DotBot",
     kNone,
     kNone,
     kEither,
     "Mozilla/5.0 (compatible; DotBot/1.2; +https://opensiteexplorer.org/dotbot; help@moz.com)"},
    // DataForSEO: no current page found (the user agent points at
    // https://dataforseo.com/dataforseo-bot)
    {"DataForSeoBot",
     {{"DataForSeoBot"}},
     "DataForSEO",
     kSeo,
     "DataForSeoBot",
     kNone,
     kNone,
     kEither,
     "Mozilla/5.0 (compatible; DataForSeoBot/1.0; +https://dataforseo.com/dataforseo-bot)"},
    // X (Twitter): https://developer.x.com/cards/overview (URL crawling and caching for cards)
    {"Twitterbot",
     {{"Twitterbot"}},
     "X",
     kSocial,
     "Twitterbot",
     kNone,
     kNone,
     kEither,
     "Twitterbot/1.0"},
    // LinkedIn: no current page found. Its user agent also names Apache-HttpClient, which the
    // catalogue match outranks
    {"LinkedInBot",
     {{"LinkedInBot"}},
     "LinkedIn",
     kSocial,
     "LinkedInBot",
     kNone,
     kNone,
     kEither,
     "LinkedInBot/1.0 (compatible; Mozilla/5.0; Apache-HttpClient +http://www.linkedin.com)"},
    // Slack: https://docs.slack.dev/messaging/unfurling-links-in-messages (classic unfurling
    // crawls a posted link; its fetcher is described at https://api.slack.com/robots)
    {"Slackbot",
     {{"Slackbot", "Slackbot-LinkExpanding"}},
     "Slack",
     kSocial,
     "Slackbot",
     kNone,
     kNone,
     kEither,
     "Slackbot-LinkExpanding 1.0 (+https://api.slack.com/robots)"},
    // Discord: no current page found
    {"Discordbot",
     {{"Discordbot"}},
     "Discord",
     kSocial,
     "Discordbot",
     kNone,
     kNone,
     kEither,
     "Mozilla/5.0 (compatible; Discordbot/2.0; +https://discordapp.com)"},
};
constexpr std::size_t kRowCount = std::size(kRows);

constexpr bool NamesAreUnique() {
  for (std::size_t i = 0; i < kRowCount; ++i)
    for (std::size_t j = i + 1; j < kRowCount; ++j)
      if (kRows[i].name == kRows[j].name) return false;
  return true;
}
static_assert(NamesAreUnique());

constexpr bool EveryRowHasTokens() {
  for (const TRow& row : kRows)
    if (row.tokens.Count() == 0 || row.exampleUserAgent.empty()) return false;
  return true;
}
static_assert(EveryRowHasTokens());

constexpr std::array<TCatalogueCrawler, kRowCount> MakeCrawlers() {
  std::array<TCatalogueCrawler, kRowCount> crawlers{};
  for (std::size_t i = 0; i < kRowCount; ++i) {
    const TRow& row = kRows[i];
    crawlers[i] = {row.name,
                   std::span(row.tokens.items).first(row.tokens.Count()),
                   row.maker,
                   row.kind,
                   row.robotsToken,
                   std::span(row.domains.items).first(row.domains.Count()),
                   std::span(row.rangeFiles.items).first(row.rangeFiles.Count()),
                   row.exampleUserAgent,
                   row.split};
  }
  return crawlers;
}
constexpr std::array<TCatalogueCrawler, kRowCount> kCrawlers = MakeCrawlers();

}  // namespace

std::string_view KindName(TCrawlerKind kind) {
  switch (kind) {
    case kSearch:
      return "search";
    case kAiTraining:
      return "ai-training";
    case kAiSearch:
      return "ai-search";
    case kAiUser:
      return "ai-user";
    case kSeo:
      return "seo";
    case kSocial:
      return "social";
    case kMonitor:
      return "monitor";
    case kOther:
      break;
  }
  return "other";
}

std::span<const TCatalogueCrawler> CatalogueCrawlers() {
  return kCrawlers;
}

int CatalogueIndexOf(std::string_view name) {
  for (std::size_t i = 0; i < kCrawlers.size(); ++i)
    if (kCrawlers[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace vemblow
