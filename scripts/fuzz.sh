#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/<name>_fuzz.cpp) with clang in build-fuzz
# and runs each for the given number of seconds (default 10).
#   scripts/fuzz.sh [seconds-per-target] [target...]
# Seeds: the files in fuzz/corpus/<name>/ and whatever fuzz/<name>_seeds.sh
# writes into the folder it is given (it runs from the repository's top with
# FUZZ_BUILD_DIR set, so it may call programs of the fuzz build such as
# make_seeds). The growing corpus stays in build-fuzz/corpus/<name>/; a crash
# is saved in build-fuzz/artifacts/<name>/ and makes the script fail.
# FUZZ_JOBS=N runs up to N targets at the same time (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
shift || true
build="${FUZZ_BUILD_DIR:-build-fuzz}"
export FUZZ_BUILD_DIR="$build"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORA_FUZZ=ON -DVELMORA_GUI=OFF -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$build"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name%_fuzz}")
  done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_target() {
  local name="$1"
  local seeds="$build/seeds/$name" corpus="$build/corpus/$name" artifacts="$build/artifacts/$name"
  rm -rf "$seeds"
  mkdir -p "$seeds" "$corpus" "$artifacts"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$seeds/"; fi
  if [ -f "fuzz/${name}_seeds.sh" ]; then
    bash "fuzz/${name}_seeds.sh" "$seeds" >"$build/$name.log" 2>&1 || { echo "seed script failed" >>"$build/$name.log"; return 1; }
  fi
  # -rss_limit_mb: a small input must never need more; -timeout: nor take long.
  "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "$seeds" >>"$build/$name.log" 2>&1
}

mkdir -p "$build"
jobs="${FUZZ_JOBS:-1}"
failed=()
pids=()
names=()
report() {
  local name="$1" status="$2"
  local runs
  runs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/$name.log" | tail -1 | awk '{print $2}')"
  if [ "$status" -eq 0 ]; then
    echo "fuzz $name: ${runs:-?} runs, no finding"
  else
    echo "fuzz $name: FAILED after ${runs:-?} runs (log: $build/$name.log)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|artifact_prefix|Test unit written)' "$build/$name.log" | head -8 || true
    failed+=("$name")
  fi
}
for name in "${targets[@]}"; do
  if [ ! -f "fuzz/${name}_fuzz.cpp" ]; then
    echo "fuzz: no target fuzz/${name}_fuzz.cpp" >&2
    exit 2
  fi
  run_target "$name" &
  pids+=($!)
  names+=("$name")
  if [ ${#pids[@]} -ge "$jobs" ]; then
    status=0
    wait "${pids[0]}" || status=$?
    report "${names[0]}" "$status"
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  report "${names[$i]}" "$status"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
