#include "LongLine.h"

#include <algorithm>
#include <cstring>

#include "Fields.h"

namespace vemblow {

namespace {

/// The six tokens, then the five markers.
constexpr std::array<std::string_view, 11> kNeedleTexts = [] {
  std::array<std::string_view, 11> texts{};
  for (std::size_t k = 0; k < kCrawlerTokens.size(); ++k) texts[k] = kCrawlerTokens[k];
  for (std::size_t k = 0; k < mkCount; ++k) texts[kCrawlerTokens.size() + k] = kMarkerTexts[k];
  return texts;
}();
constexpr std::size_t kFirstMarker = kCrawlerTokens.size();

// A place across two pieces is found when the window keeps this many bytes of the last one.
constexpr std::size_t kCarry = 11;
static_assert(std::all_of(kNeedleTexts.begin(), kNeedleTexts.end(),
                          [](std::string_view n) { return n.size() <= kCarry + 1; }));

}  // namespace

void TLongLine::ResetAfter(const TLongLine& before) {
  length_ = 0;
  window_.clear();
  head_.clear();
  leadRun_ = 0;
  zero_ = before.zero_;
  for (std::size_t k = 0; k < kNeedles; ++k) found_[k] = before.found_[k] < 0 ? -1 : kUnwanted;
  anchors_.clear();
}

void TLongLine::Feed(const char* data, std::size_t size, std::int64_t offset) {
  if (!page_.IsDoubleByte() && !std::memchr(data, '\r', size)) return FeedPlain(data, size, offset);
  anchors_.push_back({length_, offset});
  const std::size_t carried = window_.size();
  window_.reserve(carried + size);
  for (const char* p = data; p != data + size;) {
    const auto* cr = static_cast<const char*>(std::memchr(p, '\r', data + size - p));
    const char* stop = cr ? cr : data + size;
    window_.append(p, stop);
    p = cr ? cr + 1 : stop;
  }
  if (!zero_) {
    const std::size_t zero = window_.find('\0', carried);
    const std::size_t end = zero == std::string::npos ? window_.size() : zero;
    Search(carried, end);
    zero_ = zero != std::string::npos;
    if (head_.size() < kCarry)
      head_.append(window_, carried, std::min(kCarry - head_.size(), end - carried));
  }
  length_ += static_cast<std::int64_t>(window_.size() - carried);
  // Keep the last bytes, and the lead bytes in front of them, for the next piece.
  const std::size_t cut = window_.size() - std::min(kCarry, window_.size());
  if (page_.IsDoubleByte()) {
    std::size_t at = cut;
    while (at > 0 && page_.IsLeadByte(static_cast<unsigned char>(window_[at - 1]))) --at;
    leadRun_ = static_cast<std::int64_t>(cut - at) + (at == 0 ? leadRun_ : 0);
  }
  window_.erase(0, cut);
}

void TLongLine::FeedPlain(const char* data, std::size_t size, std::int64_t offset) {
  anchors_.push_back({length_, offset});
  const std::string_view piece(data, size);
  if (!zero_) {
    const std::size_t zero = piece.find('\0');
    const std::string_view text = piece.substr(0, zero);
    if (head_.size() < kCarry) head_.append(text.substr(0, kCarry - head_.size()));
    // A place that begins in the kept bytes comes before those in the piece; one wholly in the
    // kept bytes would have been found already.
    const std::string joined = window_ + std::string(text.substr(0, kCarry));
    const std::size_t carried = window_.size();
    for (std::size_t k = 0; k < kNeedles; ++k) {
      if (found_[k] != -1) continue;
      const std::size_t at = joined.find(kNeedleTexts[k]);
      if (at < carried)
        found_[k] = length_ - static_cast<std::int64_t>(carried - at);
      else if (const std::size_t in = text.find(kNeedleTexts[k]); in != std::string_view::npos)
        found_[k] = length_ + static_cast<std::int64_t>(in);
    }
    zero_ = zero != std::string_view::npos;
  }
  length_ += static_cast<std::int64_t>(size);
  window_.append(piece.substr(size - std::min(kCarry, size)));
  window_.erase(0, window_.size() - std::min(kCarry, window_.size()));
}

bool TLongLine::IsTrailPlace(std::size_t at) const {
  if (!page_.IsDoubleByte()) return false;
  std::size_t from = at;
  while (from > 0 && page_.IsLeadByte(static_cast<unsigned char>(window_[from - 1]))) --from;
  const std::int64_t run = static_cast<std::int64_t>(at - from) + (from == 0 ? leadRun_ : 0);
  return run % 2 == 1;
}

void TLongLine::Search(std::size_t carried, std::size_t end) {
  const std::string_view text(window_.data(), end);
  const std::int64_t windowPlace = length_ - static_cast<std::int64_t>(carried);
  for (std::size_t k = 0; k < kNeedles; ++k) {
    if (found_[k] != -1) continue;
    const std::string_view needle = kNeedleTexts[k];
    // Places that end inside the carried bytes were looked at with the last piece.
    std::size_t at = carried + 1 > needle.size() ? carried + 1 - needle.size() : 0;
    for (at = text.find(needle, at); at != std::string_view::npos; at = text.find(needle, at + 1))
      if (!IsTrailPlace(at)) {
        found_[k] = windowPlace + static_cast<std::int64_t>(at);
        break;
      }
  }
}

void TLongLine::Append(const TLongLine& next) {
  const std::int64_t base = length_;
  if (!zero_) {
    // A place that begins in the kept bytes and ends in next's first bytes comes before any of
    // next's own; one wholly in the kept bytes would have been found already.
    const std::string text = window_ + next.head_;
    const std::size_t carried = window_.size();
    for (std::size_t k = 0; k < kNeedles; ++k) {
      if (found_[k] >= 0) continue;
      const std::size_t at = text.find(kNeedleTexts[k]);
      if (at < carried)
        found_[k] = base - static_cast<std::int64_t>(carried - at);
      else if (next.found_[k] >= 0)
        found_[k] = base + next.found_[k];
    }
    zero_ = next.zero_;
  }
  for (const TAnchor& anchor : next.anchors_)
    anchors_.push_back({base + anchor.place, anchor.offset});
  length_ += next.length_;
  window_ += next.window_;
  window_.erase(0, window_.size() - std::min(kCarry, window_.size()));
}

int TLongLine::Crawler() const {
  for (std::size_t k = 0; k < kCrawlerTokens.size(); ++k)
    if (found_[k] >= 0) return static_cast<int>(k);
  return -1;
}

TLongLine::TFieldPlace TLongLine::Place(const TFieldCut& field) const {
  const TClampedCut cut = ClampCut(length_, field.start, field.count);
  if (cut.size == 0) return {};
  const auto anchor = std::prev(
      std::upper_bound(anchors_.begin(), anchors_.end(), cut.from,
                       [](std::int64_t value, const TAnchor& a) { return value < a.place; }));
  return {anchor->offset, cut.from - anchor->place, cut.size};
}

std::array<TLongLine::TFieldPlace, 3> TLongLine::Fields() const {
  TMarkerPlaces at{};
  for (std::size_t k = 0; k < mkCount; ++k) at[k] = found_[kFirstMarker + k] + 1;
  const std::array<TFieldCut, 3> cuts = FieldCuts(at);
  return {Place(cuts[0]), Place(cuts[1]), Place(cuts[2])};
}

}  // namespace vemblow
