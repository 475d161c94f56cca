#!/usr/bin/env bash
# vemblow-bench --hours for every crawler of the sample log, the real logs and a log of odd time
# cells, against the counts hours.awk makes from the lines themselves; and the sample log cut in
# two files read as one, which give the sample's hours.
# Arguments: the fixtures folder, the sample log, then the command that runs vemblow-bench.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$1 sample=$2
shift 2
bench=("$@")
export LC_ALL=C
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Cells cut after the hour and before it, months and hours out of the rule, days no calendar
# has, zones far from the server's, a line without "[", CRLF, and a 0x1A that ends the input.
agent='"GET /a HTTP/1.1" 200 5 "-" "Googlebot/2.1"'
for cell in "10/Oct/2000:23:55:36 -0700" "11/Oct/2000:00:05:00 +1400" "10/Oct/2000:13" \
  "10/Oct/2000:13:5" "10/Oct/2000:1" "" "10/oct/2000:13:00:00 +0000" "10/Sept/2000:13" \
  "10/Oct/2000:24:00:00 +0000" "10/Oct/2000:2x:00:00 +0000" "31/Feb/2024:03:00:00 +0000" \
  "99/Jan/0000:04:00:00 +0000" " 1/Oct/2000:05:00:00 +0000" "10/Dec/2000:23:59:59 +0000"; do
  printf '1.2.3.4 - - [%s] %s\n' "$cell" "$agent"
done >"$tmp/odd.log"
{
  printf '10/Oct/2000:06:00:00 +0000] %s\r\n' "$agent"
  printf '1.2.3.4 - - [10/Oct/2000:07:00:00 +0000] %s\r\n' "$agent"
  printf '1.2.3.4 - - [10/Oct/2000:08:00:00 +0000] %s\032\n' "$agent"
  printf '1.2.3.4 - - [10/Oct/2000:09:00:00 +0000] %s\n' "$agent"
} >>"$tmp/odd.log"
logs=("$sample" "$tmp/odd.log")
for log in elastic_examples_apache_logs.log fensme_access.log.10 twiki2004_access_log; do
  [[ -f "$fixtures/real/$log" ]] && logs+=("$fixtures/real/$log")
done
checked=0
for log in "${logs[@]}"; do
  for crawler in Baiduspider Googlebot msnbot "Yahoo! Slurp" YoudaoBot Sogou; do
    want=$(awk -v crawler="$crawler" -f "$here/hours.awk" "$log" | sort)
    got=$("${bench[@]}" --hours "$crawler" "$log")
    if [[ "$got" != "$want" ]]; then
      echo "FAIL: hours of $crawler in $log"; diff <(echo "$want") <(echo "$got") | head; exit 1
    fi
    checked=$((checked + 1))
  done
done
# The odd log's Googlebot: 00, 03, 04, 06, 07, 08, 13 twice, 23 twice; nothing behind the 0x1A.
want=$'00\t1\n03\t1\n04\t1\n06\t1\n07\t1\n08\t1\n13\t2\n23\t2'
got=$("${bench[@]}" --hours Googlebot "$tmp/odd.log")
if [[ "$got" != "$want" ]]; then
  echo "FAIL: the odd log's hours"; diff <(echo "$want") <(echo "$got"); exit 1
fi
# The halves begin with a line without a time, so that they are read by name: 1.log, 2.log.
lines=$(wc -l <"$sample")
{ echo -; head -n $((lines / 2)) "$sample"; } >"$tmp/1.log"
{ echo -; tail -n +$((lines / 2 + 1)) "$sample"; } >"$tmp/2.log"
for crawler in Baiduspider Googlebot msnbot "Yahoo! Slurp" YoudaoBot Sogou; do
  want=$("${bench[@]}" --hours "$crawler" "$sample")
  got=$("${bench[@]}" --hours "$crawler" "$tmp/2.log" "$tmp/1.log")
  if [[ "$got" != "$want" ]]; then
    echo "FAIL: --hours of $crawler in the sample cut in two"; diff <(echo "$want") <(echo "$got")
    exit 1
  fi
  checked=$((checked + 1))
done
# A failed open prints no hours and the error report's text, as the other reports do.
if "${bench[@]}" --hours Googlebot "$tmp/missing.log" >"$tmp/out" 2>"$tmp/err"; then
  echo "FAIL: a missing log gave hours"; exit 1
fi
[[ ! -s "$tmp/out" && $(tail -n 1 "$tmp/err") == "File not found." ]] || {
  echo "FAIL: a missing log's output"; cat "$tmp/out" "$tmp/err"; exit 1
}
echo "$checked hours of ${#logs[@]} logs and a set passed"
