#include "CodePage.h"

#include <cctype>
#include <clocale>
#if __has_include(<langinfo.h>)
#include <langinfo.h>
#endif
#ifdef _WIN32
#include <windows.h>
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

unsigned WindowsCodePageOf(const std::string& name) {
  struct TNumber {
    const char* name;
    unsigned number;
  };
  static constexpr TNumber kNumbers[] = {
      {"GB2312", 936}, {"GBK", 936}, {"GB18030", 54936}, {"BIG5", 950}, {"BIG5HKSCS", 950},
      {"EUCKR", 949},  {"UHC", 949}, {"SHIFTJIS", 932},  {"SJIS", 932}, {"UTF8", 65001},
  };
  for (const TNumber& known : kNumbers)
    if (name == known.name) return known.number;
  if (name.size() > 2 && name.compare(0, 2, "CP") == 0 &&
      name.find_first_not_of("0123456789", 2) == std::string::npos && name.size() <= 7)
    return static_cast<unsigned>(std::stoul(name.substr(2)));
  return 0;
}

}  // namespace

TCodePage TCodePage::FromCharset(std::string_view charset) {
  TCodePage page;
  page.charset_ = std::string(charset);
  const std::string name = CharsetKey(charset);
  page.windowsCodePage_ = WindowsCodePageOf(name);
  for (const char* wide :
       {"GB2312", "GBK", "GB18030", "CP936", "BIG5", "BIG5HKSCS", "CP950", "EUCKR", "CP949", "UHC"})
    if (name == wide) page.SetLeadRange(0x81, 0xFE);
  for (const char* sjis : {"SHIFTJIS", "SJIS", "CP932"})
    if (name == sjis) {
      page.SetLeadRange(0x81, 0x9F);
      page.SetLeadRange(0xE0, 0xFC);
    }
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

std::string TCodePage::FromUtf8(std::string_view utf8) const {
  std::string out(utf8);
#ifdef _WIN32
  if (windowsCodePage_ == 0) return out;
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return out;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  // UTF-8 and GB18030 hold every character and refuse the lossy flag's pointer.
  BOOL lossy = FALSE;
  BOOL* lossyFlag = windowsCodePage_ == 65001 || windowsCodePage_ == 54936 ? nullptr : &lossy;
  const int m =
      WideCharToMultiByte(windowsCodePage_, 0, wide.data(), n, nullptr, 0, nullptr, lossyFlag);
  if (m <= 0 || lossy) return out;
  std::string local(static_cast<std::size_t>(m), '\0');
  WideCharToMultiByte(windowsCodePage_, 0, wide.data(), n, local.data(), m, nullptr, nullptr);
  return local;
#else
  if (charset_.empty()) return out;
  iconv_t cd = iconv_open(charset_.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  std::string local(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* to = local.data();
  std::size_t toLeft = local.size();
  const bool ok = iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok || inLeft != 0) return out;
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

void TCodePage::SetLeadRange(unsigned first, unsigned last) {
  for (unsigned b = first; b <= last; ++b) lead_[b] = true;
  doubleByte_ = true;
}

}  // namespace vemblow
