#pragma once
// The user-agent rule: which crawler of the catalogue (Catalogue.h), if any, a log line's user
// agent names, and which of the rest are bots all the same.
//
// The import's scanner takes a line's user agent with UserAgentOf and matches it with
// MatchUserAgent, once per line: both read the line's bytes in place, allocate nothing and keep
// no state, so any number of threads call them at once. A match's other-bot name is a view into
// the user agent, so into the line: a scanner that keeps it past the line's block copies it.

#include <cstdint>
#include <string_view>

#include "platform/base/CodePage.h"

namespace vemblow {

/// The user agent of a log line in the combined layout
/// (`... "request" status bytes "referer" "user agent"`): the text of the line's third
/// double-quoted field, without its quotes, as the log holds it (escapes included). Empty when
/// the line has no third field, or the field is not closed before the line ends. The line ends
/// at its first zero byte. A quote ends or opens a field unless an odd number of backslashes
/// stands right in front of it; in a double-byte code page a byte that is the second byte of a
/// character (the lead-byte rule of FindText) is neither a quote nor a backslash.
std::string_view UserAgentOf(std::string_view line, const TCodePage& page);
inline std::string_view UserAgentOf(std::string_view line) {
  return UserAgentOf(line, AnsiCodePage());
}

/// Who a user agent is.
enum class TAgentKind : std::uint8_t {
  kPerson,     ///< no catalogue crawler and no sign of a bot
  kCatalogue,  ///< a crawler of the catalogue
  kOtherBot,   ///< a bot the catalogue does not hold
};

struct TAgentMatch {
  TAgentKind kind = TAgentKind::kPerson;
  int catalogueIndex = -1;        ///< into CatalogueCrawlers(), for kCatalogue; -1 otherwise
  std::string_view otherBotName;  ///< the group name, a view into the user agent, for kOtherBot
};

/// Who `userAgent` (a user agent's bytes, as UserAgentOf gives them) is.
///
/// A catalogue crawler: one of its product tokens stands in the user agent as a whole word,
/// letters compared without regard to ASCII case. The token starts at the user agent's start
/// or right after one of ` ( ; , +` and ends at its end or right before one of `/ ; ) , ( +` or
/// a space; a space inside a token ("Yahoo! Slurp") stands for a space or a '+', as IIS writes
/// a user agent's spaces. Where several tokens stand, the longest wins, then the one further
/// left. Googlebot's
/// two rows share a token: "Mobile" anywhere in the user agent (in that case) picks the
/// smartphone row.
///
/// An other bot: no catalogue token stands, but the user agent holds "bot", "crawl", "spider"
/// or "+http" anywhere (in any case), or names an HTTP library (curl, Wget, python-requests,
/// Python-urllib, python-httpx, aiohttp, Go-http-client, okhttp, Java/, libwww-perl, axios,
/// node-fetch, undici, Apache-HttpClient, Scrapy, HeadlessChrome, PhantomJS, GuzzleHttp,
/// PycURL, Dart/), found as a whole word like a catalogue token (a name ending in `/` needs
/// that `/` after it, not a word's end). The other bot's group name is a word of the user agent,
/// where a word starts where a token may start and runs to the next byte a token may end
/// before (empty words do not count):
///   1. the library's name, as the user agent spells it ("curl" for "curl/8.5.0"), the longest
///      one, then the leftmost;
///   2. else, in a user agent whose first word is "Mozilla" (any case), the first word that
///      holds "bot", "crawl" or "spider" ("FooBot" for
///      "Mozilla/5.0 (compatible; FooBot/1.0; +http://foo.example)"), else the first word after
///      "compatible;" ("Qwantify" for "Mozilla/5.0 (compatible; Qwantify/2.4w; +https://...)"),
///      else "Mozilla";
///   3. else the user agent's first word ("SomeCrawler" for "SomeCrawler/3.0 (+http://...)");
///   4. the whole user agent where it has no word.
///
/// A person: everyone else, the empty user agent too.
TAgentMatch MatchUserAgent(std::string_view userAgent);

/// MatchUserAgent read a byte at a time, with no block search: what processors other than
/// x86-64 run, and the oracle that the tests compare MatchUserAgent with.
TAgentMatch MatchUserAgentByteByByte(std::string_view userAgent);

}  // namespace vemblow
