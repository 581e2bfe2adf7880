#!/usr/bin/env bash
# test-win32.sh [BUILD_DIR]: cross-builds for 32-bit Windows (build-win32.sh)
# and runs every suite under Wine, in a Wine prefix inside the build folder.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-win32}
prefix=$build/wine-prefix

"$root/scripts/build-win32.sh" "$build"

# The prefix is made once, before the suites start, so that its few seconds
# do not land in the first test's time.
if [[ ! -e $prefix/.torv-ready ]]; then
    started=$SECONDS
    "$root/scripts/wine-run.sh" "$prefix"
    echo "Wine prefix $prefix made in $((SECONDS - started)) s"
fi

status=0
ctest --test-dir "$build" --output-on-failure -j"${TORV_JOBS:-$(nproc)}" || status=$?
# The Wine server stays a few seconds after its last program; wait for it,
# so that nothing of the run is left behind.
WINEPREFIX=$prefix wineserver -w || true
exit $status
