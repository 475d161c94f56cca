#include "OddLogs.h"

#include <array>
#include <random>
#include <string_view>
#include <vector>

namespace vemblow {

namespace {

constexpr std::array<std::string_view, 6> kTokens = {"Baiduspider",  "Googlebot", "msnbot",
                                                     "Yahoo! Slurp", "YoudaoBot", "Sogou"};
// Near misses share the filter's byte pairs without being tokens.
constexpr std::array<std::string_view, 6> kNearMisses = {"Baidu",  "Google",  "msnbo",
                                                         "Yahoo!", "YoudaoB", "Sogo"};

class TOddLines {
 public:
  explicit TOddLines(std::uint32_t seed) : random_(seed) {}

  std::string Line() {
    std::string line = Address() + Pick({" - - ", " - frank ", " -- "}) + "[" + Time() + "] \"" +
                       Pick({"GET", "GET", "GET", "HEAD", "POST"}) + " /" + Path() +
                       " HTTP/1.1\" " + Status() + std::to_string(Below(99999)) + " \"-\" \"" +
                       Agent() + "\"";
    const unsigned twists = Below(4) == 0 ? Below(4) + 1 : 0;
    for (unsigned i = 0; i < twists; ++i) Twist(line);
    return line;
  }

  /// A status and what follows it: most are codes, some are not (99, 600, four digits, a
  /// letter behind the digits).
  std::string Status() {
    return Pick({"200 ", "200 ", "200 ", "304 ", "404\t", "503 ", "099 ", "600 ", "2000 ", "20x "});
  }

  std::string Ending() {
    return Pick({"\n", "\n", "\n", "\n", "\n", "\r\n", "\r\n", "\r", "\n\n"});
  }

  unsigned Below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }

 private:
  std::string Pick(std::initializer_list<std::string_view> choices) {
    return std::string(*(choices.begin() + Below(static_cast<unsigned>(choices.size()))));
  }
  std::string Address() {
    return std::to_string(Below(256)) + "." + std::to_string(Below(256)) + ".1." +
           std::to_string(Below(256));
  }
  std::string Time() { return std::to_string(Below(28) + 1) + "/May/2015:10:05:03 +0000"; }
  std::string Path() {
    std::string path = Pick({"index.html", "a/b.png?x=1", "Baiduspider.html", "", "Go/so"});
    if (Below(60) == 0) path += std::string(Below(4) == 0 ? 70000 : 3000 + Below(9000), 'p');
    return path;
  }
  std::string Agent() {
    switch (Below(6)) {
      case 0:
      case 1:
        return "Mozilla/5.0 (X11; Linux) AppleWebKit/537.36 Safari/537.36";
      case 2:
        return std::string(kNearMisses[Below(6)]) + " Browser";
      default:
        return "Mozilla/5.0 (compatible; " + std::string(kTokens[Below(6)]) + "/2.1)";
    }
  }

  /// Places an odd byte or piece somewhere in the line.
  void Twist(std::string& line) {
    const std::size_t at = Below(static_cast<unsigned>(line.size()) + 1);
    const std::string_view token = kTokens[Below(6)];
    const std::size_t cut = 1 + Below(static_cast<unsigned>(token.size()) - 1);
    const char lead = static_cast<char>(Pick({"\x81", "\x9F", "\xE0", "\xFE", "\xA1"})[0]);
    switch (Below(11)) {
      case 0:  // a token split by a carriage return
        line.insert(at, std::string(token.substr(0, cut)) + "\r" + std::string(token.substr(cut)));
        break;
      case 1:  // a zero byte somewhere, maybe inside a token
        line.insert(at, Below(2) ? std::string(1, '\0')
                                 : std::string(token.substr(0, cut)) + '\0' +
                                       std::string(token.substr(cut)));
        break;
      case 2:  // lead bytes in front of a token
        line.insert(at, std::string(1 + Below(3), lead) + std::string(token));
        break;
      case 3:  // lead bytes in front of a marker
        for (char marker : {'[', ']', '"'})
          if (std::size_t m = line.find(marker); m != std::string::npos)
            line.insert(m, std::string(1 + Below(2), lead));
        break;
      case 4:  // a missing marker
        if (std::size_t m = line.find(Pick({"[", "]", " - - ", "\"GET", "\" "}));
            m != std::string::npos)
          line.erase(m, 1);
        break;
      case 5:  // a second token
        line.insert(at, token);
        break;
      case 6:  // a stray carriage return
        line.insert(at, "\r");
        break;
      case 7:  // an empty line or a line of odd bytes only
        line = Below(2) ? "" : std::string(1 + Below(5), lead);
        break;
      case 8:  // a token cut at the line's end
        line += token.substr(0, cut);
        break;
      case 9:  // a token and a zero byte in front of it
        line.insert(at, std::string(1, '\0') + std::string(token));
        break;
      default:  // a lead byte in front of a token's second half
        line.insert(at, std::string(token.substr(0, cut)) + lead + std::string(token.substr(cut)));
        break;
    }
  }

  std::mt19937 random_;
};

}  // namespace

std::string OddLog(const TOddLogOptions& options) {
  TOddLines lines(options.seed);
  std::string log;
  for (std::size_t i = 0; i < options.lines; ++i) log += lines.Line() + lines.Ending();
  if (lines.Below(2) == 0) log += lines.Line();  // a last line without a line feed
  if (options.withEnd && lines.Below(3) == 0 && !log.empty())
    log.insert(lines.Below(static_cast<unsigned>(log.size())), 1, '\x1A');
  return log;
}

}  // namespace vemblow
