#!/usr/bin/env bash
# tests/fuzz/run.sh [SECONDS]: builds the modules and the fuzz targets with
# clang, libFuzzer, ASan and UBSan into build/fuzz, then runs every target
# for SECONDS (default 15) at once, starting from its committed corpus.
# New inputs go to build/fuzz/fuzz-corpus/<target>, findings to
# build/fuzz/fuzz-findings/. RUVO_FUZZ_RUNS=N runs N inputs per target
# instead of a time budget. Exits non-zero when any target finds anything.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-15}
build=build/fuzz
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRUVO_SANITIZE=address,undefined -DRUVO_BUILD_BENCH=OFF -DRUVO_FUZZ=ON \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  > build-fuzz.configure.log 2>&1 || { cat build-fuzz.configure.log; exit 1; }
# Only what fuzzing needs: the modules, their test hosts and the targets.
cmake --build "$build" --parallel "$jobs" --target fuzz_targets

budget=(-max_total_time="$seconds")
[[ -n "${RUVO_FUZZ_RUNS:-}" ]] && budget=(-runs="$RUVO_FUZZ_RUNS")
findings="$build/fuzz-findings"
mkdir -p "$findings"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

pids=()
names=()
for program in "$build"/tests/fuzz/fuzz_*; do
  name=$(basename "$program")
  name=${name#fuzz_}
  mkdir -p "$build/fuzz-corpus/$name"
  "$program" "$build/fuzz-corpus/$name" "tests/fuzz/corpus/$name" "${budget[@]}" \
    -rss_limit_mb=4096 -timeout=60 -print_final_stats=1 -artifact_prefix="$findings/$name-" \
    > "$build/fuzz-$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$name.log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$build/fuzz-$name.log" | tail -1 | grep -o '[0-9]*' || true)
  printf 'fuzz %-26s %-6s %8s runs %6s edges\n' "$name" "$result" "${runs:-?}" "${cov:-?}"
  [[ $result == ok ]] || tail -40 "$build/fuzz-$name.log"
done
exit $status
