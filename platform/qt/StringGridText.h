#pragma once
// The on-screen text of a grid cell: its bytes decoded with the user's charset, for display only.

#include <QString>
#include <QStringDecoder>
#include <cstddef>
#include <string>
#include <string_view>

namespace vemblow {

/// Turns cell bytes into the text a grid draws, with the charset of AnsiCodePage() (GB2312 read as
/// code page 936, GBK; the system's charset, else Latin-1, where the charset is unknown; on
/// Windows its code page number, decoded by Windows). The text always stays on one line and
/// costs the same for any cell size:
/// - bytes that do not decode show as U+FFFD, as do decoded characters no font draws (C1
///   controls, private-use characters);
/// - control bytes 0x00 to 0x1F and 0x7F show as their visible symbols (U+2400 to U+2421);
/// - only the first kShownBytes bytes are decoded, cut at a character boundary; a longer cell
///   ends in U+2026.
/// The cell itself is never changed. Not thread-safe: one instance per view.
class TCellText {
 public:
  static constexpr std::size_t kShownBytes = 4096;

  QString Display(std::string_view bytes);

 private:
  QStringDecoder& Decoder();
  QString Decode(const std::string& bytes);
  void AppendRun(QString& text, std::string_view run);

  std::string charset_;
  bool haveDecoder_ = false;
  QStringDecoder decoder_;
  std::string run_;  // reused buffer for a run of bytes and its sentinel
};

/// The tooltip of a cell that `shown` is the display text of: that text in lines of at most
/// kTipLineChars characters, so that a long cell stays within the screen, and cut to kTipChars
/// characters, ending in U+2026 when cut. Lines break between characters, never inside a
/// surrogate pair.
inline constexpr qsizetype kTipLineChars = 100;
inline constexpr qsizetype kTipChars = 1000;
QString CellTip(const QString& shown);

}  // namespace vemblow
