#!/usr/bin/env bash
# The fuzz targets of tests/fuzz: Kestrune and Morvane programs read from
# libFuzzer's inputs and run through the host emulator on the real plug-ins,
# built with clang's AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   bash scripts/fuzz.sh [SECONDS]    (0: replay the committed inputs only)
#
# First replays every committed seed and regression input, then fuzzes each
# target for SECONDS (default 900) on TORV_JOBS processors (default: all the
# machine's), the targets side by side, with a progress line every 15 s:
# Kestrune programs in a running application and at design time (the same
# inputs, kestrune_* folders), and Morvane programs.  The working corpora
# grow in build-fuzz/corpus/ and
# are kept between runs; anything that fails a check is written to
# build-fuzz/artifacts/, printed with its bytes, and fails the run (exit 3).  scripts/test.sh runs this with 60
# seconds.  Add what a run finds to tests/fuzz/inputs/*_regressions once it
# is fixed (fuzz-trace in any build folder shows an input's steps).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
usage() { echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2; }
[ "$#" -le 1 ] || usage
seconds="${1-900}"
# A whole number of seconds that libFuzzer's time limit can hold (a 32-bit
# int): beyond it the shell's test cannot compare it and libFuzzer reads
# something else; leading zeros are dropped, so that 010 is ten, not eight.
case "$seconds" in
  '' | *[!0-9]*) usage ;;
esac
seconds="${seconds#"${seconds%%[!0]*}"}"
seconds="${seconds:-0}"
{ [ "${#seconds}" -le 10 ] && [ "$seconds" -le 2147483647 ]; } || usage
build="${TORV_FUZZ_BUILD:-$root/build-fuzz}"
inputs="$root/tests/fuzz/inputs"
targets=(kestrune kestrune_design morvane)
# The folder of committed inputs each target starts from.
inputs_of() { [ "$1" = kestrune_design ] && echo kestrune || echo "$1"; }

"$root/scripts/install-deps.sh"

# The whole tree carries the coverage instrumentation, the plug-ins above
# all: libFuzzer follows their edges through the emulator.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTORV_SANITIZE=ON -DTORV_FUZZ=ON -DTORV_BUILD_BENCH=OFF -DTORV_BUILD_PLAYER=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
jobs="${TORV_JOBS:-$(nproc)}"
cmake --build "$build" -j"$jobs" --target kestrune_fuzzer kestrune_design_fuzzer morvane_fuzzer

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"
# Each input is a few hundred host operations at most, the heaviest a few
# seconds under the sanitizers; one that runs for minutes hangs.
limits=(-timeout=120 -rss_limit_mb=3072 -max_len=2048 -len_control=0)

echo "== committed fuzz inputs"
mkdir -p "$build/logs"
for target in "${targets[@]}"; do
  dirs=()
  for kind in seeds regressions; do
    [ -d "$inputs/$(inputs_of "$target")_$kind" ] && dirs+=("$inputs/$(inputs_of "$target")_$kind")
  done
  log="$build/logs/$target-replay.log"
  # What the replay notes (slow inputs) goes beside its log, not into the
  # folder the script was started from.
  if ! "$build/${target}_fuzzer" "${limits[@]}" -runs=0 -artifact_prefix="$build/logs/$target-replay-" \
    "${dirs[@]}" >"$log" 2>&1; then
    cat "$log"
    echo "a committed $target input fails its checks"
    exit 1
  fi
  echo "-- $target: $(find "${dirs[@]}" -type f | wc -l) inputs replayed"
done

# libFuzzer reads a time of 0 as no limit: 0 seconds is the replay alone.
if [ "$seconds" -eq 0 ]; then
  echo "no fuzzing asked for (0 s)"
  exit 0
fi

echo "== fuzzing each target for ${seconds}s"
# The processors shared out, at least one worker a target.
workers=$(( jobs / ${#targets[@]} ))
[ "$workers" -lt 1 ] && workers=1
for target in "${targets[@]}"; do rm -rf "${build:?}/logs/$target"; done
rm -rf "$build/artifacts"
mkdir -p "$build/artifacts"
pids=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/logs/$target"
  (
    cd "$build/logs/$target"
    "$build/${target}_fuzzer" "${limits[@]}" -max_total_time="$seconds" \
      -jobs="$workers" -workers="$workers" -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" \
      "$corpus" "$inputs/$(inputs_of "$target")_seeds" >"$build/logs/$target.log" 2>&1
  ) &
  pids+=($!)
done
# Progress while the workers run: the time, and each corpus as it grows.
any_running() {
  local pid
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && return 0; done
  return 1
}
tick=0
while any_running; do
  sleep 1
  tick=$((tick + 1))
  if [ $((tick % 15)) -eq 0 ]; then
    counts=""
    for target in "${targets[@]}"; do
      counts+=", $target $(find "$build/corpus/$target" -type f | wc -l) inputs"
    done
    echo "-- fuzzing: ${tick} s of ${seconds} s$counts"
  fi
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

# The largest of the workers' figures, and their speeds added up.
largest() { { grep -ho "$1: [0-9]*" "$2"/fuzz-*.log || true; } | awk '$2 > m { m = $2 } END { print m + 0 }'; }
for target in "${targets[@]}"; do
  logs="$build/logs/$target"
  execs="$({ grep -h 'average_exec_per_sec' "$logs"/fuzz-*.log || true; } |
    awk '{ s += $2 } END { print s + 0 }')"
  echo "-- $target: $(find "$build/corpus/$target" -type f | wc -l) inputs in the corpus," \
    "$(largest cov "$logs") edges and $(largest ft "$logs") features covered," \
    "$execs exec/s over $workers worker(s)"
done

# Slow inputs are noted (slow-unit-*) but are no failure.
found="$(find "$build/artifacts" -type f \( -name '*crash-*' -o -name '*leak-*' \
  -o -name '*timeout-*' -o -name '*oom-*' \) | sort)"
if [ -n "$found" ] || [ "$status" -ne 0 ]; then
  echo "fuzzing found failures:"
  for artifact in $found; do echo "  $artifact ($(od -An -v -tx1 "$artifact" | tr -d ' \n' | head -c 8192))"; done
  { grep -h -A8 -E 'failed its checks|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' \
    "$build/logs"/*/fuzz-*.log || true; } | head -n 80
  # A new input that fails its checks (exit 3) is told apart from a fuzzer
  # that could not run (exit 1).
  [ -n "$found" ] && exit 3
  exit 1
fi
echo "fuzzing found nothing"
