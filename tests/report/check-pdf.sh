#!/usr/bin/env bash
# The report's PDF, rendered as a reader would: `talvine report` on the
# README's example log, then each page through pdftoppm. Two A4 pages are
# wanted (595.28 × 841.89 points, which pdftoppm renders at 72 dpi as
# 596 × 842 pixels), each with ink on it.
#   check-pdf.sh TALVINE SOURCE_DIR
set -euo pipefail
talvine=$1
source_dir=$2
command -v pdftoppm >/dev/null || { echo "pdftoppm missing (poppler-utils)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir/docs/examples/perseid.log" "$work/"
"$talvine" report "$work/perseid.log" --lm 6.2 --count-only PER --country Canada >/dev/null
pdftoppm -r 72 -gray "$work/perseid-report/report.pdf" "$work/page"
pages=("$work"/page-*.pgm)
[ ${#pages[@]} -eq 2 ] || { echo "expected 2 pages, found ${#pages[@]}"; exit 1; }
for page in "${pages[@]}"; do
  # P5 header: magic, width, height, maxval, then one byte a pixel.
  read -r magic width height maxval < <(head -c 64 "$page" | tr '\n' ' ' | awk '{print $1, $2, $3, $4}')
  [ "$magic" = P5 ] || { echo "$page: not a PGM"; exit 1; }
  if [ "$width" != 596 ] || [ "$height" != 842 ]; then
    echo "$page: ${width}x${height}, expected 596x842"; exit 1
  fi
  # Ink: pixels darker than white, at least 1 % of the page.
  inked=$(tail -c $((width * height)) "$page" | tr -d '\377' | wc -c)
  if [ "$inked" -lt $((width * height / 100)) ]; then
    echo "$page: only $inked pixels with ink"; exit 1
  fi
  echo "$(basename "$page"): ${width}x${height}, $inked pixels with ink"
done
