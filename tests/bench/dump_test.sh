#!/usr/bin/env bash
# vemblow-bench --dump on a log of odd bytes, in a single-byte and a double-byte locale; several
# files read as one; the error report's text.
# Arguments: the command that runs vemblow-bench (an emulator may stand in front of it).
set -euo pipefail
bench=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CRLF, a tab and control bytes in the page, a lone CR inside a token, raw GBK bytes, a zero
# byte, a token on the second byte of a GBK character, and an end mark.
printf '1.1.1.1 - - [t1] "GET /a\tb\x01\x7f HTTP/1.0" 200 1 "-" "Googlebot"\r\n' >"$work/odd.log"
printf '2.2.2.2 - - [t2] "GET /\\\xb0\xa1 HTTP/1.0" 200 1 "-" "Sog\rou"\n' >>"$work/odd.log"
printf '3.3.3.3 - - [t3] "GET /z HTTP/1.0" \x00 msnbot\n' >>"$work/odd.log"
printf '4.4.4.4 - - [t4] "GET /\xb0Sogou HTTP/1.0" 200\n' >>"$work/odd.log"
printf 'x Sogou\x1a5.5.5.5 Googlebot\n' >>"$work/odd.log"

expect_utf8=$'Baiduspider\t0\nGooglebot\t1\nmsnbot\t0\nYahoo! Slurp\t0\nYoudaoBot\t0\nSogou\t3\n--'
expect_utf8+=$'\nGooglebot\tt1\t1.1.1.1 \t/a\\tb\\x01\\x7f HTTP/1.0'
expect_utf8+=$'\nSogou\tt2\t2.2.2.2 \t/\\\\\\xb0\\xa1 HTTP/1.0'
expect_utf8+=$'\nSogou\tt4\t4.4.4.4 \t/\\xb0Sogou HTTP/1.0'
expect_utf8+=$'\nSogou\t\t\t'
# In GBK "\xb0S" is one character, so the Sogou inside the fourth line's page does not count.
expect_gbk=${expect_utf8/Sogou$'\t'3/Sogou$'\t'2}
expect_gbk=${expect_gbk/$'\nSogou\tt4\t4.4.4.4 \t/\\xb0Sogou HTTP/1.0'/}

check() {
  local locale=$1 want=$2 got
  got=$(LC_ALL=$locale "${bench[@]}" --dump "$work/odd.log")
  if [[ $got != "$want" ]]; then
    echo "FAIL in $locale"; diff <(echo "$want") <(echo "$got") || true; exit 1
  fi
}
check C.UTF-8 "$expect_utf8"
if locale -a 2>/dev/null | grep -qi '^zh_CN\.gbk$'; then check zh_CN.GBK "$expect_gbk"; fi

# An error ends in the report's text on stderr and exit code 1.
set +e
err=$("${bench[@]}" "$work/missing.log" 2>&1 >/dev/null)
rc=$?
set -e
[[ $rc -eq 1 && $err == "File not found." ]] || { echo "FAIL: error report '$err' rc=$rc"; exit 1; }
# A read that fails part way (a gzip of three crawler lines, then a block of the reserved type):
# what the window keeps, the summary as it was (blank) and the three rows, then the report as
# the last line on stderr, and exit code 1.
printf '\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x32\x33\xd3\x33\x32\xb1\xd4\x33\x33\xd3\x33\x54' >"$work/damaged.log.gz"
printf '\xd0\x05\xc2\x68\x23\x43\x7d\x97\xd4\x64\x7d\x23\x03\x23\x33\x2b\x03\x13\x2b\x03\x03\x20' >>"$work/damaged.log.gz"
printf '\x52\xd0\x36\x00\x82\x58\x05\x25\x77\xd7\x10\x05\xfd\x44\x05\x8f\x90\x90\x00\x7d\x43\x3d' >>"$work/damaged.log.gz"
printf '\x43\x25\x05\x23\xa0\xa4\xa9\x82\x92\xae\x12\x50\x2e\x3f\x3f\x3d\x27\x35\x29\xbf\x44\x89' >>"$work/damaged.log.gz"
printf '\xcb\x6c\xc8\x18\x0a\x00\x00\x00\xff\xff\x07\x00\x00\x00\x00\x00\x00\x00\x00' >>"$work/damaged.log.gz"
row=$'Googlebot\t21/Dec/2026:04:00:00 +0000\t66.249.66.1 \t/a HTTP/1.1'
expect_kept=$'\t\n\t\n\t\n\t\n--\n'"$row"$'\n'"$row"$'\n'"$row"
set +e
got=$("${bench[@]}" --dump "$work/damaged.log.gz" 2>"$work/err")
rc=$?
set -e
if [[ $got != "$expect_kept" ]]; then
  echo "FAIL: the rows kept in front of the damage"; diff <(echo "$expect_kept") <(echo "$got") || true
  exit 1
fi
last=$(tail -n 1 "$work/err")
[[ $rc -eq 1 && $last == "Damaged compressed data." ]] || { echo "FAIL: report '$last' rc=$rc"; exit 1; }

# Several files, given newest first, are read oldest first as one; a file of them that cannot
# be opened is named in the report.
printf '6.6.6.6 - - [02/Mar/2023:00:00:00 +0000] "GET /new HTTP/1.0" 200 1 "-" "msnbot"' >"$work/b.log"
printf '7.7.7.7 - - [01/Mar/2023:00:00:00 +0000] "GET /old HTTP/1.0" 200 1 "-" "msnbot"\n' >"$work/a.log"
got=$(LC_ALL=C.UTF-8 "${bench[@]}" --dump "$work/b.log" "$work/a.log" | tail -n 2 | cut -f 4)
[[ $got == $'/old HTTP/1.0\n/new HTTP/1.0' ]] || { echo "FAIL: a set read as '$got'"; exit 1; }
set +e
err=$("${bench[@]}" "$work/a.log" "$work/missing.log" 2>&1 >/dev/null)
rc=$?
set -e
[[ $rc -eq 1 && $err == "missing.log: File not found." ]] ||
  { echo "FAIL: a set's error report '$err' rc=$rc"; exit 1; }
# An import that runs out of memory leaves what the window keeps: the summary as it was and a
# visit table of its one blank row. The limit on the address space holds on Linux only, where
# one CPU keeps the pool's threads from reserving their stacks; 30,000 rows of a 4,000-byte page
# (a small gzip) need more than it leaves.
# Sanitizers reserve more address space than that for themselves.
if [[ ${#bench[@]} -eq 1 ]] && command -v taskset >/dev/null && command -v gzip >/dev/null &&
  ! ldd "${bench[0]}" 2>/dev/null | grep -qE 'lib[at]san'; then
  awk 'BEGIN { page = sprintf("%4000s", ""); gsub(/ /, "p", page)
    for (i = 0; i < 30000; ++i)
      print "66.249.66.1 - - [01/Mar/2023:00:00:00 +0000] \"GET /" page " HTTP/1.1\" 200 5 \"-\" \"Googlebot\"" }' |
    gzip -1 >"$work/large.log.gz"
  set +e
  got=$(ulimit -v 100000 && taskset -c 0 "${bench[@]}" --dump "$work/large.log.gz" 2>"$work/err")
  rc=$?
  set -e
  last=$(tail -n 1 "$work/err")
  expect_empty=$'\t\n\t\n\t\n\t\n--\n\t\t\t'
  if [[ $rc -ne 1 || $last != "Out of memory." || $got != "$expect_empty" ]]; then
    echo "FAIL: out of memory: report '$last' rc=$rc"; diff <(echo "$expect_empty") <(echo "$got") || true
    exit 1
  fi
fi
echo "1 passed, 0 failed"
