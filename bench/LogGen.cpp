/*
 * Generates a synthetic web server log of exactly the requested number of bytes and counts its
 * lines per crawler. GenerateLog has a TLogWriter append one random record at a time to a TOutput
 * buffer, takes back the first that would leave too little room, and pads a last record to fill
 * the rest. The buffer goes to the sink in chunks, and only after a record is kept, since flushed
 * text cannot be taken back. Records are drawn from one seeded generator as they are written, so
 * adding, dropping or reordering a draw changes the rest of the log for a given seed.
 */
#include "bench/LogGen.h"

#include <cmath>
#include <string>

#include "bench/LogGenOutput.h"
#include "bench/LogGenPaths.h"
#include "bench/LogGenPools.h"

namespace vemblow {
namespace {

using namespace loggen;

/// "10/Mar/2023:13:55:36 +0800" for seconds since 1970 in that zone's local time.
void PutTimestamp(TOutput& out, std::int64_t seconds) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Seconds must not be negative: division and remainder truncate toward zero.
  const std::int64_t days = seconds / 86400;
  const auto daySecond = static_cast<unsigned>(seconds % 86400);
  // Civil date from a day count (the proleptic Gregorian calendar, days from 1970-03-01 on).
  const std::int64_t z = days + 719468;
  // An era is 400 years, or 146097 days, with years starting on 1 March so that a leap day comes
  // last. For 1677628800 seconds, days is 19417 and z 738885, which gives era 5, day of era 8400,
  // year of era 23 and day of year 0: 1 March 2023.
  const std::int64_t era = z / 146097;
  const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters only on the era's final
  // day, 146096, which would otherwise land in year 400 instead of 399.
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March as 0; every five from there hold 153 days, which the integer division
  // spreads over them.
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, hence the added one.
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
  // The seconds are already local time, so the zone is only written, not applied.
  out.Put(" +0800");
}

/// Writes one record after another, the clock advancing a little with each.
class TLogWriter {
 public:
  // The percentage is held to 0 to 100 and scaled to a share per million, so 12.5 becomes 125000;
  // a NaN counts as 0.
  TLogWriter(const TLogGenOptions& options, TOutput& out)
      : random_(options.seed),
        out_(out),
        crawlerShare_(static_cast<std::uint32_t>(
            std::lround(std::fmin(std::fmax(options.crawlerPercent, 0.0), 100.0) * 10000))),
        clock_(kFirstDay + std::int64_t{options.startDay} * 86400) {}

  /// Writes a record without its line end; returns the crawler's index, or -1 for others.
  int Record() {
    // The clock stays advanced even if the caller takes the record back, so the closing filler is
    // not dated before the last record kept.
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
    // The words follow a fixed stride and use no random draw, so a filler written only to be
    // measured leaves the later records unchanged.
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
    // The index is a pointer difference, so PickWeighted must return a reference into the array
    // itself, not to a copy.
    return static_cast<std::size_t>(&PickWeighted(random_, items) - items.data());
  }
  void AdvanceClock() {
    // Of 100 rolls, 60 keep the second of the record before, 30 add one second and 10 add 2 to 9,
    // so time does not run backwards.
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
      // No dot is written between the two parts, so each network entry has to end with its own.
      out_.Put(Pick(random_, crawler.networks));
      out_.PutNumber(random_.Between(1, 254));
    }
    const auto roll = random_.Below(100);
    const TMethod method = roll < 96 ? mGet : roll < 99 ? mHead : mPost;
    TPathKind kind = pPage;
    // The variable what is drawn once and stays in scope for the later branches: 3 in 100 robots,
    // 2 sitemap, 4 assets, the rest pages. Image agents and POST requests leave the chain earlier,
    // without that draw.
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
    // A crawler without a referrer passes "-"; an empty string would make Rest pick a browser's.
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
    // Bots get 85 GET, 10 HEAD and 5 POST in 100, browsers 91, 2 and 7.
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
    paths_.PutPath(kind);
    const auto protocol = random_.Below(100);
    out_.Put(protocol < 70 ? " HTTP/1.1\" " : protocol < 95 ? " HTTP/2.0\" " : " HTTP/1.0\" ");
    paths_.PutStatusAndSize(method, kind);
    out_.Put(" \"");
    if (referrer.empty())
      paths_.PutBrowserReferrer(kind);
    else
      out_.Put(referrer);
    out_.Put("\" \"");
    out_.Put(agent);
    out_.Put('"');
  }

  void PutVisitorIpv4() {
    std::uint32_t first = random_.Between(1, 223);
    // Moves the private network 10 and loopback 127 to 11 and 128; the upper bound of 223 keeps
    // out multicast.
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

  TRandom random_;
  TOutput& out_;
  TPaths paths_{random_, out_};
  std::uint32_t crawlerShare_;                           // records per million
  static constexpr std::int64_t kFirstDay = 1677628800;  // 2023-03-01 00:00:00 in the log's zone
  std::int64_t clock_;
};

/// Ends the log with a record that fills the `room` bytes left exactly, line feed included.
void PutLastRecord(TLogWriter& writer, TOutput& out, std::uint64_t room) {
  // Writes an unpadded filler to learn its length and takes it back; the added one is the line
  // feed.
  const std::size_t mark = out.Size();
  writer.Filler(0);
  const std::uint64_t bare = out.Size() - mark + 1;
  out.TakeBack(mark);
  if (bare <= room) {
    writer.Filler(static_cast<std::size_t>(room - bare));
  } else {
    // Happens only when the whole log is shorter than one bare record. The record is cut to leave
    // a byte for the line feed, so room must be at least 1: a room of 50 keeps 49 bytes.
    writer.Filler(0);
    out.TakeBack(mark + static_cast<std::size_t>(room) - 1);
  }
  out.Put('\n');
}

/// A log of crawler tokens alone, one a line.
TLogGenStats GenerateTokenLines(const TLogGenOptions& options, const TLogSink& sink) {
  static constexpr std::array<std::string_view, 6> kTokens = {"Baiduspider",  "Googlebot", "msnbot",
                                                              "Yahoo! Slurp", "YoudaoBot", "Sogou"};
  TOutput out(sink);
  TLogGenStats stats;
  std::uint64_t left = options.bytes;
  for (std::size_t next = options.seed % kTokens.size();; next = (next + 1) % kTokens.size()) {
    const std::string_view token = kTokens[next];
    // Stops at the first token that does not fit, even if a later one would. Seed 0 with 25 bytes
    // writes Baiduspider and Googlebot, then fills the 3 bytes left with "xx" and a line feed.
    if (left < token.size() + 1) break;
    out.Put(token);
    out.Put('\n');
    left -= token.size() + 1;
    ++stats.lines;
    ++stats.crawlerLines[next];
    if (out.Size() >= TOutput::kChunk) out.Flush();
  }
  if (left > 0) {
    // Too little room for the next token: a line that names none fills it.
    out.Put(std::string(static_cast<std::size_t>(left - 1), 'x'));
    out.Put('\n');
    ++stats.lines;
  }
  out.Flush();
  stats.bytes = options.bytes;
  return stats;
}

}  // namespace

// With tokenLines set, only the byte count and the seed of the options matter.
TLogGenStats GenerateLog(const TLogGenOptions& options, const TLogSink& sink) {
  if (options.tokenLines) return GenerateTokenLines(options, sink);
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
    // A record's length is known only once it is written, so it is tested afterwards and undone if
    // the last record would no longer fit.
    if (flushed + out.Size() + tail > options.bytes) {
      out.TakeBack(start);
      break;
    }
    if (crawler >= 0) {
      named[static_cast<std::size_t>(crawler)] = true;
      ++stats.crawlerLines[static_cast<std::size_t>(crawler)];
    }
    // With oneLine the only line is the one the last record ends, counted below.
    if (!options.oneLine) ++stats.lines;
    if (out.Size() >= TOutput::kChunk) {
      flushed += out.Size();
      out.Flush();
    }
  }
  // Zero only for a log of zero bytes, as each record kept leaves at least tail bytes.
  const std::uint64_t room = options.bytes - flushed - out.Size();
  if (room > 0) {
    PutLastRecord(writer, out, room);
    ++stats.lines;
  }
  out.Flush();
  if (options.oneLine) {
    // A single line counts for one crawler at most, the named one with the lowest index: if 1 and
    // 3 occur, only crawlerLines[1] becomes 1.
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
