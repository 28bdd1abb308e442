#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it. Without arguments it works on the
# built-in demo bus; any arguments are passed to the program (for example: scan --port /dev/ttyUSB0).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tuvik-mirtan
if [ $# -eq 0 ]; then
  set -- --demo
fi
exec ./build/tuvik-mirtan "$@"
