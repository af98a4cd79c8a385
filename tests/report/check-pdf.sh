#!/usr/bin/env bash
# The report's PDF and pictures, rendered as a reader would: `talvine report`
# on the README's example log and on the synthetic night of make_night (six
# hours, about 220 plotted meteors), then each PDF page through pdftoppm.
# Every page is A4, portrait or landscape (595.28 × 841.89 points, which
# pdftoppm renders at 72 dpi as 596 × 842 pixels), with ink on it; the PDF
# has at least its four parts (summary and table, rate profile, sky map,
# radiant table); the PNG pictures open and have ink.
#   check-pdf.sh TALVINE SOURCE_DIR [MAKE_NIGHT]
set -euo pipefail
talvine=$1
source_dir=$2
make_night=${3:-}
command -v pdftoppm >/dev/null || { echo "pdftoppm missing (poppler-utils)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Pixels darker than white in a PGM (P5, one byte a pixel), and its size.
inked() { tail -c $(($2 * $3)) "$1" | tr -d '\377' | wc -c; }
check_pdf() {  # PDF
  rm -f "$work"/page-*.pgm
  pdftoppm -r 72 -gray "$1" "$work/page"
  local pages=("$work"/page-*.pgm)
  [ ${#pages[@]} -ge 4 ] || { echo "$1: expected at least 4 pages, found ${#pages[@]}"; exit 1; }
  for page in "${pages[@]}"; do
    read -r magic width height maxval < <(head -c 64 "$page" | tr '\n' ' ' | awk '{print $1, $2, $3, $4}')
    [ "$magic" = P5 ] || { echo "$page: not a PGM"; exit 1; }
    if [ "$width x $height" != "596 x 842" ] && [ "$width x $height" != "842 x 596" ]; then
      echo "$page: ${width}x${height}, expected A4 (596x842 either way)"; exit 1
    fi
    # Ink: at least 0.2 % of the page (the radiant table is a few lines).
    local ink
    ink=$(inked "$page" "$width" "$height")
    if [ "$ink" -lt $((width * height / 500)) ]; then
      echo "$page: only $ink pixels with ink"; exit 1
    fi
    echo "$(basename "$1") $(basename "$page"): ${width}x${height}, $ink pixels with ink"
  done
  # Every font embedded.
  if command -v pdffonts >/dev/null && pdffonts "$1" | awk 'NR > 2 && $(NF-4) != "yes"' | grep -q .; then
    echo "$1: a font is not embedded"; pdffonts "$1"; exit 1
  fi
}
check_png() {  # PNG: opens, and at least 2 % of it has ink
  command -v pngtopnm >/dev/null || return 0
  pngtopnm "$1" | ppmtopgm > "$work/picture.pgm"
  read -r magic width height maxval < <(head -c 64 "$work/picture.pgm" | tr '\n' ' ' | awk '{print $1, $2, $3, $4}')
  local ink
  ink=$(inked "$work/picture.pgm" "$width" "$height")
  [ "$ink" -ge $((width * height / 50)) ] || { echo "$1: only $ink pixels with ink"; exit 1; }
  echo "$(basename "$1"): ${width}x${height}, $ink pixels with ink"
}

cp "$source_dir/docs/examples/perseid.log" "$work/"
"$talvine" report "$work/perseid.log" --lm 6.2 --count-only PER --country Canada >/dev/null
check_pdf "$work/perseid-report/report.pdf"
if [ -n "$make_night" ]; then
  "$make_night" "$source_dir/data/showers.csv" "$work/nuit.log" >/dev/null
  "$talvine" report "$work/nuit.log" --lm 6.3 --count-only SPO --period 20 >/dev/null
  check_pdf "$work/nuit-report/report.pdf"
  check_png "$work/nuit-report/sky.png"
  check_png "$work/nuit-report/rates.png"
fi
