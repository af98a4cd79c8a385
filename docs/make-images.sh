#!/usr/bin/env bash
# Remakes the pictures of README.md and the example log from scripted watches.
#   docs/make-images.sh [path/to/talvine [path/to/make_night]]
# Needs ImageMagick's convert for the night/day pair.
set -euo pipefail
docs=$(cd "$(dirname "$0")" && pwd)
talvine=${1:-$docs/../build/talvine}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clock="2024-08-11 21:05:09"

cat > "$work/screens.txt" <<SCRIPT
screenshot $docs/images/welcome.png
key O
screenshot $docs/images/site.png
key O
screenshot $docs/images/log-name.png
type perseid
key enter
wait 1
screenshot $work/night.png
key ctrl-n
screenshot $work/day.png
key ctrl-n
mouse 380 120
click left
mouse 330 95
click left
mouse 260 140
screenshot $docs/images/plotting.png
click left
key esc
key esc
key esc
key esc
SCRIPT
(cd "$work" && "$talvine" --headless --script screens.txt --clock "$clock")
convert "$work/night.png" "$work/day.png" +append "$docs/images/chart-night-day.png"

# The time offset check: the default site (-5) on a computer at -4.
mkdir -p "$work/offset"
cat > "$work/offset/offset.txt" <<SCRIPT
key O
key O
screenshot $docs/images/time-offset.png
key N
key enter
key esc
key esc
key esc
key esc
SCRIPT
(cd "$work/offset" && "$talvine" --headless --script offset.txt --clock "$clock" --host-offset -4)

# At the eyepiece: the README's example watch with tonight's radiants shown
# (Ctrl-E), a magnitude and a shower for the count, a magnitude for each
# plotted meteor; the last one's confirmation on the bottom row.
mkdir -p "$work/eyepiece"
sed -e '0,/^wait 2$/s//wait 2\nkey ctrl-e/' \
    -e 's/^key backspace$/key backspace\nkey 4\nkey p/' \
    -e '0,/^wait 20$/s//type -1\nwait 20/' \
    -e '/^# Four ESC/,$d' \
    "$docs/examples/watch.txt" >"$work/eyepiece/eyepiece.txt"
printf 'key 2\nscreenshot %s\nkey esc\nkey esc\nkey esc\nkey esc\n' "$docs/images/eyepiece.png" \
  >>"$work/eyepiece/eyepiece.txt"
"$talvine" --headless --script "$work/eyepiece/eyepiece.txt" --clock "$clock" --dir "$work/eyepiece"
cp "$work/eyepiece/perseid.mag" "$docs/examples/perseid.mag"

# The magnitude picture: a later watch the same night in which 40 Perseids
# and 15 sporadic meteors are counted, each with its magnitude and letter.
mkdir -p "$work/magnitudes"
{
  printf 'key O\nkey O\nkey enter\nwait 2\n'
  for answer in -1:p 0:p 0:p 1:p 1:p 1:p 1:p 2:p 2:p 2:p 2:p 2:p 2:p 2:p 3:p 3:p 3:p 3:p 3:p \
    3:p 3:p 3:p 3:p 3:p 4:p 4:p 4:p 4:p 4:p 4:p 4:p 4:p 4:p 4:p 5:p 5:p 5:p 5:p 5:p 5:p \
    1:o 2:o 2:o 3:o 3:o 3:o 4:o 4:o 4:o 4:o 5:o 5:o 5:o 5:o 5:o; do
    printf 'wait 20\nkey backspace\ntype %s\nkey %s\n' "${answer%%:*}" "${answer##*:}"
  done
  printf 'key esc\nkey esc\nkey esc\nkey esc\n'
} >"$work/magnitudes/watch.txt"
"$talvine" --headless --script "$work/magnitudes/watch.txt" --clock "2024-08-12 01:00:00" \
  --dir "$work/magnitudes"
"$talvine" report "$work/magnitudes/12082024.log" --period 60 --lm 6.2 --country Canada \
  --out "$work/magnitudes/report" >/dev/null
cp "$work/magnitudes/report/magnitudes.png" "$docs/images/report-magnitudes.png"

mkdir -p "$work/example"
"$talvine" --headless --script "$docs/examples/watch.txt" --clock "$clock" --dir "$work/example"
cp "$work/example/perseid.log" "$docs/examples/perseid.log"
# The report's pictures, of a synthetic night of six hours written as a real
# log by tools/make_night.cpp (fixed seed: the same night every time).
make_night=${2:-$(dirname "$talvine")/make_night}
mkdir -p "$work/night"
"$make_night" "$docs/../data/showers.csv" "$work/night/nuit.log" >/dev/null
"$talvine" report "$work/night/nuit.log" --period 20 --lm 6.3 --country France \
  --out "$work/night/report" >/dev/null
cp "$work/night/report/rates.png" "$docs/images/report-rates.png"
cp "$work/night/report/sky.png" "$docs/images/report-sky.png"
echo "made: $(cd "$docs" && ls images/*.png examples/perseid.log examples/perseid.mag | tr '\n' ' ')"
