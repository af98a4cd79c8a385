#!/usr/bin/env bash
# Extracts one file of a Debian package into a folder, without installing the
# package: the source data of the generators in tools/ (a console font, a star
# catalogue) comes from Debian's archive this way.
#
#   tools/fetch-debian-file.sh PACKAGE PATH-IN-PACKAGE OUTDIR
#
# Prints the path of the extracted file. Needs apt-get and dpkg-deb.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 PACKAGE PATH-IN-PACKAGE OUTDIR" >&2; exit 2; }
package=$1 inner=${2#/} out=$3
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ -f "$out/$inner" ]; then echo "$out/$inner"; exit 0; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt-get download runs as the _apt user when it can; a world-writable
# folder lets it write there.
chmod 777 "$work"
if ! (cd "$work" && apt-get download -q "$package" >/dev/null 2>&1); then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -q >/dev/null 2>&1 || true
    (cd "$work" && apt-get download -q "$package" >/dev/null)
  else
    echo "$0: cannot download $package (try: sudo apt-get update)" >&2; exit 1
  fi
fi
dpkg-deb -x "$work"/"$package"_*.deb "$work/x"
mkdir -p "$(dirname "$out/$inner")"
cp "$work/x/$inner" "$out/$inner"
echo "$out/$inner"
