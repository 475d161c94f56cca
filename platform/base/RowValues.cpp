#include "RowValues.h"

#include <algorithm>
#include <cstring>

namespace vemblow {

void TRowValues::Clear() noexcept {
  std::vector<std::unique_ptr<TRowValue[]>>().swap(pages_);
  rows_ = 0;
}

void TRowValues::Reserve(std::int64_t rows) {
  const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(rows, 0));
  pages_.reserve((wanted + kPageRows - 1) / kPageRows);
}

bool TRowValues::GrowTo(std::int64_t rows, bool mayMove) {
  if (rows <= rows_) return true;
  const std::size_t pages = (static_cast<std::size_t>(rows) + kPageRows - 1) / kPageRows;
  if (!mayMove && pages > pages_.capacity()) return false;
  // Pages are taken without clearing them: their memory faults in on the threads that write.
  while (pages_.size() < pages) pages_.emplace_back(new TRowValue[kPageRows]);
  rows_ = rows;
  return true;
}

void TRowValues::CutTo(std::int64_t rows) noexcept {
  if (rows >= rows_) return;
  rows_ = std::max<std::int64_t>(rows, 0);
  if (rows_ == 0) return Clear();
  pages_.resize((static_cast<std::size_t>(rows_) + kPageRows - 1) / kPageRows);
}

void TRowValues::Write(std::int64_t first, std::span<const TRowValue> values) noexcept {
  auto at = static_cast<std::size_t>(first);
  while (!values.empty()) {
    const std::size_t inPage = std::min(values.size(), kPageRows - at % kPageRows);
    std::memcpy(pages_[at / kPageRows].get() + at % kPageRows, values.data(),
                inPage * sizeof(TRowValue));
    at += inPage;
    values = values.subspan(inPage);
  }
}

void TRowValues::Zero(std::int64_t first, std::int64_t last) noexcept {
  for (auto at = static_cast<std::size_t>(first); at < static_cast<std::size_t>(last);) {
    const std::size_t inPage =
        std::min(static_cast<std::size_t>(last) - at, kPageRows - at % kPageRows);
    std::memset(pages_[at / kPageRows].get() + at % kPageRows, 0, inPage * sizeof(TRowValue));
    at += inPage;
  }
}

}  // namespace vemblow
