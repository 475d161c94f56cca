#include "BlockScan.h"

#include "analysis/crawlers/Fields.h"
#include "platform/base/ByteSearch.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vemblow {

namespace {

/// A byte pair that stands inside a token and is rare in logs: the filter looks for these.
struct TPair {
  char first;
  char second;
  std::size_t offset;  // of the pair in the token
};
constexpr std::array<TPair, kCrawlerCount> kPairs = {{
    {'B', 'a', 0},  // Baiduspider
    {'G', 'o', 0},  // Googlebot
    {'n', 'b', 2},  // msnbot
    {'o', '!', 4},  // Yahoo! Slurp
    {'o', 'B', 5},  // YoudaoBot
    {'S', 'o', 0},  // Sogou
}};

constexpr bool PairsFitTheTokens() {
  for (std::size_t t = 0; t < kPairs.size(); ++t)
    if (kCrawlerTokens[t][kPairs[t].offset] != kPairs[t].first ||
        kCrawlerTokens[t][kPairs[t].offset + 1] != kPairs[t].second)
      return false;
  return true;
}
static_assert(PairsFitTheTokens());
// A token's bit in the filter's classes and in TokensAt's set is its index; the zero byte with
// the carriage return, and the 0x1A, take the next two bits of a byte.
constexpr unsigned kZeroOrCrBit = kPairs.size();
constexpr unsigned kSubBit = kPairs.size() + 1;
static_assert(kSubBit < 8, "the filter's classes are the bits of a byte");

bool IsPairStart(char a, char b) {
  for (const TPair& pair : kPairs)
    if (a == pair.first && b == pair.second) return true;
  return false;
}

/// The first byte in [p, end) that is a carriage return, a 0x1A, a zero byte or the start of a
/// pair; `end` when there is none.
const char* NextHitScalar(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (*p == '\r' || *p == '\x1A' || *p == '\0') return p;
    if (p + 1 < end && IsPairStart(p[0], p[1])) return p;
  }
  return end;
}

#if defined(__x86_64__)

/// The filter's byte classes as bit sets, looked up by nibble: a byte b is in class k of the
/// first (second) byte table when bit k is set in both lo[b & 15] and hi[b >> 4]. The bits
/// below kZeroOrCrBit are the pairs, each one first and one second byte, so each bit is exact;
/// kZeroOrCrBit is the zero byte and the carriage return (both with high nibble 0), kSubBit is
/// 0x1A, both with any byte after them. A place is a hit when its byte's first classes meet the
/// next byte's second classes.
struct TNibbleTables {
  std::array<std::uint8_t, 16> lo1{}, hi1{}, lo2{}, hi2{};
};

constexpr TNibbleTables NibbleTables() {
  TNibbleTables t;
  const auto add = [](std::array<std::uint8_t, 16>& lo, std::array<std::uint8_t, 16>& hi, char c,
                      unsigned bit) {
    lo[static_cast<unsigned char>(c) & 15] |= static_cast<std::uint8_t>(1u << bit);
    hi[static_cast<unsigned char>(c) >> 4] |= static_cast<std::uint8_t>(1u << bit);
  };
  for (unsigned bit = 0; bit < kPairs.size(); ++bit) {
    add(t.lo1, t.hi1, kPairs[bit].first, bit);
    add(t.lo2, t.hi2, kPairs[bit].second, bit);
  }
  add(t.lo1, t.hi1, '\0', kZeroOrCrBit);
  add(t.lo1, t.hi1, '\r', kZeroOrCrBit);
  add(t.lo1, t.hi1, '\x1A', kSubBit);
  constexpr auto kAnyNext = static_cast<std::uint8_t>(1u << kZeroOrCrBit | 1u << kSubBit);
  for (std::size_t n = 0; n < 16; ++n) {
    t.lo2[n] |= kAnyNext;
    t.hi2[n] |= kAnyNext;
  }
  return t;
}
constexpr TNibbleTables kTables = NibbleTables();

__attribute__((target("avx2"))) inline __m256i Table(const std::array<std::uint8_t, 16>& t) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data())));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Classes(__m256i v, __m256i lo,
                                                                      __m256i hi) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  return _mm256_and_si256(
      _mm256_shuffle_epi8(lo, _mm256_and_si256(v, nibble)),
      _mm256_shuffle_epi8(hi, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
}

__attribute__((target("avx2"))) const char* NextHitAvx2(const char* p, const char* end) {
  const __m256i lo1 = Table(kTables.lo1), hi1 = Table(kTables.hi1);
  const __m256i lo2 = Table(kTables.lo2), hi2 = Table(kTables.hi2);
  const auto hits = [&](const char* at) __attribute__((target("avx2"))) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i both = _mm256_and_si256(Classes(v0, lo1, hi1), Classes(v1, lo2, hi2));
    return ~static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(both, _mm256_setzero_si256())));
  };
  // hits(at) loads [at, at + 33): the 64-byte step reads up to p + 65, so it needs 65 bytes
  // left; the 32-byte step needs 33.
  while (end - p >= 65) {
    const std::uint64_t bits = hits(p) | std::uint64_t{hits(p + 32)} << 32;
    if (bits != 0) return p + __builtin_ctzll(bits);
    p += 64;
  }
  while (end - p >= 33) {
    const unsigned bits = hits(p);
    if (bits != 0) return p + __builtin_ctz(bits);
    p += 32;
  }
  return NextHitScalar(p, end);
}

/// Without AVX2: the same hits, each pair of kPairs compared byte by byte.
const char* NextHitSse2(const char* p, const char* end) {
  const auto at = [](char c) { return _mm_set1_epi8(c); };
  const __m128i cr = at('\r'), sub = at('\x1A');
  __m128i firsts[kPairs.size()], seconds[kPairs.size()];
  for (std::size_t t = 0; t < kPairs.size(); ++t) {
    firsts[t] = at(kPairs[t].first);
    seconds[t] = at(kPairs[t].second);
  }
  // Each step loads [p, p + 17).
  while (end - p >= 17) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v0, cr), _mm_cmpeq_epi8(v0, sub));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(v0, _mm_setzero_si128()));
    for (std::size_t t = 0; t < kPairs.size(); ++t)
      m = _mm_or_si128(
          m, _mm_and_si128(_mm_cmpeq_epi8(v0, firsts[t]), _mm_cmpeq_epi8(v1, seconds[t])));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(m));
    if (bits != 0) return p + __builtin_ctz(bits);
    p += 16;
  }
  return NextHitScalar(p, end);
}

using TNextHit = const char* (*)(const char*, const char*);
const TNextHit NextHit = __builtin_cpu_supports("avx2") ? NextHitAvx2 : NextHitSse2;

#else

const char* NextHit(const char* p, const char* end) {
  return NextHitScalar(p, end);
}

#endif

/// The tokens that stand, whole and inside [first, last), at the pair that starts at `hit`.
unsigned TokensAt(const char* hit, const char* first, const char* last) {
  unsigned tokens = 0;
  for (std::size_t t = 0; t < kPairs.size(); ++t) {
    if (hit[0] != kPairs[t].first || hit + 1 >= last || hit[1] != kPairs[t].second) continue;
    const std::string_view token = kCrawlerTokens[t];
    if (hit - first < static_cast<std::ptrdiff_t>(kPairs[t].offset)) continue;
    const char* start = hit - kPairs[t].offset;
    if (last - start < static_cast<std::ptrdiff_t>(token.size())) continue;
    if (std::memcmp(start, token.data(), token.size()) == 0) tokens |= 1u << t;
  }
  return tokens;
}

/// Whether text search in a line without zero bytes is plain substring search: no lead byte
/// can make a place not count.
bool IsPlain(std::string_view line, const TCodePage& page) {
  if (!page.IsDoubleByte()) return true;
  for (char ch : line)
    if (page.IsLeadByte(static_cast<unsigned char>(ch))) return false;
  return true;
}

/// CutFields for a line where IsPlain holds.
TStatus CutPlainFields(std::string_view line, std::array<std::string_view, 3>& fields) {
  const auto find = [line](std::string_view marker) -> std::int64_t {
    const std::size_t found = line.find(marker);
    return found == std::string_view::npos ? 0 : static_cast<std::int64_t>(found) + 1;
  };
  return CutLineFields(line, find, fields);
}

/// Whether two times are equal, inline: times of a log have one size and differ in their
/// seconds, which the last eight bytes hold, so most pairs are told apart by one word.
bool SameTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() < 8) return a == b;
  std::uint64_t wordA = 0;
  std::uint64_t wordB = 0;
  std::memcpy(&wordA, a.data() + a.size() - 8, 8);
  std::memcpy(&wordB, b.data() + b.size() - 8, 8);
  if (wordA != wordB) return false;
  for (std::size_t at = 0; at + 8 < a.size(); at += 8) {
    std::memcpy(&wordA, a.data() + at, 8);
    std::memcpy(&wordB, b.data() + at, 8);
    if (wordA != wordB) return false;
  }
  return true;
}

}  // namespace

bool CrawlerNamesAreTheTokens() {
  for (std::size_t i = 0; i < kCrawlerTokens.size(); ++i)
    if (CrawlerNames[i].View() != kCrawlerTokens[i]) return false;
  return true;
}

TBlockScanner::TBlockScanner(const TLogAnalysis& analysis, TVisitRows& out)
    : analysis_(analysis), page_(AnsiCodePage()), out_(out), addresses_(*out.arena) {}

std::size_t TBlockScanner::Scan(const char* begin, const char* end) {
  // Left by a Scan that threw, with rows that went with it.
  laterAddress_.slot = nullptr;
  const std::size_t found = ScanLines(begin, end);
  SettleAddress();
  return found;
}

std::size_t TBlockScanner::ScanLines(const char* begin, const char* end) {
  const char* floor = begin;  // lines in front of it are done
  for (const char* hit = NextHit(begin, end); hit < end; hit = NextHit(floor, end)) {
    const char* lf = FindLastByte(floor, hit, '\n');
    const char* first = lf ? lf + 1 : floor;
    lf = static_cast<const char*>(std::memchr(hit, '\n', end - hit));
    const char* last = lf ? lf : end;
    unsigned tokens = 0;
    bool exact = false;  // a carriage return: only the line-by-line rules can tell
    bool zero = false;
    for (const char* at = hit; at < last; at = NextHit(at + 1, last)) {
      if (*at == '\r') {
        // The line goes through carriage return removal; only a 0x1A in it still matters.
        exact = true;
        at = static_cast<const char*>(std::memchr(at, '\x1A', last - at));
        if (at == nullptr) break;
      }
      if (*at == '\x1A') {
        TakeLine(first, at, 0, true);
        return static_cast<std::size_t>(at - begin);
      }
      if (*at == '\0')
        zero = true;
      else
        tokens |= TokensAt(at, first, last);
    }
    TakeLine(first, last, tokens, exact || (tokens != 0 && zero));
    if (last == end) break;
    floor = last + 1;
  }
  return std::string_view::npos;
}

void TBlockScanner::TakeLine(const char* first, const char* last, unsigned tokens, bool exact) {
  std::string_view line(first, static_cast<std::size_t>(last - first));
  if (exact) {
    scratch_.clear();
    for (char ch : line)
      if (ch != '\r') scratch_ += ch;
    TakeExact(scratch_);
    return;
  }
  if (tokens == 0) return;
  if (!IsPlain(line, page_)) {
    TakeExact(line);
    return;
  }
  std::array<std::string_view, 3> fields;
  const TStatus status = CutPlainFields(line, fields);
  AddRow(CrawlerNames[static_cast<std::size_t>(__builtin_ctz(tokens))].View(), fields, status,
         TAddress::kLater);
}

void TBlockScanner::TakeExact(std::string_view line) {
  TText found;
  analysis_.MatchCrawler(line, found);
  if (found.Empty()) return;
  std::array<std::string_view, 3> fields;
  const TStatus status = TLogAnalysis::CutFields(line, fields, page_);
  AddRow(found.View(), fields, status, TAddress::kLater);
}

void TBlockScanner::AddRow(std::string_view crawler, const std::array<std::string_view, 3>& fields,
                           TStatus status, TAddress address) {
  // The address's slot is likely far from the processor: fetched now, looked at once the rest
  // of the row (or the next line's search) is done.
  const TRepeatTexts::TLookup lookup = addresses_.Start(fields[1]);
  out_.statuses.push_back(status);
  // The crawler is one of CrawlerNames (MatchCrawler found it, a view of its bytes): its name
  // goes into the arena once.
  std::size_t index = 0;
  const auto same = [&](std::size_t i) {
    const std::string_view known = CrawlerNames[i].View();
    return known.data() == crawler.data() && known.size() == crawler.size();
  };
  while (index < crawlers_.size() && !same(index)) ++index;
  if (index == crawlers_.size()) {
    out_.Add(out_.arena->PutCounted(crawler));
  } else {
    TTextArena::TCounted& name = crawlers_[index];
    if (name.bytes.empty()) name = out_.arena->PutCounted(crawler);
    out_.Add(name);
  }
  // Rows of the same second follow each other: only the last row's time is worth comparing.
  if (!SameTime(fields[0], lastTime_.bytes)) lastTime_ = out_.arena->PutCounted(fields[0]);
  out_.Add(lastTime_);
  SettleAddress();
  if (lookup.slot == nullptr) {
    out_.Add(out_.arena->PutCounted(fields[1]));
  } else if (address == TAddress::kNow) {
    out_.Add(addresses_.Finish(lookup));
  } else {
    laterCell_ = out_.cells.size();
    laterAddress_ = lookup;
    out_.cells.push_back(0);
  }
  out_.Add(out_.arena->PutCounted(fields[2]));
}

void TBlockScanner::SettleAddress() {
  if (laterAddress_.slot == nullptr) return;
  const TRepeatTexts::TLookup lookup = laterAddress_;
  laterAddress_.slot = nullptr;
  out_.Set(laterCell_, addresses_.Finish(lookup));
}

}  // namespace vemblow
