#!/usr/bin/env bash
# Runs each fuzz target named for SECONDS over its seed corpus tests/fuzz/corpus/<name>;
# new inputs go to build-fuzz/corpus/<name>, crashes to build-fuzz/crashes/<name>/, the
# whole output to build-fuzz/logs/<name>.log. Prints one line of figures per target and
# fails when any target finds a crash, a leak, a timeout or runs out of memory.
#   tests/fuzz/run.sh SECONDS NAME...
set -uo pipefail
seconds=$1
shift
cd "$(dirname "$0")/../.."
mkdir -p build-fuzz/logs
status=0
for name in "$@"; do
  scratch=build-fuzz/corpus/$name
  crashes=build-fuzz/crashes/$name/
  log=build-fuzz/logs/$name.log
  mkdir -p "$scratch" "$crashes"
  # -close_fd_mask=2: the door's own report lines (a fatal start-up error, a drop file it
  # refuses) stay out of the log; libFuzzer and the sanitizers keep standard error.
  if build-fuzz/fuzz_"$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
      -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$crashes" \
      "$scratch" "tests/fuzz/corpus/$name" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    last=$(grep -E '^#[0-9]+' "$log" | tail -1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
    printf 'fuzz_%-14s %9s runs in %ss (%s/s), cov %s ft %s, corpus %s\n' \
      "$name" "$runs" "$seconds" "$speed" "$cov" "$ft" "$corp"
  else
    echo "fuzz_$name FAILED: the input is in $crashes, the output in $log:"
    grep -E 'INVARIANT BROKEN|ERROR|SUMMARY|Test unit written' "$log" | head -20
    status=1
  fi
done
exit $status
