#!/bin/bash
# The window's clock across summer time ending during the watch, under Xvfb
# with real keys. The window's zone is a POSIX rule whose change back from
# summer time (-4 h) to standard time (-5 h) falls 30 s after the start. The
# default site's -5 is checked against the computer's -4 and the computer's
# taken (O); a meteor is counted before the change and one after it. The
# log's times must run on in the watch's -4, with no jump back of an hour,
# and their sidereal times with them.
#
# usage: window_clock.sh TALVINE [ARTIFACT_FOLDER]
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb or xdotool).
set -u
program=${1:?usage: window_clock.sh TALVINE [ARTIFACT_FOLDER]}
artifacts=${2:-}

# The zone: XST at -5 h, and summer time XDT at -4 h from 1 January until
# the change, given as its local summer time (zero-based day of the year
# counting 29 February, and hh:mm:ss).
lead=30
change=$(($(date +%s) + lead))
summer_local=$((change - 4 * 3600))
day=$((10#$(date -u -d "@$summer_local" +%j) - 1))
((day > 0)) || { echo "SKIP: the change would fall on 1 January" >&2; exit 77; }
# shellcheck disable=SC2034  # read by lib.sh
E2E_TZ="XST5XDT,0/0,$day/$(date -u -d "@$summer_local" +%H:%M:%S)"
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_need Xvfb xdotool
[[ -x "$program" ]] || e2e_fail "no program at $program"
[[ "$(TZ=$E2E_TZ date -d "@$((change - 2))" +%z)" == -0400 &&
   "$(TZ=$E2E_TZ date -d "@$((change + 2))" +%z)" == -0500 ]] ||
  e2e_fail "the zone $E2E_TZ does not change from -4 to -5 at $change"

e2e_start_x
e2e_start_talvine "$program"
# Welcome, site, the time offset check (O: the computer's -4), log name.
e2e_step key o
e2e_step key o
e2e_step key o
graphics_before=$(e2e_frames graphics)
e2e_step key Return
e2e_wait_frames $((graphics_before + 1)) graphics || e2e_fail "the chart never appeared"

# A meteor before the change, one after it.
first=$(date +%s)
e2e_step key BackSpace
((first + 1 < change)) || e2e_fail "the start took longer than ${lead} s: no meteor before the change"
while (($(date +%s) < change + 3)); do sleep 0.5; done
second=$(date +%s)
e2e_step key BackSpace
e2e_screenshot "${artifacts:+$artifacts/window_clock.png}"
xdotool key Escape Escape Escape Escape
e2e_wait_exit 10
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS, expected 0"

e2e_expect_line '^DECALAGE HORAIRE \(Est \+\):-4 $' "time offset -4 in the header"
# Record N's time of day and sidereal time, seconds and hours.
record() { e2e_log_lines | grep -E "^0000$1 [0-9]{8} [0-9]{6} [0-9]{2}\.[0-9]{4} \$"; }
seconds_of() { local t=${1:15:6}; echo $((10#${t:0:2} * 3600 + 10#${t:2:2} * 60 + 10#${t:4:2})); }
one=$(record 1) || e2e_fail "no count-only record 1"
two=$(record 2) || e2e_fail "no count-only record 2"
# Each within 3 s of universal time - 4 h when its key was sent.
for pair in "1 $first" "2 $second"; do
  read -r n sent <<<"$pair"
  line=$(record "$n")
  expected=$(((sent - 4 * 3600) % 86400))
  got=$(seconds_of "$line")
  diff=$(((got - expected + 86400 + 43200) % 86400 - 43200))
  ((diff >= 0 && diff <= 3)) ||
    e2e_fail "record $n at ${line:15:6}, $diff s from the watch's -4 h (an hour's jump is 3600)"
done
# The sidereal times run on with the clock: 1.0027379 sidereal seconds per second.
elapsed=$(($(seconds_of "$two") - $(seconds_of "$one")))
awk -v a="${one:22:7}" -v b="${two:22:7}" -v e="$elapsed" 'BEGIN {
  d = (b - a) * 3600; want = e * 1.0027379; exit !(d > want - 1 && d < want + 1) }' ||
  e2e_fail "sidereal times ${one:22:7} and ${two:22:7} are not ${elapsed} s of clock apart"
echo "PASS: window clock across the change of $E2E_TZ (records ${one:15:6} and ${two:15:6})"
