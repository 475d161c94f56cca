#include "StringGridText.h"

#include "platform/base/CodePage.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vemblow {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool IsControlByte(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

QChar ControlPicture(unsigned char byte) {
  return byte == 0x7F ? QChar(u'\u2421') : QChar(static_cast<char16_t>(0x2400 + byte));
}

/// Decoders report what they cannot decode in their own ways: ICU substitutes U+001A for some
/// code pages, and maps bytes a code page leaves undefined to C1 controls or private-use
/// characters. None of them draws, and some break a line, so all show as U+FFFD. Control bytes
/// never reach the decoder, so a decoded control character always stands for such a byte.
bool IsUndrawable(char16_t unit) {
  return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || (unit >= 0xE000 && unit <= 0xF8FF) ||
         unit == 0x2028 || unit == 0x2029;
}

/// The largest prefix of `bytes` not longer than `limit` that ends at a character boundary: by
/// the code page's lead bytes where it has double-byte characters, else before UTF-8
/// continuation bytes (harmless for single-byte charsets: at most 3 bytes fewer).
std::size_t CutPoint(std::string_view bytes, std::size_t limit) {
  const TCodePage& page = AnsiCodePage();
  if (page.IsDoubleByte()) {
    std::size_t at = 0;
    while (at < limit) {
      const std::size_t next =
          at + (page.IsLeadByte(static_cast<unsigned char>(bytes[at])) ? 2 : 1);
      if (next > limit) break;
      at = next;
    }
    return at;
  }
  std::size_t at = limit;
  for (int back = 0; back < 3 && at > 0; ++back, --at)
    if ((static_cast<unsigned char>(bytes[at]) & 0xC0) != 0x80) break;
  return at;
}

QStringDecoder MakeDecoder(const std::string& charset) {
  constexpr auto kFlags = QStringConverter::Flag::Stateless;
  if (!charset.empty()) {
    QStringDecoder named(DecoderCharset(charset).c_str(), kFlags);
    if (named.isValid()) return named;
  }
  QStringDecoder system(QStringConverter::System, kFlags);
  if (system.isValid()) return system;
  return QStringDecoder(QStringConverter::Latin1, kFlags);
}

#ifdef _WIN32
/// Appends `bytes` decoded in code page `page` to `out`; false, appending nothing, when a byte
/// does not decode.
bool AppendDecoded(unsigned page, std::string_view bytes, QString& out) {
  // UTF-8 shows each bad sequence as U+FFFD by itself; other pages put "?" for them.
  const DWORD flags = page == CP_UTF8 ? 0 : MB_ERR_INVALID_CHARS;
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(page, flags, bytes.data(), size, nullptr, 0);
  if (n <= 0) return false;
  const qsizetype at = out.size();
  out.resize(at + n);
  MultiByteToWideChar(page, flags, bytes.data(), size, reinterpret_cast<wchar_t*>(out.data() + at),
                      n);
  return true;
}

/// `bytes` decoded by Windows in code page `page`. Where a character does not decode, the
/// characters are decoded one at a time, so that only its first byte shows as U+FFFD and the
/// next byte starts afresh, as the other decoders show it.
QString DecodedByWindows(unsigned page, std::string_view bytes) {
  QString out;
  if (AppendDecoded(page, bytes, out)) return out;
  const TCodePage& codePage = AnsiCodePage();
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = 1;
    if (codePage.IsLeadByte(static_cast<unsigned char>(bytes[at])) && at + 1 < bytes.size()) {
      // GB18030 has four-byte characters, whose second byte is a digit.
      const bool fourBytes =
          page == 54936 && at + 3 < bytes.size() && bytes[at + 1] >= '0' && bytes[at + 1] <= '9';
      length = fourBytes ? 4 : 2;
    }
    if (AppendDecoded(page, bytes.substr(at, length), out)) {
      at += length;
    } else {
      out += QChar(kReplacement);
      ++at;
    }
  }
  return out;
}
#endif

}  // namespace

QString TCellText::Display(std::string_view bytes) {
  // The program's own texts that the code page cannot hold are UTF-8, and short.
  if (IsUtf8InterfaceText(bytes))
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  const bool cut = bytes.size() > kShownBytes;
  if (cut) bytes = bytes.substr(0, CutPoint(bytes, kShownBytes));
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()) + 1);
  std::size_t start = 0;
  for (std::size_t at = 0; at <= bytes.size(); ++at) {
    if (at < bytes.size() && !IsControlByte(static_cast<unsigned char>(bytes[at]))) continue;
    AppendRun(text, bytes.substr(start, at - start));
    if (at < bytes.size()) text += ControlPicture(static_cast<unsigned char>(bytes[at]));
    start = at + 1;
  }
  if (cut) text += QChar(u'\u2026');
  return text;
}

QString CellTip(const QString& shown) {
  QString text = shown;
  if (text.size() > kTipChars) {
    qsizetype cut = kTipChars - 1;
    if (text[cut].isLowSurrogate()) --cut;
    text.truncate(cut);
    text += u'\u2026';
  }
  QString tip;
  tip.reserve(text.size() + text.size() / kTipLineChars);
  qsizetype line = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (line >= kTipLineChars && !text[i].isLowSurrogate()) {
      tip += u'\n';
      line = 0;
    }
    tip += text[i];
    ++line;
  }
  return tip;
}

QStringDecoder& TCellText::Decoder() {
  const std::string& charset = AnsiCodePage().Charset();
  if (!haveDecoder_ || charset != charset_) {
    charset_ = charset;
    decoder_ = MakeDecoder(charset_);
    haveDecoder_ = true;
  }
  return decoder_;
}

QString TCellText::Decode(const std::string& bytes) {
#ifdef _WIN32
  // Without ICU this Qt decodes the system's code page only; Windows itself decodes the one that
  // AnsiCodePage names by its number.
  if (const unsigned page = AnsiCodePage().WindowsCodePage(); page != 0)
    return DecodedByWindows(page, bytes);
#endif
  return Decoder().decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void TCellText::AppendRun(QString& text, std::string_view run) {
  if (run.empty()) return;
  // A stateless decoder drops an unfinished character at the end of its input; a trailing space,
  // which no code page takes as a trail byte, makes it show as undecodable instead.
  run_.assign(run);
  run_ += ' ';
  QString decoded = Decode(run_);
  if (decoded.endsWith(u' ')) decoded.chop(1);
  for (QChar& unit : decoded)
    if (IsUndrawable(unit.unicode())) unit = QChar(kReplacement);
  text += decoded;
}

}  // namespace vemblow
