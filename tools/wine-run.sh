#!/usr/bin/env bash
# Runs a Windows console program under Wine, headless, with its exit status:
#
#   tools/wine-run.sh WINEPREFIX PROGRAM.exe [ARGUMENT...]
#
# The `windows` preset makes this the cross-compiling emulator, so that CMake's test discovery and
# CTest run the .exe files through it. WINEPREFIX is a folder of the build (made on first use, once,
# even when several runs start at the same moment), so the tests never see or change a developer's
# own Wine setup. No display is used: DISPLAY is dropped, and programs that would show a window
# must not do so in tests.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: wine-run.sh WINEPREFIX PROGRAM.exe [ARGUMENT...]" >&2
    exit 2
fi
prefix=$1
shift
case "$prefix" in
    /*) ;;
    *) prefix=$PWD/$prefix ;;
esac

# Debian's wine64 package puts the loader and the server under /usr/lib/wine without commands on
# the PATH (those come with the optional `wine` package, which is used when present instead).
find_tool() {
    local t
    for t in "$@"; do
        if [ -x "$t" ]; then
            echo "$t"
            return
        fi
        if command -v "$t" >/dev/null 2>&1; then
            command -v "$t"
            return
        fi
    done
    echo "wine-run.sh: none of $* found; run 'bash tools/deps.sh windows'" >&2
    exit 127
}
wine=$(find_tool /usr/lib/wine/wine64 wine64 wine)
wineserver=$(find_tool /usr/lib/wine/wineserver64 wineserver)

export WINEPREFIX=$prefix
export WINEARCH=win64
export WINEDEBUG=-all
# No .NET or HTML engine to offer for download, and no menu entries or file associations written
# into the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# Wine takes the Windows locale, and with it the ANSI code page in which the library's narrow texts
# and paths arrive, from the Unix locale. The C locale stands for US English: code page 1252, the
# one of the Western European PCs, whatever locale the developer's or CI's shell has.
export LC_ALL=C.UTF-8

mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9

if [ ! -f "$prefix/.ready" ] && [ -e "$prefix" ]; then
    # What an interrupted first run left, provided it is a Wine prefix at all.
    if [ -e "$prefix/dosdevices" ] || [ -z "$(ls -A "$prefix")" ]; then
        "$wineserver" --kill </dev/null >/dev/null 2>&1 || true
        "$wineserver" --wait </dev/null >/dev/null 2>&1 || true
        rm -rf "$prefix"
    else
        echo "wine-run.sh: $prefix exists and is no Wine prefix" >&2
        exit 2
    fi
fi
mkdir -p "$prefix"

# Wine starts its own background processes (services, device manager, desktop) for a prefix on
# first use and keeps them, with the server, until a few seconds after the last program has ended.
# They inherit the standard handles of the program that started them: started by the program
# itself, they would hold CTest's output pipe open and make every run wait those seconds. Starting
# the server and those processes here, with no standard handles of ours, keeps the pipe the
# program's alone.
# The server exits with 2 when one is running already for this prefix: started by an earlier run of
# this script, which started the background processes as well.
server=0
"$wineserver" --persistent=10 </dev/null >/dev/null 2>&1 || server=$?
if [ ! -f "$prefix/.ready" ]; then
    "$wine" wineboot --init </dev/null >/dev/null 2>&1
    touch "$prefix/.ready"
elif [ "$server" -ne 2 ]; then
    "$wine" wineboot </dev/null >/dev/null 2>&1
fi

flock -u 9
exec 9>&-
exec "$wine" "$@"
