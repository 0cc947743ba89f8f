#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (window tests under a
# virtual X display); then runs the core's tests again with AddressSanitizer
# and UndefinedBehaviorSanitizer, and the window's with the latter; then
# builds the fuzz target with clang and replays its seed corpus.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure-deps.sh
velkor_ensure_deps

jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j "$jobs"
(cd build && xvfb-run -a ctest --output-on-failure -j "$jobs")

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELKOR_BUILD_GUI=OFF -DVELKOR_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ctest --output-on-failure -j "$jobs")

# The window's tests again with UndefinedBehaviorSanitizer, the framework's
# drawing and listing compiled with it. (AddressSanitizer reports a false
# stack overflow in its own handling of the framework's threads' stacks, so
# the window runs without it; the core runs with both above.)
ubsan_flags="-fsanitize=undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-ubsan-gui -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$ubsan_flags" -DCMAKE_CXX_FLAGS="$ubsan_flags" \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=undefined >/dev/null
cmake --build build-ubsan-gui --target gui_tests -j "$jobs"
(cd build-ubsan-gui && xvfb-run -a ctest --output-on-failure -j "$jobs" -R '^(ConsoleWindow|MainWindowShell|FolderListing|TextFarAlongALine)\.')

# The fuzz target over the batch entry: each seed runs once, deterministically
# (no fuzzing here; scripts/fuzz.sh runs campaigns). Any finding fails.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DVELKOR_BUILD_GUI=OFF -DVELKOR_FUZZ=ON >/dev/null
cmake --build build-fuzz --target batch_fuzzer xml_reader_fuzzer -j "$jobs"
fuzz_replay="$PWD/build-fuzz/seed-replay"
rm -rf "$fuzz_replay" && mkdir -p "$fuzz_replay/tmp"
mapfile -t fuzz_seeds < <(find tests/fuzz/corpus -type f | sort)
if ! TMPDIR="$fuzz_replay/tmp" build-fuzz/tests/fuzz/batch_fuzzer -timeout=60 -rss_limit_mb=2048 \
       -artifact_prefix="$fuzz_replay/" "${fuzz_seeds[@]}" >"$fuzz_replay/log" 2>&1; then
  cat "$fuzz_replay/log"
  echo "Fuzz seed replay: finding above (input kept in $fuzz_replay/)" >&2
  exit 1
fi
# The reader against the framework's reader on the same seeds.
if ! build-fuzz/tests/fuzz/xml_reader_fuzzer -timeout=60 -artifact_prefix="$fuzz_replay/" "${fuzz_seeds[@]}" \
       >"$fuzz_replay/reader-log" 2>&1; then
  cat "$fuzz_replay/reader-log"
  echo "Reader seed replay: finding above (input kept in $fuzz_replay/)" >&2
  exit 1
fi
echo "Fuzz seed replay: ${#fuzz_seeds[@]} inputs through both targets, no finding"
