#!/usr/bin/env bash
# Times `talvine report` on a 12-hour log of 5000 events (4000 plotted
# meteors, 800 counted without position, 200 notes), made here with awk, and
# prints the figure beside a reference measured in the same run: starting
# the same program for `talvine --version`. Medians of 5 runs each. Then a
# log of 10^6 lines (40 nights, the same 4000 plotted meteors), whose
# processor time is held under 20 times that of the 5000 events: reading
# and analysing grow linearly with the log.
#   bench/report.sh [build/talvine]   (fails when the report takes 1 s of
#   processor or more, or the long log 20 times that; the wall time is shown
#   too, as it depends on the load)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
talvine=${1:-$top/build/talvine}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A log of SESSIONS sessions of N events, each over 12 hours, one a night
# from 11 August 2024 (days 1-28 of each month, so every date exists), with
# the header of the README's example watch. Dense: 4 events in 5 are plotted
# meteors, 4 in 25 counted without position, 1 in 25 a note. Sparse: 1 event
# in 250 is plotted, 1 in 25 a note, the rest counted.
#   make_log SESSIONS N dense|sparse FILE
make_log() {
  local head
  head=$(head -n 14 "$top/docs/examples/perseid.log" | sed 's/perseid\.log/night.log/; s/08-11-2024/@DATE@/'; echo x)
  awk -v sessions="$1" -v n="$2" -v sparse="$([ "$3" = sparse ] && echo 1 || echo 0)" -v head="${head%x}" '
BEGIN {
  srand(20240811); start = 21 * 3600 + 5 * 60 + 9
  eq = "========================================================================="
  for (k = 0; k < sessions; k++) {
    i = k + 10; d0 = 1 + i % 28; mo = 1 + (7 + int(i / 28)) % 12; y = 2024 + int((7 + int(i / 28)) / 12)
    h = head; sub(/@DATE@/, sprintf("%02d-%02d-%04d", mo, d0, y), h); printf "%s", h
    count = 0
    for (e = 0; e < n; e++) {
      t = start + int(e * 43200 / n); day = d0 + int(t / 86400); s = t % 86400
      clock = sprintf("%02d%02d%02d", int(s / 3600), int(s % 3600 / 60), s % 60)
      lst = (18.5 + (t - start) / 3590.17) % 24
      lead = sprintf("%02d%02d%04d %s %02d.%04d ", day, mo, y, clock, int(lst), int((lst - int(lst)) * 10000))
      r = e % 25
      if (r == 7) { printf "%05d %s%44sNote %d\r\n", count, lead, "", e; continue }
      count++
      if (sparse ? e % 250 != 100 : r < 4) { printf "%05d %s\r\n", count, lead; continue }
      ra = rand() * 24; dec = -10 + rand() * 85
      ra2 = (ra + (rand() - 0.5) * 1.5 + 24) % 24; dec2 = dec + (rand() - 0.5) * 16
      if (dec2 > 89) dec2 = 89
      printf "%05d %s%03d %02d %03d %02d %s %s %s %s\r\n", count, lead, int(rand() * 360),
        10 + int(rand() * 80), int(rand() * 360), 10 + int(rand() * 80),
        hms(ra), dms(dec), hms(ra2), dms(dec2)
    }
    printf "\r\n%s\r\n TEMPS EOULE SESSION (h): 12 \r\n    NOMBRE TOTAL OBSERVE: %d \r\n      TAUX HORAIRE MOYEN: %d \r\n%s\r\n", eq, count, int(count / 12), eq
  }
}
function hms(h,   w, m) { w = int(h); m = int((h - w) * 60); return sprintf("%02d%02d%02d", w, m, int((h - w) * 3600 - m * 60)) }
function dms(d,   w, m) { w = (d >= 0 || d == int(d)) ? int(d) : int(d) - 1; m = int((d - w) * 60)
  return sprintf("%03d%02d%02d", w, m, int((d - w) * 3600 - m * 60)) }
' > "$4"
}
# The 5000-event watch; and 10^6 lines: 40 sessions of 25 000 events holding
# the same 4000 plotted meteors, so that the two differ in lines, not in trails.
make_log 1 5000 dense "$work/night.log"
make_log 40 25000 sparse "$work/long.log"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Wall and processor seconds of one command, "wall cpu".
timed() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%s %.3f\n", $1, $2 + $3 }'
}
run_report() { "$talvine" report "$1" --lm 6.2 --count-only PER --country Canada --out "$work/out"; }
run_report "$work/night.log" >/dev/null
for i in 1 2 3 4 5; do timed run_report "$work/night.log"; done > "$work/report.times"
for i in 1 2 3; do timed run_report "$work/long.log"; done > "$work/long.times"
for i in 1 2 3 4 5; do timed "$talvine" --version; done > "$work/reference.times"
wall=$(cut -d' ' -f1 "$work/report.times" | median)
cpu=$(cut -d' ' -f2 "$work/report.times" | median)
longWall=$(cut -d' ' -f1 "$work/long.times" | median)
longCpu=$(cut -d' ' -f2 "$work/long.times" | median)
reference=$(cut -d' ' -f1 "$work/reference.times" | median)
printf 'log: %d lines, %d events\n' "$(wc -l < "$work/night.log")" "$(grep -c '^[0-9]\{5\} ' "$work/night.log")"
printf 'talvine report: %.3f s wall, %.3f s of processor (medians of 5)\n' "$wall" "$cpu"
printf 'talvine --version: %.4f s wall; ratio %.0f\n' "$reference" "$(echo "$wall / $reference" | bc -l)"
printf 'long log: %d lines, %d events\n' "$(wc -l < "$work/long.log")" "$(grep -c '^[0-9]\{5\} ' "$work/long.log")"
ratio=$(echo "$longCpu / $cpu" | bc -l)
printf 'talvine report on it: %.3f s wall, %.3f s of processor (medians of 3); %.1f times the 5000 events\n' \
  "$longWall" "$longCpu" "$ratio"
status=0
if [ "$(echo "$cpu >= 1" | bc -l)" = 1 ]; then
  echo "over its limit of 1 s of processor"; status=1
fi
if [ "$(echo "$ratio >= 20" | bc -l)" = 1 ]; then
  echo "the long log is over its limit of 20 times the 5000 events"; status=1
fi
exit $status
