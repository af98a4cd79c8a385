#!/bin/bash
# Measures the window's three figures under Xvfb, with real key and pointer
# events from xdotool and the program's timing trace (TALVINE_TRACE=1: one
# line per input event taken and per frame shown, wall-clock microseconds):
#
#  1. CPU of an idle watch: the program's run time (the scheduler's count in
#     /proc/PID/task/*/schedstat, else utime + stime) over a span (default
#     30 s) of a watch with the chart refreshing every second and no input.
#     The X server's own work is not counted.
#  2. Input to screen: from an input event taken by the program (a key echoed
#     in a note, a pointer move or a click while plotting a meteor; the
#     chart refresh is suspended then, so every frame answers an input) to
#     the end of the frame that shows its answer. Also from just before the
#     xdotool command, which adds xdotool's own start-up (an upper bound).
#  3. Start-up: from the ENTER that ends the last dialog (the log name) to the
#     end of the first frame that shows the chart; several runs.
#  4. Process start to the welcome screen: from just before the program is
#     started (the shell's fork and exec included) to the end of its first
#     frame; several runs.
#  5. Resident memory of the idle watch (VmRSS of /proc/PID/status at the
#     end of the idle span, and its peak VmHWM).
#
# usage: bench/measure-window.sh [TALVINE] [IDLE_SECONDS]
#   TALVINE defaults to build/talvine. Needs Xvfb and xdotool.
# Exit status: 0 all figures within their limits, 1 one is not, 77 no Xvfb/xdotool.
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/talvine}
[[ -e "$program" ]] && program=$(realpath -- "$program")  # it runs from a scratch folder
idle_seconds=${2:-30}
startup_runs=5
launch_runs=9
# shellcheck source-path=SCRIPTDIR source=../tests/e2e/lib.sh
source "$here/../tests/e2e/lib.sh"
e2e_need Xvfb xdotool
[[ -x "$program" ]] || e2e_fail "no program at $program (build it, or give its path)"

now_us() { date +%s%6N; }

# Trace lines after line $1 of the program's standard error.
trace_since() { tail -n +"$(($1 + 1))" "$E2E_SCRATCH/stderr"; }
trace_lines() { wc -l <"$E2E_SCRATCH/stderr"; }

# Answers the dialogs; DIALOG_SENT is the time just before the ENTER that
# ends the last one, DIALOG_LINES the trace's length then.
through_dialogs() {
  e2e_step key o
  e2e_step key o
  local before
  before=$(e2e_frames graphics)
  DIALOG_LINES=$(trace_lines)
  DIALOG_SENT=$(now_us)
  xdotool key Return
  e2e_wait_frames $((before + 1)) graphics || e2e_fail "the chart never appeared"
}

# Milliseconds from $1 (µs) to the first frame (of mode $3, if given) after trace line $2.
sent_to_frame() {
  trace_since "$2" | awk -v sent="$1" -v mode="${3:-}" '
    $2 == "frame" && $3 >= sent && (mode == "" || $4 == mode) { printf "%.3f\n", ($3 - sent) / 1000; exit }'
}

# Runs one xdotool action that changes the screen, then records the time
# from the last input event the program took before the answering frame to
# that frame (in_delays), and from just before the command (sent_delays).
in_delays=()
sent_delays=()
measure_action() {
  local before sent
  before=$(trace_lines)
  sent=$(now_us)
  xdotool "$@"
  sleep 0.15
  in_delays+=("$(trace_since "$before" | awk '
    $2 == "input" { last = $3 }
    $2 == "frame" && last { printf "%.3f\n", ($3 - last) / 1000; exit }')")
  sent_delays+=("$(sent_to_frame "$sent" "$before")")
}

# "median max count" of numbers, one a line.
summary() {
  sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "- - 0"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f %.1f %d\n", m, v[NR], NR }'
}

e2e_start_x
failed=0
# Sets `verdict` for a value and its limit; a value over it fails the run.
judge() {
  if awk -v v="$1" -v l="$2" 'BEGIN { exit !(v != "-" && v <= l) }'; then
    verdict="ok"
  else
    verdict="OVER THE LIMIT"
    failed=1
  fi
}

# --- 4. Process start to the welcome screen: fresh starts left alone (no
# xdotool meanwhile, which would compete for the processor); the first
# frame's time comes from the program's own trace.
launches=()
for ((run = 1; run <= launch_runs; run++)); do
  mkdir -p "$E2E_SCRATCH/launch"
  launched=$(now_us)
  (cd "$E2E_SCRATCH/launch" && exec env TALVINE_TRACE=1 "$program" >/dev/null 2>"$E2E_SCRATCH/launch.err") &
  launch_pid=$!
  sleep 2
  kill "$launch_pid" 2>/dev/null
  wait "$launch_pid" 2>/dev/null
  launches+=("$(awk -v t0="$launched" '$2 == "frame" { printf "%.3f\n", ($3 - t0) / 1000; exit }' "$E2E_SCRATCH/launch.err")")
done

# --- 3. Start-up, over several fresh runs (the last one goes on for 1 and 2).
startups=()
startups_sent=()
for ((run = 1; run <= startup_runs; run++)); do
  e2e_start_talvine "$program"
  through_dialogs
  startups+=("$(trace_since "$DIALOG_LINES" | awk '
    $2 == "input" && $4 == "key" && !key { key = $3 }
    $2 == "frame" && $4 == "graphics" && key { printf "%.3f\n", ($3 - key) / 1000; exit }')")
  startups_sent+=("$(sent_to_frame "$DIALOG_SENT" "$DIALOG_LINES" graphics)")
  renderer=$(grep -m1 '^talvine-trace: renderer' "$E2E_SCRATCH/stderr" | cut -d' ' -f3-)
  ((run == startup_runs)) && break
  xdotool key Escape Escape Escape Escape
  e2e_wait_exit 10
  rm -rf "$E2E_WORK"
done

# --- 1. Idle watch: the chart refreshes every second, nothing is pressed.
# CPU time in ns: the scheduler's exact run time of every thread
# (/proc/PID/task/*/schedstat), else utime + stime in clock ticks.
cpu_ns() {
  if compgen -G "/proc/$E2E_PID/task/*/schedstat" >/dev/null; then
    cat /proc/"$E2E_PID"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f\n", s }'
  else
    awk -v hz="$(getconf CLK_TCK)" '{ printf "%.0f\n", ($14 + $15) * 1e9 / hz }' "/proc/$E2E_PID/stat"
  fi
}
sleep 2
t0=$(now_us)
c0=$(cpu_ns)
sleep "$idle_seconds"
c1=$(cpu_ns)
t1=$(now_us)
idle_cpu=$(awk -v ns="$((c1 - c0))" -v us="$((t1 - t0))" 'BEGIN { printf "%.2f", ns / 1e3 / us * 100 }')
resident_mb=$(awk '$1 == "VmRSS:" { printf "%.1f", $2 / 1024 }' "/proc/$E2E_PID/status")
peak_mb=$(awk '$1 == "VmHWM:" { printf "%.1f", $2 / 1024 }' "/proc/$E2E_PID/status")

# --- 2. Input to screen: keys echoed in a note, then pointer moves and
# clicks while plotting meteors (the refresh is suspended in both).
e2e_step key Return
for ch in a b c d e f g h i j k l m n o p q r s t; do measure_action key "$ch"; done
e2e_step key Escape
for ((meteor = 0; meteor < 4; meteor++)); do
  e2e_point_at 300 250
  e2e_step click 1 # starts plotting
  for ((i = 0; i < 5; i++)); do
    read -r wx wy < <(e2e_window_point $((250 + 40 * i)) $((100 + 30 * i + 5 * meteor)))
    measure_action mousemove --window "$E2E_WINDOW" "$wx" "$wy"
    ((i == 1 || i == 4)) && measure_action click 1 # the trail's origin, then its end
  done
  sleep 1.2 # the refresh shows the trail
done

xdotool key Escape Escape Escape Escape
e2e_wait_exit 10

read -r in_median in_max in_count < <(printf '%s\n' "${in_delays[@]}" | grep . | summary)
read -r sent_median sent_max sent_count < <(printf '%s\n' "${sent_delays[@]}" | grep . | summary)
read -r su_median su_max su_count < <(printf '%s\n' "${startups[@]}" | grep . | summary)
read -r sus_median sus_max _ < <(printf '%s\n' "${startups_sent[@]}" | grep . | summary)
read -r launch_median launch_max launch_count < <(printf '%s\n' "${launches[@]}" | grep . | summary)
launch_min=$(printf '%s\n' "${launches[@]}" | grep . | sort -n | awk 'NR == 1 { printf "%.1f", $1 }')
frame_ms=$(awk -v r="$renderer" 'BEGIN { split(r, f, " "); printf "%.1f", f[2] / 1000 }')

echo "TALVINE window figures (Xvfb; renderer: ${renderer%% *}; one display frame = $frame_ms ms)"
judge "$idle_cpu" 1
printf '  idle watch CPU: %s %% of one core over %s s (limit 1 %%): %s\n' \
  "$idle_cpu" "$idle_seconds" "$verdict"
judge "$in_max" "$frame_ms"
printf '  input to screen: median %s ms, max %s ms over %s inputs (limit one frame, %s ms): %s\n' \
  "$in_median" "$in_max" "$in_count" "$frame_ms" "$verdict"
printf '    from the xdotool command: median %s ms, max %s ms over %s inputs\n' \
  "$sent_median" "$sent_max" "$sent_count"
judge "$su_max" 100
printf '  start-up, last dialog to chart: median %s ms, max %s ms over %s runs (limit 100 ms): %s\n' \
  "$su_median" "$su_max" "$su_count" "$verdict"
printf '    from the xdotool command: median %s ms, max %s ms\n' "$sus_median" "$sus_max"
judge "$launch_median" 50
printf '  process start to welcome screen: median %s ms (%s–%s) over %s runs (limit 50 ms): %s\n' \
  "$launch_median" "$launch_min" "$launch_max" "$launch_count" "$verdict"
judge "$resident_mb" 25
printf '  resident memory of the idle watch: %s MB, peak %s MB (limit 25 MB): %s\n' \
  "$resident_mb" "$peak_mb" "$verdict"
exit "$failed"
