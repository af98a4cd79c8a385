#!/usr/bin/env bash
# Builds TALVINE (installing what is missing) and starts a watch in a window.
# Arguments go to talvine: scripts/run-watch.sh --dir ~/meteores
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" libsdl2-dev
cmake -S "$top" -B "$top/build" -DTALVINE_TESTS=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target talvine >/dev/null
exec "$top/build/talvine" "$@"
