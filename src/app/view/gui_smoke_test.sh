#!/usr/bin/env bash
# The real program under a virtual display: starts it on the demo bus, presses COM (the button
# has the focus when the window opens), waits until the search and every first reading are done
# and checks the picture of the window it saves then. The window's settings are kept in a folder
# of the test's own (fast mode off), never the user's.
set -euo pipefail
program=$1
picture=$2
rm -f "$picture"
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
export QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME="$settings"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  "$0" --demo --settings "$2" --no-fast --screenshot "$1" &
  pid=$!
  window=$(xdotool search --sync --onlyvisible --name "Tuvik Mirtan" | head -n 1)
  xdotool windowfocus --sync "$window" || true
  sleep 0.5
  xdotool key --window "$window" space
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then kill "$pid"; echo "the program did not finish"; exit 1; fi
  wait "$pid"
' "$program" "$picture" "$settings"
test -s "$picture" || { echo "no picture was saved"; exit 1; }
echo "saved $picture"
