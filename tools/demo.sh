#!/usr/bin/env bash
# The demonstration: builds everything, starts gaugesim with one gauge of every kind, lists them
# with ombrix and downloads each one with it (batch folders, CSV, JSON and the HTML report), lists
# the testers and fetches one with fetch_pull_data, downloads the thickness gauge with the example
# host, and tells what was made where (and where each report is). The results stay in
# build/demo/; the simulator is stopped however the script ends.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default

bin=$root/build/default/bin
samples=$root/samples
demo=$root/build/demo
rm -rf "$demo"
mkdir -p "$demo"
# The fetch works right in it only when it is the user's own; otherwise in a folder of its own there.
mkdir -m 700 "$demo/fetch"
mkdir -p "$demo/ombrix"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ombrix-demo.XXXXXX")

source tools/gaugesim.sh
trap 'stop_gaugesim; rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

start_gaugesim "$scratch" "$bin/gaugesim" \
    --gauge "memory=$samples/adhesion_PX-M.px.dat" \
    --gauge "memory=$samples/adhesion_PX-A.px.dat" \
    --gauge "memory=$samples/adhesion_VX.px.dat" \
    --gauge "pid=17,sn=1001,handshake=yes,memory=$samples/thickness_download.xml" \
    --gauge "pid=21,sn=2002,handshake=no,memory=$samples/climate_download.xml"
socket=$gaugesim_socket
# Every program that uses the library from here on talks to the simulated gauges.
export OMBRIX_SIMULATOR=$socket
echo
echo "== gaugesim serves five gauges at $socket"
sed -n 's/^gauge /   gauge /p' "$scratch/gaugesim.out"

echo
echo "== ombrix list"
"$bin/ombrix" list
for gauge in "1001 metric" "2002 imperial" "45012 metric" "812 imperial" "30077 metric"; do
    read -r serial units <<<"$gauge"
    echo "== ombrix download --serial $serial --units $units --format folders,csv,json,report --out build/demo/ombrix"
    "$bin/ombrix" download --serial "$serial" --units "$units" --format folders,csv,json,report \
        --out "$demo/ombrix" 2>&1 | sed "s|$root/||"
done

echo
echo "== fetch_pull_data -list"
"$bin/fetch_pull_data" -list
echo "== fetch_pull_data -get 812 -unit 1    (temporary folder: build/demo/fetch/)"
(cd "$demo" && TMPDIR=$demo/fetch "$bin/fetch_pull_data" -get 812 -unit 1) | sed "s|$root/||"

# The library's own notes on standard output (probe range lists) are left out of the way.
mkdir -p "$demo/gauge_download"
echo "== gauge_download 17 1001 1 build/demo/gauge_download"
(cd "$demo/gauge_download" && "$bin/gauge_download" 17 1001 1 "$demo/gauge_download" 2>&1 >/dev/null) |
    sed "s|$root/||"

stop_gaugesim
echo
echo "== gaugesim stopped. What was made, in build/demo/:"
for folder in "$demo"/ombrix/*/ "$demo"/fetch "$demo"/gauge_download; do
    folder=${folder%/}
    name=${folder#"$demo"/}
    files=$(cd "$folder" && find . -maxdepth 1 -type f ! -name '*.lock' -printf '%f ' | sort)
    batches=$(find "$folder" -mindepth 1 -maxdepth 1 -type d -name 'B*' | wc -l)
    extra=
    [ -d "$folder/csv" ] && extra="csv/ ($(find "$folder/csv" -type f | wc -l) files) "
    printf '   %-40s %s%s+ %d batch folder(s)\n' "$name/" "$files" "$extra" "$batches"
done
thickness=$(find "$demo/ombrix" -mindepth 1 -maxdepth 1 -type d -name 'thickness-*' | head -n 1)
echo
echo "== the thickness gauge's batches (build/demo/ombrix/$(basename "$thickness")/csv/summary.csv)"
tr -d '\r' <"$thickness/csv/summary.csv"
tester=$(find "$demo/ombrix" -mindepth 1 -maxdepth 1 -type d -name 'PX-A-*' | head -n 1)
echo
echo "== the PX-A tester's tests (build/demo/ombrix/$(basename "$tester")/csv/tests.csv, in psi)"
tr -d '\r' <"$tester/csv/tests.csv"
echo
echo "== the inspection reports (one HTML page per download: open it in a browser; --format pdf prints it)"
for report in "$demo"/ombrix/*/report.html; do
    echo "   ${report#"$root"/}"
done
