#!/usr/bin/env bash
# A download dropped at 90 % and resumed, against a whole download of the same
# file in the same run (bench/download_resume of the build, one web view, a
# loopback server): the bytes the server sends for the second try and the
# second try's time, each as a share of the whole file's, medians over ROUNDS.
# Usage: bench/download_resume/run.sh [rounds] [size]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build_once
bin="$build/bench/download_resume"
need_program "$bin"
rounds="${1:-5}"
size="${2:-278927592}"
export DBUS_SESSION_BUS_ADDRESS=disabled:
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$root/scripts/virtual-display.sh" "$bin" "$size" "$rounds" | tee "$out"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
whole=$(cut -d' ' -f1 "$out" | median)
resume=$(cut -d' ' -f2 "$out" | median)
sent=$(cut -d' ' -f3 "$out" | median)
time_ratio=$(awk -v a="$resume" -v b="$whole" 'BEGIN { printf "%.3f", a / b }')
bytes_ratio=$(awk -v a="$sent" -v b="$size" 'BEGIN { printf "%.3f", a / b }')
echo "file: $size bytes, dropped at 90 %; $rounds rounds; medians"
printf 'whole download %s s, resume %s s, second try sent %s bytes\n' "$whole" "$resume" "$sent"
echo "ratio resume / whole download: time $time_ratio (goal <= 0.15), bytes $bytes_ratio (goal <= 0.12)"
row "resume after a drop at 90 % of $(thousands "$size") bytes: server bytes of the second try" \
  "$(thousands "${sent%.*}") bytes" "whole file: $(thousands "$size") bytes" "$bytes_ratio" "≤ 0.12" \
  "$(awk -v r="$bytes_ratio" 'BEGIN { print (r <= 0.12) ? "met" : "NOT met" }')"
row "resume after a drop at 90 %: time of the second try, wall" "$resume s" "whole download: $whole s" \
  "$time_ratio" "≤ 0.15" "$(awk -v r="$time_ratio" 'BEGIN { print (r <= 0.15) ? "met" : "NOT met" }')"
