#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target, one after the other, starting from its
# seed corpus (made from the samples and test fixtures) and from what earlier runs in this build
# folder found.
#   tools/fuzz.sh [seconds per target, default 20] [target ...]
#   tools/fuzz.sh --runs N [target ...]
#   tools/fuzz.sh --ledger
# The first form is the short run CI makes. The second is the long run: each target runs until it
# has executed N inputs in all, counted over every long run of this build folder in its ledger
# (build/fuzz/fuzz/ledger.tsv). It runs in pieces of at most a million inputs, each recorded
# when it ends; Ctrl-C (or SIGTERM, SIGHUP) stops the piece under way and records it too, so only
# a machine switched off loses anything (one piece at most), and the next `--runs N` goes on from
# the count and the corpus the earlier runs left. Ten million inputs take hours for the targets
# that write folder trees or reports: give each core its own invocation (two invocations share
# the build folder safely, also with one target: they share its corpus, and the last piece may
# run past N by up to a piece). `--ledger` prints the counts so far.
# Targets: packet_handler data_response post_processing folderize_document folderize_adhesion
# export_document export_adhesion.
# A crash, hang, leak or sanitizer report fails the run; its input is kept in
# build/fuzz/fuzz/artifacts/<target>/ and replays with: build/fuzz/fuzz/<target>_fuzz <file>
set -euo pipefail
cd "$(dirname "$0")/.."

build="$PWD/build/fuzz/fuzz"
ledger="$build/ledger.tsv"
all_targets=(packet_handler data_response post_processing folderize_document folderize_adhesion
             export_document export_adhesion)

# Executions the ledger holds for a target (lines: target, executions, seconds, commit, ended at).
ledger_count() {
    [ -f "$ledger" ] || { echo 0; return; }
    awk -F'\t' -v t="$1" '$1 == t { n += $2 } END { printf "%d\n", n }' "$ledger"
}

if [ "${1:-}" = --ledger ]; then
    [ -f "$ledger" ] || { echo "fuzz.sh: no long run has been recorded in $ledger"; exit 0; }
    awk -F'\t' '{ n[$1] += $2; s[$1] += $3; p[$1]++ }
                END { for (t in n) printf "%-20s %12d executions in %6d s, %d pieces\n", t, n[t], s[t], p[t] }' \
        "$ledger" | sort
    exit 0
fi

runs=
if [ "${1:-}" = --runs ]; then
    runs=${2:-}
    shift 2 || true
    case "$runs" in ''|*[!0-9]*) echo "fuzz.sh: --runs needs a number, not '$runs'" >&2; exit 2 ;; esac
    seconds=
else
    seconds=${1:-20}
    shift || true
    case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: seconds must be a number, not '$seconds'" >&2; exit 2 ;; esac
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

bash tools/deps.sh fuzz
mkdir -p build/fuzz
# Two long runs on one build folder (one per core) must not build it at the same time.
(
    flock 9
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j2 --target fuzz_targets
) 9>build/fuzz/.fuzz-build.lock

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The targets that write files make and remove a private folder tree for every input: in memory
# that runs several times faster than on disk. The folders are owner-only and never shared.
if [ -z "${OMBRIX_FUZZ_KEEP_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
[ -z "$(git status --porcelain --untracked-files=no 2>/dev/null)" ] || commit="$commit+changes"

# Ctrl-C, SIGTERM or SIGHUP lets the running target stop as libFuzzer does on an interrupt (it
# prints its counts), records what it ran and ends the script: a long run loses nothing.
interrupted=
fuzzer_pid=
on_signal() {
    interrupted=1
    if [ -n "$fuzzer_pid" ]; then kill -INT "$fuzzer_pid" 2>/dev/null || true; fi
}
trap on_signal INT TERM HUP
interrupted_status=72  # libFuzzer's exit status after an interrupt

# One libFuzzer run of target $1 with the budget options that follow. Sets `executed` and
# `status`, and `log_file`: $build/artifacts/$1.log, or $1.log.<pid> there after a failure.
run_target() {
    local t=$1
    shift
    local dictionary="$build/seeds/documents.dict"
    case "$t" in folderize_adhesion|export_adhesion) dictionary="$build/seeds/adhesion.dict" ;; esac
    local artifacts="$build/artifacts/$t"
    mkdir -p "$build/corpus/$t" "$artifacts"
    local log="$build/artifacts/$t.log"
    # Each run logs to a file of its own, renamed to the target's log when it ends: two long runs
    # of one target (one per core, to finish it sooner) would otherwise read each other's counts.
    # Standard output is closed (-close_fd_mask=1): a few library operations print there by
    # design, which would only bury libFuzzer's own report.
    "$build/${t}_fuzz" "$build/corpus/$t" "$build/seeds/$t" -dict="$dictionary" "$@" \
        -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 \
        -interrupted_exit_code="$interrupted_status" -artifact_prefix="$artifacts/" >"$log.$$" 2>&1 &
    fuzzer_pid=$!
    # A signal ends `wait` early while the target is still finishing: wait again for its status.
    while :; do
        status=0
        wait "$fuzzer_pid" || status=$?
        kill -0 "$fuzzer_pid" 2>/dev/null || break
    done
    fuzzer_pid=
    # Counted from this run's own file, before the rename: another run of the target ending at
    # the same moment may already have replaced the target's log with its own.
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log.$$" | tail -1)
    grep -E '^(INFO: seed corpus|#[0-9]+[[:space:]]+(INITED|DONE))' "$log.$$" || true
    log_file=$log
    if [ -z "$interrupted" ] && [ "$status" -ne 0 ]; then
        grep -E -A40 '^(==[0-9]+==ERROR|.*runtime error|.*invariant broken|==[0-9]+== ERROR: libFuzzer)' "$log.$$" | head -60 || tail -40 "$log.$$"
        # A failure's log stays under its own name: a run of the target ending later must not
        # replace it.
        log_file="$log.$$"
        return
    fi
    mv -f "$log.$$" "$log"
}

piece=1000000
failed=()
log_file=
summary=()
for t in "${targets[@]}"; do
    [ -x "$build/${t}_fuzz" ] || { echo "fuzz.sh: no target '$t'" >&2; exit 2; }
    started=$SECONDS
    if [ -z "$runs" ]; then
        echo "== fuzz $t for ${seconds} s"
        run_target "$t" -max_total_time="$seconds"
        if [ -n "$interrupted" ]; then
            summary+=("$t: interrupted after ${executed:-?} executions")
            break
        elif [ "$status" -ne 0 ]; then
            failed+=("$t")
            summary+=("$t: FAILED (exit $status) after ${executed:-?} executions; see $log_file")
        else
            summary+=("$t: ${executed:-?} executions in $((SECONDS - started)) s, nothing found")
        fi
        continue
    fi
    done_before=$(ledger_count "$t")
    echo "== fuzz $t to $runs executions ($done_before recorded before)"
    status=0
    while [ -z "$interrupted" ] && [ "$(ledger_count "$t")" -lt "$runs" ]; do
        left=$((runs - $(ledger_count "$t")))
        this=$((left < piece ? left : piece))
        piece_started=$SECONDS
        run_target "$t" -runs="$this"
        [ "$status" -eq 0 ] || [ -n "$interrupted" ] || break
        if [ "${executed:-0}" -gt 0 ]; then
            printf '%s\t%s\t%s\t%s\t%s\n' "$t" "$executed" "$((SECONDS - piece_started))" "$commit" \
                "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >>"$ledger"
        elif [ -z "$interrupted" ]; then
            status=1
            echo "fuzz.sh: $t executed nothing" >&2
            break
        fi
    done
    total=$(ledger_count "$t")
    if [ -n "$interrupted" ]; then
        summary+=("$t: interrupted at $total executions in all ($((total - done_before)) now); the next --runs goes on from there")
        break
    elif [ "$status" -ne 0 ]; then
        failed+=("$t")
        summary+=("$t: FAILED (exit $status) at $total executions in all; see $log_file")
    else
        summary+=("$t: $total executions in all ($((total - done_before)) now, in $((SECONDS - started)) s), nothing found")
    fi
done

echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
[ -z "$interrupted" ] || exit 130
[ ${#failed[@]} -eq 0 ]
