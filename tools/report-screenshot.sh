#!/usr/bin/env bash
# Draws Googlebot's crawler report over samples/sample.log, opened by a double click on its
# summary row, as the screen shows it under the openbox window manager: the pages tab
# (docs/report-pages.png), the responses tab (docs/report-responses.png) and the pages that got
# 404, chosen in the responses tab (docs/report-404.png). Runs in zh_CN.UTF-8 under a virtual X
# server, so it needs no display. BUILD_DIR names a configured build folder to use instead of
# the release preset's.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/screenshot-build
source tools/screenshot-build
ScreenshotBuild --openbox vemblow-report-screenshot
mkdir -p docs
shooter=$(realpath "$build/tests/window/vemblow-report-screenshot")
docs=$(realpath docs)
xvfb-run -a -s "-screen 0 1024x768x24" tools/with-openbox \
  env LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 "$shooter" samples/sample.log "$docs/report-pages.png" \
  "$docs/report-responses.png" "$docs/report-404.png" 404 2
echo "docs/report-pages.png docs/report-responses.png docs/report-404.png"
