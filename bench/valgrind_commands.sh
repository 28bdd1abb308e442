#!/usr/bin/env bash
# Every headless command on the demo bus (and on the demo scene given as --sim) under valgrind's
# memcheck: reads of memory never written or outside what was allocated, bad frees, and definite
# leaks. One line per command with its exit status and the number of errors valgrind found; the
# log of a command with errors is kept (in a folder under $TMPDIR) and named. Exits 1 when any
# command had errors.
#
#   bench/valgrind_commands.sh [PROGRAM]     (default build/tuvik-mirtan)
#
# The commands run in a folder of their own (the files they write), with no settings of the
# user's: HOME and XDG_CONFIG_HOME point into that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/tuvik-mirtan}")
scene=$(realpath resources/demo_scene.json)
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

work=$(mktemp -d)
logs=$(mktemp -d "${TMPDIR:-/tmp}/valgrind-commands.XXXXXX")
trap 'rm -rf "$work"; rmdir "$logs" 2>/dev/null || true' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config
cd "$work"
cp "$scene" scene.json
printf '1000;\xc2\xf5\xee\xe4;;;;\r\n' >import_keys.txt

# Each command as one line of words; "timeout:S" first ends it with SIGINT after S seconds.
commands=(
  "--help"
  "--version"
  "scan --help"
  "--print-manual-page"
  "--print-bash-completion"
  "scan --demo"
  "scan --demo --fast"
  "scan --demo --trace trace.txt --capture capture.pcapng"
  "scan --demo --only 5,12"
  "show timers --demo --address 5"
  "show timers --demo --address 5 --json"
  "show reactions --demo --address 5"
  "show reactions --demo --address 5 --json"
  "show keys --demo --address 5"
  "show keys --demo --address 5 --json"
  "show bindings --demo --address 5"
  "show bindings --demo --address 5 --json"
  "show gsm --demo --address 12"
  "show gsm --demo --address 12 --json"
  "show console --demo --address 40"
  "show console --demo --address 40 --json"
  "save-hex --demo --address 5 z90.hex"
  "save-hex --demo --address 12 gsm.hex"
  "load-hex --demo --address 5 --yes z90.hex"
  "load-hex --demo --address 12 --yes gsm.hex"
  "keys export --demo --address 5 keys.txt"
  "keys import --demo --address 5 import_keys.txt"
  "gsm dial --demo --address 12 +79031112233"
  "events --demo"
  "events --demo --json"
  "scan --sim scene.json"
  "show gsm --sim scene.json --address 12"
  "show console --sim scene.json --address 40 --json"
  "keys export --sim scene.json --address 5 sim_keys.txt"
  "events --sim scene.json"
  "timeout:15 events --demo --follow --no-pace"
  "timeout:5 simulate --pty"
  "timeout:5 simulate --scene scene.json --pty"
  "scan"
  "show weather --demo --address 5"
  "gsm dial --demo --address 12 +7abc"
)

failed=0
printf '%-58s %6s %7s\n' "command" "exit" "errors"
for line in "${commands[@]}"; do
  limit=""
  if [[ $line == timeout:* ]]; then
    limit=${line%% *}
    limit=${limit#timeout:}
    line=${line#* }
  fi
  read -ra words <<<"$line"
  log=$work/valgrind.log
  run=(valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite
       --track-origins=yes --log-file="$log" "$program" "${words[@]}")
  set +e
  if [[ -n $limit ]]; then
    timeout --preserve-status -s INT -k 60 "$limit" "${run[@]}" >/dev/null 2>&1 </dev/null
  else
    "${run[@]}" >/dev/null 2>&1 </dev/null
  fi
  status=$?
  set -e
  errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" | tail -n 1)
  errors=${errors:-?}
  printf '%-58s %6s %7s\n' "$line" "$status" "$errors"
  if [[ $errors != 0 ]]; then
    failed=1
    kept=$logs/$(echo "$line" | tr -c 'A-Za-z0-9\n' '_' | cut -c1-60).log
    cp "$log" "$kept"
    echo "  log: $kept"
  fi
done
exit "$failed"
