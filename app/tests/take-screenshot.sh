#!/usr/bin/env bash
# Takes docs/skarrow-main.png: the main window after a check of a private
# Dovecot, shown on a virtual X server (Xvfb) and captured with ImageMagick.
#   app/tests/take-screenshot.sh [BUILD_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target app_showcase -j2
out=$root/docs/skarrow-main.png
mkdir -p "$root/docs"
xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
  set -e
  "$1" 20 > "$2.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 100); do grep -q ready "$2.log" 2>/dev/null && break; sleep 0.2; done
  sleep 1
  import -window "Quorvane - Skarrow" "$2"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' _ "$build/app/tests/app_showcase" "$out"
rm -f "$out.log"
echo "wrote $out"
