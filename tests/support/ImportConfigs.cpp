#include "ImportConfigs.h"

#include "Sources.h"

namespace vemblow::support {

namespace {

constexpr std::size_t kNever = TPositionalSource::kNever;

const TImportConfig kConfigs[] = {
    {"sequential, 1-byte reads", false, {1, 0, 1}, 1, true},
    {"sequential, 7-byte blocks", false, {7, 0, 1}, kNever, true},
    {"sequential, defaults", false, {}, kNever, true},
    {"sequential, 3 threads, 61-byte blocks of lines, 7-byte reads",
     false,
     {7, 61, 3},
     kNever,
     false},
    {"sequential, 8 threads, 509-byte blocks of lines, 1-byte reads", false, {1, 509, 8}, 1, false},
    {"sequential, 3 threads, lines over 20 bytes in pieces", false, {7, 61, 3, 20}, kNever, true},
    {"sequential, 2 threads, 1-byte reads, lines in pieces", false, {1, 509, 2, 1}, 1, false},
    {"1 thread, 64-byte blocks", true, {64, 100, 1}, kNever, false},
    {"1 thread, lines over 100 bytes in pieces", true, {64, 100, 1, 100}, kNever, true},
    {"2 threads, 1-byte reads, lines in pieces", true, {1, 509, 2, 1}, 1, false},
    {"3 threads, 61-byte ranges, lines in pieces", true, {7, 61, 3, 20}, kNever, false},
    {"3 threads, 4096-byte blocks", true, {4096, 3000, 3}, 777, false},
    {"3 threads, lines over 4096 bytes in pieces", true, {4096, 3000, 3, 4096}, 777, true},
    {"8 threads, 64-byte blocks, lines in pieces", true, {64, 20000, 8, 64}, kNever, true},
    {"8 threads, defaults", true, {0, 0, 8}, kNever, true},
};

}  // namespace

const std::span<const TImportConfig> kImportConfigs(kConfigs);

void LoadLogAs(TLogAnalysis& analysis, const std::string& log, const TImportConfig& config,
               TStringGrid& visits, std::size_t failAfter) {
  analysis.SetImportTuning(config.tuning);
  if (config.positional) {
    TPositionalSource source(log, config.chunk, failAfter);
    analysis.LoadLog(source, visits);
  } else {
    TMemorySource source(log, config.chunk, failAfter);
    analysis.LoadLog(source, visits);
  }
}

}  // namespace vemblow::support
