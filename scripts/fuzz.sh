#!/usr/bin/env bash
# make fuzz: builds the libFuzzer targets with clang (ASan + UBSan) and runs
# each for FUZZ_SECONDS (default 60) on a working corpus in
# build-fuzz/corpus/<name>, seeded from fuzz/corpus/<name>, with the
# dictionary fuzz/dict/<name>.dict when there is one.
#   FUZZ_TARGET=<name>   run one target (block or block_fuzz)
#   FUZZ_PARALLEL=<n>    run up to n targets at once (default 1)
#   FUZZ_SEEDS=1         first rewrite fuzz/corpus/ with the seed writer
#   FUZZ_OPTIONS="..."   more libFuzzer options, e.g. -use_value_profile=1
# Findings land in build-fuzz/findings/<name>/, each run's output in
# build-fuzz/<name>.log; the exit status is 1 when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
only="${FUZZ_TARGET:-}"
[ -n "$only" ] && only="${only%_fuzz}_fuzz"
parallel="${FUZZ_PARALLEL:-1}"
cmake --preset fuzz >/dev/null
cmake --build build-fuzz --target qel_fuzz -j "$(nproc)"
[ "${FUZZ_SEEDS:-0}" = 1 ] && build-fuzz/fuzz/fuzz_seeds fuzz/corpus

# Runs one target; prints its summary line and fails when the run failed.
run_one() {
  local bin="$1" name corpus findings log
  name="$(basename "$bin")"
  corpus="build-fuzz/corpus/$name"
  findings="build-fuzz/findings/$name"
  log="build-fuzz/$name.log"
  mkdir -p "$corpus" "$findings"
  [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
  local options=(-max_total_time="$seconds" -artifact_prefix="$findings/" -print_final_stats=1)
  [ -f "fuzz/dict/$name.dict" ] && options+=(-dict="fuzz/dict/$name.dict")
  # shellcheck disable=SC2206  # the options are words on purpose
  options+=(${FUZZ_OPTIONS:-})
  local result=ok
  "$bin" "${options[@]}" "$corpus" 2>"$log" || result=FAILED
  local runs peak corp
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  peak="$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")"
  # The corpus as libFuzzer last reported it: entries in use / their size.
  corp="$(grep -o 'corp: [0-9]*/[0-9]*[bKM]*' "$log" | tail -1 | cut -d' ' -f2 || true)"
  echo "== $name ${seconds}s: $result, ${runs:-?} executions, corpus ${corp:-?}," \
    "peak ${peak:-?} MB"
  [ "$result" = ok ] || { echo "   see $log and $findings"; return 1; }
}

status=0
pids=()
for bin in build-fuzz/fuzz/*_fuzz; do
  name="$(basename "$bin")"
  [ -n "$only" ] && [ "$only" != "$name" ] && continue
  run_one "$bin" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$parallel" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
