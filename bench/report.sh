#!/usr/bin/env bash
# Times `talvine report` on a 12-hour log of 5000 events (4000 plotted
# meteors, 800 counted without position, 200 notes), made here with awk, and
# prints the figure beside a reference measured in the same run: starting
# the same program for `talvine --version`. Medians of 5 runs each.
#   bench/report.sh [build/talvine]   (fails when the report takes 1 s of
#   processor or more; the wall time is shown too, as it depends on the load)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
talvine=${1:-$top/build/talvine}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The header of the README's example watch, then the events, then the summary.
head -n 14 "$top/docs/examples/perseid.log" | sed 's/perseid\.log/night.log/' > "$work/night.log"
awk 'BEGIN {
  srand(20240811); start = 21 * 3600 + 5 * 60 + 9; n = 5000; count = 0
  for (k = 0; k < n; k++) {
    t = start + int(k * 43200 / n); day = 11 + int(t / 86400); s = t % 86400
    clock = sprintf("%02d%02d%02d", int(s / 3600), int(s % 3600 / 60), s % 60)
    lst = (18.5 + (t - start) / 3590.17) % 24
    head = sprintf("%02d082024 %s %02d.%04d ", day, clock, int(lst), int((lst - int(lst)) * 10000))
    r = k % 25
    if (r == 7) { printf "%05d %s%44sNote %d\r\n", count, head, "", k; continue }
    count++
    if (r < 4) { printf "%05d %s\r\n", count, head; continue }
    ra = rand() * 24; dec = -10 + rand() * 85
    ra2 = (ra + (rand() - 0.5) * 1.5 + 24) % 24; dec2 = dec + (rand() - 0.5) * 16
    if (dec2 > 89) dec2 = 89
    printf "%05d %s%03d %02d %03d %02d %s %s %s %s\r\n", count, head, int(rand() * 360),
      10 + int(rand() * 80), int(rand() * 360), 10 + int(rand() * 80),
      hms(ra), dms(dec), hms(ra2), dms(dec2)
  }
  total = count
}
function hms(h,   w, m) { w = int(h); m = int((h - w) * 60); return sprintf("%02d%02d%02d", w, m, int((h - w) * 3600 - m * 60)) }
function dms(d,   w, m) { w = (d >= 0 || d == int(d)) ? int(d) : int(d) - 1; m = int((d - w) * 60)
  return sprintf("%03d%02d%02d", w, m, int((d - w) * 3600 - m * 60)) }' >> "$work/night.log"
total=$(grep -c '^[0-9]\{5\} [0-9]\{8\} [0-9]\{6\} [0-9.]\{7\} \(\r\|[0-9-]\)' "$work/night.log" || true)
printf '\r\n%s\r\n TEMPS EOULE SESSION (h): 12 \r\n    NOMBRE TOTAL OBSERVE: %d \r\n      TAUX HORAIRE MOYEN: %d \r\n%s\r\n' \
  "$(printf '=%.0s' {1..73})" "$total" "$((total / 12))" "$(printf '=%.0s' {1..73})" >> "$work/night.log"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Wall and processor seconds of one command, "wall cpu".
timed() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%s %.3f\n", $1, $2 + $3 }'
}
run_report() { "$talvine" report "$work/night.log" --lm 6.2 --count-only PER --country Canada --out "$work/out"; }
run_report >/dev/null
for i in 1 2 3 4 5; do timed run_report; done > "$work/report.times"
for i in 1 2 3 4 5; do timed "$talvine" --version; done > "$work/reference.times"
wall=$(cut -d' ' -f1 "$work/report.times" | median)
cpu=$(cut -d' ' -f2 "$work/report.times" | median)
reference=$(cut -d' ' -f1 "$work/reference.times" | median)
printf 'log: %d lines, %d events\n' "$(wc -l < "$work/night.log")" "$(grep -c '^[0-9]\{5\} ' "$work/night.log")"
printf 'talvine report: %.3f s wall, %.3f s of processor (medians of 5)\n' "$wall" "$cpu"
printf 'talvine --version: %.4f s wall; ratio %.0f\n' "$reference" "$(echo "$wall / $reference" | bc -l)"
if [ "$(echo "$cpu >= 1" | bc -l)" = 1 ]; then
  echo "over its limit of 1 s of processor"; exit 1
fi
