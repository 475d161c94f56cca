#pragma once
// What a request fetches and what the server answered: paths with their query strings, status
// codes and sizes, and the referrers browsers send.

#include <cstdint>

#include "bench/LogGenOutput.h"

namespace vemblow::loggen {

enum TMethod : std::uint8_t { mGet, mHead, mPost };
enum TPathKind : std::uint8_t { pPage, pAsset, pImage, pRobots, pSitemap, pForm, pProbe };

class TPaths {
 public:
  TPaths(TRandom& random, TOutput& out) : random_(random), out_(out) {}
  void PutPath(TPathKind kind);
  /// One of the site's pages, also as part of a referrer.
  void PutPagePath();
  /// A status that fits the request, and the size, "-" for HEAD and 304.
  void PutStatusAndSize(TMethod method, TPathKind kind);
  /// What a browser sends: none, one of the site's pages, or a search engine's result page.
  void PutBrowserReferrer(TPathKind kind);

 private:
  void PutWordNumber(std::string_view before, std::string_view after, std::uint32_t hi);

  TRandom& random_;
  TOutput& out_;
};

}  // namespace vemblow::loggen
