#include "CodePage.h"

#include <array>
#include <atomic>
#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>
#if __has_include(<langinfo.h>)
#include <langinfo.h>
#endif
#ifdef _WIN32
#include <windows.h>

#include "WideText.h"
#else
#include <iconv.h>
#endif

namespace vemblow {

std::string CharsetKey(std::string_view charset) {
  std::string out;
  for (char ch : charset)
    if (std::isalnum(static_cast<unsigned char>(ch)))
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return out;
}

namespace {

/// The lead bytes of a charset, as ranges of bytes.
struct TLeadBytes {
  std::array<std::pair<unsigned, unsigned>, 2> ranges{};
  std::size_t count = 0;
};
constexpr TLeadBytes kNoLeadBytes{};
constexpr TLeadBytes kWideLeadBytes{{{{0x81, 0xFE}}}, 1};  // Chinese and Korean
constexpr TLeadBytes kSjisLeadBytes{{{{0x81, 0x9F}, {0xE0, 0xFC}}}, 2};

/// The charsets known by name: the one list of them.
struct TCharset {
  std::string_view key;      // as CharsetKey spells it
  unsigned windowsCodePage;  // what Windows names it by
  TLeadBytes leadBytes;
  std::string_view decoder;  // the name a decoder takes it by; empty: its own
};
constexpr TCharset kCharsets[] = {
    // GB2312 (EUC-CN) stands for the Chinese ANSI code page, 936, which is GBK: the same lead
    // bytes, and every GB2312 character at the same bytes.
    {"GB2312", 936, kWideLeadBytes, "GBK"}, {"EUCCN", 936, kWideLeadBytes, "GBK"},
    {"GBK", 936, kWideLeadBytes, {}},       {"CP936", 936, kWideLeadBytes, {}},
    {"GB18030", 54936, kWideLeadBytes, {}}, {"BIG5", 950, kWideLeadBytes, {}},
    {"BIG5HKSCS", 950, kWideLeadBytes, {}}, {"CP950", 950, kWideLeadBytes, {}},
    {"EUCKR", 949, kWideLeadBytes, {}},     {"CP949", 949, kWideLeadBytes, {}},
    {"UHC", 949, kWideLeadBytes, {}},       {"SHIFTJIS", 932, kSjisLeadBytes, {}},
    {"SJIS", 932, kSjisLeadBytes, {}},      {"CP932", 932, kSjisLeadBytes, {}},
    {"UTF8", 65001, kNoLeadBytes, {}},
};

const TCharset* KnownCharset(const std::string& key) {
  for (const TCharset& known : kCharsets)
    if (key == known.key) return &known;
  return nullptr;
}

/// CPNNN names code page NNN.
unsigned NumberedCodePage(const std::string& key) {
  if (key.size() > 2 && key.compare(0, 2, "CP") == 0 &&
      key.find_first_not_of("0123456789", 2) == std::string::npos && key.size() <= 7)
    return static_cast<unsigned>(std::stoul(key.substr(2)));
  return 0;
}

}  // namespace

std::string DecoderCharset(const std::string& charset) {
  const TCharset* known = KnownCharset(CharsetKey(charset));
  return known && !known->decoder.empty() ? std::string(known->decoder) : charset;
}

TCodePage TCodePage::FromCharset(std::string_view charset) {
  TCodePage page;
  page.charset_ = std::string(charset);
  const std::string key = CharsetKey(charset);
  const TCharset* known = KnownCharset(key);
  page.windowsCodePage_ = known ? known->windowsCodePage : NumberedCodePage(key);
  if (known)
    for (std::size_t r = 0; r < known->leadBytes.count; ++r)
      page.SetLeadRange(known->leadBytes.ranges[r].first, known->leadBytes.ranges[r].second);
  return page;
}

TCodePage TCodePage::User() {
#ifdef _WIN32
  // The lead bytes as Windows gives them; for GB18030 (54936, up to four bytes a character)
  // those of its double-byte part, as on Linux.
  const unsigned number = GetACP();
  TCodePage page = FromCharset("CP" + std::to_string(number));
  page.lead_ = {};
  page.doubleByte_ = false;
  CPINFO info{};
  if (GetCPInfo(number, &info) && info.MaxCharSize == 2)
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
      page.SetLeadRange(info.LeadByte[i], info.LeadByte[i + 1]);
  if (number == 54936) page.SetLeadRange(0x81, 0xFE);
  return page;
#else
  const char* charset = nl_langinfo(CODESET);
  return FromCharset(charset ? charset : "");
#endif
}

std::optional<std::string> TCodePage::Encode(std::string_view utf8) const {
#ifdef _WIN32
  if (windowsCodePage_ == 0) return std::nullopt;
  const std::optional<std::wstring> text = WideFromUtf8(utf8);
  if (!text) return std::nullopt;
  if (text->empty()) return std::string();
  const std::wstring& wide = *text;
  const int n = static_cast<int>(wide.size());
  // UTF-8 and GB18030 hold every character and refuse the lossy flag's pointer.
  BOOL lossy = FALSE;
  BOOL* lossyFlag = windowsCodePage_ == 65001 || windowsCodePage_ == 54936 ? nullptr : &lossy;
  const int m =
      WideCharToMultiByte(windowsCodePage_, 0, wide.data(), n, nullptr, 0, nullptr, lossyFlag);
  if (m <= 0 || lossy) return std::nullopt;
  std::string local(static_cast<std::size_t>(m), '\0');
  WideCharToMultiByte(windowsCodePage_, 0, wide.data(), n, local.data(), m, nullptr, nullptr);
  return local;
#else
  if (charset_.empty()) return std::nullopt;
  iconv_t cd = iconv_open(charset_.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string local(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* to = local.data();
  std::size_t toLeft = local.size();
  const bool ok = iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok || inLeft != 0) return std::nullopt;
  local.resize(local.size() - toLeft);
  return local;
#endif
}

namespace {
TCodePage& CurrentPage() noexcept {
  static TCodePage page;
  return page;
}
}  // namespace

const TCodePage& AnsiCodePage() noexcept {
  return CurrentPage();
}
void SetAnsiCodePage(const TCodePage& page) {
  CurrentPage() = page;
}

namespace {

/// The interface texts kept in UTF-8, each once, in one block that never moves: cells point at
/// their bytes for the rest of the run, and a view tells them apart by address alone.
class TUtf8Texts {
 public:
  /// The kept copy of `utf8`; empty where the block is full (it holds many times the texts the
  /// window has).
  std::string_view Keep(std::string_view utf8) {
    const std::lock_guard lock(mutex_);
    for (std::string_view kept : kept_)
      if (kept == utf8) return kept;
    const std::size_t used = used_.load(std::memory_order_relaxed);
    if (utf8.empty() || utf8.size() > sizeof(bytes_) - used) return {};
    std::memcpy(bytes_ + used, utf8.data(), utf8.size());
    used_.store(used + utf8.size(), std::memory_order_release);
    return kept_.emplace_back(bytes_ + used, utf8.size());
  }
  bool Holds(std::string_view bytes) const noexcept {
    if (bytes.empty()) return false;
    const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes_);
    return at >= begin && at + bytes.size() <= begin + used_.load(std::memory_order_acquire);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string_view> kept_;
  std::atomic<std::size_t> used_{0};
  char bytes_[8192] = {};
};

TUtf8Texts& Utf8Texts() {
  static TUtf8Texts texts;
  return texts;
}

}  // namespace

TText InterfaceText(std::string_view utf8) {
  if (std::optional<std::string> local = AnsiCodePage().Encode(utf8)) return TText::Copy(*local);
  const std::string_view kept = Utf8Texts().Keep(utf8);
  return kept.empty() ? TText::Copy(utf8) : TText::Static(kept);
}

bool IsUtf8InterfaceText(std::string_view bytes) noexcept {
  return Utf8Texts().Holds(bytes);
}

void TCodePage::SetLeadRange(unsigned first, unsigned last) {
  for (unsigned b = first; b <= last; ++b) lead_[b] = true;
  doubleByte_ = true;
}

}  // namespace vemblow
