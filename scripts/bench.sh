#!/usr/bin/env bash
# Builds the batch benchmark in Release (its own folder, build-release) and
# runs it: scripts/bench.sh [N] [options]; scripts/bench.sh --help lists them.
# scripts/bench.sh --listing [--repeats R] [N ...] builds and runs the listing
# benchmark instead, with the window (in build-app, as run.sh builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-deps.sh
velkor_ensure_deps

jobs=$(nproc)
if [ "$jobs" -gt 4 ]; then jobs=4; fi

if [ "${1:-}" = "--listing" ]; then
  shift
  cmake -S . -B build-app -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-app --target velkor_listing_bench -j "$jobs" >/dev/null
  # The window's select-all needs an X display: a virtual one where there is none.
  if [ "${1:-}" = "--select-all" ] && [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a build-app/tests/bench/velkor_listing_bench "$@"
  fi
  exec build-app/tests/bench/velkor_listing_bench "$@"
fi

cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVELKOR_BUILD_GUI=OFF >/dev/null
cmake --build build-release --target velkor_bench -j "$jobs" >/dev/null
exec build-release/tests/bench/velkor_bench "$@"
