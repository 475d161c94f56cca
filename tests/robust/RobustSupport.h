#pragma once
// What the robustness tests share: the import command's sequence and an earlier summary, beside
// the support library's rows and temporary logs.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Rows.h"
#include "TempLog.h"
#include "analysis/LogAnalysis.h"
#include "platform/base/FileSource.h"

namespace vemblow::robust {

using support::AllCells;
using support::kNoVisit;
using support::OpenDescriptors;
using support::Rows;
using support::TRow;
using support::TRows;
using support::TTempLog;

/// The import command's sequence: `load` fills the visit table, and only when it returns does
/// CountVisits rebuild the summary. Returns the message of the input/output error that ended it,
/// empty when there was none.
std::string ImportCommand(const std::function<void(TStringGrid&)>& load, TStringGrid& visits,
                          TStringGrid& summary, const TLogAnalysis& analysis);

/// A summary that an earlier import left, to check that a failed import keeps it.
void FillEarlierSummary(TStringGrid& summary);

/// A file in memory behind the file seam (TFileAccess) that changes between two reads, as if
/// another process cut or rewrote it: right before read number `after` + 1, `change` runs on
/// its bytes. Records what the reads before the change covered.
class TChangingMemoryFile final : public TFileAccess {
 public:
  TChangingMemoryFile(std::string bytes, int after, std::function<void(std::string&)> change)
      : bytes_(std::move(bytes)), after_(after), change_(std::move(change)) {}
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) override;
  std::int64_t Size() override;
  bool MayShrink() const override { return true; }

  /// Whether the change has happened.
  bool Changed();
  /// The first byte that no read before the change handed out.
  std::int64_t ReadBeforeTheChange();

 private:
  std::mutex mutex_;
  std::string bytes_;
  int after_;
  std::function<void(std::string&)> change_;
  int reads_ = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> read_;  // [from, to) before the change
};

}  // namespace vemblow::robust
