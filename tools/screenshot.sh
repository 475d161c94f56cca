#!/usr/bin/env bash
# Draws the window after importing samples/sample.log, with Googlebot selected by a click in the
# summary, into docs/window.png; then, as the screen shows them under the openbox window manager,
# the window with the tooltip of a cut listing cell (docs/window-tooltip.png) and the open dialog
# (docs/open-dialog.png). Runs in zh_CN.UTF-8 under a virtual X server, so it needs no display.
# BUILD_DIR names a configured build folder to use instead of the release preset's.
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
cmake --build "$build" --target vemblow-screenshot
mkdir -p docs
shooter=$(realpath "$build/tests/window/vemblow-screenshot")
docs=$(realpath docs)
cd samples  # the open dialog starts in the folder of the sample log
# shellcheck disable=SC2016  # expanded by the inner shell
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  openbox & wm=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  status=0
  LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 "$1" sample.log "$2/window.png" 2 \
    --tooltip "$2/window-tooltip.png" --dialog "$2/open-dialog.png" || status=$?
  kill "$wm"
  exit "$status"' screenshot "$shooter" "$docs"
echo "docs/window.png docs/window-tooltip.png docs/open-dialog.png"
