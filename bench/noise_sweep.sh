#!/usr/bin/env bash
# A long sweep of the demo bus under lost and damaged bytes, for many seeds: per noise level it
# prints how many scans and Z90 memory saves completed with exactly the clean result, how many
# failed cleanly (non-zero exit), and how many exited 0 with other data (which must stay 0 for
# lost bytes; for damage it counts replies whose bit errors cancel in the XOR checksum).
#   bench/noise_sweep.sh [PROGRAM] [SEEDS] [--pty]
# With --pty the runs go over the real serial code against `simulate --pty` (slower: real time).
set -euo pipefail
program=${1:-build/tuvik-mirtan}
seeds=${2:-50}
pty=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scene() {  # kind level seed -> scene file
  python3 - "$1" "$2" "$3" "$work/scene.json" <<'PY'
import json, sys
kind, level, seed, out = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
s = json.load(open("resources/demo_scene.json"))
s["bus"][kind] = level
s["bus"]["seed"] = seed
json.dump(s, open(out, "w"))
PY
  echo "$work/scene.json"
}
run() {  # scene command...
  local scene=$1; shift
  if [ "$pty" = "--pty" ]; then
    "$program" simulate --scene "$scene" --pty > "$work/pty" &
    local server=$!
    for _ in $(seq 50); do [ -s "$work/pty" ] && break; sleep 0.1; done
    "$program" "$@" --port "$(head -n 1 "$work/pty")" 2>/dev/null
    local status=$?
    kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true
    return $status
  fi
  "$program" "$@" --sim "$scene" 2>/dev/null
}
clean=$(scene loss 0 1)
run "$clean" scan > "$work/tree.clean"
run "$clean" save-hex --address 5 "$work/clean.hex" --yes
printf '%-7s %-6s %8s %8s %8s %8s %8s %8s\n' kind level scan_ok scan_fail scan_BAD save_ok save_fail save_BAD
for kind in loss damage; do
  for level in 0.001 0.003 0.005 0.01 0.02 0.05; do
    so=0 sf=0 sb=0 vo=0 vf=0 vb=0
    for seed in $(seq 1 "$seeds"); do
      s=$(scene "$kind" "$level" "$seed")
      if run "$s" scan > "$work/tree"; then
        if cmp -s "$work/tree" "$work/tree.clean"; then so=$((so + 1)); else sb=$((sb + 1)); fi
      else sf=$((sf + 1)); fi
      rm -f "$work/noisy.hex"
      if run "$s" save-hex --address 5 "$work/noisy.hex" --yes; then
        if cmp -s "$work/noisy.hex" "$work/clean.hex"; then vo=$((vo + 1)); else vb=$((vb + 1)); fi
      else vf=$((vf + 1)); fi
    done
    printf '%-7s %-6s %8d %8d %8d %8d %8d %8d\n' "$kind" "$level" $so $sf $sb $vo $vf $vb
  done
done
