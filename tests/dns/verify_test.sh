#!/usr/bin/env bash
# vemblow-bench --verify against a DNS server of the test's own (sandbox.sh): every verdict,
# with the names the crawlers' makers give and the names that only look like them.
# Arguments: the command that runs vemblow-bench (an emulator may stand in front of it).
set -euo pipefail
here=$(dirname "$0")
bench=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/records.conf" <<'RECORDS'
# a real name, three visits
ptr-record=1.2.0.192.in-addr.arpa,crawl-192-0-2-1.googlebot.com
host-record=crawl-192-0-2-1.googlebot.com,192.0.2.1
# a name in google.com
ptr-record=2.2.0.192.in-addr.arpa,rate-limited-proxy-192-0-2-2.google.com
host-record=rate-limited-proxy-192-0-2-2.google.com,192.0.2.2
# IPv6
ptr-record=1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa,crawl-v6.googlebot.com
host-record=crawl-v6.googlebot.com,2001:db8::1
# a name whose forward lookup gives another address
ptr-record=3.2.0.192.in-addr.arpa,crawl-other.googlebot.com
host-record=crawl-other.googlebot.com,192.0.2.99
# names that only contain the domain
ptr-record=4.2.0.192.in-addr.arpa,googlebot.com.example.net
host-record=googlebot.com.example.net,192.0.2.4
ptr-record=5.2.0.192.in-addr.arpa,evilgooglebot.com
host-record=evilgooglebot.com,192.0.2.5
# 192.0.2.6 has no name
# no answer to the reverse lookup, and none to the forward lookup of a name in the domain
server=/113.0.203.in-addr.arpa/127.0.0.9
ptr-record=8.2.0.192.in-addr.arpa,crawl-8.slow.googlebot.com
server=/slow.googlebot.com/127.0.0.9
# a name in the domain that has no address
ptr-record=9.2.0.192.in-addr.arpa,crawl-9.googlebot.com
RECORDS

line() { printf '%s - - [21/Dec/2026:10:00:00 +0000] "GET /%s HTTP/1.1" 200 1 "-" "%s"\n' "$@"; }
{
  line 192.0.2.6 a Googlebot/2.1
  line 192.0.2.1 a Googlebot/2.1
  line 192.0.2.2 a Googlebot/2.1
  line 2001:db8::1 a Googlebot/2.1
  line 192.0.2.1 b Googlebot/2.1
  line 192.0.2.3 a Googlebot/2.1
  line 192.0.2.4 a Googlebot/2.1
  line 192.0.2.5 a Googlebot/2.1
  line 203.0.113.7 a Googlebot/2.1
  line 192.0.2.8 a Googlebot/2.1
  line 192.0.2.9 a Googlebot/2.1
  line not-an-address a Googlebot/2.1
  line 192.0.2.1 a YoudaoBot/1.0
  line 192.0.2.1 c Googlebot/2.1
} >"$work/access.log"

expect_google=$'192.0.2.6\t1\timpostor\t-
192.0.2.1\t3\tverified\tcrawl-192-0-2-1.googlebot.com
192.0.2.2\t1\tverified\trate-limited-proxy-192-0-2-2.google.com
2001:db8::1\t1\tverified\tcrawl-v6.googlebot.com
192.0.2.3\t1\timpostor\tcrawl-other.googlebot.com
192.0.2.4\t1\timpostor\tgooglebot.com.example.net
192.0.2.5\t1\timpostor\tevilgooglebot.com
203.0.113.7\t1\tno-answer\t-
192.0.2.8\t1\tno-answer\tcrawl-8.slow.googlebot.com
192.0.2.9\t1\timpostor\tcrawl-9.googlebot.com
not-an-address\t1\tunchecked\t-'
expect_youdao=$'192.0.2.1\t1\tunchecked\t-'

check() {
  local name=$1 want=$2 got rc=0
  got=$("$here/sandbox.sh" "$work/records.conf" "${bench[@]}" --verify "$name" "$work/access.log") || rc=$?
  ((rc == 77)) && exit 77
  if ((rc != 0)) || [[ $got != "$want" ]]; then
    echo "FAIL for $name (exit $rc)"
    diff <(echo "$want") <(echo "$got") || true
    exit 1
  fi
}
check Googlebot "$expect_google"
check YoudaoBot "$expect_youdao"

# A crawler that is none of the six, a missing NAME or FILE, and --dump beside it are refused;
# a file that cannot be read ends the check before any lookup.
refused() {
  local want=$1 rc=0
  shift
  "${bench[@]}" "$@" >/dev/null 2>&1 || rc=$?
  ((rc == want)) || { echo "FAIL: $* exited $rc, not $want"; exit 1; }
}
refused 2 --verify Nobot "$work/access.log"
refused 2 --verify Googlebot
refused 2 --verify
refused 2 --dump --verify Googlebot "$work/access.log"
refused 1 --verify Googlebot "$work/missing.log"
echo ok
