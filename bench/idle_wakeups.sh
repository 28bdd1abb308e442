#!/usr/bin/env bash
# Wake-ups and processor time of the window left idle on the demo bus, in real time, under a
# virtual display: first with no port open, then connected, once the search and the first
# readings are over. A wake-up is a switch of one of the program's threads (voluntary or not,
# from /proc/PID/task/*/status); processor time is the threads' run time in nanoseconds from
# /proc/PID/task/*/schedstat (not clock ticks). Threads that end during a measurement are not
# counted.
#
#   bench/idle_wakeups.sh [--pty] [--fast | --no-fast] [PROGRAM] [SECONDS]
#
# The mode is given to the window explicitly (--fast or --no-fast); without either, both are
# measured, one after the other. PROGRAM defaults to build/tuvik-mirtan, SECONDS (per
# measurement) to 20. The window runs with a settings folder of its own, so the user's remembered
# mode is neither read nor changed.
#
# With --pty the window works through the serial port code on a pseudo-terminal, whose far end
# the simulator serves with the demo scene (`tuvik-mirtan simulate --pty`); only the window's
# own threads are measured.
set -euo pipefail
cd "$(dirname "$0")/.."
pty=0
modes=(--no-fast --fast)
while [[ ${1:-} == --* ]]; do
  case $1 in
    --pty) pty=1 ;;
    --fast | --no-fast) modes=("$1") ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
program=$(realpath "${1:-build/tuvik-mirtan}")
seconds=${2:-20}
export QT_QPA_PLATFORM=xcb

settings=$(mktemp -d)
server=
path_file=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null || true
  [[ -n $path_file ]] && rm -f "$path_file"
  rm -rf "$settings"
}
trap cleanup EXIT

# One measured run of the window in mode $1.
run_mode() {
  local mode=$1
  local port_args=(--demo)
  if ((pty)); then
    path_file=$(mktemp)
    "$program" simulate --pty >"$path_file" &
    server=$!
    for _ in $(seq 1 100); do
      [[ $(wc -l <"$path_file") -ge 1 ]] && break
      sleep 0.1
    done
    port_args=(--port "$(head -n 1 "$path_file")")
  fi
  echo "mode $mode$( ((pty)) && echo ", through a pseudo-terminal")"
  XDG_CONFIG_HOME=$settings xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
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
      echo "  $label: over $seconds s"
      awk -v secs="$seconds" -v label="$label" "
        NR == FNR { sw[\$1] = \$2; run[\$1] = \$3; next }
        (\$1 in sw) {
          dsw = \$2 - sw[\$1]; drun = \$3 - run[\$1]
          total_sw += dsw; total_run += drun
          if (dsw > 0) printf \"    thread %-16s %8.1f wake-ups/s %7.3f %% of a core\\n\", \$4, dsw / secs, drun / secs / 1e7
        }
        END {
          printf \"    %s total: %.1f wake-ups/s, %.3f %% of a core\\n\", label, total_sw / secs, total_run / secs / 1e7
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
  ' "$program" "$seconds" --settings "$settings" "$mode" "${port_args[@]}"
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=
  fi
}

for mode in "${modes[@]}"; do
  run_mode "$mode"
done
