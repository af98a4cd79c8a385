#!/usr/bin/env bash
# Builds TALVINE for 64-bit Windows on Debian and packages it:
#   build-windows/talvine-VERSION-setup.exe   the installer (NSIS)
#   build-windows/talvine-VERSION-windows.zip the same files, to unpack anywhere
#
#   scripts/build-windows.sh [OUT]            # OUT: build-windows/ by default
#
# The libraries built for Windows come from scripts/build-windows-deps.sh
# (once, into $TALVINE_WIN_DEPS or ~/.cache/talvine-win). Installs the Debian
# packages it needs when run as root. Prints the time of each step.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
need_packages "${WINDOWS_PACKAGES[@]}"
out=${1:-$top/build-windows}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=${JOBS:-$(nproc)}
export TALVINE_WIN_DEPS=${TALVINE_WIN_DEPS:-$HOME/.cache/talvine-win}

timed() {
  local step=$1 start=$SECONDS
  shift
  "$@"
  echo "build-windows: $step $((SECONDS - start)) s"
}

timed "libraries for Windows" "$top/scripts/build-windows-deps.sh"

build=$out/build
configure_and_build() {
  cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DTALVINE_WIN_DEPS="$TALVINE_WIN_DEPS" -DCMAKE_BUILD_TYPE=Release \
    -DTALVINE_TESTS=OFF -DTALVINE_WINDOW=ON >/dev/null
  cmake --build "$build" -j"$jobs" --target talvine talvine-watch
}
timed "cross-build" configure_and_build

version=$(sed -n 's/^project(talvine VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
name=talvine-$version
stage=$out/stage/$name

# The files, as they are installed: the programs, the data files and the
# fonts beside them, and every licence in licences/.
make_stage() {
  rm -rf "$out/stage"
  mkdir -p "$stage/licences"
  local f
  for f in talvine.exe talvine-watch.exe; do
    x86_64-w64-mingw32-strip -o "$stage/$f" "$build/$f"
  done
  cp "$build"/*.ttf "$stage/"
  for f in "$top"/data/*; do
    [ -f "$f" ] && cp "$f" "$stage/"
  done
  cp "$top/packaging/copyright" "$stage/licences/COPYING.txt"
  cp "$top/src/platform/font8x14.LICENSE.txt" "$stage/licences/"
  mkdir -p "$stage/licences/fonts-dejavu"
  cp /usr/share/doc/fonts-dejavu-core/copyright "$stage/licences/fonts-dejavu/copyright.txt"
  # The libraries linked in, with the Debian source packages they came from;
  # the compiler's runtime (libstdc++, libgcc, winpthreads) too.
  cp -r "$TALVINE_WIN_DEPS/licences/." "$stage/licences/"
  cp "$TALVINE_WIN_DEPS/VERSIONS" "$stage/licences/library-versions.txt"
  mkdir -p "$stage/licences/mingw-w64" "$stage/licences/gcc"
  cp /usr/share/doc/mingw-w64-common/copyright "$stage/licences/mingw-w64/copyright.txt"
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc/copyright.txt"
}
timed "stage" make_stage

# The installer's file lists, made from the stage: what it puts down, and
# what its uninstaller removes (exactly that, and the folders left empty).
make_installer() {
  local lists=$out/stage/lists rel dir
  mkdir -p "$lists"
  : >"$lists/install.nsh"
  : >"$lists/uninstall.nsh"
  (cd "$stage" && find . -type d | sort) | while read -r dir; do
    dir=${dir#./}
    [ "$dir" = "." ] && dir=
    printf 'SetOutPath "$INSTDIR%s"\n' "${dir:+\\${dir//\//\\}}" >>"$lists/install.nsh"
    (cd "$stage/$dir" && find . -maxdepth 1 -type f | sort) | while read -r rel; do
      rel=${rel#./}
      printf 'File "%s"\n' "$stage/${dir:+$dir/}$rel" >>"$lists/install.nsh"
      printf 'Delete "$INSTDIR\\%s"\n' "$(echo "${dir:+$dir/}$rel" | tr / '\\')" >>"$lists/uninstall.nsh"
    done
  done
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
    dir=${dir#./}
    printf 'RMDir "$INSTDIR\\%s"\n' "$(echo "$dir" | tr / '\\')" >>"$lists/uninstall.nsh"
  done
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DLISTS="$lists" \
    -DOUTFILE="$out/$name-setup.exe" "$top/packaging/windows/talvine.nsi"
}
timed "installer" make_installer

make_zip() {
  rm -f "$out/$name-windows.zip"
  (cd "$out/stage" && zip -q -r -X "$out/$name-windows.zip" "$name")
}
timed "zip" make_zip
echo "build-windows: $out/$name-setup.exe and $out/$name-windows.zip"
