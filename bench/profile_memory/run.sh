#!/usr/bin/env bash
# The INI reader's memory on a file of many short lines (bench/profile_memory
# of the build): a 20 MB file of empty lines with one section at its end, read
# for one key, written with one key changed, and read for its whole section.
# Prints the growth of the peak resident memory in each against the file's
# size; the goal is at most 4 times the file.
# Usage: bench/profile_memory/run.sh [megabytes]   (PROFILE_MEMORY=path overrides the binary)
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bin="${PROFILE_MEMORY:-$build/bench/profile_memory}"
megabytes="${1:-20}"

need_program "$bin"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
file="$work/lines.ini"
for what in read write list; do
  "$bin" make "$file" "$megabytes"
  set -- $("$bin" "$what" "$file")
  peak=$2 size=$4
  ratio=$(awk -v p="$peak" -v s="$size" 'BEGIN { printf "%.2f", p / s }')
  echo "$what: peak memory grew by $peak bytes on a file of $size bytes: $ratio times the file"
  row "INI file of $megabytes MB of empty lines: $what, peak memory" "$(awk -v p="$peak" 'BEGIN { printf "%.1f MB", p / 1048576 }')" \
    "file: $(awk -v s="$size" 'BEGIN { printf "%.1f MB", s / 1048576 }')" "$ratio" "≤ 4" \
    "$(awk -v r="$ratio" 'BEGIN { print (r <= 4) ? "met" : "NOT met" }')"
done
