#pragma once
// The user's ANSI code page, reduced to what text search needs: which bytes lead a
// double-byte character.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Text.h"

namespace vemblow {

/// A charset name as charsets are compared: letters and digits only, in upper case, so that
/// "Shift_JIS", "shift-jis" and "SHIFTJIS" are one name.
std::string CharsetKey(std::string_view charset);

/// The name a text decoder takes a charset by: GBK for GB2312 and EUC-CN, which stand for
/// code page 936; the charset as given otherwise.
std::string DecoderCharset(const std::string& charset);

class TCodePage {
 public:
  /// A single-byte code page: no byte is a lead byte.
  TCodePage() = default;
  /// The code page of a charset name as nl_langinfo(CODESET) spells it (case and punctuation
  /// are ignored): GB2312, EUC-CN, GBK, GB18030, CP936, BIG5, BIG5-HKSCS, CP950, EUC-KR, CP949 and
  /// UHC lead with 0x81 to 0xFE; SHIFT_JIS, SJIS and CP932 with 0x81 to 0x9F and 0xE0 to 0xFC;
  /// every other charset is single-byte. The Windows code page number goes with it: 936 for
  /// the GB2312/EUC-CN/GBK family, 54936 for GB18030, 950 for Big5, 949 for Korean, 932 for
  /// Shift-JIS, 65001 for UTF-8, NNN for CPNNN, and 0 for a charset without one.
  static TCodePage FromCharset(std::string_view charset);
  /// The code page of the current locale; call after setlocale(LC_ALL, ""). On Windows it is
  /// the system's ANSI code page, named "CPNNN".
  static TCodePage User();
  static TCodePage Gbk() { return FromCharset("GBK"); }
  static TCodePage ShiftJis() { return FromCharset("SHIFT_JIS"); }

  bool IsLeadByte(unsigned char byte) const noexcept { return lead_[byte]; }
  bool IsDoubleByte() const noexcept { return doubleByte_; }
  /// Whether byte `at` of `s` is the second byte of a double-byte character: the run of lead
  /// bytes right in front of it has odd length.
  bool IsTrailByte(std::string_view s, std::size_t at) const noexcept {
    std::size_t run = 0;
    while (run < at && IsLeadByte(static_cast<unsigned char>(s[at - run - 1]))) ++run;
    return run % 2 == 1;
  }
  /// The charset's name as given, empty for the built-in single-byte page.
  const std::string& Charset() const noexcept { return charset_; }
  /// The Windows code page number; 0 for the built-in page and charsets without one. On
  /// Windows it is what text is converted with, since Windows names code pages by number.
  unsigned WindowsCodePage() const noexcept { return windowsCodePage_; }
  /// A UTF-8 text in this code page's bytes; nothing where the charset is unknown or cannot
  /// hold the text.
  std::optional<std::string> Encode(std::string_view utf8) const;

 private:
  void SetLeadRange(unsigned first, unsigned last);

  std::array<bool, 256> lead_{};
  bool doubleByte_ = false;
  std::string charset_;
  unsigned windowsCodePage_ = 0;
};

/// The code page that text search and the interface texts use: the user's, once the program has
/// set it at start; single-byte until then. Tests set it directly.
const TCodePage& AnsiCodePage() noexcept;
void SetAnsiCodePage(const TCodePage& page);

/// One of the program's own texts (a title, a label; written in UTF-8) as a cell text that shows
/// as written in every code page: in the bytes of AnsiCodePage() where that code page holds it,
/// as a log's text in that code page would be; otherwise its UTF-8 bytes, kept where
/// IsUtf8InterfaceText finds them, since a view that decoded them in the code page (code page
/// 1252 or ISO-8859-1 for Chinese) would show them garbled.
TText InterfaceText(std::string_view utf8);
/// Whether `bytes` lie in an InterfaceText kept in UTF-8: a view shows those as UTF-8 and every
/// other cell (a log's bytes) in the code page. Only the address counts, never the bytes, so no
/// log cell is ever taken for one, whatever it holds.
bool IsUtf8InterfaceText(std::string_view bytes) noexcept;

}  // namespace vemblow
