#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for a fixed time, one after the other,
# starting from its seed corpus (made from the samples and test fixtures) and from what earlier
# runs in this build folder found.
#   tools/fuzz.sh [seconds per target, default 20] [target ...]
#   tools/fuzz.sh --runs N [target ...]
# The second form is the long run: each target runs until it has executed N inputs, however long
# that takes (--runs 10000000, ten million per target, takes hours on a two-core machine; run it in
# the background, or one target at a time).
# Targets: packet_handler data_response post_processing folderize_document folderize_adhesion
# export_document export_adhesion.
# A crash, hang, leak or sanitizer report fails the run; its input is kept in
# build/fuzz/fuzz/artifacts/<target>/ and replays with: build/fuzz/fuzz/<target>_fuzz <file>
set -euo pipefail
cd "$(dirname "$0")/.."

runs=
if [ "${1:-}" = --runs ]; then
    runs=${2:-}
    shift 2 || true
    case "$runs" in ''|*[!0-9]*) echo "fuzz.sh: --runs needs a number, not '$runs'" >&2; exit 2 ;; esac
    budget=(-runs="$runs")
    seconds=
else
    seconds=${1:-20}
    shift || true
    case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: seconds must be a number, not '$seconds'" >&2; exit 2 ;; esac
    budget=(-max_total_time="$seconds")
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(packet_handler data_response post_processing folderize_document
                                      folderize_adhesion export_document export_adhesion)

bash tools/deps.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 --target fuzz_targets

build="$PWD/build/fuzz/fuzz"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The targets that write files make and remove a private folder tree for every input: in memory
# that runs several times faster than on disk. The folders are owner-only and never shared.
if [ -z "${OMBRIX_FUZZ_KEEP_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi

failed=()
summary=()
for t in "${targets[@]}"; do
    program="$build/${t}_fuzz"
    [ -x "$program" ] || { echo "fuzz.sh: no target '$t'" >&2; exit 2; }
    dictionary="$build/seeds/documents.dict"
    case "$t" in folderize_adhesion|export_adhesion) dictionary="$build/seeds/adhesion.dict" ;; esac
    corpus="$build/corpus/$t"
    artifacts="$build/artifacts/$t"
    mkdir -p "$corpus" "$artifacts"
    log="$build/artifacts/$t.log"
    if [ -n "$runs" ]; then echo "== fuzz $t for $runs executions"; else echo "== fuzz $t for ${seconds} s"; fi
    # Standard output is closed (-close_fd_mask=1): a few library operations print there by
    # design, which would only bury libFuzzer's own report.
    status=0
    started=$SECONDS
    "$program" "$corpus" "$build/seeds/$t" -dict="$dictionary" "${budget[@]}" \
        -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" >"$log" 2>&1 || status=$?
    took=$((SECONDS - started))
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    grep -E '^(INFO: seed corpus|#[0-9]+[[:space:]]+(INITED|DONE))' "$log" || true
    if [ "$status" -ne 0 ]; then
        failed+=("$t")
        summary+=("$t: FAILED (exit $status) after ${executed:-?} executions; see $log")
        grep -E -A40 '^(==[0-9]+==ERROR|.*runtime error|.*invariant broken|==[0-9]+== ERROR: libFuzzer)' "$log" | head -60 || tail -40 "$log"
    else
        summary+=("$t: ${executed:-?} executions in ${took} s, nothing found")
    fi
done

echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
[ ${#failed[@]} -eq 0 ]
