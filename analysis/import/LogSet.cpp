// Several logs read as one: opened first, put in order by their first lines' times, then read
// as their plan says (LogSetPlan.h, LogSetImport.h), each by the rules of a single file, their
// rows placed in that order.

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "LogSetImport.h"
#include "LogSetPlan.h"
#include "analysis/LogAnalysis.h"
#include "analysis/report/TimeBuckets.h"
#include "platform/base/ByteSource.h"
#include "platform/base/Decompress.h"
#include "platform/base/FileSource.h"
#include "platform/base/InOutError.h"
#include "platform/base/LineReader.h"
#include "platform/base/Parallel.h"

namespace vemblow {

namespace {

// A first line's time sits near its start; a first line is read this far at most.
constexpr std::size_t kFirstLineBound = std::size_t{1} << 20;
constexpr std::size_t kFirstLineBlock = std::size_t{64} << 10;
// A compressed file that one thread both decodes and scans goes in blocks that the CPU's own
// cache holds until they are scanned.
constexpr std::size_t kScannedDecodeBlock = std::size_t{256} << 10;

/// The first `bound` bytes of a source.
class TFirstBytes final : public TByteSource {
 public:
  TFirstBytes(TByteSource& source, std::size_t bound) : source_(source), left_(bound) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    if (left_ == 0) return 0;
    const std::size_t got = source_.Read(buffer, std::min(size, left_));
    left_ -= got;
    return got;
  }

 private:
  TByteSource& source_;
  std::size_t left_;
};

}  // namespace

std::string ShownFileName(const std::string& path) {
#ifdef _WIN32
  constexpr const char* kSlashes = "/\\";
#else
  constexpr const char* kSlashes = "/";
#endif
  // A folder's name may end in slashes: its last part is the one in front of them.
  const std::size_t end = path.find_last_not_of(kSlashes);
  if (end == std::string::npos) return path;  // the root, or no name at all
  const std::size_t slash = path.find_last_of(kSlashes, end);
  const std::size_t first = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(first, end + 1 - first);
}

void ReadFirstLineTime(TByteSource& text, TLogSetFile& file) {
  file.hasTime = false;
  file.firstTime = 0;
  file.firstTimeText.clear();
  TFirstBytes head(text, kFirstLineBound);
  TLineReader reader(head, kFirstLineBlock);
  std::string_view line;
  try {
    if (!reader.ReadLine(line)) return;
  } catch (const EInOutError&) {
    return;
  }
  std::array<std::string_view, 3> fields;
  TLogAnalysis::CutFields(line, fields, AnsiCodePage());
  const std::string_view cell = fields[0];
  TLogTime time;
  if (!ReadLogTime(cell, time)) return;
  file.hasTime = true;
  file.firstTime = time.minute * 60 + time.second - std::int64_t{time.zone} * 60;
  file.firstTimeText = std::string(cell);
}

namespace {

/// Whether `a` is read before `b` in a set.
bool ReadBefore(const TLogSetFile& a, const TLogSetFile& b) {
  if (a.hasTime != b.hasTime) return a.hasTime;
  if (a.hasTime && a.firstTime != b.firstTime) return a.firstTime < b.firstTime;
  return a.name < b.name;  // char_traits<char> compares as unsigned bytes
}

}  // namespace

void OrderLogSet(std::vector<TLogSetFile>& files) {
  std::stable_sort(files.begin(), files.end(), ReadBefore);
}

namespace {

/// The names of a set, each once, in the order first given.
std::vector<TLogSetFile> DistinctFiles(std::span<const std::string> fileNames) {
  std::vector<TLogSetFile> files;
  for (const std::string& name : fileNames)
    if (std::none_of(files.begin(), files.end(),
                     [&](const TLogSetFile& f) { return f.name == name; }))
      files.emplace_back().name = name;
  return files;
}

/// A set's files, opened, in the order they are read.
struct TOpenedSet {
  std::vector<TLogSetFile> files;
  std::vector<std::unique_ptr<TByteSource>> bytes;
  std::vector<TLogSetPlanFile> planned;
};

/// Opens every file of `given` and reads its first line's time by offset, before any is read,
/// and puts them in the order they are read. A file that cannot be opened ends it, its error
/// behind the file's name.
TOpenedSet OpenSet(std::vector<TLogSetFile> given) {
  std::vector<std::unique_ptr<TByteSource>> opened;
  for (const TLogSetFile& file : given) try {
      opened.push_back(OpenFileBytes(file.name));
    } catch (const EInOutError& error) {
      throw EInOutError(ShownFileName(file.name), error);
    }
  std::vector<TLogSetPlanFile> planned;
  for (std::size_t i = 0; i < given.size(); ++i) {
    std::unique_ptr<TByteSource> text;
    try {
      text = OpenDecompressed(std::make_unique<TOffsetCursor>(*opened[i]),
                              {.blockSize = kFirstLineBlock,
                               .blocks = 1,
                               .inputSize = kFirstLineBlock,
                               .ownThread = false});
    } catch (const EInOutError& error) {
      throw EInOutError(ShownFileName(given[i].name), error);
    }
    planned.push_back(LogSetPlanFile(*opened[i]));
    ReadFirstLineTime(*text, given[i]);
  }
  std::vector<std::size_t> index(given.size());
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
  std::stable_sort(index.begin(), index.end(),
                   [&](std::size_t a, std::size_t b) { return ReadBefore(given[a], given[b]); });
  TOpenedSet set;
  for (const std::size_t i : index) {
    set.files.push_back(std::move(given[i]));
    set.bytes.push_back(std::move(opened[i]));
    set.planned.push_back(planned[i]);
  }
  return set;
}

/// The files of `set` as its import reads them by `plan`.
std::vector<TLogSetImport::TFile> FilesToRead(TOpenedSet& set, const TLogSetPlan& plan) {
  std::vector<TLogSetImport::TFile> files(set.files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    TLogSetImport::TFile& file = files[i];
    file.shownName = ShownFileName(set.files[i].name);
    file.bytes = std::move(set.bytes[i]);
    file.size = file.bytes->SizeHint();
    file.threads = plan.threads[i];
    if (plan.decodeWhereScanned && set.planned[i].compressed)
      file.decoding = {.blockSize = kScannedDecodeBlock, .ownThread = false};
  }
  return files;
}

}  // namespace

std::vector<TLogSetFile> TLogAnalysis::LoadLogFiles(std::span<const std::string> fileNames,
                                                    TStringGrid& grid) const {
  std::vector<TLogSetFile> distinct = DistinctFiles(fileNames);
  if (distinct.size() == 1) {
    LoadLogFile(distinct[0].name, grid);
    return distinct;
  }
  ClearVisits(grid);
  if (distinct.empty()) return distinct;
  TOpenedSet set = OpenSet(std::move(distinct));
  const TLogSetPlan plan =
      PlanLogSet(set.planned, tuning_.threads > 0 ? tuning_.threads : RunnableCpus());
  std::vector<TLogSetImport::TFile> files = FilesToRead(set, plan);
  // The decoders' CPUs are kept before any part starts, so that the parts start away from
  // them; each decoder then keeps one of these for itself, the one with the fewest keepers.
  std::vector<std::optional<TKeptCpu>> decoderCpus(plan.decoderCpus);
  for (std::optional<TKeptCpu>& cpu : decoderCpus) cpu.emplace();
  const auto readOne = [this](TByteSource& text, TStringGrid& table, int threads,
                              const TImportProgress& hook, std::int64_t firstRow) {
    TImportTuning tuning = tuning_;
    tuning.threads = threads;
    ImportRows(text, table, table.RowValues(), tuning, hook, firstRow);
  };
  TLogSetImport import(files, grid, plan.sideBySide, progress_, ProgressPeriod(tuning_), readOne);
  try {
    import.Run();
  } catch (const std::bad_alloc&) {
    ClearVisits(grid);
    grid.GiveBackMemory();
    throw;
  }
  return std::move(set.files);
}

}  // namespace vemblow
