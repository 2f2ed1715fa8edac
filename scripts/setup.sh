#!/usr/bin/env bash
# Installs every Debian package that building Skarrow, running it and running
# its whole test suite need. Safe to run again: it installs only what is missing
# and says what that is.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6network6 libqt6sql6-sqlite
  libssl3 ca-certificates
  libgl-dev libxkbcommon-dev
  libsqlite3-dev sqlite3 libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dovecot-core dovecot-pop3d
  xvfb xauth imagemagick x11-utils
  libxcb1-dev qtkeychain-qt6-dev libgsasl-dev nettle-dev qt6-networkauth-dev
  dbus dbus-daemon gnome-keyring openbox tint2 dunst
  clang libclang-rt-dev
  openssl python3 procps
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk
  desktop-file-utils appstream mandoc lintian dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package is installed already"
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "setup: done"
