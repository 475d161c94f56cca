#pragma once
// The import's configurations that the tests run every case through.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "analysis/LogAnalysis.h"

namespace vemblow::support {

struct TImportConfig {
  const char* name;
  bool positional;  // a source with positional reads, scanned by ranges
  TImportTuning tuning;
  std::size_t chunk;  // the most bytes one read hands out
  /// Also run on compressed logs, whose reads the decoder makes: a tuning of its own there.
  bool compressed;
};

/// Reads in order and by ranges, from one byte a read and a block up, one thread to eight, and
/// long lines followed in pieces.
extern const std::span<const TImportConfig> kImportConfigs;

/// Imports `log` into `visits` with LoadLog as `config` reads it (its source, its chunks and
/// `analysis` tuned by it), the source failing with EIO once `failAfter` bytes were read.
void LoadLogAs(TLogAnalysis& analysis, const std::string& log, const TImportConfig& config,
               TStringGrid& visits, std::size_t failAfter = SIZE_MAX);

}  // namespace vemblow::support
