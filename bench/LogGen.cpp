#include "bench/LogGen.h"

#include <cmath>
#include <string>

#include "bench/LogGenPools.h"

namespace vemblow {
namespace {

using namespace loggen;

/// xoshiro256**, seeded through splitmix64: fast, and the same sequence everywhere.
class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) {
    for (auto& word : state_) {
      seed += 0x9E3779B97F4A7C15u;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      word = z ^ (z >> 31);
    }
  }
  std::uint64_t Next() {
    const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }
  /// A number in [0, n), n below 2^32.
  std::uint32_t Below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
  }
  std::uint32_t Between(std::uint32_t lo, std::uint32_t hi) { return lo + Below(hi - lo + 1); }
  bool Percent(std::uint32_t pct) { return Below(100) < pct; }

 private:
  static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t state_[4];
};

template <class T, std::size_t N>
const T& PickWeighted(TRandom& random, const std::array<T, N>& items) {
  std::uint32_t total = 0;
  for (const auto& item : items) total += item.weight;
  std::uint32_t roll = random.Below(total);
  for (const auto& item : items) {
    if (roll < item.weight) return item;
    roll -= item.weight;
  }
  return items[0];
}

template <class T, std::size_t N>
const T& Pick(TRandom& random, const std::array<T, N>& items) {
  return items[random.Below(static_cast<std::uint32_t>(N))];
}

/// The output: records are written at its end and can be taken back until the next flush.
class TOutput {
 public:
  explicit TOutput(const TLogSink& sink) : sink_(sink) { bytes_.reserve(kChunk + kSlack); }
  void Put(std::string_view text) { bytes_.append(text); }
  void Put(char ch) { bytes_.push_back(ch); }
  void PutNumber(std::uint64_t value) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) bytes_.push_back(digits[--n]);
  }
  void PutTwoDigits(unsigned value) {
    bytes_.push_back(static_cast<char>('0' + value / 10));
    bytes_.push_back(static_cast<char>('0' + value % 10));
  }
  void PutHex(std::uint32_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    int n = 0;
    do {
      digits[n++] = kHex[value & 15];
      value >>= 4;
    } while (value != 0);
    while (n > 0) bytes_.push_back(digits[--n]);
  }
  std::size_t Size() const { return bytes_.size(); }
  void TakeBack(std::size_t size) { bytes_.resize(size); }
  /// Hands the bytes to the sink; between records only, since it ends TakeBack's reach.
  void Flush() {
    if (!bytes_.empty()) sink_(bytes_);
    bytes_.clear();
  }

  static constexpr std::size_t kChunk = 1 << 20;

 private:
  static constexpr std::size_t kSlack = 64 << 10;
  const TLogSink& sink_;
  std::string bytes_;
};

/// "10/Mar/2023:13:55:36 +0800" for seconds since 1970 in that zone's local time.
void PutTimestamp(TOutput& out, std::int64_t seconds) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::int64_t days = seconds / 86400;
  const auto daySecond = static_cast<unsigned>(seconds % 86400);
  // Civil date from a day count (the proleptic Gregorian calendar, days from 1970-03-01 on).
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const auto year = static_cast<std::uint64_t>(era * 400 + yearOfEra + (month <= 2 ? 1 : 0));
  out.PutTwoDigits(day);
  out.Put('/');
  out.Put(kMonths[month - 1]);
  out.Put('/');
  out.PutNumber(year);
  out.Put(':');
  out.PutTwoDigits(daySecond / 3600);
  out.Put(':');
  out.PutTwoDigits(daySecond / 60 % 60);
  out.Put(':');
  out.PutTwoDigits(daySecond % 60);
  out.Put(" +0800");
}

enum TMethod : std::uint8_t { mGet, mHead, mPost };
enum TPathKind : std::uint8_t { pPage, pAsset, pImage, pRobots, pSitemap, pForm, pProbe };

/// Writes one record after another, the clock advancing a little with each.
class TLogWriter {
 public:
  TLogWriter(const TLogGenOptions& options, TOutput& out)
      : random_(options.seed),
        out_(out),
        crawlerShare_(static_cast<std::uint32_t>(
            std::lround(std::fmin(std::fmax(options.crawlerPercent, 0.0), 100.0) * 10000))) {}

  /// Writes a record without its line end; returns the crawler's index, or -1 for others.
  int Record() {
    AdvanceClock();
    if (random_.Below(1000000) < crawlerShare_) {
      const auto index = static_cast<int>(PickIndex(kCrawlers));
      CrawlerRecord(kCrawlers[static_cast<std::size_t>(index)]);
      return index;
    }
    OtherRecord();
    return -1;
  }

  /// A browser's search whose query holds `pad` bytes of words joined by "+", so no crawler
  /// token can form in it. Its length grows with `pad` alone.
  void Filler(std::size_t pad) {
    out_.Put("203.0.113.7 - - [");
    PutTimestamp(out_, clock_);
    out_.Put("] \"GET /search?q=");
    std::string query;
    for (std::size_t i = 0; query.size() < pad; ++i) {
      if (i > 0) query += '+';
      query += kWords[i * 5 % kWords.size()];
    }
    query.resize(pad);
    out_.Put(query);
    out_.Put(" HTTP/1.1\" 200 5120 \"-\" \"");
    out_.Put(kBrowsers[0].text);
    out_.Put('"');
  }

 private:
  template <class T, std::size_t N>
  std::size_t PickIndex(const std::array<T, N>& items) {
    return static_cast<std::size_t>(&PickWeighted(random_, items) - items.data());
  }
  void AdvanceClock() {
    const auto roll = random_.Below(100);
    clock_ += roll < 60 ? 0 : roll < 90 ? 1 : random_.Between(2, 9);
  }

  void CrawlerRecord(const TCrawler& crawler) {
    const TAgent& agent = PickWeighted(random_, crawler.agents);
    if (!crawler.ipv6Prefix.empty() && random_.Percent(20)) {
      out_.Put(crawler.ipv6Prefix);
      out_.PutHex(random_.Between(1, 0x1f));
      out_.Put("::");
      out_.PutHex(random_.Between(1, 0xfff));
    } else {
      out_.Put(Pick(random_, crawler.networks));
      out_.PutNumber(random_.Between(1, 254));
    }
    const auto roll = random_.Below(100);
    const TMethod method = roll < 96 ? mGet : roll < 99 ? mHead : mPost;
    TPathKind kind = pPage;
    if (method == mPost)
      kind = pForm;
    else if (agent.fetch == fImages)
      kind = random_.Percent(92) ? pImage : pRobots;
    else if (const auto what = random_.Below(100); what < 3)
      kind = pRobots;
    else if (what < 5)
      kind = pSitemap;
    else if (what < 9)
      kind = pAsset;
    Rest(method, kind, random_.Percent(95) ? std::string_view("-") : kSite, agent.text);
  }

  void OtherRecord() {
    const bool bot = random_.Percent(18);
    const TAgent& agent =
        bot ? PickWeighted(random_, kOtherBots) : PickWeighted(random_, kBrowsers);
    if (random_.Percent(bot ? 5 : 15))
      PutVisitorIpv6();
    else
      PutVisitorIpv4();
    const auto roll = random_.Below(100);
    const TMethod method = roll < (bot ? 85u : 91u)   ? mGet
                           : roll < (bot ? 95u : 93u) ? mHead
                                                      : mPost;
    TPathKind kind = pForm;
    if (method != mPost) {
      const auto what = random_.Below(100);
      if (bot)
        kind = what < 8 ? pRobots : what < 15 ? pProbe : what < 18 ? pSitemap : pPage;
      else
        kind = what < 35 ? pPage : what < 75 ? pAsset : pImage;
    }
    const std::string_view referrer = !bot ? std::string_view() : random_.Percent(90) ? "-" : kSite;
    Rest(method, kind, referrer, agent.text);
  }

  /// The identity, time, request, status, size, referrer and agent. An empty `referrer` picks
  /// one as a browser would send it.
  void Rest(TMethod method, TPathKind kind, std::string_view referrer, std::string_view agent) {
    if (random_.Below(1000) < 15) {
      out_.Put(" - ");
      out_.Put(Pick(random_, kUsers));
      out_.Put(" [");
    } else {
      out_.Put(" - - [");
    }
    PutTimestamp(out_, clock_);
    out_.Put("] \"");
    out_.Put(method == mGet ? "GET " : method == mHead ? "HEAD " : "POST ");
    PutPath(kind);
    const auto protocol = random_.Below(100);
    out_.Put(protocol < 70 ? " HTTP/1.1\" " : protocol < 95 ? " HTTP/2.0\" " : " HTTP/1.0\" ");
    PutStatusAndSize(method, kind);
    out_.Put(" \"");
    if (referrer.empty())
      PutBrowserReferrer(kind);
    else
      out_.Put(referrer);
    out_.Put("\" \"");
    out_.Put(agent);
    out_.Put('"');
  }

  void PutVisitorIpv4() {
    std::uint32_t first = random_.Between(1, 223);
    if (first == 10 || first == 127) first += 1;
    out_.PutNumber(first);
    for (int i = 0; i < 3; ++i) {
      out_.Put('.');
      out_.PutNumber(random_.Between(i == 2 ? 1 : 0, i == 2 ? 254 : 255));
    }
  }
  void PutVisitorIpv6() {
    static constexpr std::array<std::string_view, 4> kPrefixes = {
        "2408:8207:", "240e:3b4:", "2a02:8108:", "2600:1700:"};
    out_.Put(Pick(random_, kPrefixes));
    out_.PutHex(random_.Below(0x10000));
    out_.Put(':');
    out_.PutHex(random_.Below(0x10000));
    out_.Put("::");
    out_.PutHex(random_.Between(1, 0xffff));
  }

  void PutWordNumber(std::string_view before, std::string_view after, std::uint32_t hi) {
    out_.Put(before);
    out_.Put(Pick(random_, kWords));
    out_.Put('-');
    out_.PutNumber(random_.Between(1, hi));
    out_.Put(after);
  }

  void PutPagePath() {
    switch (random_.Below(10)) {
      case 0:
        out_.Put("/");
        break;
      case 1:
        out_.Put("/index.html");
        break;
      case 2:
        out_.Put("/news/");
        out_.PutNumber(random_.Between(2019, 2023));
        out_.Put('/');
        out_.PutTwoDigits(random_.Between(1, 12));
        PutWordNumber("/", ".html", 9999);
        break;
      case 3:
        out_.Put("/product/");
        out_.PutNumber(random_.Between(1000, 99999));
        out_.Put(".html?from=list&page=");
        out_.PutNumber(random_.Between(1, 40));
        break;
      case 4:
        out_.Put("/forum/thread-");
        out_.PutNumber(random_.Between(1, 250000));
        out_.Put("-1-1.html");
        break;
      case 5:
        out_.Put("/tag/");
        out_.Put(Pick(random_, kWords));
        out_.Put("/");
        break;
      case 6:
        out_.Put("/category/");
        out_.Put(Pick(random_, kWords));
        out_.Put("/page/");
        out_.PutNumber(random_.Between(2, 30));
        out_.Put("/");
        break;
      case 7:
        out_.Put("/article.php?id=");
        out_.PutNumber(random_.Between(1, 80000));
        out_.Put("&utm_source=");
        out_.Put(Pick(random_, kWords));
        out_.Put("&utm_medium=social");
        break;
      case 8:
        out_.Put("/search?q=");
        out_.Put(Pick(random_, kWords));
        out_.Put('+');
        out_.Put(Pick(random_, kWords));
        out_.Put("&page=");
        out_.PutNumber(random_.Between(1, 9));
        break;
      default:
        PutWordNumber("/blog/", "/", 3000);
        break;
    }
  }

  void PutPath(TPathKind kind) {
    static constexpr std::array<std::string_view, 6> kForms = {
        "/wp-login.php",    "/xmlrpc.php",
        "/api/v1/comments", "/wp-admin/admin-ajax.php",
        "/login",           "/cart/add?item=1207&qty=1"};
    static constexpr std::array<std::string_view, 6> kProbes = {
        "/.env",        "/wp-login.php",     "/phpmyadmin/index.php",
        "/.git/config", "/admin/config.php", "/vendor/phpunit/phpunit/src/Util/PHP/eval-stdin.php"};
    static constexpr std::array<std::string_view, 5> kAssets = {
        "/static/css/main.", "/static/js/app.", "/static/js/vendor.", "/favicon.ico",
        "/static/fonts/icons.woff2?v="};
    switch (kind) {
      case pPage:
        PutPagePath();
        break;
      case pRobots:
        out_.Put("/robots.txt");
        break;
      case pSitemap:
        out_.Put(random_.Percent(70) ? "/sitemap.xml" : "/sitemap_index.xml");
        break;
      case pForm:
        out_.Put(Pick(random_, kForms));
        break;
      case pProbe:
        out_.Put(Pick(random_, kProbes));
        break;
      case pAsset: {
        const auto index = random_.Below(5);
        out_.Put(kAssets[index]);
        if (index < 3) {
          out_.PutHex(random_.Below(1u << 28) | (1u << 28));
          out_.Put(index == 0 ? ".css" : ".js");
        } else if (index == 4) {
          out_.PutNumber(random_.Between(1, 12));
        }
        break;
      }
      case pImage:
        if (random_.Percent(60)) {
          out_.Put("/wp-content/uploads/");
          out_.PutNumber(random_.Between(2019, 2023));
          out_.Put('/');
          out_.PutTwoDigits(random_.Between(1, 12));
          out_.Put("/IMG_");
          out_.PutNumber(random_.Between(1000, 9999));
          out_.Put(".jpg");
        } else {
          PutWordNumber("/images/", random_.Percent(50) ? ".png" : "_200x200.webp", 5000);
        }
        break;
    }
  }

  void PutStatusAndSize(TMethod method, TPathKind kind) {
    const auto roll = random_.Below(100);
    std::uint32_t status = 200;
    std::uint32_t lo = 3000, hi = 80000;
    switch (kind) {
      case pPage:
        status = roll < 84   ? 200
                 : roll < 90 ? 304
                 : roll < 93 ? 301
                 : roll < 94 ? 302
                 : roll < 99 ? 404
                             : 500;
        break;
      case pAsset:
        status = roll < 70 ? 200 : roll < 98 ? 304 : 404;
        lo = 400, hi = 250000;
        break;
      case pImage:
        status = roll < 78 ? 200 : roll < 80 ? 206 : roll < 95 ? 304 : 404;
        lo = 8000, hi = 600000;
        break;
      case pRobots:
        lo = 120, hi = 400;
        break;
      case pSitemap:
        lo = 10000, hi = 90000;
        break;
      case pForm:
        status = roll < 50 ? 200 : roll < 85 ? 302 : roll < 95 ? 403 : 500;
        lo = 0, hi = 4000;
        break;
      case pProbe:
        status = roll < 90 ? 404 : 403;
        break;
    }
    if (status == 404) lo = 548, hi = 1200;
    if (status == 301 || status == 302) lo = 162, hi = 250;
    out_.PutNumber(status);
    if (method == mHead || status == 304) {
      out_.Put(" -");
    } else {
      out_.Put(' ');
      out_.PutNumber(random_.Between(lo, hi));
    }
  }

  void PutBrowserReferrer(TPathKind kind) {
    const auto roll = random_.Below(100);
    const bool embedded = kind == pAsset || kind == pImage;
    if (embedded ? roll < 85 : roll >= 40 && roll < 75) {
      out_.Put(kSite);
      PutPagePath();
    } else if (!embedded && roll >= 75) {
      out_.Put(Pick(random_, kSearchReferrers));
    } else {
      out_.Put('-');
    }
  }

  TRandom random_;
  TOutput& out_;
  std::uint32_t crawlerShare_;       // records per million
  std::int64_t clock_ = 1677628800;  // 2023-03-01 00:00:00 in the log's zone
};

/// Ends the log with a record that fills the `room` bytes left exactly, line feed included.
void PutLastRecord(TLogWriter& writer, TOutput& out, std::uint64_t room) {
  const std::size_t mark = out.Size();
  writer.Filler(0);
  const std::uint64_t bare = out.Size() - mark + 1;
  out.TakeBack(mark);
  if (bare <= room) {
    writer.Filler(static_cast<std::size_t>(room - bare));
  } else {
    writer.Filler(0);
    out.TakeBack(mark + static_cast<std::size_t>(room) - 1);
  }
  out.Put('\n');
}

}  // namespace

TLogGenStats GenerateLog(const TLogGenOptions& options, const TLogSink& sink) {
  TOutput out(sink);
  TLogWriter writer(options, out);
  // Room kept free for the last record: what it needs without padding.
  writer.Filler(0);
  const std::uint64_t tail = out.Size() + 1;
  out.TakeBack(0);
  TLogGenStats stats;
  std::array<bool, 6> named{};
  const char separator = options.oneLine ? ' ' : '\n';
  std::uint64_t flushed = 0;
  for (;;) {
    const std::size_t start = out.Size();
    const int crawler = writer.Record();
    out.Put(separator);
    if (flushed + out.Size() + tail > options.bytes) {
      out.TakeBack(start);
      break;
    }
    if (crawler >= 0) {
      named[static_cast<std::size_t>(crawler)] = true;
      ++stats.crawlerLines[static_cast<std::size_t>(crawler)];
    }
    if (!options.oneLine) ++stats.lines;
    if (out.Size() >= TOutput::kChunk) {
      flushed += out.Size();
      out.Flush();
    }
  }
  const std::uint64_t room = options.bytes - flushed - out.Size();
  if (room > 0) {
    PutLastRecord(writer, out, room);
    ++stats.lines;
  }
  out.Flush();
  if (options.oneLine) {
    stats.crawlerLines = {};
    for (std::size_t i = 0; i < named.size(); ++i)
      if (named[i]) {
        stats.crawlerLines[i] = 1;
        break;
      }
  }
  stats.bytes = options.bytes;
  return stats;
}

}  // namespace vemblow
