#!/usr/bin/env bash
# Builds everything with the default preset and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default "$@"
