/*
 * Writes the path, status, size and browser referrer of a record straight to the output, with each
 * choice drawn from the random generator passed in. PutPath hands ordinary pages to PutPagePath,
 * which PutBrowserReferrer also uses for referrers within the site. The class holds only
 * references, so the generator and the output must outlive it. Number and order of draws matter:
 * adding, dropping or moving one changes everything drawn later from the same seed.
 */
#include "bench/LogGenPaths.h"

#include "bench/LogGenPools.h"

namespace vemblow::loggen {

// With "/blog/", "/" and 3000 this may give "/blog/linux-412/". `hi` must be at least 1, as the
// number is drawn from 1 to `hi` inclusive.
void TPaths::PutWordNumber(std::string_view before, std::string_view after, std::uint32_t hi) {
  out_.Put(before);
  out_.Put(Pick(random_, kWords));
  out_.Put('-');
  out_.PutNumber(random_.Between(1, hi));
  out_.Put(after);
}

void TPaths::PutPagePath() {
  // Ten equally likely forms; 9 falls to the default. Every form begins with a slash, which
  // PutBrowserReferrer relies on when it appends one to kSite.
  switch (random_.Below(10)) {
    case 0:
      out_.Put("/");
      break;
    case 1:
      out_.Put("/index.html");
      break;
    case 2:
      out_.Put("/news/");
      out_.PutNumber(random_.Between(2019, 2023));
      out_.Put('/');
      // Padded to two digits, so April 2021 gives "/news/2021/04/" and then, say,
      // "travel-517.html".
      out_.PutTwoDigits(random_.Between(1, 12));
      PutWordNumber("/", ".html", 9999);
      break;
    case 3:
      out_.Put("/product/");
      out_.PutNumber(random_.Between(1000, 99999));
      out_.Put(".html?from=list&page=");
      out_.PutNumber(random_.Between(1, 40));
      break;
    case 4:
      out_.Put("/forum/thread-");
      out_.PutNumber(random_.Between(1, 250000));
      out_.Put("-1-1.html");
      break;
    case 5:
      out_.Put("/tag/");
      out_.Put(Pick(random_, kWords));
      out_.Put("/");
      break;
    case 6:
      out_.Put("/category/");
      out_.Put(Pick(random_, kWords));
      out_.Put("/page/");
      out_.PutNumber(random_.Between(2, 30));
      out_.Put("/");
      break;
    case 7:
      out_.Put("/article.php?id=");
      out_.PutNumber(random_.Between(1, 80000));
      out_.Put("&utm_source=");
      out_.Put(Pick(random_, kWords));
      out_.Put("&utm_medium=social");
      break;
    case 8:
      out_.Put("/search?q=");
      out_.Put(Pick(random_, kWords));
      out_.Put('+');
      // Drawn independently of the first word, so a query such as "linux+linux" can occur.
      out_.Put(Pick(random_, kWords));
      out_.Put("&page=");
      out_.PutNumber(random_.Between(1, 9));
      break;
    default:
      PutWordNumber("/blog/", "/", 3000);
      break;
  }
}

void TPaths::PutPath(TPathKind kind) {
  static constexpr std::array<std::string_view, 6> kForms = {
      "/wp-login.php",    "/xmlrpc.php",
      "/api/v1/comments", "/wp-admin/admin-ajax.php",
      "/login",           "/cart/add?item=1207&qty=1"};
  static constexpr std::array<std::string_view, 6> kProbes = {
      "/.env",        "/wp-login.php",     "/phpmyadmin/index.php",
      "/.git/config", "/admin/config.php", "/vendor/phpunit/phpunit/src/Util/PHP/eval-stdin.php"};
  static constexpr std::array<std::string_view, 5> kAssets = {
      "/static/css/main.", "/static/js/app.", "/static/js/vendor.", "/favicon.ico",
      "/static/fonts/icons.woff2?v="};
  switch (kind) {
    case pPage:
      PutPagePath();
      break;
    case pRobots:
      out_.Put("/robots.txt");
      break;
    case pSitemap:
      out_.Put(random_.Percent(70) ? "/sitemap.xml" : "/sitemap_index.xml");
      break;
    case pForm:
      out_.Put(Pick(random_, kForms));
      break;
    case pProbe:
      out_.Put(Pick(random_, kProbes));
      break;
    case pAsset: {
      // The index is kept, rather than using Pick, because it decides the ending: 0 to 2 take a
      // hash and an extension, 3 is complete, 4 takes a version number.
      const auto index = random_.Below(5);
      out_.Put(kAssets[index]);
      if (index < 3) {
        // Setting bit 28 above a 28-bit number makes PutHex, which drops leading zeros, write
        // exactly eight digits: 0xabc becomes "10000abc".
        out_.PutHex(random_.Below(1u << 28) | (1u << 28));
        out_.Put(index == 0 ? ".css" : ".js");
      } else if (index == 4) {
        out_.PutNumber(random_.Between(1, 12));
      }
      break;
    }
    case pImage:
      if (random_.Percent(60)) {
        out_.Put("/wp-content/uploads/");
        out_.PutNumber(random_.Between(2019, 2023));
        out_.Put('/');
        out_.PutTwoDigits(random_.Between(1, 12));
        out_.Put("/IMG_");
        out_.PutNumber(random_.Between(1000, 9999));
        out_.Put(".jpg");
      } else {
        PutWordNumber("/images/", random_.Percent(50) ? ".png" : "_200x200.webp", 5000);
      }
      break;
  }
}

void TPaths::PutStatusAndSize(TMethod method, TPathKind kind) {
  // Drawn for every kind, even for robots.txt and sitemaps, whose status stays 200.
  const auto roll = random_.Below(100);
  std::uint32_t status = 200;
  std::uint32_t lo = 3000, hi = 80000;
  switch (kind) {
    case pPage:
      // The limits are cumulative: 84% are 200, 6% 304, 3% 301, 1% 302, 5% 404 and 1% 500. A roll
      // of 92 passes 84 and 90 and gives 301.
      status = roll < 84   ? 200
               : roll < 90 ? 304
               : roll < 93 ? 301
               : roll < 94 ? 302
               : roll < 99 ? 404
                           : 500;
      break;
    case pAsset:
      status = roll < 70 ? 200 : roll < 98 ? 304 : 404;
      lo = 400, hi = 250000;
      break;
    case pImage:
      status = roll < 78 ? 200 : roll < 80 ? 206 : roll < 95 ? 304 : 404;
      lo = 8000, hi = 600000;
      break;
    case pRobots:
      lo = 120, hi = 400;
      break;
    case pSitemap:
      lo = 10000, hi = 90000;
      break;
    case pForm:
      status = roll < 50 ? 200 : roll < 85 ? 302 : roll < 95 ? 403 : 500;
      lo = 0, hi = 4000;
      break;
    case pProbe:
      status = roll < 90 ? 404 : 403;
      break;
  }
  // Must follow the switch, to replace the range set for the kind: a missing image gets 548 to
  // 1200 bytes, not 8000 to 600000. Statuses 403 and 500 keep the kind's range.
  if (status == 404) lo = 548, hi = 1200;
  if (status == 301 || status == 302) lo = 162, hi = 250;
  out_.PutNumber(status);
  // No size is drawn here, so such a record uses one random number fewer.
  if (method == mHead || status == 304) {
    out_.Put(" -");
  } else {
    out_.Put(' ');
    out_.PutNumber(random_.Between(lo, hi));
  }
}

void TPaths::PutBrowserReferrer(TPathKind kind) {
  const auto roll = random_.Below(100);
  const bool embedded = kind == pAsset || kind == pImage;
  // Assets and images name a page of the site in 85% of cases and otherwise "-". For the other
  // kinds, rolls 0 to 39 give "-", 40 to 74 a page of the site, and 75 to 99 a search referrer.
  if (embedded ? roll < 85 : roll >= 40 && roll < 75) {
    out_.Put(kSite);
    PutPagePath();
  } else if (!embedded && roll >= 75) {
    out_.Put(Pick(random_, kSearchReferrers));
  } else {
    out_.Put('-');
  }
}

}  // namespace vemblow::loggen
