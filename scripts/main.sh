#!/usr/bin/env bash
# The main job: build both plug-ins and show what each registers with a host.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target Kestrune Morvane torv-inspect
"$build/torv-inspect" "$build/Kestrune.so"
"$build/torv-inspect" "$build/Morvane.so"
if [ -x "$build/kestrune-play" ]; then
  "$build/kestrune-play" --out "$root/out" "$@"
fi
