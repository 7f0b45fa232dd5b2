#!/usr/bin/env bash
# The demonstration: builds everything, starts gaugesim with one gauge of every kind, lists the
# testers and fetches one with fetch_pull_data, downloads the thickness and climate gauges with the
# example host in both unit choices (each converted by folderize), and tells what was made where.
# The results stay in build/demo/; the simulator is stopped however the script ends.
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
echo "== fetch_pull_data -list"
"$bin/fetch_pull_data" -list
echo "== fetch_pull_data -get 812 -unit 1    (temporary folder: build/demo/fetch/)"
(cd "$demo" && TMPDIR=$demo/fetch "$bin/fetch_pull_data" -get 812 -unit 1) | sed "s|$root/||"

# The library's own notes on standard output (probe range lists) are left out of the way.
for gauge in "thickness 17 1001" "climate 21 2002"; do
    read -r family product serial <<<"$gauge"
    for unit in 0 1; do
        word=Imperial
        [ "$unit" = 1 ] && word=Metric
        out=$demo/$family.$word
        mkdir -p "$out"
        echo "== gauge_download $product $serial $unit build/demo/$family.$word"
        (cd "$out" && "$bin/gauge_download" "$product" "$serial" "$unit" "$out" 2>&1 >/dev/null) |
            sed "s|$root/||"
    done
done

stop_gaugesim
echo
echo "== gaugesim stopped. What was made, in build/demo/:"
for folder in "$demo"/fetch "$demo"/*.*/; do
    folder=${folder%/}
    name=${folder#"$demo"/}
    files=$(cd "$folder" && find . -maxdepth 1 -type f ! -name '*.lock' -printf '%f ' | sort)
    batches=$(find "$folder" -mindepth 1 -maxdepth 1 -type d -name 'B*' | wc -l)
    printf '   %-20s %s+ %d batch folder(s)\n' "$name/" "$files" "$batches"
    find "$folder" -mindepth 1 -maxdepth 1 -type d -name 'B*' -printf '      %f/\n' | sort
done
tester=$(find "$demo/fetch" -mindepth 1 -maxdepth 1 -type d -name 'B*' | head -n 1)
echo
echo "== the PX-A tester's readings (build/demo/fetch/$(basename "$tester")/readings.txt, in MPa)"
tr -d '\r' <"$tester/readings.txt"
