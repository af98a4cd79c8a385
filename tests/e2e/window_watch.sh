#!/bin/bash
# A whole watch in the real window under Xvfb, driven by real key and
# pointer events: the three dialogs, a meteor counted with BACKSPACE, one
# plotted with the mouse, a note, four ESC; then the log is checked. The
# window runs in a zone at -4 h all year (Montreal's clocks in summer): the
# default site's -5 is checked against it, and the computer's offset taken.
#
# usage: window_watch.sh TALVINE [ARTIFACT_FOLDER]
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb or xdotool).
set -u
program=${1:?usage: window_watch.sh TALVINE [ARTIFACT_FOLDER]}
artifacts=${2:-}
# shellcheck disable=SC2034  # read by lib.sh
E2E_TZ=EDT4
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_need Xvfb xdotool xmodmap
[[ -x "$program" ]] || e2e_fail "no program at $program"

e2e_start_x
# The note's accented characters have keys of their own before the program
# starts: typing them then never changes the keyboard map under it.
e2e_map_keysyms egrave degree mu
e2e_start_talvine "$program"

# Welcome, site, the time offset check (O takes the computer's -4), log
# name (ENTER takes the dated default).
e2e_step key o
e2e_step key o
e2e_screenshot "${artifacts:+$artifacts/window_watch_offset.png}"
e2e_step key o
graphics_before=$(e2e_frames graphics)
e2e_step key Return
e2e_wait_frames $((graphics_before + 1)) graphics || e2e_fail "the chart never appeared"

# A meteor without position.
e2e_step key BackSpace

# A plotted meteor: a click anywhere starts plotting, then the trail's origin
# and end. Both ends are well inside the horizon.
origin_x=350 origin_y=120 end_x=450 end_y=200
e2e_point_at 300 250
e2e_step click 1
e2e_point_at "$origin_x" "$origin_y"
e2e_step click 1
e2e_point_at "$end_x" "$end_y"
e2e_step click 1

# A note.
# Typed as UTF-8, logged in code page 437 (è 8A, ° F8, µ E6).
note="Bolide vert très lent, 40° µ"
note_cp437=$'Bolide vert tr\x8As lent, 40\xF8 \xE6'
e2e_step key Return
e2e_step type --delay 20 "$note"
e2e_screenshot "${artifacts:+$artifacts/window_watch.png}"
e2e_step key Return

# Four ESC end the watch.
xdotool key Escape Escape Escape Escape
e2e_wait_exit 10
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS, expected 0"

# The log.
when='[0-9]{8} [0-9]{6} [0-9]{2}\.[0-9]{4} '  # date, time, sidereal time
e2e_expect_line '^Fichier registre [0-9]{8}\.log$' "header"
e2e_expect_line '^DECALAGE HORAIRE \(Est \+\):-4 $' "time offset of the computer's zone in the header"
[[ "$(sed -n 4p "$E2E_WORK/site.dat")" == $'-4 \r' ]] ||
  e2e_fail "site.dat keeps the offset \"$(sed -n 4p "$E2E_WORK/site.dat" | tr -d '\r')\", expected -4"
e2e_expect_line "^00001 ${when}\$" "count-only record for meteor 1"
e2e_expect_line "^00002 ${when}[0-9]{3} [0-9]{2} [0-9]{3} [0-9]{2} [0-9]{6} [-0-9][0-9]{6} [0-9]{6} [-0-9][0-9]{6}\$" \
  "plotted record for meteor 2"
e2e_expect_line "^[0-9]{5} ${when} {44}${note_cp437}\$" "note record"
e2e_expect_line '^ TEMPS EOULE SESSION \(h\):' "elapsed time in the summary"
e2e_expect_line '^    NOMBRE TOTAL OBSERVE: 2 $' "total of 2 in the summary"

# The trail's ends are where the pointer clicked: azimuth and altitude of the
# chart pixels, computed as the chart does (zenith (406, 174), horizon radii
# 233 across and 174 down, north up, east left).
expected=$(awk -v x1="$origin_x" -v y1="$origin_y" -v x2="$end_x" -v y2="$end_y" '
  function floor(v) { return v < 0 && v != int(v) ? int(v) - 1 : int(v) }
  function place(x, y,   u, v, rho, theta, pi) {
    pi = 3.141593; u = (x - 406) / 233; v = (174 - y) / 174; rho = sqrt(u * u + v * v)
    theta = atan2(v / rho, sqrt(1 - (v / rho) ^ 2)); if (u < 0) theta = pi - theta
    return sprintf("%03d %02d", (floor(theta * 180 / pi + 270) % 360 + 360) % 360, floor(90 - 90 * rho))
  }
  BEGIN { print place(x1, y1) " " place(x2, y2) }')
plotted=$(e2e_log_lines | grep -E "^00002 ${when}[0-9]" | cut -c31-43)
[[ "$plotted" == "$expected" ]] ||
  e2e_fail "trail ends at \"$plotted\" (azimuth altitude azimuth altitude), expected \"$expected\""

echo "PASS: window watch (log: $(e2e_log_lines | grep -c .) lines)"
