#!/usr/bin/env bash
# The fault matrix as a soak: combinations drawn until the budget is spent.
#   tools/soak.sh [seconds] [preset]   (default: $OMBRIX_SOAK_SECONDS or 180 s, preset "default")
# OMBRIX_SOAK_SEED draws a given run again; otherwise the seed is printed at the start.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${OMBRIX_SOAK_SECONDS:-180}}
preset=${2:-default}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j2 --target reliability_soak
log="build/$preset/soak.log"
status=0
OMBRIX_SOAK_SECONDS=$seconds ctest --test-dir "build/$preset" -L soak --output-on-failure -V \
  >"$log" 2>&1 || status=$?
# The seeds and tallies of each matrix, every failure, and ctest's own verdict.
grep -E 'soak seed|fault matrix|Failure|trace:|\[  FAILED|tests passed|tests failed' "$log" || true
exit "$status"
