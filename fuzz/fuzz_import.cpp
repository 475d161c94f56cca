// The import command on arbitrary bytes: LoadLog (from memory, read in order or in ranges on
// threads, handed out in chunks, optionally failing part way), LoadLogFile (from an in-memory
// file) and LoadLogFiles (the log cut into three in-memory files, or many gzip files, read as one),
// each followed by CountVisits when it returned, must leave the visit table and the summary exactly
// as the line-by-line oracle does (for a set, each file's rows in the order of their first lines'
// times), and each crawler's listing must hold exactly its rows of the table. Any difference
// prints both sides and traps.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzHeap.h"
#include "Rows.h"
#include "Sources.h"
#include "analysis/LogAnalysis.h"
#include "platform/base/Decompress.h"
#include "platform/base/FileSource.h"
#include "platform/base/InOutError.h"
#include "platform/base/LineReader.h"

namespace {

using namespace vemblow;

/// What one run of the import command leaves behind.
struct TOutcome {
  TStringGrid visits{4, 1, 0, 0};
  TStringGrid summary;
  std::string statuses;  // kept beside the visits' rows
  std::string error;
};

/// The state before the import: an earlier import's rows and summary, which the import must
/// replace or keep as the rules say.
void SetEarlierState(TOutcome& outcome) {
  outcome.visits.SetRowCount(3);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) outcome.visits.Cells(c, r) = TText::Static("earlier");
  outcome.summary.Cells(1, 2) = TText::Static("7");
}

std::string Dump(const TStringGrid& grid);

/// Selects each crawler, as a click in the summary does, and checks the listing's rows against
/// the visit table's rows of that crawler taken one by one (its titles are tested elsewhere).
void CheckListings(const TLogAnalysis& analysis, const TStringGrid& visits) {
  TStringGrid listing(4, 2, 0, 1);
  for (const TText& name : CrawlerNames) {
    analysis.SetGridRows(0, listing);
    analysis.ShowCrawlerVisits(name, visits, listing);
    TStringGrid want(4, 1, 0, 0);
    for (int col = 0; col < 4; ++col) {
      want.Cells(col, 0) = listing.Cell(col, 0);
      want.SetColWidth(col, listing.ColWidth(col));
    }
    for (std::int64_t row = 0; row < visits.RowCount(); ++row) {
      if (visits.CellView(vcCrawler, row) != name.View()) continue;
      const std::int64_t out = want.RowCount();
      analysis.SetGridRows(out, want);
      for (int col = 0; col < 4; ++col) want.Cells(col, out) = visits.Cell(col, row);
    }
    if (Dump(listing) == Dump(want)) continue;
    std::fprintf(stderr,
                 "the listing of %s differs from its rows taken one by one\n-- got\n%s-- want\n%s",
                 name.ToString().c_str(), Dump(listing).c_str(), Dump(want).c_str());
    __builtin_trap();
  }
}

template <typename TLoad>
void RunImport(TOutcome& outcome, TLoad load, const TImportTuning& tuning = {}) {
  TLogAnalysis analysis;
  analysis.SetImportTuning(tuning);
  SetEarlierState(outcome);
  try {
    load(analysis, outcome.visits);
    analysis.CountVisits(outcome.visits, outcome.summary);
    CheckListings(analysis, outcome.visits);
  } catch (const EInOutError& error) {
    outcome.error = error.what();
  }
  for (TStatus status : support::Statuses(analysis, outcome.visits))
    outcome.statuses += std::to_string(status) + " ";
}

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char ch : bytes) {
    if (ch >= 0x20 && ch < 0x7F && ch != '\\') {
      out += static_cast<char>(ch);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", ch);
      out += hex;
    }
  }
  return out;
}

std::string Dump(const TStringGrid& grid) {
  std::string out =
      "  " + std::to_string(grid.ColCount()) + " x " + std::to_string(grid.RowCount()) +
      ", fixed " + std::to_string(grid.FixedCols()) + "/" + std::to_string(grid.FixedRows()) + "\n";
  for (std::int64_t r = 0; r < grid.RowCount(); ++r) {
    out += "  ";
    for (int c = 0; c < grid.ColCount(); ++c)
      out += "[" + Escaped(grid.CellView(c, r)) + "](" + std::to_string(grid.ColWidth(c)) + ") ";
    out += "\n";
  }
  return out;
}

std::string Dump(const TOutcome& outcome) {
  return "visits:\n" + Dump(outcome.visits) + "summary:\n" + Dump(outcome.summary) +
         "statuses: " + outcome.statuses + "\nerror: " + outcome.error + "\n";
}

void Expect(const TOutcome& got, const TOutcome& want, const char* path, std::string_view log) {
  if (Dump(got) == Dump(want)) return;
  std::fprintf(stderr, "%s differs from the line-by-line import on [%s]\n-- got\n%s-- want\n%s",
               path, Escaped(log).c_str(), Dump(got).c_str(), Dump(want).c_str());
  __builtin_trap();
}

/// The log as a file that lives in memory only; -1 when the system has none.
int MemoryFile(std::string_view log) {
  const int fd = memfd_create("vemblow-fuzz", MFD_CLOEXEC);
  if (fd < 0) return -1;
  for (std::size_t done = 0; done < log.size();) {
    const ssize_t n = write(fd, log.data() + done, log.size() - done);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

void CheckFile(std::string_view log, const TOutcome& want, const TImportTuning& tuning) {
  // A file that begins as a gzip or zstd stream is read as the text it holds (fuzz_decompress
  // checks that), not as these bytes.
  if (CompressionOf(log.substr(0, kCompressionMagic)) != TCompression::kNone) return;
  const int fd = MemoryFile(log);
  if (fd < 0) return;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  TOutcome got;
  RunImport(
      got, [&](const TLogAnalysis& a, TStringGrid& visits) { a.LoadLogFile(path, visits); },
      tuning);
  close(fd);
  Expect(got, want, "LoadLogFile", log);
}

/// A file cut while it is read: the import fails with "The file changed while it was read"
/// and keeps a prefix of the rows of the file as it was (never a row of what replaced it), or,
/// where the cut came after the last read or behind a 0x1A that ended the input, gives the
/// rows of the whole file.
void CheckCutFile(std::string_view log, std::size_t chunk, std::size_t cutTo, bool write, int cutAt,
                  const TImportTuning& tuning) {
  const std::string_view written =
      write ? "1.1.1.1 - - [new] \"GET /new HTTP/1.0\" 200 1 \"YoudaoBot\"\n" : "";
  if (cutTo + written.size() >= log.size()) return;  // no shorter file
  TOutcome whole;
  RunImport(whole, [&](const TLogAnalysis& a, TStringGrid& visits) {
    TMemorySource source{std::string(log)};
    a.LoadLogLineByLine(source, visits);
  });
  // Cut right before read number `cutAt` + 1, to `cutTo` bytes followed by what was written.
  auto owned = std::make_unique<TChangingMemoryFile>(
      std::string(log), cutAt,
      [cutTo, written](std::string& bytes) {
        bytes.resize(cutTo);
        bytes += written;
      },
      chunk);
  TChangingMemoryFile& file = *owned;
  const std::unique_ptr<TByteSource> source = OpenFileSource(std::move(owned));
  TOutcome got;
  RunImport(
      got, [&](const TLogAnalysis& a, TStringGrid& visits) { a.LoadLog(*source, visits); }, tuning);
  // Cut after the last read, or behind a 0x1A that ended the input: the whole file's rows.
  if (!file.Changed() || got.error.empty())
    return Expect(got, whole, "LoadLog of a file cut behind what it needed", log);
  bool prefix = got.error == "The file changed while it was read" &&
                got.visits.RowCount() <= whole.visits.RowCount();
  const bool blank = got.visits.RowCount() == 1 && got.visits.CellView(vcCrawler, 0).empty();
  for (std::int64_t r = 0; prefix && !blank && r < got.visits.RowCount(); ++r)
    for (int c = 0; c < vcCount; ++c)
      prefix = prefix && got.visits.CellView(c, r) == whole.visits.CellView(c, r);
  if (prefix) return;
  std::fprintf(
      stderr,
      "a file cut while it was read left no prefix of its rows on [%s]\n-- got\n%s-- whole\n%s",
      Escaped(log).c_str(), Dump(got).c_str(), Dump(whole).c_str());
  __builtin_trap();
}

/// A set's order key of a file's text, from the rules alone: whether its first line's time cell
/// reads as "dd/Mon/yyyy:HH:MM:SS +hhmm", and that time in UTC seconds.
std::pair<bool, std::int64_t> FirstTime(std::string_view text) {
  TMemorySource source{std::string(text)};
  TLineReader reader(source);
  std::string_view line;
  if (!reader.ReadLine(line)) return {false, 0};
  std::array<std::string_view, 3> fields;
  TLogAnalysis::CutFields(line, fields, AnsiCodePage());
  const std::string_view t = fields[0];
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const auto digit = [&](std::size_t at) { return t[at] >= '0' && t[at] <= '9'; };
  if (t.size() != 26 || t[2] != '/' || t[6] != '/' || t[11] != ':' || t[14] != ':' ||
      t[17] != ':' || t[20] != ' ' || (t[21] != '+' && t[21] != '-'))
    return {false, 0};
  for (std::size_t at : {0, 1, 7, 8, 9, 10, 12, 13, 15, 16, 18, 19, 22, 23, 24, 25})
    if (!digit(at)) return {false, 0};
  const auto number = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  const std::size_t month = kMonths.find(t.substr(3, 3));
  if (month == std::string_view::npos || month % 3 != 0) return {false, 0};
  const std::chrono::year_month_day day{std::chrono::year{number(7, 4)},
                                        std::chrono::month{static_cast<unsigned>(month / 3 + 1)},
                                        std::chrono::day{static_cast<unsigned>(number(0, 2))}};
  const int hour = number(12, 2), minute = number(15, 2), second = number(18, 2);
  const int zoneHours = number(22, 2), zoneMinutes = number(24, 2);
  if (!day.ok() || hour > 23 || minute > 59 || second > 60 || zoneHours > 23 || zoneMinutes > 59)
    return {false, 0};
  const int zone = (t[21] == '-' ? -1 : 1) * (zoneHours * 60 + zoneMinutes);
  return {true, std::chrono::sys_days(day).time_since_epoch().count() * 86400 + hour * 3600 +
                    minute * 60 + second - std::int64_t{zone} * 60};
}

/// `text` as one gzip member of stored deflate blocks, so that a set holds compressed files
/// (which are read side by side) without a compressor.
std::string StoredGzip(std::string_view text) {
  static const auto kCrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : text) crc = kCrcTable[(crc ^ ch) & 0xFF] ^ (crc >> 8);
  crc ^= 0xFFFFFFFFu;
  const auto put32 = [](std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(text.size() - at, 65535);
    out += static_cast<char>(at + n == text.size() ? 1 : 0);  // BFINAL, stored
    const auto len = static_cast<std::uint16_t>(n);
    const auto nlen = static_cast<std::uint16_t>(~len);
    out += static_cast<char>(len & 0xFF);
    out += static_cast<char>(len >> 8);
    out += static_cast<char>(nlen & 0xFF);
    out += static_cast<char>(nlen >> 8);
    out.append(text.substr(at, n));
    at += n;
  } while (at < text.size());
  put32(out, crc);
  put32(out, static_cast<std::uint32_t>(text.size()));
  return out;
}

/// The log cut into files read as one, one of them named twice: the rows of each file imported
/// alone line by line, in the order of their first times, files without one last, ties by name.
/// Plain, it is cut into three at the places `a` and `b` pick. With `gzip`, into 3 to 34 files
/// at even places, each stored as two gzip members, which a set reads side by side where it has
/// threads for two; many small files, more than the threads, read each on a thread of its own.
void CheckSet(std::string_view log, std::uint8_t a, std::uint8_t b, bool gzip,
              const TImportTuning& tuning) {
  struct TPart {
    std::string_view text;
    int fd = -1;
    std::string name;
    std::pair<bool, std::int64_t> time;
  };
  std::vector<std::size_t> cuts = {0};
  if (gzip) {
    const std::size_t files = 3 + (a ^ b) % 32;
    for (std::size_t i = 1; i < files; ++i) cuts.push_back(log.size() * i / files);
  } else {
    cuts.push_back(log.size() * std::min(a, b) / 255);
    cuts.push_back(log.size() * std::max(a, b) / 255);
  }
  cuts.push_back(log.size());
  std::vector<TPart> parts(cuts.size() - 1);
  for (std::size_t i = 0; i < parts.size(); ++i)
    parts[i].text = log.substr(cuts[i], cuts[i + 1] - cuts[i]);
  bool made = true;
  for (TPart& part : parts) {
    if (!gzip && CompressionOf(part.text.substr(0, kCompressionMagic)) != TCompression::kNone)
      made = false;
    const std::string_view text = part.text;
    const std::string bytes = gzip ? StoredGzip(text.substr(0, text.size() / 2)) +
                                         StoredGzip(text.substr(text.size() / 2))
                                   : std::string(text);
    part.fd = made ? MemoryFile(bytes) : -1;
    made = made && part.fd >= 0;
    part.name = "/proc/self/fd/" + std::to_string(part.fd);
    part.time = FirstTime(part.text);
  }
  if (made) {
    std::vector<const TPart*> order;
    for (const TPart& part : parts) order.push_back(&part);
    std::stable_sort(order.begin(), order.end(), [](const TPart* x, const TPart* y) {
      if (x->time.first != y->time.first) return x->time.first;
      if (x->time.first && x->time.second != y->time.second) return x->time.second < y->time.second;
      return x->name < y->name;
    });
    TOutcome want;
    std::vector<TStatus> statuses;  // each file's, in the order of its rows
    RunImport(want, [&](const TLogAnalysis& an, TStringGrid& visits) {
      an.SetGridRows(0, visits);
      for (int col = 0; col < 4; ++col) visits.Cells(col, 0) = TText();
      std::int64_t rows = 0;
      for (const TPart* part : order) {
        TStringGrid alone(4, 1, 0, 0);
        TMemorySource source{std::string(part->text)};
        an.LoadLogLineByLine(source, alone);
        const TVisitStatuses* aloneStatuses = an.VisitStatuses(alone);
        for (std::int64_t r = 0; r < alone.RowCount(); ++r) {
          if (alone.CellView(vcCrawler, r).empty()) continue;
          statuses.push_back(aloneStatuses ? aloneStatuses->At(r) : TStatus{999});
          an.SetGridRows(rows, visits);
          for (int col = 0; col < 4; ++col) visits.Cells(col, rows) = alone.Cell(col, r);
          ++rows;
        }
      }
    });
    // The rows were put together here, so their statuses are too, as RunImport writes them.
    want.statuses.clear();
    for (std::int64_t row = 0; row < want.visits.RowCount(); ++row)
      want.statuses += std::to_string(row < static_cast<std::int64_t>(statuses.size())
                                          ? statuses[static_cast<std::size_t>(row)]
                                          : kNoStatus) +
                       " ";
    TOutcome got;
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= parts.size(); ++i) names.push_back(parts[i % parts.size()].name);
    names.push_back(parts[1].name);
    RunImport(
        got, [&](const TLogAnalysis& an, TStringGrid& visits) { an.LoadLogFiles(names, visits); },
        tuning);
    Expect(got, want, "LoadLogFiles", log);
  }
  for (TPart& part : parts)
    if (part.fd >= 0) close(part.fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FillCrawlerNames();
  KeepFreedBlocksInTheHeap();
  return 0;
}

/// Input: a settings byte (bit 0: double-byte code page; bits 1-2: chunk size 1 MiB+, 1, 2 or 7;
/// bit 3: the read fails part way; bits 4-5: 1 to 4 threads; bit 6: ranges of a file all of
/// one size instead of sized by their rows; bit 7: lines longer than the block size followed
/// piece by piece), two bytes for where it fails (and, with a file cut there by another
/// process instead, bit 15: a new line written behind the cut, and the low 4 bits: the reads
/// before the cut; where it does not fail, where the log is cut into a set of files), a byte for
/// the import's block size (bit 7: the set's files are gzip, and many) and one for its range size,
/// then the log.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHead = 5;
  if (size < kHead) return 0;
  static const TCodePage kGbk = TCodePage::Gbk();
  SetAnsiCodePage((data[0] & 1) ? kGbk : TCodePage());
  static constexpr std::size_t kChunks[] = {SIZE_MAX, 1, 2, 7};
  const std::size_t chunk = kChunks[(data[0] >> 1) & 3];
  const bool fails = (data[0] & 8) != 0;
  // Small blocks and ranges, so that a short input already crosses many of their boundaries.
  const TImportTuning tuning = {.blockSize = std::size_t{data[3]} % 64 + 1,
                                .rangeSize = std::size_t{data[4]} + 1,
                                .threads = (data[0] >> 4 & 3) + 1,
                                .longLine = (data[0] & 128) ? std::size_t{data[3]} % 64 + 1 : 0,
                                .fixedRanges = (data[0] & 64) != 0};
  const std::string log(reinterpret_cast<const char*>(data) + kHead, size - kHead);
  const std::size_t failAfter =
      fails ? (std::size_t{data[1]} << 8 | data[2]) % (log.size() + 1) : SIZE_MAX;

  TOutcome want;
  RunImport(want, [&](const TLogAnalysis& a, TStringGrid& visits) {
    TMemorySource source(log, chunk, failAfter);
    a.LoadLogLineByLine(source, visits);
  });
  TOutcome got;
  RunImport(
      got,
      [&](const TLogAnalysis& a, TStringGrid& visits) {
        TMemorySource source(log, chunk, failAfter);
        a.LoadLog(source, visits);
      },
      tuning);
  Expect(got, want, "LoadLog", log);
  TOutcome ranged;
  RunImport(
      ranged,
      [&](const TLogAnalysis& a, TStringGrid& visits) {
        TPositionalSource source(std::string(log), chunk, failAfter, ioReadFailedBase + 5);
        a.LoadLog(source, visits);
      },
      tuning);
  Expect(ranged, want, "LoadLog in ranges", log);
  if (!fails) {
    CheckFile(log, want, tuning);
    CheckSet(log, data[1], data[2], (data[3] & 128) != 0, tuning);
  }
  // Where the read fails, the same file cut at that byte by another process instead.
  if (fails) CheckCutFile(log, chunk, failAfter, data[1] & 0x80, data[2] % 16, tuning);
  return 0;
}
