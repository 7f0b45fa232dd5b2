#!/usr/bin/env bash
# The Windows kit of a built Windows preset (windows: x64, windows-x86: x86):
#   1. cpack: the ZIP, in build/<preset>/packages/, and what it holds;
#   2. the DLL's export table read from the file (objdump): exactly the documented names, under
#      GCC's and Visual C++'s decorations;
#   3. unless --no-run: the ZIP unpacked into an empty folder, and folderize.exe from there run on
#      a sample under Wine; its folders must hold the same bytes as those of the Linux folderize
#      (build/default) when that is built.
#   tools/windows-kit-check.sh [preset] [--no-run]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
preset=${1:-windows}
run=yes
[ "${2:-}" = "--no-run" ] && run=no
build=$root/build/$preset
[ -f "$build/CPackConfig.cmake" ] || { echo "windows-kit-check.sh: build the $preset preset first" >&2; exit 2; }

rm -rf "$build/packages"
(cd "$build" && cpack -B "$build/packages" >/dev/null)
rm -rf "$build/packages/_CPack_Packages"
zip=$(ls "$build"/packages/*.zip)
echo "== $(basename "$zip")"
unzip -Z1 "$zip" | sort | sed 's/^/   /'

echo "== export table of bin/OmbrixDll.dll"
unpacked=$(mktemp -d "$build/kit-check.XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked/kit"
dll=$unpacked/kit/bin/OmbrixDll.dll
case "$(x86_64-w64-mingw32-objdump -f "$dll")" in
    *pei-i386*) objdump=i686-w64-mingw32-objdump
                member_names=("??0COmbrixDll@@QAE@XZ" "??4COmbrixDll@@QAEAAV0@ABV0@@Z") ;;
    *) objdump=x86_64-w64-mingw32-objdump
       member_names=("??0COmbrixDll@@QEAA@XZ" "??4COmbrixDll@@QEAAAEAV0@AEBV0@@Z") ;;
esac
expected=$(printf '%s\n' fnTarnelEnumerateDevices fnTarnelOpenDevice fnTarnelM40Download \
    fnTarnelPXDownload _Z16fnTarnelCancelIOv _ZN10COmbrixDllC1Ev _ZN10COmbrixDllC2Ev \
    _ZN10COmbrixDllaSERKS_ nOmbrixDll "?fnTarnelCancelIO@@YAHXZ" "${member_names[@]}" \
    "?nOmbrixDll@@3HA" | sort)
# The name table lists "[ordinal] name" lines after its heading, up to the next blank line.
actual=$("$objdump" -p "$dll" |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
if [ "$actual" != "$expected" ]; then
    echo "export table differs from the documented names:" >&2
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    exit 1
fi
echo "$actual" | sed 's/^/   /'

[ "$run" = yes ] || exit 0
echo "== folderize.exe from the unpacked kit, under Wine"
sample=$root/samples/thickness_download.xml
mkdir -p "$unpacked/windows/out" "$unpacked/linux/out"
cp "$sample" "$unpacked/windows/download.xml"
(cd "$unpacked/windows" &&
    "$root/tools/wine-run.sh" "$build/wineprefix" "$unpacked/kit/bin/folderize.exe" --version &&
    "$root/tools/wine-run.sh" "$build/wineprefix" "$unpacked/kit/bin/folderize.exe" \
        download.xml out/ Metric)
find "$unpacked/windows/out" -type f | sed "s|^$unpacked/windows/|   |" | sort
[ -n "$(find "$unpacked/windows/out" -name readings.txt)" ] || { echo "no batch folder made" >&2; exit 1; }
if [ -x "$root/build/default/bin/folderize" ]; then
    cp "$sample" "$unpacked/linux/download.xml"
    (cd "$unpacked/linux" && "$root/build/default/bin/folderize" download.xml out/ Metric)
    diff -r "$unpacked/linux/out" "$unpacked/windows/out"
    echo "   the same bytes as the Linux folderize's"
fi
