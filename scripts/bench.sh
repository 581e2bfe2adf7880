#!/usr/bin/env bash
# The swarm scene side by side with pygame: builds the Release benchmarks,
# runs the scene on the real Kestrune plug-in and in pygame's LayeredDirty
# (SDL's dummy video driver), compares the two windows after the last frame
# pixel for pixel, and prints one table of ms/frame for N = 10, 100 and 1000
# with the bound that this machine's memcpy rate puts on each frame, and one
# for the variant that tests every pair for pixel collisions after every
# step, with the check's own time, taken inside each frame on both sides
# (kestrune-swarm-check runs the linked engine's frame step by step and
# times the check alone).  Exits non-zero when the windows differ.
#
#   scripts/bench.sh [--quick]   (--quick: 5 warm-up and 30 timed frames)
#   scripts/bench.sh --instructions
#   scripts/bench.sh --win32 [--quick]
#
# --instructions counts, under valgrind's callgrind, the instructions of 50
# frames of the swarm at N = 100, and of 10 frames at N = 1000 with every
# pair tested for collisions (no warm-up; set-up and tear-down left out by
# collecting inside RunSwarmFrames only) and prints the totals: figures that
# the machine's load does not move.
#
# --win32 builds the swarm benchmark and swarm-gdi-floor (the same frame by
# plain GDI calls, fresh device contexts for every transfer) for 32-bit
# Windows and runs them under Wine, the shipped Kestrune.dll on Wine's GDI,
# beside the Linux build: the three take turns, pinned to one processor
# each turn, the turns going round the processors, and the median of the
# turns is printed for each.  The three windows after the last frame are
# compared pixel for pixel.
#
# Environment: BENCH_BUILD, the build folder (default build-bench/ of this
# checkout); BENCH_WIN32_BUILD, the 32-bit Windows one (default
# BENCH_BUILD-win32); BENCH_JOBS, the build's parallel jobs (default
# TORV_JOBS, as the other scripts take it, else every processor);
# BENCH_COUNTS, the sprite counts (default "10 100 1000"); BENCH_REPEATS,
# how often each measurement is taken, the lowest median kept (default 9:
# on a shared machine a run is often slowed by others' work, and both
# engines get the same chance); BENCH_PROCESSORS, the processors the turns
# go round, as numbers apart by spaces (default every processor this
# script may run on).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$root/build-bench}"
counts="${BENCH_COUNTS:-10 100 1000}"
repeats="${BENCH_REPEATS:-9}"
jobs="${BENCH_JOBS:-${TORV_JOBS:-$(nproc)}}"
warmup=30
frames=300
mode="${1:-}"
if [ "$mode" = "--win32" ]; then
  shift
fi
if [ "${1:-}" = "--quick" ]; then
  warmup=5
  frames=30
fi
python=/usr/bin/python3  # Debian's, which has python3-pygame

# The processors the turns go round.  By default those this process may run
# on, which under a restricted set need not be 0 to nproc - 1.
allowed_processors="$("$python" -c 'import os; print(*sorted(os.sched_getaffinity(0)))')"
processor_list="${BENCH_PROCESSORS:-$allowed_processors}"
read -r -a processor_list <<<"${processor_list//[$'\n\r\t']/ }"
for processor in "${processor_list[@]}"; do
  if ! [[ " $allowed_processors " == *" $processor "* ]]; then
    echo "bench.sh: BENCH_PROCESSORS: '$processor' is not one of the processors this script may" \
      "run on ($allowed_processors)" >&2
    exit 2
  fi
done
if [ "${#processor_list[@]}" -eq 0 ]; then
  echo "bench.sh: BENCH_PROCESSORS names no processor" >&2
  exit 2
fi

# The processor of turn $1 (from 1).
processor_of_turn() {
  echo "${processor_list[$((($1 - 1) % ${#processor_list[@]}))]}"
}

# A processor that was idle runs the first tenth of a second or so of work
# slower; our 330 frames at N = 100 take a third of that, pygame's
# interpreter start-up more than all of it.  Every run is preceded by a
# fifth of a second of busy work on its processor, so that neither engine
# starts on a cold one.
warm() {
  taskset -c "$1" timeout 0.2 sh -c 'while :; do :; done' || true
}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs" --target Kestrune kestrune-swarm-bench kestrune-swarm-check \
  >/dev/null

if [ "$mode" = "--win32" ]; then
  win32="${BENCH_WIN32_BUILD:-$build-win32}"
  cmake -S "$root" -B "$win32" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTORV_BUILD_BENCH=ON -DTORV_BUILD_TESTS=OFF >/dev/null
  cmake --build "$win32" -j"$jobs" --target Kestrune kestrune-swarm-bench swarm-gdi-floor >/dev/null
  prefix="$win32/wine-prefix"
  wine_run() { "$root/scripts/wine-run.sh" "$prefix" "$@"; }
  wine_run  # the prefix is made before any run is timed
  out="$win32/bench-output"
  mkdir -p "$out"
  repeats="${BENCH_REPEATS:-9}"
  status=0
  # The median of the median_ms fields of file $1.
  median_of() {
    sed -n 's/.*median_ms=\([0-9.]*\).*/\1/p' "$1" | sort -g |
      awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
  }
  echo "Swarm scene, median ms/frame ($warmup warm-up frames, $frames timed), the median of"
  echo "$repeats turns, each turn running the three on one processor (the turns going round"
  echo "the processors), the windows after the last frame compared pixel for pixel"
  echo
  echo "| N | Linux x86-64 | Kestrune.dll under Wine | plain-GDI floor under Wine | DLL/floor | DLL/Linux |"
  echo "|---:|---:|---:|---:|---:|---:|"
  for count in $counts; do
    turns="$out/turns-$count"
    rm -rf "$turns"
    mkdir -p "$turns"
    for turn in $(seq "$repeats"); do
      processor="$(processor_of_turn "$turn")"
      on="taskset -c $processor"
      run_args=(--warmup "$warmup" --frames "$frames" --count "$count")
      warm "$processor"
      $on "$build/kestrune-swarm-bench" "${run_args[@]}" --window "$out/linux-$count.rgb" \
        >>"$turns/linux"
      warm "$processor"
      $on "$root/scripts/wine-run.sh" "$prefix" "$win32/kestrune-swarm-bench.exe" "${run_args[@]}" \
        --window "$out/dll-$count.rgb" >>"$turns/dll"
      warm "$processor"
      $on "$root/scripts/wine-run.sh" "$prefix" "$win32/swarm-gdi-floor.exe" "${run_args[@]}" \
        --window "$out/floor-$count.rgb" >>"$turns/floor"
    done
    linux="$(median_of "$turns/linux")"
    dll="$(median_of "$turns/dll")"
    floor="$(median_of "$turns/floor")"
    awk -v n="$count" -v l="$linux" -v d="$dll" -v f="$floor" \
      'BEGIN { printf "| %d | %.3f | %.3f | %.3f | %.2f | %.1f |\n", n, l, d, f, d / f, d / l }'
    for other in dll floor; do
      if ! cmp -s "$out/linux-$count.rgb" "$out/$other-$count.rgb"; then
        echo "   N = $count: the $other window DIFFERS from the Linux build's" >&2
        status=1
      fi
    done
  done
  WINEPREFIX="$prefix" wineserver -w || true
  [ "$status" = 0 ] && echo && echo "windows after the last frame: identical, all three, at every N"
  exit "$status"
fi

if [ "${1:-}" = "--instructions" ]; then
  mkdir -p "$build/bench-output"
  valgrind --tool=callgrind --callgrind-out-file="$build/bench-output/callgrind.swarm100.out" \
    --toggle-collect='*RunSwarmFrames*' \
    "$build/kestrune-swarm-bench" --count 100 --warmup 0 --frames 50 2>&1 |
    sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/instructions of 50 frames at N = 100: \1/p'
  valgrind --tool=callgrind --callgrind-out-file="$build/bench-output/callgrind.hit1000.out" \
    --toggle-collect='*RunSwarmFrames*' \
    "$build/kestrune-swarm-bench" --count 1000 --warmup 0 --frames 10 --collisions 2>&1 |
    sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/instructions of 10 frames at N = 1000, collisions tested: \1/p'
  exit 0
fi

out="$build/bench-output"
mkdir -p "$out"
results="$out/results.txt"
: >"$results"
# The line of the run with the lowest median_ms of `repeats` runs, each run
# pinned as a turn is.
best_of() {
  for run in $(seq "$repeats"); do taskset -c "$(processor_of_turn "$run")" "$@"; done |
    awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^median_ms=/) m = substr($i, 11) }
         NR == 1 || m + 0 < best { best = m + 0; line = $0 } END { print line }'
}
ours() { best_of "$build/kestrune-swarm-bench" --warmup "$warmup" --frames "$frames" "$@"; }
pygame() {
  best_of env SDL_VIDEODRIVER=dummy "$python" "$root/bench/swarm_pygame.py" --warmup "$warmup" \
    --frames "$frames" "$@"
}
status=0


same_window() {
  if cmp -s "$1" "$2"; then
    echo "   windows after the last frame: identical ($(basename "$1"), $(basename "$2"))"
  else
    echo "   windows after the last frame DIFFER: $1 $2" >&2
    status=1
  fi
}

# The value of field $1 in the key=value line $2.
field_of() {
  echo "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"
}

# The line of file $1 with the lowest field $2 (default median_ms).
lowest_of() {
  awk -v key="${2:-median_ms}=" \
    '{ for (i = 1; i <= NF; ++i) if (index($i, key) == 1) m = substr($i, length(key) + 1) }
     NR == 1 || m + 0 < best { best = m + 0; line = $0 } END { print line }' "$1"
}

for count in $counts; do
  echo "== N = $count"
  # The two engines take turns, both runs of a turn on one processor, the
  # turns going round the processors: on this machine a processor's speed
  # changes from one spell of seconds to the next, by as much as 1.7 times
  # for our frame, and some are slow while others are not.  Runs taken in
  # blocks, or left to the scheduler, would compare different processors
  # and spells.
  turns="$out/turns-$count"
  rm -rf "$turns"
  mkdir -p "$turns"
  for turn in $(seq "$repeats"); do
    processor="$(processor_of_turn "$turn")"
    on="taskset -c $processor"
    warm "$processor"
    ours_line="$($on "$build/kestrune-swarm-bench" --warmup "$warmup" --frames "$frames" \
      --count "$count" --window "$out/ours-$count.rgb")"
    echo "$ours_line" >>"$turns/ours"
    # The bound is measured on the same processor straight after our run, so
    # that the two share the processor's spell: a bound taken once, apart
    # from the turns, and set against the best of our turns came out a
    # quarter to half lower in ratio than the turns' own pairs.
    echo "$ours_line $($on "$build/kestrune-swarm-bench" --bandwidth \
      $(($(field_of frame_bytes "$ours_line") / 2)))" >>"$turns/bound"
    warm "$processor"
    $on env SDL_VIDEODRIVER=dummy "$python" "$root/bench/swarm_pygame.py" --warmup "$warmup" \
      --frames "$frames" --count "$count" --window "$out/pygame-$count.rgb" >>"$turns/pygame"
    warm "$processor"
    $on "$build/kestrune-swarm-bench" --warmup "$warmup" --frames "$frames" --count "$count" \
      --collisions --window "$out/ours-hit-$count.rgb" >>"$turns/ours_hit"
    warm "$processor"
    $on env SDL_VIDEODRIVER=dummy "$python" "$root/bench/swarm_pygame.py" --warmup "$warmup" \
      --frames "$frames" --count "$count" --collisions rect_mask \
      --window "$out/pygame-hit-$count.rgb" >>"$turns/pygame_hit"
    warm "$processor"
    $on "$build/kestrune-swarm-check" --warmup "$warmup" --frames "$frames" --count "$count" \
      >>"$turns/ours_check"
  done
  for kind in ours pygame ours_hit pygame_hit; do
    echo "$kind $(lowest_of "$turns/$kind")" >>"$results"
  done
  # The checks timed on their own inside the frames: our engine's by
  # kestrune-swarm-check, pygame's by its script in the runs above.
  echo "ours_check $(lowest_of "$turns/ours_check" check_ms)" >>"$results"
  echo "pygame_check $(lowest_of "$turns/pygame_hit" check_ms)" >>"$results"
  same_window "$out/ours-$count.rgb" "$out/pygame-$count.rgb"
  same_window "$out/ours-hit-$count.rgb" "$out/pygame-hit-$count.rgb"
  echo "ours16 $(ours --count "$count" --depth 16)" >>"$results"
  echo "ours8 $(ours --count "$count" --depth 8)" >>"$results"
  # collide_mask over all pairs costs pygame 0.2 s a frame at N = 1000:
  # there it is timed over 5 warm-up and 30 frames only.
  if [ "$count" -ge 1000 ]; then
    echo "pygame_mask $(best_of env SDL_VIDEODRIVER=dummy "$python" "$root/bench/swarm_pygame.py" \
      --warmup 5 --frames 30 --count "$count" --collisions collide_mask)" >>"$results"
  else
    echo "pygame_mask $(pygame --count "$count" --collisions collide_mask)" >>"$results"
  fi
  # memcpy of half the frame's bytes reads and writes all of them.  Each
  # turn's pair gives a ratio; the median of the turns' ratios is reported.
  awk '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
         print v["median_ms"] / (v["frame_bytes"] / (v["memcpy_gbps"] * 1e9) * 1e3), v["memcpy_gbps"] }' \
    "$turns/bound" | sort -g | awk -v count="$count" '{ r[NR] = $1; g[NR] = $2 }
      END { m = (NR + 1) / 2; lo = int(m); hi = lo + (m > lo)
            printf "bandwidth count=%d ratio=%.4f memcpy_gbps=%.3f turns=%d\n", count,
                   (r[lo] + r[hi]) / 2, (g[lo] + g[hi]) / 2, NR }' >>"$results"
done
echo
"$python" "$root/bench/bench_table.py" "$results" "$warmup" "$frames" "$repeats"
exit "$status"
