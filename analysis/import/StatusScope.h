#pragma once
// Binding the statuses an import keeps to the table it leaves (LogAnalysis.h).

#include "analysis/LogAnalysis.h"

namespace vemblow {

class TLogAnalysis::TStatusScope {
 public:
  TStatusScope(const TLogAnalysis& analysis, const TStringGrid& grid)
      : analysis_(analysis), grid_(grid) {
    analysis_.statuses_.Clear();
    analysis_.statusGrid_ = nullptr;
  }
  ~TStatusScope() {
    // The rows the table keeps, a failure's too, have their statuses; a table cut to its blank
    // row by a failure has none, which reads as kNoStatus.
    if (analysis_.statuses_.RowCount() > grid_.RowCount()) analysis_.statuses_.Clear();
    analysis_.statusGrid_ = &grid_;
    analysis_.statusGeneration_ = grid_.Generation();
  }
  TStatusScope(const TStatusScope&) = delete;
  TStatusScope& operator=(const TStatusScope&) = delete;

 private:
  const TLogAnalysis& analysis_;
  const TStringGrid& grid_;
};

}  // namespace vemblow
