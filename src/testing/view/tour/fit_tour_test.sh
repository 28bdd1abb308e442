#!/usr/bin/env bash
# The fit check over the dialog tour: the tour program on the demo bus's five addresses in fast
# mode, offscreen, with the application's font at PT points and QT_SCALE_FACTOR at SCALE; every
# dialog of the tour table (and the main window) is checked as its picture is taken. Passes when
# every dialog opened and no control of a laid-out dialog shows less than its text, overlaps a
# sibling or lies past its dialog's edge; the failures are named on the output. The window's
# settings are kept in a folder of the test's own, never the user's.
set -euo pipefail
program=$1
dir=$2
pt=$3
scale=$4
rm -rf "$dir"
mkdir -p "$dir/settings"
export QT_QPA_PLATFORM=offscreen
export QT_SCALE_FACTOR="$scale"
export XDG_CONFIG_HOME="$dir/settings"
status=0
"$program" "$dir" --fit-check --font-pt "$pt" --demo --only 5,12,20,30,40 --fast \
  --settings "$dir/settings" 2>"$dir/tour.log" || status=$?
grep -v '^tour: \|does not support' "$dir/tour.log" || true
exit "$status"
