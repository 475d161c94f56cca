#!/usr/bin/env bash
# vemblow-bench --pages (alone and with --status) and --responses for every crawler of the
# sample log and the real logs, against the counts reports.awk makes from the lines themselves;
# and the sample log cut in two files read as one, which give the sample's reports.
# Arguments: the fixtures folder, the sample log, then the command that runs vemblow-bench.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$1 sample=$2
shift 2
bench=("$@")
export LC_ALL=C
logs=("$sample")
for log in elastic_examples_apache_logs.log fensme_access.log.10 twiki2004_access_log; do
  [[ -f "$fixtures/real/$log" ]] && logs+=("$fixtures/real/$log")
done
checked=0
for log in "${logs[@]}"; do
  for crawler in Baiduspider Googlebot msnbot "Yahoo! Slurp" YoudaoBot Sogou; do
    want=$(awk -v crawler="$crawler" -v want=pages -f "$here/reports.awk" "$log" |
      sort -t $'\t' -k2,2nr -k5,5n | cut -f1-4)
    got=$("${bench[@]}" --pages "$crawler" "$log")
    if [[ "$got" != "$want" ]]; then
      echo "FAIL: pages of $crawler in $log"; diff <(echo "$want") <(echo "$got") | head; exit 1
    fi
    want=$(awk -v crawler="$crawler" -v want=responses -f "$here/reports.awk" "$log" |
      sort -t $'\t' -k1,1 | awk -F '\t' '$1 == "-" { dash = $0; next } { print } END { if (dash != "") print dash }')
    got=$("${bench[@]}" --responses "$crawler" "$log")
    if [[ "$got" != "$want" ]]; then
      echo "FAIL: responses of $crawler in $log"; diff <(echo "$want") <(echo "$got") | head; exit 1
    fi
    for status in 200 404 5xx -; do
      want=$(awk -v crawler="$crawler" -v want=status -v code="$status" -f "$here/reports.awk" \
        "$log" | sort -t $'\t' -k2,2nr -k4,4n | cut -f1-3)
      got=$("${bench[@]}" --pages "$crawler" --status "$status" "$log")
      if [[ "$got" != "$want" ]]; then
        echo "FAIL: pages of $crawler with status $status in $log"
        diff <(echo "$want") <(echo "$got") | head; exit 1
      fi
    done
    checked=$((checked + 1))
  done
done
# The halves begin with a line without a time, so that they are read by name: 1.log, 2.log.
set=$(mktemp -d)
trap 'rm -rf "$set"' EXIT
lines=$(wc -l <"$sample")
{ echo -; head -n $((lines / 2)) "$sample"; } >"$set/1.log"
{ echo -; tail -n +$((lines / 2 + 1)) "$sample"; } >"$set/2.log"
for crawler in Baiduspider Googlebot msnbot "Yahoo! Slurp" YoudaoBot Sogou; do
  for report in --pages --responses "--status 4xx --pages"; do
    read -r -a options <<<"$report"
    want=$("${bench[@]}" "${options[@]}" "$crawler" "$sample")
    got=$("${bench[@]}" "${options[@]}" "$crawler" "$set/2.log" "$set/1.log")
    if [[ "$got" != "$want" ]]; then
      echo "FAIL: $report of $crawler in the sample cut in two"; diff <(echo "$want") <(echo "$got") | head
      exit 1
    fi
  done
  checked=$((checked + 1))
done
echo "$checked reports of ${#logs[@]} logs and a set passed"
