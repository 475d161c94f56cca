#pragma once
// The import command as the robustness tests run it: the import, then the summary only when it
// returned; and the summary an earlier import left, which a failed import must keep.

#include <functional>
#include <string>

#include "analysis/LogAnalysis.h"

namespace vemblow::robust {

/// The import command's sequence: `load` fills the visit table, and only when it returns does
/// CountVisits rebuild the summary. Returns the message of the input/output error that ended it,
/// empty when there was none.
std::string ImportCommand(const std::function<void(TStringGrid&)>& load, TStringGrid& visits,
                          TStringGrid& summary, const TLogAnalysis& analysis);

/// A summary that an earlier import left, to check that a failed import keeps it.
void FillEarlierSummary(TStringGrid& summary);

}  // namespace vemblow::robust
