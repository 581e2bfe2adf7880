#!/usr/bin/env bash
# test-win32.sh [BUILD_DIR]: cross-builds for 32-bit Windows (build-win32.sh)
# and runs every suite under Wine, in a Wine prefix inside the build folder;
# then plays both scenes of the player at depths 8, 16 and 32 on the Windows
# build and on the Linux one, and compares their headless PNG files byte for
# byte, their GIFs' frames, and the swarm's Collision events.  The GIFs are
# compared as decoded frames, not bytes: the Linux player encodes with
# giflib and quantises frames of many colours with libimagequant, neither of
# which Debian builds for MinGW (tests/player/gif_compare_main.cpp).
#
# TORV_JOBS sets how many suites run at once (default: every processor).
# TORV_LINUX_BUILD names the Linux build folder whose player is compared
# (default: build at the top of the tree, configured and built as needed).
# TORV_WIN32_STAGES picks stages: "suites", "players" or both (the default).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-win32}
prefix=$build/wine-prefix
jobs=${TORV_JOBS:-$(nproc)}
stages=${TORV_WIN32_STAGES:-suites players}

"$root/scripts/build-win32.sh" "$build"

# The prefix is made once, before the suites start, so that its few seconds
# do not land in the first test's time.
if [[ ! -e $prefix/.torv-ready ]]; then
    started=$SECONDS
    "$root/scripts/wine-run.sh" "$prefix"
    echo "Wine prefix $prefix made in $((SECONDS - started)) s"
fi

status=0
if [[ $stages == *suites* ]]; then
    ctest --test-dir "$build" --output-on-failure -j"$jobs" || status=$?
fi

# One headless run of a player in a folder of its own; its standard output
# goes to run.txt there, with Windows' line ends taken off.
play() {
    local folder=$1
    shift
    mkdir -p "$folder"
    (cd "$folder" && "$@" | tr -d '\r' >run.txt)
}

# The "game:" line of a run: for the swarm with --collisions, the number of
# Collision events and a digest of all of them in order.
game_line() {
    grep '^game: ' "$1/run.txt" || echo "no game line"
}

compare_players() {
    local linux_build=${TORV_LINUX_BUILD:-$root/build}
    if [[ ! -e $linux_build/CMakeCache.txt ]]; then
        cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$linux_build" --target kestrune-play gif_compare -j"$jobs" >/dev/null

    local runs=$build/player-comparison
    rm -rf "$runs"
    local failed=0
    for scene in scroller swarm; do
        local arguments=("$scene" --frames 40)
        [[ $scene == swarm ]] && arguments+=(--sprites 200 --collisions)
        for depth in 8 16 32; do
            local name=$scene-$depth
            play "$runs/$name-linux" "$linux_build/kestrune-play" "${arguments[@]}" --depth "$depth"
            play "$runs/$name-windows" "$root/scripts/wine-run.sh" "$prefix" \
                "$build/kestrune-play.exe" "${arguments[@]}" --depth "$depth"
            local verdict="same"
            local file=out/$scene.png
            if ! cmp -s "$runs/$name-linux/$file" "$runs/$name-windows/$file"; then
                verdict="$file differs"
            fi
            file=out/$scene.gif
            if ! "$linux_build/gif_compare" "$runs/$name-linux/$file" \
                "$runs/$name-windows/$file" "$runs/$name-linux/out/$scene.png" \
                >"$runs/$name-gif.txt"; then
                verdict="$file: $(cat "$runs/$name-gif.txt")"
            fi
            if [[ $scene == swarm ]] &&
                [[ $(game_line "$runs/$name-linux") != $(game_line "$runs/$name-windows") ]]; then
                verdict="Collision events differ: $(game_line "$runs/$name-linux") on Linux," \
                    "$(game_line "$runs/$name-windows") on Windows"
            fi
            echo "player $name: $verdict"
            [[ $verdict == same ]] || failed=1
        done
    done
    return $failed
}

if [[ $stages == *players* ]]; then
    compare_players || status=1
fi

# The Wine server stays a few seconds after its last program; wait for it,
# so that nothing of the run is left behind.
WINEPREFIX=$prefix wineserver -w || true
exit $status
