#!/usr/bin/env bash
# Draws the window after importing samples/sample.log, with Googlebot selected by a click in the
# summary, into docs/window.png; then, as the screen shows them under the openbox window manager,
# the window with the tooltip of a cut listing cell (docs/window-tooltip.png), with the focus
# moved on to the listing by Tab (docs/window-focus.png), after a failed import with the tooltip
# of the summary that then shows the earlier file (docs/window-earlier.png, the import button
# focused), and the open dialog (docs/open-dialog.png). Runs in zh_CN.UTF-8 under a virtual X
# server, so it needs no display; the focus and the earlier import are drawn in C.UTF-8 too
# (docs/window-focus-C.png, docs/window-earlier-C.png).
# BUILD_DIR names a configured build folder to use instead of the release preset's.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/screenshot-build
source tools/screenshot-build
ScreenshotBuild --openbox vemblow-screenshot
mkdir -p docs
shooter=$(realpath "$build/tests/window/vemblow-screenshot")
docs=$(realpath docs)
scratch=$(mktemp -d)  # the pictures on the way to those kept
trap 'rm -rf "$scratch"' EXIT
with_openbox=$(realpath tools/with-openbox)
cd samples  # the open dialog starts in the folder of the sample log
# shellcheck disable=SC2016  # expanded by the inner shell
xvfb-run -a -s "-screen 0 1024x768x24" "$with_openbox" bash -c '
  status=0
  LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 "$1" sample.log "$2/window.png" 2 \
    --tooltip "$2/window-tooltip.png" --focus "$2/window-focus.png" --button "$3/button.png" \
    --stale "$2/window-earlier.png" --dialog "$2/open-dialog.png" || status=$?
  LANG=C.UTF-8 LC_ALL=C.UTF-8 "$1" sample.log "$3/window.png" 2 --focus "$2/window-focus-C.png" \
    --button "$3/button.png" --stale "$2/window-earlier-C.png" || status=$?
  exit "$status"' screenshot "$shooter" "$docs" "$scratch"
echo "docs/window.png docs/window-tooltip.png docs/window-focus.png docs/window-earlier.png" \
  "docs/open-dialog.png docs/window-focus-C.png docs/window-earlier-C.png"
