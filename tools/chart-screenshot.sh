#!/usr/bin/env bash
# Draws the chart of visits over time, opened by a double click on Googlebot's summary row with
# Baiduspider and Sogou shown beside it: over samples/sample.log into docs/chart.png, and the
# visits per hour of the day, chosen by a click, over a generated log of about three days
# (64 MiB, made in a temporary folder) into docs/chart-hours.png.
# Runs under a virtual X server in the zh_CN locale. BUILD_DIR names a configured build folder
# to use instead of the release preset's.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/screenshot-build
source tools/screenshot-build
ScreenshotBuild vemblow-chart-screenshot vemblow-loggen
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/vemblow-loggen" --bytes 64M --seed 40 --crawlers 40 --out "$tmp/access.log"
mkdir -p docs
for shot in "samples/sample.log docs/chart.png" "$tmp/access.log docs/chart-hours.png --hours"; do
  read -r log png kind <<<"$shot"
  LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 xvfb-run -a -s "-screen 0 1024x768x24" \
    "$build/tests/window/vemblow-chart-screenshot" ${kind:+"$kind"} "$log" "$png" 2 1 6
  echo "$png"
done
