#!/bin/sh
# Every whole-program figure beside its reference, as one table (README, Performance).
# Extra arguments go to whole_program.py, e.g. --runs 21 or --only startup,memory; with
# --baseline-build DIR every figure is measured for that release tree too, as "before".
set -eu
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" >/dev/null
exec /usr/bin/python3 bench/table.py "$@"
