# Installs the Debian packages that a command needs and this machine lacks.
# Sourced by scripts/run-watch.sh and scripts/run-tests.sh.
#
#   need_packages PACKAGE...
#
# As root it runs apt-get; otherwise it prints the exact apt-get line and
# stops, so that nothing is built on a half-equipped machine.
need_packages() {
  local missing=() p
  for p in "$@"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >/dev/null
    apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "TALVINE needs these Debian packages; install them, then run this again:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# What every build needs: the compiler, CMake, libpng for screenshots, and
# Cairo with a font for the report's pictures and PDF, and SQLite for the study.
BUILD_PACKAGES=(g++ cmake make pkg-config libpng-dev libcairo2-dev fonts-dejavu-core libsqlite3-dev)

# What the Windows build and its tests under Wine need besides: MinGW-w64
# (posix threads), the installer's compiler, Wine, zip, apt-get source's
# unpacking (dpkg-dev), Tcl (which makes SQLite's one-file source), and the
# font files shipped with the program.
WINDOWS_PACKAGES=(cmake make pkg-config g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  nsis wine64 wine zip unzip dpkg-dev xz-utils tcl fonts-dejavu-core)
