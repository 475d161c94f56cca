#pragma once
// The field rules, written once: a visit row's time, address and page are cut out of its line
// by the first places of five markers. The line-by-line import, the block scanner and the long
// line differ only in how they find a marker's place and how they hold the line.

#include <array>
#include <cstdint>
#include <string_view>

#include "analysis/VisitStatuses.h"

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
