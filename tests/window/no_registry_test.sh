#!/usr/bin/env bash
# Windows: runs the window tests (imports, dialogs, selections, help links) through wine and
# fails when they leave settings in the user's registry, where Qt keeps them on Windows.
# Arguments: the wine loader, the test program.
set -euo pipefail
wine=$1
key='HKCU\Software\QtProject'
"$wine" reg delete "$key" /f >/dev/null 2>&1 || true
"$wine" "$2" >/dev/null
if "$wine" reg query "$key" /s >/dev/null 2>&1; then
  echo "written to the registry:" >&2
  "$wine" reg query "$key" /s >&2
  exit 1
fi
