#!/usr/bin/env bash
# The end-to-end scenarios on a busy machine: ROUNDS runs of `ctest -L e2e`
# in a row with every core kept busy by stress-ng, then one run with
# `ctest -j4` and no other load. Prints each run's outcome and, at the end,
# every scenario that failed in any run. The load is stopped by its PID.
# Usage: bench/e2e_under_load.sh [ROUNDS]   (default 5; the dev build must exist)
set -uo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
build=build/dev
log=$(mktemp -d)
failures=()

run() {
  local name=$1
  shift
  ctest --test-dir "$build" -L e2e --output-on-failure "$@" >"$log/$name.log" 2>&1
  local summary
  summary=$(grep -E 'tests passed|tests failed' "$log/$name.log" | tail -1)
  echo "$name: ${summary:-no summary}"
  while read -r failed; do
    [[ -n $failed ]] && failures+=("$name:$failed")
  done < <(sed -n 's/^[[:space:]]*[0-9]* - \(e2e\.[^ ]*\).*/\1/p' "$log/$name.log")
}

timeout $((rounds * 900)) stress-ng --cpu 0 --timeout $((rounds * 900)) >/dev/null 2>&1 &
load=$!
trap 'kill "$load" 2>/dev/null; wait "$load" 2>/dev/null' EXIT
for ((i = 1; i <= rounds; i++)); do
  run "loaded-$i" -j2
done
kill "$load" 2>/dev/null
wait "$load" 2>/dev/null
run "parallel-j4" -j4
echo "logs: $log"
if ((${#failures[@]} > 0)); then
  echo "failed: ${failures[*]}"
  exit 1
fi
echo "every scenario passed in every run"
