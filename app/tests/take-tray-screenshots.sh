#!/usr/bin/env bash
# Takes docs/skarrow-notification.png and docs/skarrow-tray-menu.png: the
# program in the tray of a tint2 panel after a timed check of a private
# Dovecot, with the notification dunst shows and then the tray menu, on a
# virtual X server with openbox (testsupport/desktop-session.sh --tray).
#   app/tests/take-tray-screenshots.sh [BUILD_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target app_tray_showcase -j2
mkdir -p "$root/docs"
QT_QPA_PLATFORM=xcb "$root/testsupport/desktop-session.sh" --tray -- bash -c '
  set -e
  log=$(mktemp)
  "$1" 30 > "$log" 2>&1 &
  pid=$!
  wait_for() { for _ in $(seq 1 150); do grep -q "$1" "$log" && return 0; sleep 0.2; done; cat "$log"; return 1; }
  wait_for notified
  sleep 1
  # The top right corner where dunst shows it, and the panel corner with the
  # tray icon and its menu.
  import -window root -crop 360x90+920+30 +repage "$2/skarrow-notification.png"
  wait_for menu
  import -window root -crop 420x130+860+670 +repage "$2/skarrow-tray-menu.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$log"
' _ "$build/app/tests/app_tray_showcase" "$root/docs"
echo "wrote $root/docs/skarrow-notification.png $root/docs/skarrow-tray-menu.png"
