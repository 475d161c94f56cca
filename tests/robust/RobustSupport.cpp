#include "RobustSupport.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/base/InOutError.h"

namespace vemblow::robust {

TRows Rows(const TStringGrid& grid) {
  TRows rows;
  for (std::int64_t r = 0; r < grid.RowCount(); ++r) {
    TRow row;
    for (int c = 0; c < 4; ++c) row[static_cast<std::size_t>(c)] = grid.Cell(c, r).ToString();
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> AllCells(const TStringGrid& grid) {
  std::vector<std::string> cells = {std::to_string(grid.ColCount()),
                                    std::to_string(grid.RowCount())};
  for (std::int64_t r = 0; r < grid.RowCount(); ++r)
    for (int c = 0; c < grid.ColCount(); ++c) cells.push_back(grid.Cell(c, r).ToString());
  return cells;
}

std::string ImportCommand(const std::function<void(TStringGrid&)>& load, TStringGrid& visits,
                          TStringGrid& summary, const TLogAnalysis& analysis) {
  try {
    load(visits);
  } catch (const EInOutError& error) {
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

TTempLog::TTempLog(const std::string& bytes) {
#ifdef _WIN32
  static std::atomic<int> made{0};
  path_ = ::testing::TempDir() + "vemblow-robust-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(made++) + ".log";
#else
  std::string pattern = ::testing::TempDir() + "vemblow-robust-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  close(fd);
  path_ = pattern;
#endif
  std::ofstream(path_, std::ios::binary) << bytes;  // closed here, before anything imports it
}

TTempLog::~TTempLog() {
  std::remove(path_.c_str());
}

int OpenDescriptors() {
#ifdef _WIN32
  DWORD count = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
#else
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (readdir(dir)) ++count;
  closedir(dir);
  return count;
#endif
}

std::size_t TChangingMemoryFile::ReadAt(std::int64_t offset, char* buffer, std::size_t size) {
  const std::lock_guard lock(mutex_);
  if (reads_++ == after_) change_(bytes_);
  const auto at = static_cast<std::size_t>(offset);
  // Short reads, so that a file of a few hundred KiB takes many.
  const std::size_t got =
      at >= bytes_.size() ? 0 : std::min({size, bytes_.size() - at, std::size_t{4096}});
  std::memcpy(buffer, bytes_.data() + at, got);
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
    if (from > end) break;
    end = std::max(end, to);
  }
  return end;
}

}  // namespace vemblow::robust
