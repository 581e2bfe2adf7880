#!/usr/bin/env bash
# Every test: the native suite, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, a bounded run of the fuzz targets, and, where
# the cross build exists, the 32-bit Windows suite under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
jobs="$(nproc)"

echo "== native suite"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

echo "== sanitizer suite (AddressSanitizer, UndefinedBehaviorSanitizer)"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-asan" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORV_SANITIZE=ON -DTORV_BUILD_BENCH=OFF \
  -DTORV_BUILD_PLAYER=ON >/dev/null
cmake --build "$root/build-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"

echo "== fuzz targets: committed inputs, then ${TORV_FUZZ_SECONDS:-60}s of fuzzing each"
# scripts/fuzz.sh alone runs longer; a finding fails the stage.
"$root/scripts/fuzz.sh" "${TORV_FUZZ_SECONDS:-60}"

if [ -x "$root/scripts/test-win32.sh" ]; then
  echo "== 32-bit Windows suite under Wine"
  "$root/scripts/test-win32.sh"
fi
