#pragma once
// Texts the window's sources write (UTF-8), and the crawlers' names as the windows show them.

#include <QString>
#include <cstddef>

#include "analysis/LogAnalysis.h"

namespace vemblow {

/// A text of the window's own, as its sources hold it: UTF-8.
inline QString Utf8(const char* text) {
  return QString::fromUtf8(text);
}

/// The button beside an import's progress that stops it, and its tooltip.
inline constexpr const char* kImportStopButton = "停止";
inline constexpr const char* kImportStopTip = "停止导入（Esc）";

/// The status line under the summary: what the summary counts, or what became of the last
/// import; %1 names the files as the summary's tooltips do.
inline constexpr const char* kStatusImported = "已导入 %1";
inline constexpr const char* kStatusStopped = "导入已停止。";
inline constexpr const char* kStatusNotFinished = "导入 %1 没有完成。";

/// The listing's tooltip while it lists the visits that an import read before it failed or
/// was stopped; %1 names its files.
inline constexpr const char* kPartialListingTip =
    "导入 %1 没有完成，列出的只是中断之前读到的访问。";

/// The name of crawler `crawler` (an index of CrawlerNames), as the summary names it.
inline QString CrawlerName(std::size_t crawler) {
  return QString::fromUtf8(CrawlerNames[crawler].View());
}

}  // namespace vemblow
