#pragma once
// The user's ANSI code page, reduced to what text search needs: which bytes lead a
// double-byte character.

#include <array>
#include <string>
#include <string_view>

namespace vemblow {

class TCodePage {
 public:
  /// A single-byte code page: no byte is a lead byte.
  TCodePage() = default;
  /// The code page of a charset name as nl_langinfo(CODESET) spells it (case and punctuation
  /// are ignored): GB2312, GBK, GB18030, CP936, BIG5, BIG5-HKSCS, CP950, EUC-KR, CP949 and UHC
  /// lead with 0x81 to 0xFE; SHIFT_JIS, SJIS and CP932 with 0x81 to 0x9F and 0xE0 to 0xFC;
  /// every other charset is single-byte.
  static TCodePage FromCharset(std::string_view charset);
  /// The code page of the current locale; call after setlocale(LC_ALL, "").
  static TCodePage User();
  static TCodePage Gbk() { return FromCharset("GBK"); }
  static TCodePage ShiftJis() { return FromCharset("SHIFT_JIS"); }

  bool IsLeadByte(unsigned char byte) const noexcept { return lead_[byte]; }
  bool IsDoubleByte() const noexcept { return doubleByte_; }
  /// The charset's name as given, empty for the built-in single-byte page.
  const std::string& Charset() const noexcept { return charset_; }
  /// A UTF-8 text in this code page's bytes, for the program's own interface texts; the UTF-8
  /// bytes themselves where the charset is unknown or cannot hold the text.
  std::string FromUtf8(std::string_view utf8) const;

 private:
  void SetLeadRange(unsigned first, unsigned last);

  std::array<bool, 256> lead_{};
  bool doubleByte_ = false;
  std::string charset_;
};

/// The code page that text search and the interface texts use: the user's, once the program has
/// set it at start; single-byte until then. Tests set it directly.
const TCodePage& AnsiCodePage() noexcept;
void SetAnsiCodePage(const TCodePage& page);

}  // namespace vemblow
