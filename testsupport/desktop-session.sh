#!/usr/bin/env bash
# Runs a command inside a private desktop session made for one test, and takes
# it all down afterwards:
#   --bus      a private D-Bus session bus (dbus-daemon --session)
#   --keyring  GNOME Keyring's Secret Service on that bus, unlocked with a
#              throw-away password, its files in a temporary folder
#   --x11      an X server (Xvfb) with an EWMH window manager (openbox)
#   --tray     a panel with a system tray (tint2) and a notification daemon
#              (dunst) on that X server, for pictures of the tray
#   --screen WxHxD  the X server's screen (1280x800x24 unless given)
# usage: desktop-session.sh [--bus] [--keyring] [--x11] [--tray] [--screen WxHxD] -- command...
# Exits 77 (a skipped test for CTest) when a program it needs is missing.
set -euo pipefail

want_bus=0 want_keyring=0 want_x11=0 want_tray=0 screen=1280x800x24
while [ $# -gt 0 ]; do
  case "$1" in
    --bus) want_bus=1 ;;
    --keyring) want_bus=1 want_keyring=1 ;;
    --x11) want_x11=1 ;;
    --tray) want_x11=1 want_bus=1 want_tray=1 ;;
    --screen) shift; screen="$1" ;;
    --) shift; break ;;
    *) echo "desktop-session: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

need() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed (scripts/setup.sh installs it)" >&2
      exit 77
    fi
  done
}
[ $want_bus = 1 ] && need dbus-daemon
[ $want_keyring = 1 ] && need gnome-keyring-daemon dbus-send
[ $want_x11 = 1 ] && need Xvfb openbox xprop
[ $want_tray = 1 ] && need tint2 dunst

home=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT

# Everything the session's programs keep goes into the temporary folder.
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

if [ $want_bus = 1 ]; then
  exec 3< <(dbus-daemon --session --nofork --print-address=1 --print-pid=1 2>/dev/null)
  read -r DBUS_SESSION_BUS_ADDRESS <&3
  read -r bus_pid <&3
  pids+=("$bus_pid")
  export DBUS_SESSION_BUS_ADDRESS
else
  # No session bus at all: nothing may reach the user's own.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus"
fi

if [ $want_keyring = 1 ]; then
  # --unlock makes (or opens) the login keyring with the password on stdin.
  printf 'test-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$home/keyring.env" 2>/dev/null &
  pids+=("$!")
  # The daemon claims org.freedesktop.secrets on the bus when it is ready.
  for _ in $(seq 1 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q 'boolean true'; then break; fi
    sleep 0.1
  done
fi

if [ $want_x11 = 1 ]; then
  exec 4< <(Xvfb -displayfd 1 -screen 0 "$screen" -nolisten tcp 2>/dev/null & echo "pid $!")
  read -r first <&4
  read -r second <&4
  # The two lines come as "pid N" and the display number, in either order.
  for line in "$first" "$second"; do
    case "$line" in pid*) pids+=("${line#pid }") ;; *) display="$line" ;; esac
  done
  export DISPLAY=":$display"
  unset WAYLAND_DISPLAY
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=("$!")
  # The window manager is up once it has set _NET_SUPPORTING_WM_CHECK.
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi

if [ $want_tray = 1 ]; then
  tint2 >/dev/null 2>&1 &
  pids+=("$!")
  dunst >/dev/null 2>&1 &
  pids+=("$!")
  # The tray and the daemon need a moment to claim their selection and name.
  sleep 2
fi

"$@"
