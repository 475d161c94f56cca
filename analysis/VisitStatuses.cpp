#include "VisitStatuses.h"

#include <algorithm>
#include <cstring>

namespace vemblow {

void TVisitStatuses::Clear() noexcept {
  std::vector<std::unique_ptr<TStatus[]>>().swap(pages_);
  rows_ = 0;
}

void TVisitStatuses::Reserve(std::int64_t rows) {
  const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(rows, 0));
  pages_.reserve((wanted + kPageRows - 1) / kPageRows);
}

bool TVisitStatuses::GrowTo(std::int64_t rows, bool mayMove) {
  if (rows <= rows_) return true;
  const std::size_t pages = (static_cast<std::size_t>(rows) + kPageRows - 1) / kPageRows;
  if (!mayMove && pages > pages_.capacity()) return false;
  // Pages are taken without clearing them: their memory faults in on the threads that write.
  while (pages_.size() < pages) pages_.emplace_back(new TStatus[kPageRows]);
  rows_ = rows;
  return true;
}

void TVisitStatuses::Write(std::int64_t first, std::span<const TStatus> statuses) noexcept {
  auto at = static_cast<std::size_t>(first);
  while (!statuses.empty()) {
    const std::size_t inPage = std::min(statuses.size(), kPageRows - at % kPageRows);
    std::memcpy(pages_[at / kPageRows].get() + at % kPageRows, statuses.data(),
                inPage * sizeof(TStatus));
    at += inPage;
    statuses = statuses.subspan(inPage);
  }
}

void TVisitStatuses::Append(const TVisitStatuses& other, std::int64_t rows) {
  if (rows <= 0) return;
  const std::int64_t first = rows_;
  GrowTo(first + rows, true);
  const std::int64_t known = std::min(rows, other.rows_);
  constexpr auto kPage = static_cast<std::int64_t>(kPageRows);
  for (std::int64_t row = 0; row < known; row += kPage) {
    const auto count = static_cast<std::size_t>(std::min(known - row, kPage));
    Write(first + row, {other.pages_[static_cast<std::size_t>(row / kPage)].get(), count});
  }
  for (std::int64_t row = known; row < rows; ++row) Set(first + row, kNoStatus);
}

}  // namespace vemblow
