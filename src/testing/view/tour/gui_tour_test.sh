#!/usr/bin/env bash
# The dialog tour under a virtual display: starts the tour program (the program's window driven
# through its dialogs) on the demo bus; it opens the port itself, saves the main window once the
# search and every first reading are done, and then opens every dialog of its tour table in turn.
# The search polls only the demo's five addresses and the bus runs in fast mode, so the tour
# spends its time on the dialogs. Passes when the program ends with status 0 (every dialog
# opened) and every picture it names, the main window's among them, exists and shows more than
# one colour. The window's settings are kept in a folder of the test's own, never the user's.
set -euo pipefail
program=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir/settings"
export QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME="$dir/settings"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  "$0" "$1" --demo --only 5,12,20,30,40 --fast --settings "$1/settings" 2>"$1/tour.log" &
  pid=$!
  for _ in $(seq 1 3000); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then kill "$pid"; echo "the tour did not finish"; exit 1; fi
  status=0
  wait "$pid" || status=$?
  cat "$1/tour.log"
  exit "$status"
' "$program" "$dir"
mapfile -t pictures < <(sed -n 's/^tour: //p' "$dir/tour.log")
test "${#pictures[@]}" -gt 0 || { echo "the tour saved no picture"; exit 1; }
for picture in "${pictures[@]}"; do
  test -s "$picture" || { echo "missing picture $picture"; exit 1; }
  colours=$(python3 "$(dirname "$0")/png_colours.py" "$picture")
  test "$colours" -gt 1 || { echo "blank picture $picture"; exit 1; }
  echo "picture $picture"
done
