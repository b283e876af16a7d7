#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, side by side, each on a copy of
# its seed corpus, and fails when any of them finds a fault.
#   fuzz/run_fuzz.sh BUILD_DIR [SECONDS_PER_TARGET] [JOBS] [WORK_DIR]
# BUILD_DIR is a clang build configured with -DCLUSTER_TOOLS_FUZZ=ON. The
# grown corpora and any crash inputs stay in WORK_DIR (a new temporary folder
# by default); paths are absolute because the targets change directory.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-60}
jobs=${3:-1}
work=${4:-$(mktemp -d)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
seeds=$(cd "$(dirname "$0")/corpus" && pwd)

targets="varnock tollwen decoder clustertool wave_encoder journal"

# One target for the given time on its corpus; its account goes to
# $work/$target.summary, and its status is the target's.
fuzz_one() {
  local target=$1 corpus="$work/$1" log="$work/$1.log" run="$work/$1-run"  # run: where the job logs go
  mkdir -p "$corpus" "$run"
  cp -n "$seeds/$target"/* "$corpus"/
  {
    echo "== fuzz_$target: ${seconds}s, $jobs job(s), corpus $corpus"
    if ! (cd "$run" && "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=3 \
          -jobs="$jobs" -workers="$jobs" -artifact_prefix="$work/$target-" "$corpus" >"$log" 2>&1); then
      echo "fuzz_$target found a fault; last lines of $log:"
      tail -n 40 "$log"
      [ "$jobs" -gt 1 ] && tail -n 40 "$run"/fuzz-*.log
      exit 1
    fi
    grep -ahE "stat::number_of_executed_units|Done [0-9]+ runs" "$log" "$run"/fuzz-*.log 2>/dev/null | tail -n 2 || true
    echo "corpus: $(ls "$corpus" | wc -l) inputs"
  } >"$work/$target.summary" 2>&1
}

# The targets run side by side, so the whole run takes the time of one.
pids=()
for target in $targets; do
  fuzz_one "$target" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
for target in $targets; do cat "$work/$target.summary"; done
exit $failed
