#!/usr/bin/env bash
# Runs the window tests (imports, dialogs, selections, help links) with HOME and the XDG
# folders pointed at a fresh empty folder, and fails when anything appears there.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$home" \
  "$1" >/dev/null
left=$(find "$home" -mindepth 1)
if [[ -n $left ]]; then
  echo "written under HOME:" >&2
  echo "$left" >&2
  exit 1
fi
