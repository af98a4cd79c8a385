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
echo "made: $(cd "$docs" && ls images/*.png examples/perseid.log | tr '\n' ' ')"
