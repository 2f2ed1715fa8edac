#!/usr/bin/env bash
# Installs Skarrow the two ways a user would and checks the result:
#   1. `cmake --install` into a temporary prefix: both programs run from there
#      with no library path; skarrow starts offscreen and quits cleanly on
#      SIGTERM;
#   2. the desktop entry and the AppStream metainfo pass their validators, the
#      man pages pass mandoc's lint without a message;
#   3. `cpack -G DEB` makes the Debian package and lintian finds no error in it;
#   4. as root or with sudo: `dpkg -i` installs it, /usr/bin/skarrow-check runs,
#      `dpkg -r` and `dpkg -P` remove it and leave none of its files behind.
#   scripts/install-check.sh [BUILD_FOLDER]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "install-check: no configured build in $build" >&2; exit 1; }
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")/skarrow
app_id=com.quorvane.Skarrow

fail() {
  echo "install-check: FAILED: $*" >&2
  if [ -s "${work:-}/skarrow.log" ]; then
    echo "-- what skarrow wrote:" >&2
    cat "$work/skarrow.log" >&2
  fi
  exit 1
}

work=$(mktemp -d)
cleanup_work() { rm -rf "$work"; }
trap cleanup_work EXIT

# A new version needs its entry in the changelog and in the metainfo.
[ "$(dpkg-parsechangelog -l dist/changelog -S Version)" = "$version" ] ||
  fail "dist/changelog has no entry for version $version at its top"
grep >/dev/null "<release version=\"$version\"" dist/$app_id.metainfo.xml ||
  fail "dist/$app_id.metainfo.xml has no release $version"

echo "-- build what is installed"
cmake --build "$build" -j "${SKARROW_JOBS:-2}" \
  --target skarrow skarrow-check register skarrow_man skarrow_changelog

echo "-- cmake --install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/skarrow bin/skarrow-check "$libdir/libregister.so" \
  "$libdir/libregister.so.0" "$libdir/libregister.so.$version" \
  share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
  share/man/man1/skarrow.1.gz share/man/man1/skarrow-check.1.gz \
  share/doc/skarrow/copyright share/doc/skarrow/README.md share/doc/skarrow/changelog.gz; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$icon" ] || fail "no ${size}px icon"
  file -b "$icon" | grep >/dev/null "PNG image data, $size x $size" || fail "$icon: $(file -b "$icon")"
done
for program in skarrow skarrow-check; do
  runpath=$(readelf -d "$prefix/bin/$program" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  [ "$runpath" = "\$ORIGIN/../$libdir" ] || fail "$program has RUNPATH '$runpath'"
  env -u LD_LIBRARY_PATH ldd "$prefix/bin/$program" |
    grep >/dev/null "libregister.so.0 => $prefix/bin/../$libdir/libregister.so.0" ||
    fail "$program does not load libregister from the prefix"
done

# Every run below sees only the temporary folder: no library path, its own
# settings, its own single-instance folder and no display.
run_installed() {
  env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" "$@"
}
mkdir -p "$work/home" && mkdir -m 700 "$work/run"

[ "$(run_installed "$prefix/bin/skarrow-check" --version)" = "skarrow-check $version" ] ||
  fail "skarrow-check --version"
run_installed "$prefix/bin/skarrow-check" --help | grep >/dev/null '^Usage: skarrow-check' ||
  fail "skarrow-check --help"
[ "$(run_installed "$prefix/bin/skarrow" --version)" = "skarrow $version" ] ||
  fail "skarrow --version"
# Without a display: --help must answer before any window system is needed.
run_installed "$prefix/bin/skarrow" --help | grep >/dev/null '^Usage: skarrow' || fail "skarrow --help"

echo "-- skarrow starts offscreen and quits on SIGTERM"
socket=$work/run/skarrow-$(id -u).socket
(cd "$work/home" && exec env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen \
  "$prefix/bin/skarrow" >"$work/skarrow.log" 2>&1) &
pid=$!
for _ in $(seq 1 100); do
  [ -S "$socket" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -S "$socket" ] || fail "skarrow did not come up (no $socket)"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "skarrow ended by itself"
[ -f "$work/home/.config/Quorvane/Skarrow/settings.sqlite" ] || fail "skarrow made no settings"
kill -TERM "$pid"
status=0
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  fail "skarrow did not quit within 10 s of SIGTERM"
fi
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "skarrow quit with status $status after SIGTERM"
[ ! -e "$socket" ] || fail "skarrow left its socket behind"

echo "-- desktop entry, AppStream metainfo, man pages"
desktop-file-validate "$prefix/share/applications/$app_id.desktop"
appstreamcli validate --no-net --strict "$prefix/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate-tree --no-net --strict "$prefix"
for page in skarrow skarrow-check; do
  lint=$(mandoc -Tlint -W all "$prefix/share/man/man1/$page.1.gz" 2>&1) || true
  [ -z "$lint" ] || fail "mandoc -Tlint $page.1: $lint"
  zcat "$prefix/share/man/man1/$page.1.gz" | grep >/dev/null '^\.TH .*"Skarrow '"$version"'"' ||
    fail "$page.1 does not carry the version"
done

echo "-- Debian package"
rm -f "$build"/skarrow_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$build/skarrow_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack made no $deb"
dpkg-deb -f "$deb" Section | grep -x >/dev/null mail || fail "section is not mail"
dpkg-deb -f "$deb" Depends | grep >/dev/null 'libqt6core6' || fail "dependencies were not found"
dpkg-deb -c "$deb" | awk '{print $6}' | grep -x >/dev/null './usr/bin/skarrow-check' ||
  fail "the package does not install to /usr"
# Warnings are shown and allowed; an error fails. (Run as root, lintian says
# that it would rather not be.)
lint_status=0
lint=$(lintian --fail-on error "$deb" 2>&1) || lint_status=$?
grep -v 'running with root privileges' <<<"$lint" || true
[ "$lint_status" -eq 0 ] || fail "lintian reports an error"

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif sudo -n true 2>/dev/null; then
  SUDO=(sudo -n)
else
  echo "-- dpkg -i/-r skipped: neither root nor sudo without a password"
  echo "install-check: passed (without dpkg)"
  exit 0
fi
if dpkg-query -W -f='${Status}' skarrow 2>/dev/null | grep >/dev/null 'ok installed$'; then
  echo "-- dpkg -i/-r skipped: a skarrow package is installed on this machine already"
  echo "install-check: passed (without dpkg)"
  exit 0
fi

# dpkg refuses to run while another dpkg or apt holds its lock: wait for it.
dpkg_waiting() {
  local out
  for _ in $(seq 1 120); do
    if out=$("${SUDO[@]}" dpkg "$@" 2>&1); then
      return 0
    fi
    if grep -qi 'lock' <<<"$out"; then
      sleep 5
      continue
    fi
    printf '%s\n' "$out" >&2
    return 1
  done
  printf '%s\n' "$out" >&2
  return 1
}

echo "-- dpkg -i, run, dpkg -r"
# Whatever fails from here on, the machine is left without the package.
trap '"${SUDO[@]}" dpkg -P skarrow >/dev/null 2>&1 || true; cleanup_work' EXIT
dpkg_waiting -i "$deb"
[ "$(env -u LD_LIBRARY_PATH /usr/bin/skarrow-check --version)" = "skarrow-check $version" ] ||
  fail "/usr/bin/skarrow-check --version"
[ "$(env -u LD_LIBRARY_PATH -u DISPLAY /usr/bin/skarrow --version)" = "skarrow $version" ] ||
  fail "/usr/bin/skarrow --version"
mapfile -t owned < <(dpkg-query -L skarrow)
dpkg_waiting -r skarrow
dpkg_waiting -P skarrow
if dpkg-query -W skarrow >/dev/null 2>&1; then
  fail "dpkg still knows the package after purging it"
fi
# Folders such as /usr/share/man/man1 belong to other packages as well; the
# package's own folders and every file must be gone.
left=()
for path in "${owned[@]}"; do
  [ -n "$path" ] && [ "$path" != "/." ] || continue
  if [ -e "$path" ] || [ -L "$path" ]; then
    if [ -d "$path" ] && [ ! -L "$path" ]; then
      case "$path" in */skarrow) left+=("$path") ;; esac
    else
      left+=("$path")
    fi
  fi
done
[ ${#left[@]} -eq 0 ] || fail "left behind after dpkg -r: ${left[*]}"
trap cleanup_work EXIT
echo "install-check: passed"
