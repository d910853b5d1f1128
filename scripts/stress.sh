#!/usr/bin/env bash
# Runs the normal suite N times (default 3) at six jobs on purpose, more than
# the machine has cores, so that tests which depend on timing or share
# something they should not meet each other. Prints each test that failed
# with how often (from CTest's JUnit record of each run), and fails if any
# did. Builds into build/ first.
# STRESS_LOAD=K adds K busy loops beside the suite, as a parallel build would.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
scripts/deps.sh
scripts/build.sh build
export DBUS_SESSION_BUS_ADDRESS=disabled:

hogs=()
for ((i = 0; i < ${STRESS_LOAD:-0}; i++)); do
  (while :; do :; done) &
  hogs+=($!)
done
trap 'if ((${#hogs[@]})); then kill "${hogs[@]}" 2>/dev/null || true; fi' EXIT

logs=$(mktemp -d)
for ((run = 1; run <= runs; run++)); do
  start=$(date +%s)
  if scripts/virtual-display.sh ctest --test-dir build -j6 --timeout 600 --output-on-failure \
    --output-junit "$logs/run-$run.xml" >"$logs/run-$run.log" 2>&1; then
    outcome=passed
  else
    outcome=FAILED
  fi
  echo "run $run of $runs: $outcome in $(($(date +%s) - start)) s"
done

# CTest's own record of each run (JUnit): every test case that did not pass,
# counted over the runs. A run that wrote no record failed as a whole.
failures=$(python3 - "$logs" "$runs" <<'PY'
import collections, os, sys
import xml.etree.ElementTree as ET
logs, runs = sys.argv[1], int(sys.argv[2])
failed = collections.Counter()
for run in range(1, runs + 1):
    path = os.path.join(logs, f"run-{run}.xml")
    try:
        cases = ET.parse(path).getroot().iter("testcase")
    except (OSError, ET.ParseError):
        failed[f"(run {run}: no CTest record, see run-{run}.log)"] += 1
        continue
    for case in cases:
        if case.get("status") == "fail" or case.find("failure") is not None:
            failed[case.get("name")] += 1
for name, count in failed.most_common():
    print(f"{count:7} {name}")
PY
)
if [ -n "$failures" ]; then
  echo "Tests that failed (count, name), logs in $logs:"
  echo "$failures"
  exit 1
fi
echo "No test failed in $runs runs."
rm -rf "$logs"
