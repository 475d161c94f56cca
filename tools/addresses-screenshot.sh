#!/usr/bin/env bash
# Draws the Addresses page of Googlebot after a check into docs/addresses.png: a log of a few
# Googlebot addresses, checked against a DNS server of its own (tests/dns/sandbox.sh, so nothing
# leaves the machine) that gives some of them Google's names and some names that only look
# like them, none or no answer. Runs in zh_CN.UTF-8 under a virtual X server with openbox, all
# inside the sandbox's network namespace. BUILD_DIR names a configured build folder to use
# instead of the release preset's.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/screenshot-build
source tools/screenshot-build
ScreenshotBuild --openbox vemblow-addresses-screenshot
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/records.conf" <<'RECORDS'
ptr-record=1.66.249.66.in-addr.arpa,crawl-66-249-66-1.googlebot.com
host-record=crawl-66-249-66-1.googlebot.com,66.249.66.1
ptr-record=5.66.249.66.in-addr.arpa,crawl-66-249-66-5.googlebot.com
host-record=crawl-66-249-66-5.googlebot.com,66.249.66.5
ptr-record=66.79.249.66.in-addr.arpa,rate-limited-proxy-66-249-79-66.google.com
host-record=rate-limited-proxy-66-249-79-66.google.com,66.249.79.66
ptr-record=1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.1.0.0.1.0.8.4.0.6.8.4.1.0.0.2.ip6.arpa,crawl-2001-4860-4801-10--1.googlebot.com
host-record=crawl-2001-4860-4801-10--1.googlebot.com,2001:4860:4801:10::1
ptr-record=17.113.0.203.in-addr.arpa,googlebot.com.example.net
host-record=googlebot.com.example.net,203.0.113.17
ptr-record=9.100.51.198.in-addr.arpa,crawl-66-249-66-7.googlebot.com
host-record=crawl-66-249-66-7.googlebot.com,66.249.66.7
ptr-record=30.100.51.198.in-addr.arpa,crawl-66-249-66-9.googlebot.com
server=/2.0.192.in-addr.arpa/127.0.0.9
RECORDS
# Each address with its visits, in an order of its own.
{
  n=0
  for pair in 66.249.66.1:41 198.51.100.23:30 66.249.66.5:23 203.0.113.17:17 66.249.79.66:12 \
    2001:4860:4801:10::1:9 198.51.100.9:6 198.51.100.30:5 192.0.2.44:4; do
    address=${pair%:*}
    for _ in $(seq "${pair##*:}"); do
      printf '%s %s - - [21/Dec/2026:08:%02d:%02d +0800] "GET /page/%d.html HTTP/1.1" 200 %d "-" "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"\n' \
        $(((n * 7919) % 1000)) "$address" $((n / 60 % 60)) $((n % 60)) $((n % 17)) $((1000 + n))
      n=$((n + 1))
    done
  done
  for i in $(seq 25); do
    printf '%s 180.76.15.%d - - [21/Dec/2026:09:%02d:07 +0800] "GET / HTTP/1.1" 200 10 "-" "Mozilla/5.0 (compatible; Baiduspider/2.0)"\n' \
      $(((i * 7919) % 1000)) $((i % 5 + 1)) "$i"
  done
} | sort -n | cut -d' ' -f2- >"$tmp/access.log"
mkdir -p docs
shooter=$(realpath "$build/tests/window/vemblow-addresses-screenshot")
tests/dns/sandbox.sh "$tmp/records.conf" xvfb-run -a -s "-screen 0 1024x768x24" \
  "$(realpath tools/with-openbox)" env LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 "$shooter" \
  "$tmp/access.log" "$(realpath docs)/addresses.png" 2
echo docs/addresses.png
