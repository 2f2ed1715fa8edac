#!/usr/bin/env bash
# Takes docs/skarrow-light.png and docs/skarrow-dark.png: the main window after
# a check of a private Dovecot, under a light and a dark theme, on a virtual X
# server with a window manager (testsupport/desktop-session.sh), captured with
# ImageMagick.
#   app/tests/take-theme-screenshots.sh [BUILD_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target app_showcase -j2
mkdir -p "$root/docs"

shot() {
  local out=$1 theme=$2
  QT_QPA_PLATFORM=xcb "$root/testsupport/desktop-session.sh" --x11 -- bash -c '
    set -e
    out=$1
    shift
    "$@" > "$out.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do grep -q ready "$out.log" 2>/dev/null && break; sleep 0.2; done
    sleep 1
    import -window "Quorvane - Skarrow" "$out"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  ' _ "$out" "$build/app/tests/app_showcase" 20 "$theme"
  rm -f "$out.log"
  echo "wrote $out"
}

shot "$root/docs/skarrow-light.png" light
shot "$root/docs/skarrow-dark.png" dark
