#!/usr/bin/env bash
# debian-gif-sources.sh FOLDER: unpacks Debian's own sources of giflib and
# libimagequant, the very versions Debian builds the Linux player against,
# into FOLDER (giflib/ and libimagequant/), for the Windows build to compile
# them itself: Debian builds neither for MinGW.  Adds a deb-src entry for
# Debian's archive when apt has none.  Safe to run again: it does nothing
# when both are there.
set -euo pipefail

folder=$1
packages=(giflib libimagequant)

unpacked() {
    local package
    for package in "${packages[@]}"; do
        [[ -e $folder/$package/.torv-unpacked ]] || return 1
    done
}
unpacked && exit 0

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

# The same suites as the binary packages', for their sources.
list=/etc/apt/sources.list.d/torv-debian-sources.sources
if ! apt-get source --print-uris giflib >/dev/null 2>&1; then
    "${sudo_cmd[@]}" tee "$list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    "${sudo_cmd[@]}" apt-get update -qq
fi
if ! command -v dpkg-source >/dev/null; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq \
        --no-install-recommends dpkg-dev >/dev/null
fi

# The version of each source is that of the installed -dev package, so
# that both players run the same code.
version_of() {
    dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true
}
mkdir -p "$folder"
download=$folder/download
for package in "${packages[@]}"; do
    [[ -e $folder/$package/.torv-unpacked ]] && continue
    case $package in
        giflib) binary=libgif-dev ;;
        libimagequant) binary=libimagequant-dev ;;
    esac
    rm -rf "$download" "${folder:?}/$package"
    mkdir -p "$download"
    version=$(version_of "$binary")
    if ! (cd "$download" && apt-get source -qq --download-only \
        "$package${version:+=$version}" >"$download/apt.txt" 2>&1); then
        cat "$download/apt.txt" >&2
        exit 1
    fi
    # apt has checked the files against the archive's signed index.
    (cd "$download" && dpkg-source --no-check -x "$package"_*.dsc "$folder/$package" >/dev/null)
    touch "$folder/$package/.torv-unpacked"
    # dpkg-source leaves the upstream tarball beside what it unpacked.
    rm -rf "$download" "$folder/$package"_*.orig.tar.*
done
