#!/usr/bin/env bash
# The noise sweep with verification: the demo bus under lost and damaged bytes, for many seeds,
# each run `scan` and `save-hex --address 5` in verified fast mode (`--fast --verify`). Per
# noise level it counts the runs that gave exactly the clean result (the tree and file of the
# clean bus in the default mode), the runs that failed with verification's message ("Проверка
# чтения", "Проверка записи" or "не подтвердилось проверкой"), the runs that failed otherwise (a
# device that stopped answering, a first reading never completed) and the runs that exited 0
# with other data, which must stay 0: BAD is the column verification is there to keep empty.
#   bench/verify_sweep.sh [PROGRAM] [SEEDS] [LEVEL...]
# Defaults: build/tuvik-mirtan, 20 seeds, the levels 0.001 0.003 0.005 0.01 0.02 0.05. Exits 1
# when any run was BAD. Run from the source folder (it reads resources/demo_scene.json).
set -euo pipefail
program=${1:-build/tuvik-mirtan}
seeds=${2:-20}
shift $(($# > 2 ? 2 : $#))
levels=("$@")
[ ${#levels[@]} -gt 0 ] || levels=(0.001 0.003 0.005 0.01 0.02 0.05)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo=resources/demo_scene.json
scene() {  # kind level seed -> scene file (the demo scene with its bus conditions replaced)
  local loss=0.0 damage=0.0
  if [ "$1" = loss ]; then loss=$2; else damage=$2; fi
  sed -e "0,/\"loss\": [0-9.]*/s//\"loss\": $loss/" \
      -e "0,/\"damage\": [0-9.]*/s//\"damage\": $damage/" \
      -e "0,/\"seed\": [0-9]*/s//\"seed\": $3/" "$demo" > "$work/scene.json"
  echo "$work/scene.json"
}
verified() { grep -q -e 'Проверка чтения' -e 'Проверка записи' -e 'не подтвердилось проверкой' "$1"; }

"$program" scan --sim "$demo" > "$work/tree.clean"
"$program" save-hex --sim "$demo" --address 5 "$work/clean.hex" --yes 2>/dev/null
bad_total=0
printf '%-7s %-6s %5s | %7s %9s %10s %8s | %7s %9s %10s %8s\n' kind level runs \
  scan_ok scan_check scan_other scan_BAD save_ok save_check save_other save_BAD
for kind in loss damage; do
  for level in "${levels[@]}"; do
    so=0 sv=0 sf=0 sb=0 vo=0 vv=0 vf=0 vb=0
    for seed in $(seq 1 "$seeds"); do
      s=$(scene "$kind" "$level" "$seed")
      if "$program" scan --sim "$s" --fast --verify > "$work/tree" 2> "$work/err"; then
        if cmp -s "$work/tree" "$work/tree.clean"; then so=$((so + 1)); else sb=$((sb + 1)); fi
      elif verified "$work/err"; then sv=$((sv + 1)); else sf=$((sf + 1)); fi
      rm -f "$work/noisy.hex"
      if "$program" save-hex --sim "$s" --address 5 "$work/noisy.hex" --yes --fast --verify \
           2> "$work/err"; then
        if cmp -s "$work/noisy.hex" "$work/clean.hex"; then vo=$((vo + 1)); else vb=$((vb + 1)); fi
      elif verified "$work/err"; then vv=$((vv + 1)); else vf=$((vf + 1)); fi
    done
    bad_total=$((bad_total + sb + vb))
    printf '%-7s %-6s %5d | %7d %9d %10d %8d | %7d %9d %10d %8d\n' "$kind" "$level" "$seeds" \
      $so $sv $sf $sb $vo $vv $vf $vb
  done
done
echo "BAD runs: $bad_total"
[ "$bad_total" -eq 0 ]
