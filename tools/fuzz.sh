#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for a fixed time, one after the other,
# starting from its seed corpus (made from the samples and test fixtures) and from what earlier
# runs in this build folder found.
#   tools/fuzz.sh [seconds per target, default 20] [target ...]
# Targets: packet_handler data_response post_processing folderize_document folderize_adhesion.
# A crash, hang, leak or sanitizer report fails the run; its input is kept in
# build/fuzz/fuzz/artifacts/<target>/ and replays with: build/fuzz/fuzz/<target>_fuzz <file>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(packet_handler data_response post_processing folderize_document
                                      folderize_adhesion)
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: seconds must be a number, not '$seconds'" >&2; exit 2 ;; esac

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
    [ "$t" = folderize_adhesion ] && dictionary="$build/seeds/adhesion.dict"
    corpus="$build/corpus/$t"
    artifacts="$build/artifacts/$t"
    mkdir -p "$corpus" "$artifacts"
    log="$build/artifacts/$t.log"
    echo "== fuzz $t for ${seconds} s"
    # Standard output is closed (-close_fd_mask=1): a few library operations print there by
    # design, which would only bury libFuzzer's own report.
    status=0
    "$program" "$corpus" "$build/seeds/$t" -dict="$dictionary" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    grep -E '^(INFO: seed corpus|#[0-9]+[[:space:]]+(INITED|DONE))' "$log" || true
    if [ "$status" -ne 0 ]; then
        failed+=("$t")
        summary+=("$t: FAILED (exit $status) after ${runs:-?} executions; see $log")
        grep -E -A40 '^(==[0-9]+==ERROR|.*runtime error|.*invariant broken|==[0-9]+== ERROR: libFuzzer)' "$log" | head -60 || tail -40 "$log"
    else
        summary+=("$t: ${runs:-?} executions in ${seconds} s, nothing found")
    fi
done

echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
[ ${#failed[@]} -eq 0 ]
