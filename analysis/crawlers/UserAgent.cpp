#include "UserAgent.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Catalogue.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// Why MatchUserAgent is fast (about 45 ns for a browser's 114-byte user agent): it reads the
// user agent once, 16 bytes at a time with SSE2, into two bit masks per 64 bytes: the bytes a
// word may start after (` ( ; , +`: about one in ten of a browser's bytes) and the places where
// "bo", "cr", "sp" or "+h" begins, the first two bytes of every bot's hint. It then looks at the
// set bits only. At a word's start the word's first two bytes pick one slot of a 1024-slot
// table, which is empty for almost every word a browser writes ("Mozilla", "Windows",
// "Gecko"); the few words that share a slot with a token ("AppleWebKit" with Applebot) part
// from it in one compare of eight bytes. A hint's two bytes are rare in a browser's user agent,
// so a person's user agent (the common case, which has to be read to its end) costs the masks
// and the word starts, and no compare. Nothing is allocated: the table is built once, on first
// use, from the catalogue. The loops end once per 64 bytes rather than once per word, since a
// mispredicted loop end costs more than the byte work. Processors other than x86-64 run the
// same rule a byte at a time (MatchUserAgentByteByByte).

namespace vemblow {

namespace {

constexpr std::uint8_t kStartsAfter = 1;  // a token may start right after this byte
constexpr std::uint8_t kEndsBefore = 2;   // a token may end right before this byte
constexpr std::uint8_t kMayHint = 4;      // a byte "bot", "crawl", "spider" or "+http" starts with

constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (char c : std::string_view(" (;,+")) classes[static_cast<unsigned char>(c)] |= kStartsAfter;
  for (char c : std::string_view("/;),(+ ")) classes[static_cast<unsigned char>(c)] |= kEndsBefore;
  for (char c : std::string_view("bBcCsS+")) classes[static_cast<unsigned char>(c)] |= kMayHint;
  return classes;
}
constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

constexpr std::array<char, 256> MakeFold() {
  std::array<char, 256> fold{};
  for (unsigned b = 0; b < 256; ++b)
    fold[b] = static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
  return fold;
}
constexpr std::array<char, 256> kFold = MakeFold();

inline std::uint8_t ClassOf(char c) {
  return kClasses[static_cast<unsigned char>(c)];
}
inline char Fold(char c) {
  return kFold[static_cast<unsigned char>(c)];
}

/// Whether `text` starts with `lower` (lower case), letters compared without case.
bool StartsFolded(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i)
    if (Fold(text[i]) != lower[i]) return false;
  return true;
}

/// Whether `text` starts with the token `lower`: as StartsFolded, and a space of the token
/// stands for a space or a '+' (IIS writes a user agent's spaces as '+').
bool StartsWithToken(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i)
    if (Fold(text[i]) != lower[i] && (lower[i] != ' ' || text[i] != '+')) return false;
  return true;
}

bool HoldsFolded(std::string_view text, std::string_view lower) {
  for (std::size_t at = 0; at + lower.size() <= text.size(); ++at)
    if (StartsFolded(text.substr(at), lower)) return true;
  return false;
}

/// Whether a bot's hint ("bot", "crawl", "spider", "+http", any case) starts at `text`'s start.
bool HintAt(std::string_view text) {
  switch (Fold(text[0])) {
    case 'b':
      return StartsFolded(text, "bot");
    case 'c':
      return StartsFolded(text, "crawl");
    case 's':
      return StartsFolded(text, "spider");
    default:
      return StartsFolded(text, "+http");
  }
}

/// The HTTP libraries whose name marks a bot. A name that ends in '/' stands only with that '/'
/// after it, which then needs no word's end after it.
constexpr std::string_view kLibraries[] = {
    "curl",
    "Wget",
    "python-requests",
    "Python-urllib",
    "python-httpx",
    "aiohttp",
    "Go-http-client",
    "okhttp",
    "Java/",
    "libwww-perl",
    "axios",
    "node-fetch",
    "undici",
    "Apache-HttpClient",
    "Scrapy",
    "HeadlessChrome",
    "PhantomJS",
    "GuzzleHttp",
    "PycURL",
    "Dart/",
};

/// A token of the match table, lower case.
struct TEntry {
  std::string_view lower;
  int row = -1;         // the catalogue row; -1 for a library
  int mobileRow = -1;   // the row when the user agent holds "Mobile"; -1 when the token has one
  bool ownEnd = false;  // ends in '/', which stands for the word's end
  // The token's first eight bytes (fewer for a shorter one) as one word, for a first compare:
  // eight bytes of a user agent, with `fold` ORed in (0x20 at a letter's place, which makes
  // either case the small letter), masked by `care` (the token's bytes but a space, which may
  // stand as a '+'), equal `prefix` when they can be the token's first bytes.
  std::uint64_t prefix = 0;
  std::uint64_t fold = 0;
  std::uint64_t care = 0;
};

/// Eight bytes from `p`, the first in the low byte.
inline std::uint64_t Load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

/// `entry` with its first compare's words.
TEntry WithPrefix(TEntry entry) {
  for (std::size_t i = 0; i < entry.lower.size() && i < 8; ++i) {
    const unsigned char c = static_cast<unsigned char>(entry.lower[i]);
    if (c == ' ') continue;
    entry.prefix |= std::uint64_t{c} << (8 * i);
    entry.care |= std::uint64_t{0xFF} << (8 * i);
    if (c >= 'a' && c <= 'z') entry.fold |= std::uint64_t{0x20} << (8 * i);
  }
  return entry;
}

constexpr unsigned kSlotBits = 10;
constexpr std::size_t kSlotCount = std::size_t{1} << kSlotBits;

/// The slot of a word whose first two bytes are `a` and `b` (b is 0 at the user agent's end):
/// the low five bits of each, which are a letter's in either case. Digits and punctuation share
/// slots with letters; the byte compare settles those few.
inline std::size_t SlotOf(char a, char b) {
  return (static_cast<std::size_t>(static_cast<unsigned char>(a) & 0x1F) << 5) |
         (static_cast<unsigned char>(b) & 0x1F);
}

/// The tokens of the catalogue and the libraries, by slot. entries_[begin, end) of a bucket are
/// its tokens; bucket 0 is empty, and is every slot's that no token's first bytes fill.
class TMatchTable {
 public:
  TMatchTable() {
    const auto crawlers = CatalogueCrawlers();
    for (std::size_t row = 0; row < crawlers.size(); ++row)
      for (std::string_view token : crawlers[row].tokens) Add(token, static_cast<int>(row));
    for (std::string_view library : kLibraries) Add(library, -1);
    std::sort(entries_.begin(), entries_.end(), [](const TEntry& a, const TEntry& b) {
      const std::size_t slotA = SlotOf(a.lower[0], a.lower[1]);
      const std::size_t slotB = SlotOf(b.lower[0], b.lower[1]);
      return slotA != slotB ? slotA < slotB : a.lower.size() > b.lower.size();
    });
    buckets_.push_back({0, 0});
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::size_t slot = SlotOf(entries_[i].lower[0], entries_[i].lower[1]);
      if (slots_[slot] == 0) {
        if (buckets_.size() > 255) throw std::logic_error("user-agent table: too many slots");
        slots_[slot] = static_cast<std::uint8_t>(buckets_.size());
        buckets_.push_back({i, i});
      }
      buckets_.back().end = i + 1;
    }
  }

  struct TBucket {
    std::size_t begin;
    std::size_t end;
  };
  /// The bucket of `slot`: 0 (empty) for almost all.
  std::uint8_t BucketOf(std::size_t slot) const { return slots_[slot]; }
  const TBucket& Bucket(std::uint8_t bucket) const { return buckets_[bucket]; }
  const TEntry& Entry(std::size_t i) const { return entries_[i]; }

 private:
  void Add(std::string_view token, int row) {
    if (token.size() < 2 || (ClassOf(token[0]) & (kStartsAfter | kEndsBefore)))
      throw std::logic_error("user-agent table: a token must be two bytes or more, a word");
    if (used_ + token.size() > text_.size()) throw std::logic_error("user-agent table: full");
    const std::string_view lower(text_.data() + used_, token.size());
    for (char c : token) text_[used_++] = Fold(c);
    const bool ownEnd = token.back() == '/';
    for (TEntry& entry : entries_)
      if (entry.lower == lower) {
        // Only Googlebot's pair of rows may share a token, told apart by "Mobile".
        const auto crawlers = CatalogueCrawlers();
        if (row < 0 || entry.row < 0 || entry.mobileRow >= 0 ||
            crawlers[static_cast<std::size_t>(row)].split == TMobileSplit::kEither ||
            crawlers[static_cast<std::size_t>(row)].split ==
                crawlers[static_cast<std::size_t>(entry.row)].split)
          throw std::logic_error("user-agent table: a token of two rows not split by Mobile");
        if (crawlers[static_cast<std::size_t>(row)].split == TMobileSplit::kMobile)
          entry.mobileRow = row;
        else
          entry.mobileRow = std::exchange(entry.row, row);
        return;
      }
    entries_.push_back(WithPrefix({lower, row, -1, ownEnd}));
  }

  std::array<char, 2048> text_{};  // every token, lower case
  std::size_t used_ = 0;
  std::vector<TEntry> entries_;
  std::vector<TBucket> buckets_;
  std::array<std::uint8_t, kSlotCount> slots_{};
};

/// The longest token found so far, of the catalogue or of the libraries.
struct TFound {
  const TEntry* entry = nullptr;
  std::size_t at = 0;
};

/// Whether `entry` stands as a whole word at byte `at` of `ua` (a word may start there).
bool StandsAt(std::string_view ua, std::size_t at, const TEntry& entry) {
  const std::size_t size = entry.lower.size();
  if (size > ua.size() - at) return false;
  // Most words that share a slot with a token part from it within eight bytes: one compare.
  if (at + 8 <= ua.size() && ((Load8(ua.data() + at) | entry.fold) & entry.care) != entry.prefix)
    return false;
  if (!StartsWithToken(ua.substr(at), entry.lower)) return false;
  return entry.ownEnd || at + size == ua.size() || (ClassOf(ua[at + size]) & kEndsBefore);
}

/// What the scan of a user agent found: the longest token of each sort, the leftmost of equal
/// ones, and whether a bot's hint stands anywhere.
struct TScan {
  TFound crawler;
  TFound library;
  bool hint = false;
};

/// Looks for the tokens that stand at `at`, where a word may start; `slot` is SlotOf its first
/// two bytes.
inline void TokenAt(std::string_view ua, std::size_t at, std::size_t slot, const TMatchTable& table,
                    TScan& scan) {
  const std::uint8_t bucketIndex = table.BucketOf(slot);
  if (bucketIndex == 0) return;
  const TMatchTable::TBucket& bucket = table.Bucket(bucketIndex);
  for (std::size_t i = bucket.begin; i < bucket.end; ++i) {
    const TEntry& entry = table.Entry(i);
    TFound& best = entry.row >= 0 ? scan.crawler : scan.library;
    if (best.entry != nullptr && best.entry->lower.size() >= entry.lower.size()) continue;
    if (StandsAt(ua, at, entry)) best = {&entry, at};
  }
}

inline void TokenAt(std::string_view ua, std::size_t at, const TMatchTable& table, TScan& scan) {
  TokenAt(ua, at, SlotOf(ua[at], at + 1 < ua.size() ? ua[at + 1] : '\0'), table, scan);
}

/// The scan a byte at a time, as the rule reads: the word at each place a word may start and the
/// hint at each byte.
void ScanByteByByte(std::string_view ua, const TMatchTable& table, TScan& scan) {
  if (ua.empty()) return;
  TokenAt(ua, 0, table, scan);
  for (std::size_t at = 0; at < ua.size(); ++at) {
    const std::uint8_t classes = ClassOf(ua[at]);
    if ((classes & kMayHint) && !scan.hint) scan.hint = HintAt(ua.substr(at));
    if ((classes & kStartsAfter) && at + 1 < ua.size()) TokenAt(ua, at + 1, table, scan);
  }
}

#if defined(__x86_64__)

/// Of a block of 16 bytes at `q` (and one more readable): bit k of `starts` is set when a word
/// may start after byte k, bit k of `hints` when "bo", "cr", "sp" or "+h" (any case) starts at
/// byte k.
struct TBlockMasks {
  std::uint32_t starts;
  std::uint32_t hints;
};

inline TBlockMasks Sse2Masks(const char* q) {
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
  const auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  const __m128i after = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(is(v0, ' '), is(v0, '(')), _mm_or_si128(is(v0, ';'), is(v0, ','))),
      is(v0, '+'));
  const __m128i lower = _mm_set1_epi8(0x20);  // with it set, a letter compares without case
  const __m128i l0 = _mm_or_si128(v0, lower);
  const __m128i l1 = _mm_or_si128(v1, lower);
  const auto two = [&](__m128i a, char x, char y) { return _mm_and_si128(is(a, x), is(l1, y)); };
  const __m128i hints = _mm_or_si128(_mm_or_si128(two(l0, 'b', 'o'), two(l0, 'c', 'r')),
                                     _mm_or_si128(two(l0, 's', 'p'), two(v0, '+', 'h')));
  return {static_cast<std::uint32_t>(_mm_movemask_epi8(after)),
          static_cast<std::uint32_t>(_mm_movemask_epi8(hints))};
}

/// ScanByteByByte by blocks of 16 bytes (SSE2, which every x86-64 has): the masks of 64 bytes
/// at a time, then a look at each set bit only, so a loop ends (and a branch is mispredicted)
/// once per 64 bytes, not once per word. The last bytes, 16 or fewer, are read from a copy
/// with zeros after them: a zero byte starts no word and no hint.
void ScanSse2(std::string_view ua, const TMatchTable& table, TScan& scan) {
  constexpr std::size_t kWidth = 16;
  const std::size_t size = ua.size();
  if (size == 0) return;
  const char* p = ua.data();
  // Blocks at [0, direct) are read in place: each reads kWidth + 1 bytes, and direct + 1 <= size.
  const std::size_t direct = size > kWidth ? (size - kWidth - 1) / kWidth * kWidth + kWidth : 0;
  alignas(16) char tail[2 * kWidth] = {};
  std::memcpy(tail, p + direct, size - direct);  // size - direct <= kWidth
  TokenAt(ua, 0, table, scan);
  for (std::size_t group = 0; group < size; group += 64) {
    std::uint64_t starts = 0;
    std::uint64_t hints = 0;
    for (std::size_t block = 0; block < 64 / kWidth && group + kWidth * block < size; ++block) {
      const std::size_t q = group + kWidth * block;
      const TBlockMasks masks = Sse2Masks(q < direct ? p + q : tail);
      starts |= std::uint64_t{masks.starts} << (kWidth * block);
      hints |= std::uint64_t{masks.hints} << (kWidth * block);
    }
    for (; starts != 0; starts &= starts - 1) {
      const std::size_t at = group + static_cast<std::size_t>(__builtin_ctzll(starts)) + 1;
      if (at >= size) break;
      TokenAt(ua, at, SlotOf(p[at], at + 1 < size ? p[at + 1] : '\0'), table, scan);
    }
    for (; hints != 0 && !scan.hint; hints &= hints - 1)
      scan.hint = HintAt(ua.substr(group + static_cast<std::size_t>(__builtin_ctzll(hints))));
  }
}

#endif

const TMatchTable& MatchTable() {
  static const TMatchTable table;
  return table;
}

/// The words of `ua`, in order: a word starts at the start or after a byte of kStartsAfter and
/// runs to the next byte of kEndsBefore. `visit(word, at)` returns true to stop.
template <class TVisit>
void VisitWords(std::string_view ua, const TVisit& visit) {
  for (std::size_t at = 0; at < ua.size(); ++at) {
    if (at > 0 && !(ClassOf(ua[at - 1]) & kStartsAfter)) continue;
    std::size_t end = at;
    while (end < ua.size() && !(ClassOf(ua[end]) & kEndsBefore)) ++end;
    if (end > at && visit(ua.substr(at, end - at), at)) return;
  }
}

bool HoldsBotWord(std::string_view word) {
  return HoldsFolded(word, "bot") || HoldsFolded(word, "crawl") || HoldsFolded(word, "spider");
}

/// The group name of an other bot with no library in it (steps 2 to 4 of the rule in the
/// header).
std::string_view OtherBotName(std::string_view ua) {
  std::string_view first;
  VisitWords(ua, [&](std::string_view word, std::size_t) {
    first = word;
    return true;
  });
  if (first.empty()) return ua;
  if (first.size() != 7 || !StartsFolded(first, "mozilla")) return first;
  std::string_view name;
  VisitWords(ua, [&](std::string_view word, std::size_t) {
    if (HoldsBotWord(word)) name = word;
    return !name.empty();
  });
  if (!name.empty()) return name;
  std::size_t after = std::string_view::npos;
  for (std::size_t at = 0; at + 11 <= ua.size() && after == std::string_view::npos; ++at)
    if (StartsFolded(ua.substr(at), "compatible;")) after = at + 11;
  if (after == std::string_view::npos) return first;
  VisitWords(ua, [&](std::string_view word, std::size_t at) {
    if (at >= after) name = word;
    return !name.empty();
  });
  return name.empty() ? first : name;
}

/// The match of a scan.
TAgentMatch Matched(std::string_view ua, const TScan& scan) {
  if (scan.crawler.entry != nullptr) {
    const TEntry& entry = *scan.crawler.entry;
    const bool mobile = entry.mobileRow >= 0 && ua.find("Mobile") != std::string_view::npos;
    return {TAgentKind::kCatalogue, mobile ? entry.mobileRow : entry.row, {}};
  }
  if (scan.library.entry != nullptr) {
    const TEntry& entry = *scan.library.entry;
    return {TAgentKind::kOtherBot, -1,
            ua.substr(scan.library.at, entry.lower.size() - (entry.ownEnd ? 1 : 0))};
  }
  if (scan.hint) return {TAgentKind::kOtherBot, -1, OtherBotName(ua)};
  return {};
}

/// The first quote at or after `from` that opens or ends a field; npos when there is none.
std::size_t NextQuote(std::string_view line, std::size_t from, const TCodePage& page) {
  const bool doubleByte = page.IsDoubleByte();
  while (from < line.size()) {
    const void* hit = std::memchr(line.data() + from, '"', line.size() - from);
    if (hit == nullptr) return std::string_view::npos;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - line.data());
    from = at + 1;
    if (doubleByte && page.IsTrailByte(line, at)) continue;
    std::size_t run = 0;
    while (at - run > 0 && line[at - run - 1] == '\\') ++run;
    // A backslash that is the second byte of a character escapes nothing; only the first of
    // the run can be one, since a backslash is no lead byte.
    if (run > 0 && doubleByte && page.IsTrailByte(line, at - run)) --run;
    if (run % 2 == 0) return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view UserAgentOf(std::string_view line, const TCodePage& page) {
  if (const void* zero = std::memchr(line.data(), '\0', line.size()))
    line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - line.data()));
  std::size_t from = 0;
  for (int field = 0; field < 3; ++field) {
    const std::size_t open = NextQuote(line, from, page);
    if (open == std::string_view::npos) return {};
    const std::size_t close = NextQuote(line, open + 1, page);
    if (close == std::string_view::npos) return {};
    if (field == 2) return line.substr(open + 1, close - open - 1);
    from = close + 1;
  }
  return {};
}

TAgentMatch MatchUserAgent(std::string_view ua) {
  TScan scan;
#if defined(__x86_64__)
  ScanSse2(ua, MatchTable(), scan);
#else
  ScanByteByByte(ua, MatchTable(), scan);
#endif
  return Matched(ua, scan);
}

TAgentMatch MatchUserAgentByteByByte(std::string_view ua) {
  TScan scan;
  ScanByteByByte(ua, MatchTable(), scan);
  return Matched(ua, scan);
}

}  // namespace vemblow
