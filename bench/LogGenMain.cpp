// vemblow-loggen: writes a generated access log of a given size to a file or to stdout.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "bench/LogGen.h"

namespace {

using namespace vemblow;

// Returns 2, which main passes on as the exit code for a wrong command line; failing to open or
// write the output gives 1 instead.
int Usage() {
  std::fputs(
      "usage: vemblow-loggen --bytes N[k|M|G] [--seed S] [--crawlers PCT] [--one-line]\n"
      "                      [--token-lines] [--day N] [--stats] [--out FILE]\n",
      stderr);
  return 2;
}

/// A count with an optional binary suffix: k (KiB), M (MiB) or G (GiB).
bool ParseBytes(std::string_view text, std::uint64_t& bytes) {
  // from_chars stops at the first character that is not a digit, so `end` marks where the suffix
  // begins. A number too large for 64 bits is reported through `error`.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  if (error != std::errc() || end == text.data()) return false;
  const std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
  // The suffix must be exactly one of these letters, in this case: "64k" gives 10, while "64K" and
  // "64kB" give -1 and are refused.
  const int shift = suffix.empty()  ? 0
                    : suffix == "k" ? 10
                    : suffix == "M" ? 20
                    : suffix == "G" ? 30
                                    : -1;
  // The test for -1 comes first because shifting by a negative count is undefined. The second half
  // refuses what the shift would overflow: with G the limit is 2^34 - 1, so 17179869183G passes
  // and 17179869184G does not.
  if (shift < 0 || bytes > (UINT64_MAX >> shift)) return false;
  bytes <<= shift;
  return true;
}

struct TArgs {
  TLogGenOptions options;
  const char* out = nullptr;
  bool stats = false;
};

bool ParseArgs(int argc, char** argv, TArgs& args) {
  bool haveBytes = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The options without a value are compared before this is tested, so they may stand last. Any
    // other argument in last place is refused, known or not.
    const bool hasValue = i + 1 < argc;
    if (arg == "--one-line") {
      args.options.oneLine = true;
    } else if (arg == "--token-lines") {
      args.options.tokenLines = true;
    } else if (arg == "--stats") {
      args.stats = true;
    } else if (!hasValue) {
      return false;
    } else if (arg == "--bytes") {
      haveBytes = ParseBytes(argv[++i], args.options.bytes);
      if (!haveBytes) return false;
    } else if (arg == "--seed") {
      const std::string_view value = argv[++i];
      const auto result =
          std::from_chars(value.data(), value.data() + value.size(), args.options.seed);
      // The whole value must be digits: "12x" parses as 12 but leaves `ptr` short of the end.
      if (result.ec != std::errc() || result.ptr != value.data() + value.size()) return false;
    } else if (arg == "--crawlers") {
      char* end = nullptr;
      args.options.crawlerPercent = std::strtod(argv[++i], &end);
      // Written as a negated range so that "nan", which strtod accepts, is refused too: every
      // comparison with NaN is false.
      if (*end != '\0' || !(args.options.crawlerPercent >= 0 && args.options.crawlerPercent <= 100))
        return false;
    } else if (arg == "--day") {
      const std::string_view value = argv[++i];
      const auto result =
          std::from_chars(value.data(), value.data() + value.size(), args.options.startDay);
      if (result.ec != std::errc() || result.ptr != value.data() + value.size() ||
          args.options.startDay < 0)
        return false;
    } else if (arg == "--out") {
      args.out = argv[++i];
    } else {
      return false;
    }
  }
  // --bytes is the one required option; the others keep the defaults of TLogGenOptions.
  return haveBytes;
}

void PrintStats(const TLogGenStats& stats) {
  // Must stay in the order of TLogGenStats::crawlerLines, since both are read with the same index.
  static constexpr const char* kTokens[] = {"Baiduspider",  "Googlebot", "msnbot",
                                            "Yahoo! Slurp", "YoudaoBot", "Sogou"};
  // The figures go to stderr because stdout may be carrying the log itself.
  std::fprintf(stderr, "bytes\t%llu\nlines\t%llu\n", static_cast<unsigned long long>(stats.bytes),
               static_cast<unsigned long long>(stats.lines));
  for (std::size_t i = 0; i < stats.crawlerLines.size(); ++i)
    std::fprintf(stderr, "%s\t%llu\n", kTokens[i],
                 static_cast<unsigned long long>(stats.crawlerLines[i]));
}

}  // namespace

int main(int argc, char** argv) {
  TArgs args;
  if (!ParseArgs(argc, argv, args)) return Usage();
  // Binary mode keeps line feeds from being expanded on platforms that do so, which would spoil
  // the exact size.
  std::FILE* file = args.out ? std::fopen(args.out, "wb") : stdout;
  if (file == nullptr) {
    std::fprintf(stderr, "vemblow-loggen: %s: %s\n", args.out, std::strerror(errno));
    return 1;
  }
  bool failed = false;
  const TLogGenStats stats = GenerateLog(args.options, [&](std::string_view chunk) {
    // The sink returns nothing and so cannot stop the generator; after the first short write the
    // remaining chunks are just dropped.
    if (!failed && std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) failed = true;
  });
  // fwrite may only have filled the buffer, so a full disk can first show here or in fclose.
  if (std::fflush(file) != 0 || std::ferror(file)) failed = true;
  if (args.out && std::fclose(file) != 0) failed = true;
  if (failed) {
    std::fprintf(stderr, "vemblow-loggen: %s: %s\n", args.out ? args.out : "stdout",
                 std::strerror(errno));
    return 1;
  }
  if (args.stats) PrintStats(stats);
  return 0;
}
