#!/usr/bin/env bash
# Wake-ups and processor time of the window left idle on the demo bus, in real time, under a
# virtual display: first with no port open, then connected, once the search and the first
# readings are over. A wake-up is a switch of one of the program's threads (voluntary or not,
# from /proc/PID/task/*/status); processor time is the threads' run time from their schedstat.
# Threads that end during a measurement are not counted.
#
#   bench/idle_wakeups.sh [--pty] [PROGRAM] [SECONDS]     (default build/tuvik-mirtan, 5 s)
#
# With --pty the window works through the serial port code on a pseudo-terminal, whose far end
# the simulator serves with the demo scene (`tuvik-mirtan simulate --pty`); only the window's
# own threads are measured. The window runs with a settings folder of its own (fast mode off),
# whatever the user's settings hold.
set -euo pipefail
cd "$(dirname "$0")/.."
pty=0
if [[ ${1:-} == --pty ]]; then
  pty=1
  shift
fi
program=$(realpath "${1:-build/tuvik-mirtan}")
seconds=${2:-5}
export QT_QPA_PLATFORM=xcb
settings=$(mktemp -d)
export XDG_CONFIG_HOME="$settings"
cleanup() { rm -rf "$settings"; }
trap cleanup EXIT

port_args=(--demo)
if ((pty)); then
  path_file=$(mktemp)
  "$program" simulate --pty >"$path_file" &
  server=$!
  trap 'kill $server 2>/dev/null || true; rm -f "$path_file"; cleanup' EXIT
  for _ in $(seq 1 100); do
    [[ $(wc -l <"$path_file") -ge 1 ]] && break
    sleep 0.1
  done
  port_args=(--port "$(head -n 1 "$path_file")")
fi

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  program=$0
  seconds=$1
  shift

  # One line per thread: id, switches so far, run time so far (ns), name.
  sample() {
    local pid=$1 task
    for task in /proc/"$pid"/task/*; do
      local switches run name
      switches=$(awk "/ctxt_switches/ { n += \$2 } END { print n }" "$task/status" 2>/dev/null) ||
        continue
      run=$(cut -d" " -f1 "$task/schedstat" 2>/dev/null) || continue
      name=$(tr " " "_" <"$task/comm" 2>/dev/null) || continue
      echo "${task##*/} $switches $run $name"
    done
  }

  # Samples, waits, samples again and prints the per-thread and total figures.
  measure() {
    local pid=$1 label=$2 before after
    before=$(sample "$pid")
    sleep "$seconds"
    after=$(sample "$pid")
    echo "$label: over $seconds s"
    awk -v secs="$seconds" -v label="$label" "
      NR == FNR { sw[\$1] = \$2; run[\$1] = \$3; next }
      {
        dsw = \$2 - sw[\$1]; drun = \$3 - run[\$1]
        total_sw += dsw; total_run += drun
        if (dsw > 0) printf \"  thread %-16s %8.1f wake-ups/s %7.3f %% of a core\\n\", \$4, dsw / secs, drun / secs / 1e7
      }
      END {
        printf \"  %s total: %.1f wake-ups/s, %.3f %% of a core\\n\", label, total_sw / secs, total_run / secs / 1e7
      }" <(echo "$before") <(echo "$after")
  }

  "$program" "$@" &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "Tuvik Mirtan" | head -n 1)
  [[ -n $window ]] || { echo "the window did not open"; exit 1; }
  xdotool windowfocus --sync "$window" || true
  sleep 1
  measure "$pid" "no port open"

  # COM has the focus: open the demo port and wait for the search window to come and go.
  xdotool key --window "$window" space
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name "Поиск устройств" >/dev/null 2>&1 && break
    sleep 0.1
  done
  for _ in $(seq 1 1800); do
    xdotool search --onlyvisible --name "Поиск устройств" >/dev/null 2>&1 || break
    sleep 0.1
  done
  sleep 2  # the jobs queued at the end of the first readings
  measure "$pid" "connected idle"
' "$program" "$seconds" --settings "$settings" --no-fast "${port_args[@]}"
