#!/usr/bin/env bash
# The demonstration: builds the programs, converts the shipped sample files with folderize, and
# shows one converted batch of each gauge family.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default

out=$(mktemp -d "${TMPDIR:-/tmp}/ombrix-demo.XXXXXX")
trap 'rm -rf "$out"' EXIT
folderize=$root/build/default/folderize/folderize

# Runs folderize in the scratch folder (where its log would go) into a folder of its own per input.
convert() {
    local sample=$1 units=$2 dest
    dest="$out/$(basename "$sample")/"
    mkdir -p "$dest"
    echo "== folderize samples/$(basename "$sample") <out>/$(basename "$sample")/ $units"
    (cd "$out" && "$folderize" "$root/$sample" "$dest" "$units") | sed "s|$out|<out>|" ||
        echo "   (exit status $?)"
}

# Shows every file of one batch folder: line ends as stored (CR LF) are shown as plain lines, and
# annotation files, which have no line end, get one here.
show_batch() {
    local title=$1 folder=$2
    echo
    echo "######## $title: ${folder#"$out"/}"
    for f in "$folder"/*; do
        echo "-- $(basename "$f")"
        tr -d '\r' <"$f"
        case "$f" in *.xml) echo ;; esac
    done
}

echo
convert samples/thickness_download.xml Imperial
convert samples/climate_download.xml Imperial
for sample in samples/*.dat; do
    convert "$sample" Metric
done

echo
echo "== folders made"
(cd "$out" && find . -mindepth 2 -type d | sort)

# A root batch with its sub-batches shares one folder: set 0 is the root, 1 and 2 its sub-batches.
show_batch "thickness, root batch with two sub-batches" \
    "$(find "$out/thickness_download.xml" -mindepth 1 -maxdepth 1 -type d -name 'B00002_*')"
show_batch "climate" \
    "$(find "$out/climate_download.xml" -mindepth 1 -maxdepth 1 -type d | sort | head -n 1)"
show_batch "adhesion (PX-A, metric)" \
    "$(find "$out/adhesion_PX-A.px.dat" -mindepth 1 -maxdepth 1 -type d)"
if [ -e "$out/folderize.log" ]; then
    echo
    echo "== folderize.log"
    tr -d '\r' <"$out/folderize.log"
fi
