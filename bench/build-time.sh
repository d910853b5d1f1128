#!/usr/bin/env bash
# Times the first run and the test command from a fresh clone, for an earlier
# commit and for the current one (HEAD), side by side on this machine:
#   scripts/run.sh until the window picture is saved (no display: the virtual
#   one), and the whole scripts/test.sh (both suites).
# Each run gets a clone of its own, the compiler cache is off and no display is
# set. The two commits take turns, the earlier first for run.sh and the
# current first for test.sh, so that a change in the machine's load falls on
# both. Prints the table (times, ratios, the tests each suite ran) and the load
# average around every run.
# Usage: bench/build-time.sh [--doc] [COMMIT]   (COMMIT default 73fe396)
#   --doc  writes the table into docs/benchmarks.md as well, between its markers
# Packages are installed before the clock starts (scripts/deps.sh), so both
# sides time the build and the tests alone.
set -euo pipefail
source "$(dirname "$0")/common.sh"
doc=0
if [ "${1:-}" = --doc ]; then
  doc=1
  shift
fi
earlier="$(git -C "$root" rev-parse --short "${1:-73fe396}")"
current="$(git -C "$root" rev-parse --short HEAD)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rows="$work/rows"
: >"$rows"
load() { uptime | sed 's/.*load average: //'; }

"$root/scripts/deps.sh"
export CCACHE_DISABLE=1
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER DISPLAY WAYLAND_DISPLAY

# run NAME COMMIT COMMAND...: in a fresh clone of COMMIT, the command's wall
# time in seconds into $work/NAME.time ("failed" when it failed); its output
# into $work/NAME.log.
run() {
  local name="$1" commit="$2"
  shift 2
  git clone --quiet --no-checkout "$root" "$work/$name"
  git -C "$work/$name" checkout --quiet "$commit"
  echo "== $name ($commit): $*; load before $(load)"
  local start end status=0
  start=$(date +%s.%N)
  (cd "$work/$name" && "$@") >"$work/$name.log" 2>&1 || status=$?
  end=$(date +%s.%N)
  if [ "$status" -eq 0 ]; then
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.0f\n", e - s }' >"$work/$name.time"
  else
    echo "failed (exit $status)" >"$work/$name.time"
  fi
  echo "   $(cat "$work/$name.time") s; load after $(load)"
  printf '# load average (1, 5, 15 min) after %s\t%s\n' "$name" "$(load)" >>"$rows"
}

# The picture counts only when it is there.
picture() {
  scripts/run.sh && test -s build/tvrn2-window.png
}

printf '# date\t%s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')" >>"$rows"
printf '# machine\t%s cores, %s\n' "$(nproc)" "$(uname -sr)" >>"$rows"
printf '# commits\tearlier %s, current %s\n' "$earlier" "$current" >>"$rows"
printf '# load average (1, 5, 15 min) before\t%s\n' "$(load)" >>"$rows"
run run-earlier "$earlier" picture
run run-current "$current" picture
run test-current "$current" scripts/test.sh
run test-earlier "$earlier" scripts/test.sh

# ratio OURS PEER GOAL: current over earlier, and whether it is at most GOAL.
ratio() {
  python3 -c '
import sys
try:
    ours, peer, goal = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
except ValueError:
    print("—\tNOT met"); sys.exit()
r = ours / peer
print(f"{r:.2f}\t" + ("met" if r <= goal else "NOT met"))' "$@"
}
seconds() {
  case "$1" in
  failed*) echo "$1" ;;
  *) printf '%d s (%d min %02d s)' "$1" $(($1 / 60)) $(($1 % 60)) ;;
  esac
}
timed_row() {
  local figure="$1" name="$2"
  local ours peer
  ours="$(cat "$work/$name-current.time")"
  peer="$(cat "$work/$name-earlier.time")"
  IFS=$'\t' read -r r met < <(ratio "$ours" "$peer" 0.5)
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$figure" "$(seconds "$ours")" "$earlier: $(seconds "$peer")" \
    "$r" "≤ 0.50" "$met" >>"$rows"
}
timed_row "scripts/run.sh to the window picture, fresh clone" run
timed_row "scripts/test.sh, fresh clone, both suites" test

# The tests each suite knows, as ctest lists them: the current commit must
# run every test the earlier one ran.
count() {
  local dir="$work/$1/$2"
  if [ -d "$dir" ]; then
    ctest --test-dir "$dir" -N | sed -n 's/^Total Tests: //p'
  else
    echo "not built"
  fi
}
for suite in build build-asan; do
  ctest --test-dir "$work/test-current/$suite" -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p' | sort >"$work/now-$suite" || true
  ctest --test-dir "$work/test-earlier/$suite" -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p' | sort >"$work/then-$suite" || true
  missing="$(comm -13 "$work/now-$suite" "$work/then-$suite" | wc -l)"
  met="met"
  [ "$missing" -eq 0 ] || met="NOT met ($missing missing)"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "tests in the $suite/ suite" "$(count test-current "$suite")" \
    "$earlier: $(count test-earlier "$suite")" "—" "every earlier test" "$met" >>"$rows"
done
printf '# load average (1, 5, 15 min) after\t%s\n' "$(load)" >>"$rows"

python3 "$root/bench/table.py" "$rows"
if [ "$doc" = 1 ]; then
  python3 "$root/bench/table.py" "$rows" --doc "$root/docs/benchmarks.md" build-time.sh
  echo "written into docs/benchmarks.md"
fi
