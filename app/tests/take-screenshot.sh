#!/usr/bin/env bash
# Takes the pictures of the main window after a check of a private Dovecot:
# docs/skarrow-main.png, docs/skarrow-decoded.png (senders and subjects sent
# as encoded words in many scripts, shown decoded), and docs/skarrow-light.png
# and docs/skarrow-dark.png (under a light and a dark theme), each on a virtual
# X server with a window manager (testsupport/desktop-session.sh), captured
# with ImageMagick.
#   app/tests/take-screenshot.sh [BUILD_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target app_showcase -j2
mkdir -p "$root/docs"

shot() {
  local out=$1
  shift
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
  ' _ "$out" "$@"
  rm -f "$out.log"
  echo "wrote $out"
}

shot "$root/docs/skarrow-main.png" "$build/app/tests/app_showcase" 20
shot "$root/docs/skarrow-decoded.png" "$build/app/tests/app_showcase" 20 encoded
shot "$root/docs/skarrow-light.png" "$build/app/tests/app_showcase" 20 light
shot "$root/docs/skarrow-dark.png" "$build/app/tests/app_showcase" 20 dark
