// vemblow-bench: runs the import and the summary on a log file, or on several read as one, as
// the import command does, and prints the summary (and with --dump the visit table) for
// inspection and timing. After a failed open or read it prints what the window keeps (the
// summary as it was, the rows read so far), then the error report's text on stderr, and exits 1.

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#endif
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "Summary.h"
#include "Verify.h"
#include "analysis/LogAnalysis.h"
#include "analysis/crawlers/CrawlerTable.h"
#include "analysis/import/LogSetPlan.h"
#include "analysis/report/CrawlerReport.h"
#include "analysis/report/TimeBuckets.h"
#include "platform/base/FileSource.h"
#include "platform/base/InOutError.h"
#include "platform/base/Parallel.h"

namespace {

using namespace vemblow;

void PrintEscaped(std::string& out, std::string_view cell) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char ch : cell) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += ch;
        }
    }
  }
}

/// Flushes `out` to stdout once it holds a mebibyte, or always.
void Flush(std::string& out, bool always = false) {
  if (!always && out.size() < (1u << 20)) return;
  std::fwrite(out.data(), 1, out.size(), stdout);
  out.clear();
}

void Dump(const TStringGrid& visits) {
  std::string out;
  for (std::int64_t r = 0; r < visits.RowCount(); ++r) {
    for (int c = 0; c < visits.ColCount(); ++c) {
      if (c > 0) out += '\t';
      PrintEscaped(out, visits.CellView(c, r));
    }
    out += '\n';
    Flush(out);
  }
  Flush(out, true);
}

/// A crawler's pages, `key<TAB>visits<TAB>last time<TAB>last status` a line, in their order.
void PrintPages(const TPageReport& pages) {
  std::string out;
  for (std::size_t k = 0; k < pages.Size(); ++k) {
    PrintEscaped(out, pages.keys[k]);
    out += '\t';
    out += std::to_string(pages.visits[k]);
    out += '\t';
    PrintEscaped(out, pages.LastTime(k));
    out += '\t';
    out += StatusText(pages.lastStatuses[k]);
    out += '\n';
    Flush(out);
  }
  Flush(out, true);
}

/// A crawler's pages as its visits that got a status of `statuses` make them, `key<TAB>such
/// visits<TAB>last such visit's time` a line, in their order (PagesWithStatus).
void PrintStatusPages(const TPageReport& pages, TStatusRange statuses) {
  const TStatusPages chosen = PagesWithStatus(pages, statuses);
  std::string out;
  for (std::size_t i = 0; i < chosen.Size(); ++i) {
    PrintEscaped(out, pages.keys[chosen.keys[i]]);
    out += '\t';
    out += std::to_string(chosen.visits[i]);
    out += '\t';
    PrintEscaped(out, pages.VisitTime(chosen.lastVisits[i]));
    out += '\n';
    Flush(out);
  }
  Flush(out, true);
}

/// The statuses that --status names: a code from 100 to 599, a class from 1xx to 5xx, or "-"
/// for none; false for any other text.
bool ParseStatuses(std::string_view text, TStatusRange& statuses) {
  if (text == "-") {
    statuses = TStatusRange::Code(kNoStatus);
    return true;
  }
  if (text.size() != 3 || text[0] < '1' || text[0] > '5') return false;
  const auto first = static_cast<TStatus>((text[0] - '0') * 100);
  if (text.substr(1) == "xx") {
    statuses = TStatusRange::Class(first);
    return true;
  }
  if (text[1] < '0' || text[1] > '9' || text[2] < '0' || text[2] > '9') return false;
  statuses =
      TStatusRange::Code(static_cast<TStatus>(first + (text[1] - '0') * 10 + (text[2] - '0')));
  return true;
}

/// A crawler's visits per status, `status<TAB>visits` a line: codes ascending, "-" last.
void PrintResponses(const TResponseReport& responses) {
  for (TStatus s = kStatusLow; s <= kStatusHigh; ++s)
    if (responses.visits[s] > 0)
      std::printf("%s\t%lld\n", std::string(StatusText(s)).c_str(),
                  static_cast<long long>(responses.visits[s]));
  if (responses.visits[kNoStatus] > 0)
    std::printf("-\t%lld\n", static_cast<long long>(responses.visits[kNoStatus]));
}

/// The index in CrawlerNames of `name`, or -1.
int CrawlerIndexOf(std::string_view name) {
  const std::size_t index = CrawlerIndexIn(name, CrawlerViews());
  return index < kCrawlerCount ? static_cast<int>(index) : -1;
}

/// Times both reports of the busiest crawler.
void TimeReports(const TLogAnalysis& analysis, const TStringGrid& visits,
                 const TStringGrid& summary) {
  using Clock = std::chrono::steady_clock;
  using Ms = std::chrono::duration<double, std::milli>;
  const TText name = CrawlerNames[static_cast<std::size_t>(BusiestRow(summary) - 1)];
  const TVisitStatuses* statuses = analysis.VisitStatuses(visits);
  const auto start = Clock::now();
  const TPageReport pages = CrawlerPages(visits, statuses, name.View());
  const auto paged = Clock::now();
  const TResponseReport responses = ResponsesOf(pages);
  const auto responded = Clock::now();
  std::fprintf(stderr, "pages %s %zu keys %.1f ms\nresponses %s %.1f ms\n", name.ToString().c_str(),
               pages.Size(), Ms(paged - start).count(), name.ToString().c_str(),
               Ms(responded - paged).count());
  (void)responses;
}

/// The bytes the visit table's cells hold, for the memory figures.
std::uint64_t CellBytes(const TStringGrid& visits) {
  std::uint64_t bytes = 0;
  for (std::int64_t r = 0; r < visits.RowCount(); ++r)
    for (int c = 0; c < visits.ColCount(); ++c) bytes += visits.CellView(c, r).size();
  return bytes;
}

/// The process's peak resident memory so far, 0 where the system does not tell.
std::uint64_t PeakResidentBytes() {
#if defined(__linux__)
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // in KiB
#else
  return 0;
#endif
}

/// Selects the busiest crawler twice, as the window does on a click in the summary, and
/// prints how long the listing took to rebuild each time.
void TimeListing(const TLogAnalysis& analysis, const TStringGrid& visits,
                 const TStringGrid& summary) {
  using Clock = std::chrono::steady_clock;
  using Ms = std::chrono::duration<double, std::milli>;
  TStringGrid listing(4, 2, 0, 1);
  const TText name = summary.Cell(0, BusiestRow(summary));
  std::array<double, 2> took{};
  for (double& ms : took) {
    const auto start = Clock::now();
    analysis.SetGridRows(0, listing);
    analysis.ShowCrawlerVisits(name, visits, listing);
    ms = Ms(Clock::now() - start).count();
  }
  std::fprintf(stderr, "listing %s %lld rows: first %.1f ms, again %.1f ms\n",
               name.ToString().c_str(), static_cast<long long>(listing.RowCount() - 1), took[0],
               took[1]);
}

/// Prints on stderr how a set of files read as one was read: its plan (LogSetPlan.h).
void PrintSetPlan(const std::vector<TLogSetFile>& read) {
  if (read.size() < 2) return;
  std::vector<TLogSetPlanFile> planned;
  for (const TLogSetFile& file : read) planned.push_back(LogSetPlanFile(*OpenFileBytes(file.name)));
  std::fprintf(stderr, "set plan %s\n",
               DescribeLogSetPlan(PlanLogSet(planned, RunnableCpus())).c_str());
}

int Usage() {
  std::fputs(
      "usage: vemblow-bench [--dump] [--time] FILE...\n"
      "       vemblow-bench [--time] (--pages NAME [--status CODE] | --responses NAME) FILE...\n"
      "       vemblow-bench [--time] --hours NAME FILE...\n"
      "       vemblow-bench [--time] --verify NAME FILE...\n"
      "NAME is one of Baiduspider, Googlebot, msnbot, \"Yahoo! Slurp\", YoudaoBot, Sogou\n"
      "CODE is a status from 100 to 599, a class from 1xx to 5xx, or - for none\n",
      stderr);
  return 2;
}

/// What the command line asks for.
struct TBenchArgs {
  bool dump = false;
  bool timing = false;
  const char* pagesOf = nullptr;
  const char* responsesOf = nullptr;
  /// With --status: the statuses whose pages --pages prints.
  std::optional<TStatusRange> pagesWithStatus;
  const char* verify = nullptr;  // the crawler whose addresses --verify checks
  /// The crawler whose visits per hour of the day --hours prints.
  const char* hoursOf = nullptr;
  std::vector<std::string> files;
};

/// Reads the command line into `args`; false where it is not one Usage names.
bool ParseArgs(int argc, char** argv, TBenchArgs& args) {
  for (int i = 1; i < argc; ++i) {
    if (args.verify != nullptr)
      args.files.emplace_back(argv[i]);
    else if (std::strcmp(argv[i], "--verify") == 0) {
      // NAME and at least one FILE follow; --dump, a report and a FILE in front do not go with it.
      if (i + 2 >= argc || args.dump || args.pagesOf || args.responsesOf || !args.files.empty())
        return false;
      args.verify = argv[++i];
    } else if (std::strcmp(argv[i], "--dump") == 0)
      args.dump = true;
    else if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc)
      args.pagesOf = argv[++i];
    else if (std::strcmp(argv[i], "--status") == 0 && i + 1 < argc) {
      TStatusRange statuses;
      if (!ParseStatuses(argv[++i], statuses)) return false;
      args.pagesWithStatus = statuses;
    } else if (std::strcmp(argv[i], "--responses") == 0 && i + 1 < argc)
      args.responsesOf = argv[++i];
    else if (std::strcmp(argv[i], "--time") == 0)
      args.timing = true;
    else if (std::strcmp(argv[i], "--hours") == 0 && i + 1 < argc)
      args.hoursOf = argv[++i];
    else
      args.files.emplace_back(argv[i]);
  }
  // --hours is a report of its own: with no other report, no --dump and no --verify.
  if (args.hoursOf && (args.pagesOf || args.responsesOf || args.dump || args.verify)) return false;
  if (args.verify != nullptr) return true;
  const bool report = args.pagesOf || args.responsesOf;
  if (args.pagesWithStatus && !args.pagesOf) return false;
  return !args.files.empty() && !(args.pagesOf && args.responsesOf) && !(report && args.dump);
}

/// What an import left, as the import command leaves it.
struct TImported {
  std::string failure;  // the error report's text, empty when the files were read to the end
  std::vector<TLogSetFile> read;
  std::chrono::steady_clock::duration import{};
  std::chrono::steady_clock::duration summary{};
};

/// Imports `files` into `visits` and, where they were read to the end, counts `summary`: a
/// failed open or read leaves the rows read so far (none where the file did not open) and the
/// summary as it was.
TImported Import(const TLogAnalysis& analysis, const std::vector<std::string>& files,
                 TStringGrid& visits, TStringGrid& summary) {
  using Clock = std::chrono::steady_clock;
  TImported out;
  const auto start = Clock::now();
  try {
    out.read = analysis.LoadLogFiles(files, visits);
  } catch (const EInOutError& error) {
    out.failure = ErrorReportText(error.what());
  } catch (const std::bad_alloc&) {
    out.failure = ErrorReportText("Out of memory");  // the table is left empty
  }
  const auto loaded = Clock::now();
  if (out.failure.empty()) analysis.CountVisits(visits, summary);
  out.import = loaded - start;
  out.summary = Clock::now() - loaded;
  return out;
}

/// Prints what --time asks for on stderr: the import's and the summary's times, the table's
/// own size (its cells of 4 bytes, its wide cells and the bytes of its arenas) beside the peak
/// resident memory of the process so far and both per visit, a set's plan, the listing's and
/// the reports' times.
void PrintTimes(const TLogAnalysis& analysis, const TStringGrid& visits, const TStringGrid& summary,
                const TImported& imported) {
  using Ms = std::chrono::duration<double, std::milli>;
  const std::uint64_t cellBytes = CellBytes(visits);
  const auto rows = static_cast<std::uint64_t>(visits.RowCount());
  const auto tableBytes = static_cast<std::uint64_t>(visits.OwnBytes());
  const std::uint64_t peak = PeakResidentBytes();
  std::fprintf(
      stderr, "import %.1f ms\nsummary %.1f ms\nrows %lld\ncell bytes %llu\ntable bytes %llu\n",
      Ms(imported.import).count(), Ms(imported.summary).count(), static_cast<long long>(rows),
      static_cast<unsigned long long>(cellBytes), static_cast<unsigned long long>(tableBytes));
  PrintSetPlan(imported.read);
  if (peak > 0)
    std::fprintf(stderr, "peak resident bytes %llu\nper visit: table %.1f, peak resident %.1f\n",
                 static_cast<unsigned long long>(peak),
                 static_cast<double>(tableBytes) / static_cast<double>(rows),
                 static_cast<double>(peak) / static_cast<double>(rows));
  TimeListing(analysis, visits, summary);
  TimeReports(analysis, visits, summary);
}

/// A crawler's visits per hour of the day, `HH<TAB>visits` a line from 00 to 23, hours without
/// visits left out (TimeBuckets.h's HourOfDay: the time cell's front, its zone not applied).
void PrintHours(const TTimeBuckets::THours& hours) {
  for (std::size_t hour = 0; hour < hours.size(); ++hour)
    if (hours[hour] > 0)
      std::printf("%02d\t%lld\n", static_cast<int>(hour), static_cast<long long>(hours[hour]));
}

/// --hours NAME FILE...: imports FILE... and prints NAME's visits per hour of the day, or after
/// a failed open or read the error report's text on stderr, as the other reports do.
int HoursReport(const TBenchArgs& args) {
  const int crawler = CrawlerIndexOf(args.hoursOf);
  if (crawler < 0) {
    std::fprintf(stderr, "vemblow-bench: no crawler is named \"%s\"\n", args.hoursOf);
    return Usage();
  }
  TLogAnalysis analysis;
  static TStringGrid& visits = *new TStringGrid(4, 1, 0, 0);  // left to the end, as Run's
  TStringGrid summary(2, 5, 1, 1);
  const TImported imported = Import(analysis, args.files, visits, summary);
  if (!imported.failure.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", imported.failure.c_str());
    return 1;
  }
  PrintHours(CountTimeBuckets(visits).hours[static_cast<std::size_t>(crawler)]);
  std::fflush(stdout);
  if (args.timing) PrintTimes(analysis, visits, summary, imported);
  return 0;
}

int Run(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  SetAnsiCodePage(TCodePage::User());
  FillCrawlerNames();
  TBenchArgs args;
  if (!ParseArgs(argc, argv, args)) return Usage();
  if (args.verify != nullptr) return VerifyAddresses(args.verify, args.files, args.timing);
  if (args.hoursOf != nullptr) return HoursReport(args);
  const char* report = args.pagesOf ? args.pagesOf : args.responsesOf;
  if (report && CrawlerIndexOf(report) < 0) {
    std::fprintf(stderr, "vemblow-bench: no crawler is named \"%s\"\n", report);
    return Usage();
  }

  TLogAnalysis analysis;
  // The visit table is left for the system to take back when the process ends: giving back its
  // blocks one by one costs more than the end of the process does. It stays reachable, so leak
  // checkers do not count it.
  static TStringGrid& visits = *new TStringGrid(4, 1, 0, 0);
  TStringGrid summary(2, 5, 1, 1);
  const TImported imported = Import(analysis, args.files, visits, summary);
  // A report is of a table read to the end, as the window opens one only then.
  if (report && imported.failure.empty()) {
    const TText& name = CrawlerNames[static_cast<std::size_t>(CrawlerIndexOf(report))];
    if (args.pagesOf && args.pagesWithStatus)
      PrintStatusPages(CrawlerPages(visits, analysis.VisitStatuses(visits), name.View()),
                       *args.pagesWithStatus);
    else if (args.pagesOf)
      PrintPages(CrawlerPages(visits, analysis.VisitStatuses(visits), name.View()));
    else
      PrintResponses(CrawlerResponses(visits, analysis.VisitStatuses(visits), name.View()));
  }
  for (std::int64_t row = 1; !report && row < std::min<std::int64_t>(summary.RowCount(), 7); ++row)
    std::printf("%s\t%s\n", summary.Cell(0, row).ToString().c_str(),
                summary.Cell(1, row).ToString().c_str());
  if (args.dump) {
    std::fputs("--\n", stdout);
    Dump(visits);
  }
  std::fflush(stdout);
  if (!imported.failure.empty()) {
    // The report's text, last on stderr, so that what was kept can be checked from outside.
    std::fprintf(stderr, "%s\n", imported.failure.c_str());
    return 1;
  }
  if (args.timing) PrintTimes(analysis, visits, summary, imported);
  return 0;
}

}  // namespace

#ifdef _WIN32
// Windows hands the arguments over as UTF-16, so that a name outside the ANSI code page
// survives; they go on as UTF-8, which OpenLogFile takes. The output is binary, with no CR
// added in front of a line feed, so that it equals the Linux build's byte for byte.
int wmain(int argc, wchar_t** wideArgv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wideArgv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(std::max(n, 1)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wideArgv[i], -1, arg.data(), n, nullptr, nullptr);
    arg.resize(arg.size() - 1);
    args.push_back(std::move(arg));
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return Run(argc, argv.data());
}
#else
int main(int argc, char** argv) {
  return Run(argc, argv);
}
#endif
