#!/usr/bin/env bash
# wine-window-run.sh PREFIX PROGRAM [ARG...]: runs a Windows program under
# Wine with a display: a virtual X server (xvfb-run) and a Wine prefix of its
# own.  Wine takes its display from whichever program starts its server, for
# every program of that server, and the suites' shared prefix starts without
# one (scripts/wine-run.sh); there a window fails to open (error 1400) even
# for a program that has DISPLAY set.  Exits 77, skipped, without xvfb-run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
prefix=$1
shift

if ! command -v xvfb-run >/dev/null; then
    echo "wine-window-run.sh: no xvfb-run (Debian package xvfb): skipped" >&2
    exit 77
fi
# Makes the prefix on first use, as the suites' runs do (without a display).
"$root/scripts/wine-run.sh" "$prefix"

export WINEPREFIX=$prefix
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# One display session at a time in the prefix; a server still there from an
# earlier one (or from making the prefix) would keep its display, so it is
# waited out first, and the session's own is waited out before its X server
# goes.
exec 9>"$prefix.display-lock"
flock 9
wineserver -w
xvfb-run -a -s "-screen 0 800x600x24" \
    bash -c 'status=0; wine "$@" || status=$?; wineserver -w; exit $status' wine-window-run "$@"
