#!/usr/bin/env bash
# test-kit.sh [BUILD_DIR]: the emulator kit as a plug-in author gets it.
# Installs the build (cmake --install) into a scratch prefix, moves the
# prefix elsewhere, builds examples/host-program against the moved package
# (find_package(TorvEmulator), then pkg-config), and runs it, the installed
# player and torv-inspect on the installed plug-ins; then copies the built
# plug-ins with the platform library into a folder of their own and loads
# them from there.  Every library each run maps must come from the moved
# prefix, the copy or the system, never the build folder.  Bounded: about
# half a minute.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
jobs="${TORV_JOBS:-$(nproc)}"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/torv-kit.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() { echo "test-kit: $*" >&2; exit 1; }

# Runs a command with the loader's trace; fails when anything it mapped
# lies in the build or source tree.
run_outside_the_build() {
  local trace="$scratch/trace.$$"
  if ! LD_DEBUG=files LD_DEBUG_OUTPUT="$trace" timeout 60 "$@" >"$scratch/out" 2>&1; then
    cat "$scratch/out"
    fail "failed: $*"
  fi
  if grep -h 'file=' "$trace".* | grep -F -e "$build/" -e "$root/"; then
    fail "$* loaded the above from the build or source tree"
  fi
  rm -f "$trace".*
}

cmake --build "$build" -j"$jobs" --target Kestrune Morvane torv-inspect kestrune-play host_emulator
cmake --install "$build" --prefix "$scratch/installed" >/dev/null
mv "$scratch/installed" "$scratch/moved"
prefix="$scratch/moved"
libdir=$(dirname "$(find "$prefix" -name libtorvplatform.so | head -n 1)")
[ -n "$libdir" ] || fail "no libtorvplatform.so installed"

echo "-- installed programs, moved: the player finds its plug-in in $(basename "$libdir")/"
run_outside_the_build "$prefix/bin/kestrune-play" --frames 3 --no-gif --out "$scratch/play-out"
run_outside_the_build "$prefix/bin/torv-inspect" "$libdir/Morvane.so"

echo "-- examples/host-program built with find_package(TorvEmulator)"
cmake -S "$root/examples/host-program" -B "$scratch/example" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/example" >/dev/null
run_outside_the_build "$scratch/example/host-program" "$libdir/Kestrune.so"
grep -q "references: balanced" "$scratch/out" || { cat "$scratch/out"; fail "ledger"; }
grep -q "played 5 frames" "$scratch/out" || { cat "$scratch/out"; fail "frames"; }

echo "-- the same built with pkg-config"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
g++ -std=c++20 -o "$scratch/host-program-pc" "$root/examples/host-program/main.cpp" \
  $(pkg-config --cflags --libs torv-emulator) -Wl,-rpath,"$libdir"
run_outside_the_build "$scratch/host-program-pc" "$libdir/Kestrune.so"

echo "-- built plug-ins copied to a plug-ins folder with the platform library"
mkdir -p "$scratch/plugins"
cp "$build/Kestrune.so" "$build/Morvane.so" "$build/libtorvplatform.so" "$build/libtorvblocks.so" \
  "$scratch/plugins/"
run_outside_the_build "$scratch/example/host-program" "$scratch/plugins/Morvane.so"
# A process that does not have the platform library already: the plug-ins'
# own $ORIGIN finds it.
for plugin in Kestrune Morvane; do
  run_outside_the_build python3 -c 'import ctypes, sys; ctypes.CDLL(sys.argv[1])' \
    "$scratch/plugins/$plugin.so"
done
echo "-- the kit works from anywhere"
