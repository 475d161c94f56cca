#!/usr/bin/env bash
# Draws Googlebot's crawler report over samples/sample.log, opened by a double click on its
# summary row, as the screen shows it under the openbox window manager: the pages tab
# (docs/report-pages.png), the responses tab (docs/report-responses.png) and the pages that got
# 404, chosen in the responses tab (docs/report-404.png). Runs in zh_CN.UTF-8 under a virtual X
# server, so it needs no display. BUILD_DIR names a configured build folder to use instead of
# the release preset's.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
wanted=()
fc-list :lang=zh | grep -q . || wanted+=(fonts-wqy-microhei)
command -v openbox >/dev/null || wanted+=(openbox)
command -v xprop >/dev/null || wanted+=(x11-utils)
if ((${#wanted[@]} > 0)); then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${wanted[@]}"
fi
build=${BUILD_DIR:-}
if [[ -z $build ]]; then
  cmake --preset release >/dev/null
  build=build/release
fi
cmake --build "$build" --target vemblow-report-screenshot
mkdir -p docs
shooter=$(realpath "$build/tests/window/vemblow-report-screenshot")
docs=$(realpath docs)
# shellcheck disable=SC2016  # expanded by the inner shell
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  openbox & wm=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  status=0
  LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 "$1" samples/sample.log "$2/report-pages.png" \
    "$2/report-responses.png" "$2/report-404.png" 404 2 || status=$?
  kill "$wm"
  exit "$status"' screenshot "$shooter" "$docs"
echo "docs/report-pages.png docs/report-responses.png docs/report-404.png"
