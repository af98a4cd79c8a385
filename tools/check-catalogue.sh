#!/usr/bin/env bash
# Checks that data/yalesta.txt is exactly what make_catalogue makes from the
# Bright Star Catalogue in Debian's xplanet package.
#
#   tools/check-catalogue.sh MAKE-CATALOGUE-BINARY
#
# The BSC file is kept in $TALVINE_DATA_CACHE, or else in
# ${TMPDIR:-/tmp}/talvine-data-cache, between runs.
# Exit 0: same; 1: different (or the generator failed); 77: the source data
# could not be fetched (a skip for CTest); 2: usage.
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: $0 MAKE-CATALOGUE-BINARY" >&2; exit 2; }
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
shipped=$here/../data/yalesta.txt
cache=${TALVINE_DATA_CACHE:-${TMPDIR:-/tmp}/talvine-data-cache}

if ! bsc=$("$here/fetch-debian-file.sh" xplanet usr/share/xplanet/stars/BSC "$cache"); then
  echo "SKIP: cannot fetch usr/share/xplanet/stars/BSC from Debian package xplanet"
  exit 77
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
if ! "$tool" "$bsc" "$out"; then
  echo "FAIL: $tool could not make the catalogue"
  exit 1
fi
if cmp -s "$out" "$shipped"; then
  echo "OK: data/yalesta.txt matches make_catalogue output from $bsc"
  exit 0
fi
echo "FAIL: data/yalesta.txt differs from make_catalogue output:"
cmp "$out" "$shipped"
diff "$out" "$shipped" | head -n 5
exit 1
