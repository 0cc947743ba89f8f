#!/usr/bin/env bash
# Runs a coverage-guided fuzzing campaign against the batch entry, on demand
# (not part of test.sh or CI). Builds the libFuzzer target in build-fuzz, then
# fuzzes each chosen reader family on a copy of its seeds in a scratch folder,
# so the seeds in tests/fuzz/corpus stay as they are, and reports executions,
# coverage and findings. Findings are copied to build-fuzz/findings/<family>/.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: scripts/fuzz.sh [-t SECONDS | -n RUNS] [-w WORKERS] [-j PARALLEL] [-l MAXLEN] [-T TIMEOUT] [-k] [FAMILY...]

  FAMILY       repatch, native, legacy-preset, legacy-bank, reader or all (default: all);
               reader compares the XML reader's trees with the framework's reader's
  -t SECONDS   fuzzing time per family (default: 60)
  -n RUNS      executions per family instead of a time (at least that many)
  -w WORKERS   fuzzing processes per family, libFuzzer's fork mode (default: 1)
  -j PARALLEL  families fuzzed at the same time (default: 1)
  -l MAXLEN    largest input tried, in bytes; longer seeds are cut (default: 12288,
               enough for a whole legacy bank)
  -T TIMEOUT   seconds one input may take before it counts as a finding (default: 25)
  -k           keep the scratch folder (grown corpus, logs) and print its path

The machine's cores are shared: WORKERS x PARALLEL processes run at once.

Exit status 1 when any family had a finding.
EOF
}

seconds=60 runs="" workers=1 parallel=1 max_len=12288 input_timeout=25 keep=0
while getopts "t:n:w:j:l:T:kh" opt; do
  case "$opt" in
    t) seconds=$OPTARG; runs="" ;;
    n) runs=$OPTARG ;;
    w) workers=$OPTARG ;;
    j) parallel=$OPTARG ;;
    l) max_len=$OPTARG ;;
    T) input_timeout=$OPTARG ;;
    k) keep=1 ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

all_families=(repatch native legacy-preset legacy-bank reader)
family_index() {
  local i
  for i in "${!all_families[@]}"; do
    [ "${all_families[$i]}" = "$1" ] && { echo "$i"; return 0; }
  done
  return 1
}

families=()
for f in "${@:-all}"; do
  if [ "$f" = all ]; then
    families+=("${all_families[@]}")
  elif family_index "$f" >/dev/null; then
    families+=("$f")
  else
    echo "Unknown family: $f" >&2; usage >&2; exit 2
  fi
done

. scripts/ensure-deps.sh
velkor_ensure_deps

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DVELKOR_BUILD_GUI=OFF -DVELKOR_FUZZ=ON >/dev/null
cmake --build build-fuzz --target batch_fuzzer xml_reader_fuzzer -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))"
batch_fuzzer="$PWD/build-fuzz/tests/fuzz/batch_fuzzer"
reader_fuzzer="$PWD/build-fuzz/tests/fuzz/xml_reader_fuzzer"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velkor-fuzz-campaign.XXXXXX")
cleanup() { [ "$keep" = 1 ] && echo "Scratch folder kept: $scratch" || rm -rf "$scratch"; }
trap cleanup EXIT

# One family: a fresh copy of its seeds as the corpus libFuzzer grows.
campaign() {
  local family=$1 dir="$scratch/$1"
  mkdir -p "$dir/corpus" "$dir/findings" "$dir/tmp"

  # "reader" holds the XML reader to the framework's reader on the XML seeds.
  local fuzzer=$batch_fuzzer extra=() seeds=("$family")
  if [ "$family" = reader ]; then
    fuzzer=$reader_fuzzer extra=(-dict="$PWD/tests/fuzz/xml.dict") seeds=(repatch native legacy-preset)
  fi
  local s f
  for s in "${seeds[@]}"; do
    for f in tests/fuzz/corpus/"$s"/*; do cp "$f" "$dir/corpus/$s-$(basename "$f")"; done
  done

  local limit=(-max_total_time="$seconds")
  [ -n "$runs" ] && limit=(-runs="$runs")
  [ "$workers" -gt 1 ] && limit+=(-fork="$workers")

  # The target's own scratch folders go under TMPDIR, so whatever a crash
  # leaves there goes with the campaign's folder. A finding ends the fuzzer
  # with a signal; the shell's note of that is dropped, the report says it.
  { ( cd "$dir" && VELKOR_FUZZ_FAMILY=$(family_index "$family") TMPDIR="$dir/tmp" \
      "$fuzzer" "${extra[@]}" "${limit[@]}" -max_len="$max_len" -timeout="$input_timeout" -rss_limit_mb=2048 \
                -print_final_stats=1 -artifact_prefix="$dir/findings/" corpus ) >"$dir/log" 2>&1 || true; } 2>/dev/null
}

report() {
  local family=$1 dir="$scratch/$1"
  local log="$dir/log"
  # The last status line libFuzzer printed: "#N ... cov: C ft: F corp: U[/S] ... exec/s[:] E".
  local status execs rate cov ft corpus
  status=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  execs=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$status")
  rate=$(sed -n 's/.* exec\/s:\{0,1\} \([0-9]*\).*/\1/p' <<<"$status")
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")
  corpus=$(sed -n 's/.* corp: \([0-9a-zA-Z/]*\).*/\1/p' <<<"$status")

  local found=("$dir"/findings/*)
  [ -e "${found[0]}" ] || found=()
  rm -rf "build-fuzz/findings/$family"

  printf '%-14s executions %-10s (%s/s)  coverage %-6s features %-7s corpus %-12s findings %d\n' \
         "$family" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corpus:-?}" "${#found[@]}"

  if [ "${#found[@]}" -gt 0 ]; then
    mkdir -p "build-fuzz/findings/$family"
    cp "${found[@]}" "build-fuzz/findings/$family/"
    grep -m1 -E 'FINDING|ERROR: AddressSanitizer|runtime error|ERROR: libFuzzer|ERROR: LeakSanitizer' "$log" | sed 's/^/    /' || true
    for f in "${found[@]}"; do echo "    build-fuzz/findings/$family/$(basename "$f")"; done
    return 1
  fi
}

echo "Fuzzing ${families[*]} ($( [ -n "$runs" ] && echo "$runs executions" || echo "$seconds s" ) each," \
     "$workers worker(s) per family, $parallel family at a time)"
running=0
for family in "${families[@]}"; do
  campaign "$family" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then wait -n; running=$((running - 1)); fi
done
wait

status=0
for family in "${families[@]}"; do
  report "$family" || status=1
done

if [ "$status" -ne 0 ]; then
  echo "Findings above; replay one with: build-fuzz/tests/fuzz/batch_fuzzer FILE (reader: xml_reader_fuzzer) (VELKOR_FUZZ_VERBOSE=1 says how it ended)"
fi
exit "$status"
