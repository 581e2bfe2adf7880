#!/usr/bin/env bash
# build-win32.sh [BUILD_DIR [CMAKE_ARG...]]: cross-builds the plug-ins
# (Kestrune.dll, Morvane.dll), the player (kestrune-play.exe) and the test
# suites for 32-bit Windows with MinGW-w64.  BUILD_DIR defaults to build-win32
# at the top of the tree.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-win32}
shift $(($# > 0 ? 1 : 0))

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "$@"
cmake --build "$build" --parallel "${TORV_JOBS:-$(nproc)}"
