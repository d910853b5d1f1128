#!/usr/bin/env bash
# Times the verification's digest path (bench/verify_file of the build) against
# `openssl dgst -md5` and against the machine's MD5 compute floor (what
# `openssl speed -evp md5 -bytes 1048576` digests a second, over the file's
# size) on a freshly made file of the installer's size, warm in the page
# cache, and prints both ratios of the median wall times. Then runs the whole
# check as the window runs it, with the file's reads held to 30 MB/s, and
# prints how late the window's loop answered meanwhile.
# Usage: bench/verify_file/run.sh [runs]   (VERIFY_FILE=path overrides the binary)
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bin="${VERIFY_FILE:-$build/bench/verify_file}"
runs="${1:-9}"
size=278927592
slow_mbps=30

need_program "$bin"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
file="$work/installer.bin"

# Real bytes, not a sparse file: reading holes is cheaper than reading data.
head -c "$size" /dev/urandom >"$file"
cat "$file" >/dev/null

ours="$("$bin" "$file" | cut -d' ' -f1)"
theirs="$(openssl dgst -md5 -r "$file" | cut -d' ' -f1)"
sums="$(md5sum "$file" | cut -d' ' -f1)"
if [ "$ours" != "$theirs" ] || [ "$ours" != "$sums" ]; then
  echo "digests differ: verify_file $ours, openssl $theirs, md5sum $sums" >&2
  exit 1
fi

# One run: "wall cpu" in seconds (cpu = user + system), from bash's own timer.
measure() {
  local TIMEFORMAT='%R %U %S' line
  line=$({ time "$@" >/dev/null; } 2>&1)
  awk '{ printf "%.4f %.4f\n", $1, $2 + $3 }' <<<"$line"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The compute floor: bytes a second MD5 digests from a buffer already in the cache, by
# the wall clock like the runs it is set against (`speed` alone counts processor time).
floor_rate() { openssl speed -elapsed -evp md5 -bytes 1048576 -seconds 1 2>/dev/null | awk '$1 == "md5" { sub(/k$/, "", $2); print $2 * 1000 }'; }

# Alternate the three so that drifts in machine speed hit all alike.
: >"$work/ours"
: >"$work/openssl"
: >"$work/floor"
for ((n = 0; n < runs; n++)); do
  measure "$bin" "$file" >>"$work/ours"
  measure openssl dgst -md5 "$file" >>"$work/openssl"
  awk -v rate="$(floor_rate)" -v size="$size" 'BEGIN { printf "%.4f\n", size / rate }' >>"$work/floor"
done
wall_a=$(cut -d' ' -f1 "$work/ours" | median)
wall_b=$(cut -d' ' -f1 "$work/openssl" | median)
cpu_a=$(cut -d' ' -f2 "$work/ours" | median)
cpu_b=$(cut -d' ' -f2 "$work/openssl" | median)
wall_floor=$(median <"$work/floor")
echo "file: $size bytes, warm; $runs runs each, alternating; medians in seconds"
printf '%-18s wall %s  cpu %s\n' "verify_file" "$wall_a" "$cpu_a" "openssl dgst -md5" "$wall_b" "$cpu_b"
printf '%-18s wall %s (openssl speed -elapsed -evp md5 -bytes 1048576)\n' "MD5 compute floor" "$wall_floor"
awk -v a="$wall_a" -v b="$wall_b" -v c="$cpu_a" -v d="$cpu_b" \
  'BEGIN { printf "ratio verify_file / openssl: wall %.3f, cpu %.3f (goal <= 1.00)\n", a / b, c / d }'
awk -v a="$wall_a" -v f="$wall_floor" \
  'BEGIN { printf "ratio verify_file / compute floor: wall %.3f (goal <= 1.05)\n", a / f }'
row "verify a warm $(thousands "$size")-byte file (MD5, read ahead on a thread of its own), wall" "$wall_a s" "openssl dgst -md5: $wall_b s" \
  "$(awk -v a="$wall_a" -v b="$wall_b" 'BEGIN { printf "%.3f", a / b }')" "≤ 1.00" \
  "$(awk -v a="$wall_a" -v b="$wall_b" 'BEGIN { print (a <= b) ? "met" : "NOT met" }')"
row "verify a warm $(thousands "$size")-byte file, wall, against the MD5 compute floor" "$wall_a s" "openssl speed -evp md5: $wall_floor s" \
  "$(awk -v a="$wall_a" -v f="$wall_floor" 'BEGIN { printf "%.3f", a / f }')" "≤ 1.05" \
  "$(awk -v a="$wall_a" -v f="$wall_floor" 'BEGIN { print (a <= 1.05 * f) ? "met" : "NOT met" }')"

# The window during a check of a slow disk's file.
latency_line="$("$bin" --latency "$slow_mbps" "$file" | tee /dev/stderr | awk '/^event latency/ { print }')"
max_ms=$(awk '{ for (i = 1; i <= NF; i++) if ($i == "max") print $(i + 1) }' <<<"$latency_line")
row "window's event latency during a check of the file read at $slow_mbps MB/s, max" "$max_ms ms" "—" "—" "≤ 50 ms" \
  "$(awk -v m="$max_ms" 'BEGIN { print (m <= 50) ? "met" : "NOT met" }')"
