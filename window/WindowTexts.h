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

/// The name of crawler `crawler` (an index of CrawlerNames), as the summary names it.
inline QString CrawlerName(std::size_t crawler) {
  return QString::fromUtf8(CrawlerNames[crawler].View());
}

}  // namespace vemblow
