#!/usr/bin/env bash
# The main job: build both plug-ins, show what each registers with a host, and
# play the default scene of the player on the real Kestrune plug-in.
# TORV_JOBS=N sets how many processors the build uses (default: all).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${TORV_JOBS:-$(nproc)}" --target Kestrune Morvane torv-inspect kestrune-play
"$build/torv-inspect" "$build/Kestrune.so"
"$build/torv-inspect" "$build/Morvane.so"
# The default scene, headless: it says where its GIF and PNG went.
"$build/kestrune-play" --out "$root/out" "$@"
