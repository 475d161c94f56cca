/*
 * Runs an import in two steps, load then count, and simulates a file that changes between reads;
 * one mutex guards its bytes, read counter and record of ranges, since reads may come from several
 * threads.
 */
#include "RobustSupport.h"

#include <algorithm>
#include <cstring>

#include "platform/base/InOutError.h"

namespace vemblow::robust {

std::string ImportCommand(const std::function<void(TStringGrid&)>& load, TStringGrid& visits,
                          TStringGrid& summary, const TLogAnalysis& analysis) {
  try {
    load(visits);
  } catch (const EInOutError& error) {
    // Other exceptions, such as std::bad_alloc, pass to the caller, also skipping the count.
    return error.what();
  }
  analysis.CountVisits(visits, summary);
  return {};
}

void FillEarlierSummary(TStringGrid& summary) {
  const TLogAnalysis analysis;
  TStringGrid visits(4, 1, 0, 0);
  visits.Cells(vcCrawler, 0) = TText::Static("Sogou");
  analysis.CountVisits(visits, summary);
}

std::size_t TChangingMemoryFile::ReadAt(std::int64_t offset, char* buffer, std::size_t size) {
  const std::lock_guard lock(mutex_);
  // With `after_` 0 the change precedes the very first read.
  if (reads_++ == after_) change_(bytes_);
  const auto at = static_cast<std::size_t>(offset);
  // Short reads, so that a file of a few hundred KiB takes many.
  const std::size_t got =
      at >= bytes_.size() ? 0 : std::min({size, bytes_.size() - at, std::size_t{4096}});
  std::memcpy(buffer, bytes_.data() + at, got);
  // `reads_` already counts this read: with `after_` 2, reads 1 and 2 are recorded, the third is
  // not.
  if (reads_ <= after_) read_.emplace_back(offset, offset + static_cast<std::int64_t>(got));
  return got;
}

std::int64_t TChangingMemoryFile::Size() {
  const std::lock_guard lock(mutex_);
  return static_cast<std::int64_t>(bytes_.size());
}

bool TChangingMemoryFile::Changed() {
  const std::lock_guard lock(mutex_);
  return reads_ > after_;
}

std::int64_t TChangingMemoryFile::ReadBeforeTheChange() {
  const std::lock_guard lock(mutex_);
  std::sort(read_.begin(), read_.end());
  std::int64_t end = 0;
  for (const auto& [from, to] : read_) {
    // A gap ends the prefix: [0, 4096) and [8192, 12288) give 4096.
    if (from > end) break;
    end = std::max(end, to);
  }
  return end;
}

}  // namespace vemblow::robust
