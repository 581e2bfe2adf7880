#!/usr/bin/env bash
# wine-run.sh PREFIX [PROGRAM [ARG...]]: runs a cross-built Windows program
# under Wine in the prefix folder PREFIX, making the prefix on first use;
# without a program it only makes the prefix.  CTest calls this for every
# test of the Windows build (CMAKE_CROSSCOMPILING_EMULATOR).
set -euo pipefail

prefix=$1
shift

export WINEPREFIX=$prefix
export WINEARCH=win32
export WINEDEBUG=-all
# Mono and Gecko would offer their installers on first run; nothing here uses
# .NET or HTML rendering.  No menu entries for a throwaway prefix either.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Memory device contexts need no display; without one, a run behaves the same
# on a desktop as on CI.
unset DISPLAY WAYLAND_DISPLAY

# Tests start many at once, and two first runs would build the prefix
# together, so the first one builds it under a lock and the rest wait.
ready=$prefix/.torv-ready
if [[ ! -e $ready ]]; then
    mkdir -p "$(dirname "$prefix")"
    exec 9>"$prefix.lock"
    flock 9
    if [[ ! -e $ready ]]; then
        if ! wineboot -i >"$prefix.log" 2>&1; then
            echo "wine-run.sh: could not make the Wine prefix $prefix (see $prefix.log)" >&2
            exit 1
        fi
        touch "$ready"
    fi
    flock -u 9
    exec 9>&-
fi

[[ $# -eq 0 ]] && exit 0
exec wine "$@"
