#!/usr/bin/env bash
# The Debian package, built and checked as a Debian user would meet it:
#
#   1. cpack -G DEB in a build configured for /usr, under a strict umask;
#   2. its fields and contents (dpkg-deb), its stripped program;
#   3. lintian with no error;
#   4. the desktop entry (desktop-file-validate), the icon, the manual page
#      (groff and man with every warning on: any output fails);
#   5. as root: installed with dpkg -i, a scripted watch run with
#      /usr/bin/talvine from an empty folder (the catalogue can only come
#      from /usr/share/talvine), the desktop entry's command line run, then
#      dpkg -r and nothing of the package left in /usr.
#
# usage: tests/package/check-package.sh [BUILD_FOLDER]   (default: build-package)
# Installs what it needs from Debian's packages (see scripts/deps.sh).
# Exit status: 0 passed, 1 failed.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" libsdl2-dev \
  lintian desktop-file-utils groff-base man-db dpkg-dev fakeroot file gzip
build=${1:-$top/build-package}
export LC_ALL=C.UTF-8

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "-- $*"; }

scratch=$(mktemp -d)
installed_by_us=
cleanup() {
  if [[ -n "$installed_by_us" ]] && dpkg-query -W talvine >/dev/null 2>&1; then
    dpkg -r talvine >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# 1. The package. A umask of 077 would leave 0700 folders in a careless
# package; this one must come out the same under any umask.
step "building the package in $build (cpack under umask 077)"
rm -f "$build"/talvine_*.deb
(
  cmake -S "$top" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVINE_TESTS=OFF -DTALVINE_WINDOW=ON -DTALVINE_SANITIZE=OFF
  cmake --build "$build" -j"$(nproc)"
  # cpack installs into its staging folder under this umask.
  umask 077
  cd "$build" && cpack -G DEB
) >"$scratch/build.out" 2>&1 || { tail -n 30 "$scratch/build.out" >&2; fail "the package was not built"; }
debs=("$build"/talvine_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single talvine_*.deb in $build"
deb=${debs[0]}
chmod 644 "$deb"  # made under umask 077; left for apt install ./build-package/...
echo "   $(basename "$deb")"

# 2. Fields and contents.
step "fields and contents"
version=$("$build/talvine" --version | awk '{print $2}')
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == talvine ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', the program says $version"
[[ $(field Section) == science ]] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is not 'name <address>'"
for lib in libc6 libstdc++6 libpng16-16 libsdl2-2.0-0 libsqlite3-0; do
  [[ ", $(field Depends)" == *", $lib "* ]] || fail "Depends lacks $lib (computed from the linked libraries): $(field Depends)"
done
[[ $(field Description | wc -l) -ge 3 ]] || fail "no long description"

dpkg-deb -c "$deb" | awk '{print $1, $NF}' >"$scratch/contents"
expect_entry() {  # MODE PATH
  grep -qxF -e "$1 ./$2" "$scratch/contents" || fail "the package lacks $2 with mode $1"
}
expect_entry -rwxr-xr-x usr/bin/talvine
expect_entry -rw-r--r-- usr/share/talvine/yalesta.txt
expect_entry -rw-r--r-- usr/share/man/man1/talvine.1.gz
expect_entry -rw-r--r-- usr/share/applications/talvine.desktop
expect_entry -rw-r--r-- usr/share/icons/hicolor/scalable/apps/talvine.svg
expect_entry -rw-r--r-- usr/share/doc/talvine/copyright
expect_entry -rw-r--r-- usr/share/doc/talvine/font8x14.LICENSE.txt
if [[ -f "$top/data/showers.csv" ]]; then expect_entry -rw-r--r-- usr/share/talvine/showers.csv; fi
expect_entry -rw-r--r-- usr/share/talvine/perception.csv
if grep -v '^d' "$scratch/contents" | grep -v '^-' | grep .; then fail "entries that are neither files nor folders"; fi
if grep '^d' "$scratch/contents" | grep -v '^drwxr-xr-x '; then fail "folders not 0755"; fi
if grep -v '^d' "$scratch/contents" | grep -v ' ./usr/bin/talvine$' | grep -v '^-rw-r--r-- '; then
  fail "files not 0644"
fi
if grep -v ' ./usr/$' "$scratch/contents" | grep -v ' ./usr/\(bin\|share\)/'; then
  fail "files outside /usr/bin and /usr/share"
fi

mkdir "$scratch/deb"
dpkg-deb -x "$deb" "$scratch/deb"
file -b "$scratch/deb/usr/bin/talvine" | grep -q ', stripped' || fail "the program is not stripped"
file -b "$scratch/deb/usr/share/man/man1/talvine.1.gz" | grep -q 'max compression' \
  || fail "the manual page is not compressed with gzip -9"

# 3. lintian: no error. Its other findings are shown.
step "lintian"
status=0
out=$(lintian --fail-on error "$deb" 2>&1) || status=$?
out=$(echo "$out" | grep -v 'running with root privileges is not recommended' || true)
[[ -z $out ]] || echo "$out" | sed 's/^/   /'
[[ $status -eq 0 ]] || fail "lintian found errors (status $status)"

# 4. The desktop entry, the icon, the manual page.
step "desktop entry, icon, manual page"
desktop=$scratch/deb/usr/share/applications/talvine.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[[ -z $out ]] || echo "$out" | sed 's/^/   /'
if echo "$out" | grep -E '(error|warning):'; then fail "desktop-file-validate warns"; fi
grep -qx 'Icon=talvine' "$desktop" || fail "the desktop entry does not name the icon talvine"
grep -qx 'Terminal=false' "$desktop" || fail "the desktop entry does not run in its own window"
file -b "$scratch/deb/usr/share/icons/hicolor/scalable/apps/talvine.svg" | grep -q '^SVG' \
  || fail "the icon is not an SVG picture"

man_page=$scratch/deb/usr/share/man/man1/talvine.1.gz
out=$(zcat "$man_page" | groff -ww -man -z 2>&1) || fail "groff failed: $out"
[[ -z $out ]] || fail "groff warns about the manual page: $out"
out=$(MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man_page" 2>&1 >/dev/null) \
  || fail "man failed: $out"
[[ -z $out ]] || fail "man warns about the manual page: $out"

# 5. Installed, run, removed: only as root (on a throwaway machine in CI).
if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: not root, so the package is not installed, run and removed (run this as root to check them)"
  echo "PASS (without installation)"
  exit 0
fi

step "installing"
status=$(dpkg-query -W -f='${Status}' talvine 2>/dev/null || true)
if [[ -n $status && $status != *not-installed ]]; then
  echo "   removing the talvine package left by an earlier run"
  dpkg -P talvine >/dev/null
fi
[[ ! -e /usr/bin/talvine ]] || fail "/usr/bin/talvine exists but no talvine package owns it"
installed_by_us=yes
dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
[[ $(dpkg-query -W -f='${Status}' talvine) == 'install ok installed' ]] || fail "talvine is not installed"
while read -r path; do
  [[ -e $path ]] || fail "dpkg lists $path but it is not there"
done < <(dpkg -L talvine)
[[ $(command -v talvine) == /usr/bin/talvine ]] || fail "talvine is not /usr/bin/talvine on the PATH"
man -w talvine >/dev/null 2>&1 || fail "man does not find the manual page of talvine"

# A short watch from an empty folder: neither it nor /usr/bin holds the
# catalogue, so the chart can only be drawn from /usr/share/talvine.
step "a scripted watch with /usr/bin/talvine from an empty folder"
[[ ! -e /usr/bin/yalesta.txt ]] || fail "/usr/bin/yalesta.txt exists"
mkdir "$scratch/watch"
cat >"$scratch/watch.txt" <<'EOF'
# welcome, site (the defaults), the dated log
key O
key O
key enter
wait 2
key backspace
wait 3
textdump chart.txt
screenshot chart.png
key esc
key esc
key esc
key esc
EOF
status=0
(cd "$scratch/watch" && /usr/bin/talvine --headless --script ../watch.txt \
  --clock "2024-08-11 21:05:00" >../stdout 2>../stderr) || status=$?
[[ $status -eq 0 ]] || fail "the watch ended with status $status: $(cat "$scratch/stderr")"
log=$scratch/watch/11082024.log
[[ -f $log ]] || fail "no log 11082024.log: $(ls "$scratch/watch")"
grep -q '^Fichier registre 11082024.log' "$log" || fail "the log has no header"
grep -qa '^00001 11082024 2105[0-9][0-9] ' "$log" || fail "the log has no record of the counted meteor"
grep -q 'NOMBRE TOTAL OBSERVE: 1 ' "$log" || fail "the log has no summary counting one meteor"
grep -q 'H.Sidér.: 18:3' "$scratch/watch/chart.txt" || fail "the chart's panel was not shown: $(cat "$scratch/watch/chart.txt")"
[[ ! -e "$scratch/watch/yalesta.txt" ]] || fail "a catalogue appeared in the working folder"
echo "   $(grep -c . "$log") lines of log; chart shown at $(grep -o 'H.locale: [0-9:]*' "$scratch/watch/chart.txt")"

# The same watch without the installed catalogue fails on it: the chart
# above did come from /usr/share/talvine.
step "the same watch without /usr/share/talvine/yalesta.txt"
mv /usr/share/talvine/yalesta.txt "$scratch/yalesta.txt.saved"
mkdir "$scratch/watch2"
status=0
(cd "$scratch/watch2" && /usr/bin/talvine --headless --script ../watch.txt \
  --clock "2024-08-11 21:05:00" >/dev/null 2>../stderr2) || status=$?
mv "$scratch/yalesta.txt.saved" /usr/share/talvine/yalesta.txt
[[ $status -eq 1 ]] || fail "without the installed catalogue the watch ended with $status, not 1"
grep -q 'yalesta.txt' "$scratch/stderr2" || fail "the failure does not name the catalogue: $(cat "$scratch/stderr2")"

# The desktop entry's command line, as a desktop would run it (its quoting
# is a subset of the shell's): it makes ~/meteores and starts talvine there;
# without a display talvine says so and ends with status 2.
step "the desktop entry's command line"
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/talvine.desktop | sed 's/\\\\/\\/g')
mkdir "$scratch/home"
status=0
out=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/home" sh -c "$exec_line" 2>&1) || status=$?
[[ -d "$scratch/home/meteores" ]] || fail "the desktop entry did not make ~/meteores"
[[ $status -eq 2 && $out == *"no display found"* ]] \
  || fail "the desktop entry's command did not start talvine (status $status): $out"

step "removing"
dpkg -L talvine >"$scratch/owned"
dpkg -r talvine >/dev/null || fail "dpkg -r failed"
installed_by_us=
status=$(dpkg-query -W -f='${Status}' talvine 2>/dev/null || true)
[[ -z $status || $status == 'unknown ok not-installed' || $status == 'deinstall ok not-installed' ]] \
  || fail "after dpkg -r the package's status is '$status'"
left=$(grep '^/usr/' "$scratch/owned" | while read -r path; do
  if [[ -f $path || -L $path ]]; then echo "$path"; fi
done)
[[ -z $left ]] || fail "files of the package left after dpkg -r: $left"
for folder in /usr/share/talvine /usr/share/doc/talvine; do
  [[ ! -e $folder ]] || fail "$folder is left after dpkg -r"
done
echo "PASS"
