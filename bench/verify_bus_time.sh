#!/usr/bin/env bash
# Bus time of whole headless commands on the demo bus (virtual time), verified fast mode against
# the mode it is held to: each command runs with --trace, and its bus time is the trace's last
# timestamp (milliseconds from the opening of the port, so the search and the first readings are
# part of every figure; bench/fast_mode_bench.cpp's BM_Verified* time the transfers alone).
#   bench/verify_bus_time.sh [PROGRAM]
set -euo pipefail
program=${1:-build/tuvik-mirtan}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" save-hex --demo --address 5 "$work/z90.hex" 2>/dev/null
bus_ms() {  # command words... -> the trace's last timestamp
  "$program" "$@" --demo --trace "$work/trace.txt" > /dev/null 2>&1
  tail -n 1 "$work/trace.txt" | cut -d' ' -f1
}
row() {  # name target base-words -- verified-words
  local name=$1 target=$2; shift 2
  local base=() verified=()
  while [ "$1" != -- ]; do base+=("$1"); shift; done
  shift
  verified=("$@")
  local b v
  b=$(bus_ms "${base[@]}")
  v=$(bus_ms "${verified[@]}")
  printf '%-42s %10d %10d %8.3f %7s\n' "$name" "$b" "$v" "$(awk -v v="$v" -v b="$b" 'BEGIN { print v / b }')" "$target"
}
printf '%-42s %10s %10s %8s %7s\n' command base_ms verified_ms ratio target
row "save-hex 5: default vs --fast --verify" 1.0 \
  save-hex --address 5 --yes "$work/out.hex" -- save-hex --address 5 --yes "$work/out.hex" --fast --verify
row "load-hex 5: --fast vs --fast --verify" 1.15 \
  load-hex --address 5 --yes "$work/z90.hex" --fast --no-verify -- \
  load-hex --address 5 --yes "$work/z90.hex" --fast --verify
row "scan: --fast vs --fast --verify" 1.1 scan --fast --no-verify -- scan --fast --verify
