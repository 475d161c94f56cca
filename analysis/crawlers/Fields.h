#pragma once
// The field rules, written once: a visit row's time, address and page are cut out of its line
// by the first places of five markers. The line-by-line import, the block scanner and the long
// line differ only in how they find a marker's place and how they hold the line. Beside them,
// how the pages report keys a visit by what its cells keep of the line (VisitPage).

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "analysis/VisitStatuses.h"
#include "platform/base/CodePage.h"

namespace vemblow {

enum TMarker : std::size_t { mkGet, mkQuote, mkDashes, mkOpen, mkClose, mkCount };
inline constexpr std::array<std::string_view, mkCount> kMarkerTexts = {"\"GET", "\" ", " - - ", "[",
                                                                       "]"};

/// Each marker's first place in the line, from 1, as FindText gives it: 0 when missing.
using TMarkerPlaces = std::array<std::int64_t, mkCount>;

/// The markers' places, `find(text)` giving each one's.
template <class TFind>
TMarkerPlaces FindMarkers(const TFind& find) {
  TMarkerPlaces at{};
  for (std::size_t k = 0; k < mkCount; ++k) at[k] = find(kMarkerTexts[k]);
  return at;
}

/// A field as CopyClamped takes it: `count` bytes from byte `start` (from 1).
struct TFieldCut {
  std::int64_t start;
  std::int64_t count;
};

/// The time (between "[" and "]"), the address (up to and including the space in front of
/// " - - ") and the page (behind `"GET` and the character after it, up to `" `). A missing
/// marker counts as place 0; the clamping then decides what is left.
constexpr std::array<TFieldCut, 3> FieldCuts(const TMarkerPlaces& at) {
  return {{{at[mkOpen] + 1, at[mkClose] - at[mkOpen] - 1},
           {1, at[mkDashes]},
           {at[mkGet] + 5, at[mkQuote] - at[mkGet] - 5}}};
}

/// CopyClamped's rules over a text of `length` bytes: where the cut starts (from 0) and how
/// many bytes it takes, 0 for an empty text.
struct TClampedCut {
  std::int64_t from = 0;
  std::int64_t size = 0;
};
constexpr TClampedCut ClampCut(std::int64_t length, std::int64_t start, std::int64_t count) {
  if (length == 0) return {};
  if (start < 1) start = 1;
  if (start > length || count < 0) return {};
  return {start - 1, count < length - start + 1 ? count : length - start + 1};
}

/// The status that `after` tells: the line's bytes right behind its first `" `, at most
/// kStatusBytes of them (fewer where the line ends).
inline constexpr std::int64_t kStatusBytes = 4;  // three digits and what follows them
constexpr TStatus StatusFrom(std::string_view after) {
  if (after.size() < 3) return kNoStatus;
  unsigned value = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = after[i];
    if (c < '0' || c > '9') return kNoStatus;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (after.size() > 3 && after[3] != ' ' && after[3] != '\t') return kNoStatus;
  return value >= kStatusLow && value <= kStatusHigh ? static_cast<TStatus>(value) : kNoStatus;
}

/// Where StatusFrom's bytes stand, as CopyClamped takes them: none when `" ` is missing.
constexpr TFieldCut StatusCut(const TMarkerPlaces& at) {
  return at[mkQuote] > 0 ? TFieldCut{at[mkQuote] + 2, kStatusBytes} : TFieldCut{1, 0};
}

/// A visit's status: the three digits right after the line's first `" ` (the marker that ends
/// the page), when they make a number from 100 to 599 followed by a space, a tab or the line's
/// end. kNoStatus otherwise. `quote` is that marker's place from 1, 0 when missing, as the page
/// takes it: the lead-byte and zero-byte rules that find it are the page's.
constexpr TStatus StatusAt(std::string_view line, std::int64_t quote) {
  TMarkerPlaces at{};
  at[mkQuote] = quote;
  const TFieldCut cut = StatusCut(at);
  const TClampedCut clamped =
      ClampCut(static_cast<std::int64_t>(line.size()), cut.start, cut.count);
  return StatusFrom(
      line.substr(static_cast<std::size_t>(clamped.from), static_cast<std::size_t>(clamped.size)));
}

/// A page's key: the page cell up to its first space ("/a.html HTTP/1.1" is "/a.html"); a
/// cell without a space is its own key.
constexpr std::string_view PageKey(std::string_view page) {
  return page.substr(0, page.find(' '));
}

/// Where the page cell of a line without `"GET` starts in the line (from 0): the page's cut
/// with that marker at place 0, so from the line's fifth byte.
inline constexpr std::size_t kUnmarkedPageFrom =
    static_cast<std::size_t>(FieldCuts(TMarkerPlaces{})[2].start - 1);

/// The places of a request in a line's bytes at(0) to at(size - 1): its first `"`, the first
/// space behind it, and the end of the target behind that space (the next space or `"`, or
/// the bytes' end). Each is found as FindText finds text: a zero byte ends the bytes, and in a
/// double-byte code page a byte on a character's second byte (one whose unbroken run of lead
/// bytes in front has odd length) is none. `found` is false where the bytes hold no `"` or no
/// space behind it.
struct TRequestPlaces {
  bool found = false;
  std::size_t quote = 0;
  std::size_t space = 0;
  std::size_t end = 0;
};
template <class TAt>
TRequestPlaces FindRequest(std::size_t size, const TAt& at, const TCodePage& page) {
  TRequestPlaces places;
  enum { kQuote, kSpace, kEnd } looking = kQuote;
  const bool doubleByte = page.IsDoubleByte();
  std::size_t leads = 0;  // the unbroken run of lead bytes in front of byte i
  for (std::size_t i = 0; i < size; ++i) {
    const char ch = at(i);
    if (ch == '\0') {
      size = i;
      break;
    }
    if (leads % 2 == 0) {
      if (looking == kQuote && ch == '"') {
        places.quote = i;
        looking = kSpace;
      } else if (looking == kSpace && ch == ' ') {
        places.space = i;
        looking = kEnd;
      } else if (looking == kEnd && (ch == ' ' || ch == '"')) {
        places.end = i;
        places.found = true;
        return places;
      }
    }
    leads = doubleByte && page.IsLeadByte(static_cast<unsigned char>(ch)) ? leads + 1 : 0;
  }
  places.end = size;
  places.found = looking == kEnd;
  return places;
}

/// A visit's page as the pages report keys it, from the two cells of its line that tell it:
/// the address and the page.
struct TVisitPage {
  /// Whether the key is the request's target, `target`; else it is PageKey of the page cell.
  bool isTarget = false;
  std::string_view target;
  /// Whether the cells tell the request's method, `method`.
  bool knowsMethod = false;
  std::string_view method;
};

/// The page of a visit whose line gave the cells `address` and `page`. A line without `"GET`
/// has its page cut from its fifth byte up to its first `" `; its address cell ends with the
/// space in front of " - - ", so its page cell begins with the address's bytes from the fifth
/// on and "- - ", and with the address cell and the marker it gives the line up to its first
/// `" `. A page cell that does not begin so was cut behind `"GET`: its key is PageKey, its
/// method GET. One that does is keyed by the request's target, its method the bytes between
/// the `"` and the space, where FindRequest finds them in that front of the line; else by
/// PageKey, its method not known, as the target then lies behind the page cell, where no cell
/// holds it (a first `"` with no space behind it in front of the first `" `, no `" `, a zero
/// byte in front of it). A page cut behind `"GET` that begins with those same bytes (possible
/// behind an address of fewer than four bytes) gives the same cells, and reads the same. Without
/// an address or a page the cells cannot tell the two cuts apart: PageKey, no method.
inline TVisitPage VisitPage(std::string_view address, std::string_view page,
                            const TCodePage& codePage) {
  constexpr std::size_t kFrom = kUnmarkedPageFrom;
  constexpr std::string_view kDashes = kMarkerTexts[mkDashes].substr(1);
  static_assert(kDashes.size() >= kFrom, "the address and the marker cover the line's front");
  if (page.empty() || address.empty()) return {};
  // The line's front: the address, then the rest of " - - ".
  const auto front = [&](std::size_t i) {
    return i < address.size() ? address[i] : kDashes[i - address.size()];
  };
  const std::size_t overlap = std::min(page.size(), address.size() + kDashes.size() - kFrom);
  for (std::size_t i = 0; i < overlap; ++i)
    if (page[i] != front(kFrom + i)) return {false, {}, true, "GET"};
  const auto line = [&](std::size_t i) { return i < kFrom ? front(i) : page[i - kFrom]; };
  const TRequestPlaces at = FindRequest(kFrom + page.size(), line, codePage);
  if (!at.found) return {};
  // Bytes of the line from the cell (or the marker) that holds them whole: from the fifth byte
  // on the page cell's; in front of it, a piece that begins in the address ends at the latest
  // at the space that ends it (one that counts: FindText found the marker there), and one that
  // begins behind it lies in the marker.
  const auto bytes = [&](std::size_t from, std::size_t to) {
    if (from >= kFrom) return page.substr(from - kFrom, to - from);
    if (from < address.size()) return address.substr(from, to - from);
    return kDashes.substr(from - address.size(), to - from);
  };
  return {true, bytes(at.space + 1, at.end), true, bytes(at.quote + 1, at.space)};
}

/// Cuts the three fields out of `line`, `find(text)` giving a marker's place in it, and returns
/// the line's status.
template <class TFind>
TStatus CutLineFields(std::string_view line, const TFind& find,
                      std::array<std::string_view, 3>& fields) {
  const TMarkerPlaces at = FindMarkers(find);
  const std::array<TFieldCut, 3> cuts = FieldCuts(at);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TClampedCut cut =
        ClampCut(static_cast<std::int64_t>(line.size()), cuts[i].start, cuts[i].count);
    fields[i] = line.substr(static_cast<std::size_t>(cut.from), static_cast<std::size_t>(cut.size));
  }
  return StatusAt(line, at[mkQuote]);
}

}  // namespace vemblow
