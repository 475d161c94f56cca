#!/usr/bin/env bash
# Draws the window after importing samples/sample.log, with Googlebot selected by a click in the
# summary, into docs/window.png. Runs under a virtual X server, so it needs no display.
# BUILD_DIR names a configured build folder to use instead of the release preset's.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps
if ! fc-list :lang=zh | grep -q .; then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends fonts-wqy-microhei
fi
build=${BUILD_DIR:-}
if [[ -z $build ]]; then
  cmake --preset release >/dev/null
  build=build/release
fi
cmake --build "$build" --target vemblow-screenshot
mkdir -p docs
xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/tests/window/vemblow-screenshot" samples/sample.log docs/window.png 2
echo "docs/window.png"
