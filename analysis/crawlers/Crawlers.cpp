#include <cstring>

#include "analysis/LogAnalysis.h"

namespace vemblow {

std::array<TText, kCrawlerCount> CrawlerNames;

void FillCrawlerNames() {
  for (std::size_t i = 0; i < kCrawlerTokens.size(); ++i)
    CrawlerNames[i] = TText::Static(kCrawlerTokens[i]);
}

namespace {

std::string_view UpToZero(std::string_view s) {
  const void* zero = std::memchr(s.data(), '\0', s.size());
  return zero ? s.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - s.data()))
              : s;
}

}  // namespace

std::int64_t FindText(std::string_view sub, std::string_view s, const TCodePage& page) {
  sub = UpToZero(sub);
  s = UpToZero(s);
  if (sub.empty() || s.empty()) return 0;
  for (std::size_t at = s.find(sub); at != std::string_view::npos; at = s.find(sub, at + 1))
    if (!page.IsDoubleByte() || !page.IsTrailByte(s, at)) return static_cast<std::int64_t>(at) + 1;
  return 0;
}

void TLogAnalysis::MatchCrawler(std::string_view line, TText& found) const {
  for (const TText& name : CrawlerNames)
    if (FindText(name.View(), line) > 0) {
      found = name;
      return;
    }
}

}  // namespace vemblow
