#!/usr/bin/env bash
# Runs each fuzz target for a bounded time on a copy of its seed corpus and
# fails on the first finding.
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

for target in varnock tollwen decoder clustertool wave_encoder; do
  corpus="$work/$target"
  mkdir -p "$corpus"
  cp -n "$seeds/$target"/* "$corpus"/
  echo "== fuzz_$target: ${seconds}s, $jobs job(s), corpus $corpus"
  log="$work/$target.log"
  run="$work/$target-run"  # where the job logs go
  mkdir -p "$run"
  if ! (cd "$run" && "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=3 \
        -jobs="$jobs" -workers="$jobs" -artifact_prefix="$work/$target-" "$corpus" >"$log" 2>&1); then
    echo "fuzz_$target found a fault; last lines of $log:"
    tail -n 40 "$log"
    [ "$jobs" -gt 1 ] && tail -n 40 "$run"/fuzz-*.log
    exit 1
  fi
  grep -ahE "stat::number_of_executed_units|Done [0-9]+ runs" "$log" "$run"/fuzz-*.log 2>/dev/null | tail -n 2 || true
  echo "corpus: $(ls "$corpus" | wc -l) inputs"
done
