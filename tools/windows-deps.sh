#!/usr/bin/env bash
# Builds what the Windows presets link and Debian ships only for Linux: pugixml for the MinGW-w64
# toolchain, from Debian's own source package of pugixml (with Debian's patches), into
# build/windows-deps/. Run `bash tools/deps.sh windows` first, then this, then the preset:
#
#   bash tools/deps.sh windows && bash tools/windows-deps.sh
#   cmake --preset windows && cmake --build --preset windows -j2 && ctest --preset windows
#
#   tools/windows-deps.sh [x86_64|i686]   (default x86_64; i686 for the windows-x86 preset)
#
# Nothing happens (and no network is touched) once the library is built; remove
# build/windows-deps/ to build it afresh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
arch=${1:-x86_64}
deps=$root/build/windows-deps
case "$arch" in
    x86_64) prefix=$deps/pugixml ;;
    i686) prefix=$deps/pugixml-i686 ;;
    *) echo "windows-deps.sh: unknown architecture '$arch' (x86_64 or i686)" >&2; exit 2 ;;
esac

if [ -f "$prefix/.source" ] && [ -f "$prefix/lib/cmake/pugixml/pugixml-config.cmake" ]; then
    exit 0
fi

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

has_source_package() {
    apt-cache showsrc pugixml 2>/dev/null | grep -q '^Package: pugixml$'
}

# apt-get source needs a deb-src entry. Debian's images configure only binary ones; we add source
# entries for exactly the archives, suites and keys that are configured for binaries, so that the
# source is the one of the release this machine runs. The file is written only when no deb-src
# entry exists at all, so running this again changes nothing.
deb_src_configured() {
    grep -Eqs '^[[:space:]]*Types:.*\bdeb-src\b' /etc/apt/sources.list.d/*.sources ||
        grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list
}

add_deb_src() {
    local tmp
    tmp=$(mktemp)
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        # deb822 stanzas: the same stanzas with their Types line replaced.
        sed -E 's/^[[:space:]]*Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$tmp"
        "${sudo[@]}" install -m 0644 "$tmp" /etc/apt/sources.list.d/ombrix-deb-src.sources
    elif grep -Eqs '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then
        sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' /etc/apt/sources.list >"$tmp"
        "${sudo[@]}" install -m 0644 "$tmp" /etc/apt/sources.list.d/ombrix-deb-src.list
    else
        rm -f "$tmp"
        echo "windows-deps.sh: no Debian archive is configured for apt" >&2
        exit 1
    fi
    rm -f "$tmp"
    echo "windows-deps.sh: added deb-src entries for the configured Debian archives" >&2
}

if ! has_source_package; then
    deb_src_configured || add_deb_src
    "${sudo[@]}" apt-get update -qq
    has_source_package || { echo "windows-deps.sh: apt knows no source package pugixml" >&2; exit 1; }
fi

# Fetch and unpack in a scratch folder, then build and install into a second one and move that into
# place last: an interrupted run leaves no half-built library that a later run would take as done.
work=$deps/work-$arch
rm -rf "$work" "$prefix.new"
mkdir -p "$work/src"
(cd "$work/src" && apt-get source -qq --download-only pugixml)
dsc=$(ls "$work"/src/pugixml_*.dsc)
dpkg-source -x "$dsc" "$work/pugixml" >/dev/null

cmake -S "$work/pugixml" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix.new" \
    -DBUILD_SHARED_LIBS=OFF \
    -DPUGIXML_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" -j2
cmake --install "$work/build" >/dev/null
basename "$dsc" .dsc >"$prefix.new/.source"

rm -rf "$prefix"
mv "$prefix.new" "$prefix"
rm -rf "$work"
echo "windows-deps.sh: pugixml for MinGW-w64 ($arch) in ${prefix#"$root"/} ($(cat "$prefix/.source"))" >&2
