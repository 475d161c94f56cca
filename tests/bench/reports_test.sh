#!/usr/bin/env bash
# vemblow-bench --pages and --responses for every crawler of the sample log and the real logs,
# against the counts reports.awk makes from the lines themselves.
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
    checked=$((checked + 1))
  done
done
echo "$checked reports of ${#logs[@]} logs passed"
