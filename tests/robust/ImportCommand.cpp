#include "ImportCommand.h"

#include "platform/base/InOutError.h"

namespace vemblow::robust {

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

}  // namespace vemblow::robust
