#!/usr/bin/env bash
# The demonstration: builds the programs and converts the shipped sample files with folderize.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default

out=$(mktemp -d "${TMPDIR:-/tmp}/ombrix-demo.XXXXXX")
trap 'rm -rf "$out"' EXIT
folderize=build/default/folderize/folderize

echo
for sample in samples/*.xml samples/*.dat; do
    [ -e "$sample" ] || continue
    dest="$out/$(basename "$sample")/"
    mkdir -p "$dest"
    echo "== folderize $sample $dest Metric"
    (cd "$out" && "$OLDPWD/$folderize" "$OLDPWD/$sample" "$dest" Metric) || echo "   (exit status $?)"
done

echo
echo "== folders made"
(cd "$out" && find . -mindepth 2 -type d | sort)
for f in header.txt readings.txt statistics.txt annotation.1.xml; do
    first=$(cd "$out" && find . -name "$f" | sort | head -n 1)
    [ -n "$first" ] || continue
    echo
    echo "== $first"
    tr -d '\r' < "$out/$first"
    echo
done
