#pragma once
// What the window tests share: counting the selections the summary grid raises.

#include <cstdint>

#include "window/Unit1.h"

namespace vemblow {

/// Counts in `count` every OnSelectCell the summary grid of `form` raises from now on, each
/// before the form's own handler runs; `count` must outlive the form's handler.
inline void CountSelectEvents(TForm1& form, int& count) {
  count = 0;
  auto handler = form.StringGrid2->OnSelectCell;
  form.StringGrid2->OnSelectCell = [&count, handler](QObject* sender, int aCol, std::int64_t aRow,
                                                     bool& canSelect) {
    ++count;
    handler(sender, aCol, aRow, canSelect);
  };
}

}  // namespace vemblow
