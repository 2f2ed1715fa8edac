#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the whole suite (engine, windows offscreen, the local Dovecot);
#   2. installing: cmake --install, the validators, the Debian package
#      (scripts/install-check.sh);
#   3. the windowless engine again under AddressSanitizer and UBSan;
#   4. each fuzz target for a short, bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/setup.sh

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

echo "== tests"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

echo "== install and package"
SKARROW_JOBS=$jobs bash scripts/install-check.sh build

echo "== engine under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKARROW_SANITIZE=ON \
  -DSKARROW_WITH_UI=OFF -DSKARROW_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"

if [ -d fuzz ] && ls fuzz/*/CMakeLists.txt >/dev/null 2>&1; then
  echo "== fuzz targets, bounded"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSKARROW_FUZZ=ON -DSKARROW_WITH_UI=OFF -DSKARROW_BENCH=OFF
  cmake --build build-fuzz -j "$jobs" --target fuzz_all
  for f in build-fuzz/fuzz/*/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus="$root/fuzz/$(basename "$(dirname "$f")")/corpus"
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    echo "-- $name"
    "$f" -max_total_time="${SKARROW_FUZZ_SECONDS:-30}" -rss_limit_mb=2048 -timeout=10 "$work" 2>&1 | tail -n 3
    rm -rf "$work"
  done
fi
echo "== all tests passed"
