#!/usr/bin/env bash
# Every test: the native suite, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, a bounded run of the fuzz targets, and, where
# the cross build exists, the 32-bit Windows suite under Wine.
#
# TORV_JOBS=N sets how many processors the builds, the suites and the fuzz
# workers use (default: all of them); TORV_FUZZ_SECONDS the fuzzing time per
# target (default 60).  Compiler warnings fail the native build.  The last
# line says which stages passed and how long the whole run took.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export TORV_JOBS="${TORV_JOBS:-$(nproc)}"
jobs="$TORV_JOBS"
started=$SECONDS
passed=()
stage=""

summary() {
  local status=$? elapsed=$((SECONDS - started))
  local took="$((elapsed / 60)) min $((elapsed % 60)) s"
  local done_list="${passed[*]:-none}"
  if [ "$status" -eq 0 ]; then
    echo "test.sh: passed ${done_list// /, } in $took"
  else
    echo "test.sh: FAILED in $stage after $took (passed: ${done_list// /, })"
  fi
}
trap summary EXIT

"$root/scripts/install-deps.sh"

stage=native
echo "== native suite"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTORV_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"
passed+=(native)

stage=sanitizers
echo "== sanitizer suite (AddressSanitizer, UndefinedBehaviorSanitizer)"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-asan" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_SANITIZE=ON -DTORV_BUILD_BENCH=OFF \
  -DTORV_BUILD_PLAYER=ON >/dev/null
cmake --build "$root/build-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"
passed+=(sanitizers)

stage=fuzz
echo "== fuzz targets: committed inputs, then ${TORV_FUZZ_SECONDS:-60}s of fuzzing each"
# scripts/fuzz.sh alone runs longer.  A committed input that fails, a
# fuzzer that cannot run, and an input that this run's random search newly
# finds failing (printed with its bytes, to be fixed and committed among the
# regressions) all fail the stage.
"$root/scripts/fuzz.sh" "${TORV_FUZZ_SECONDS:-60}"
passed+=(fuzz)

stage=kit
echo "== the installed kit: a host program built against it, run from elsewhere"
"$root/scripts/test-kit.sh" "$root/build"
passed+=(kit)

if [ -x "$root/scripts/test-win32.sh" ]; then
  stage=windows
  echo "== 32-bit Windows suite under Wine"
  "$root/scripts/test-win32.sh"
  passed+=(windows)
fi
