#!/usr/bin/env bash
# Installs what is missing, builds Skarrow and starts the desktop program.
# Arguments are handed to the program (a running copy receives them instead).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target skarrow skarrow-check

exec build/app/skarrow "$@"
